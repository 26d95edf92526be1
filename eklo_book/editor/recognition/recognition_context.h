#pragma once
// What the book already knows about the diagrams of a recognition run: each item gets its slot's
// stored board range and SGF, the words and vector drawing of the PDF under its crop, and its
// explicit source links; per item a static-position policy then decides whether the set-up stones
// are recognised from the image or taken from an SGF the book holds (the slot's own variant 0, the
// task an answer repeats, an explicit source slot, or the first diagram of a series), and a
// recognised set-up is handed on to the items that depend on it.
#include "eklo_book/data/placements.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/recognition/recognition_links.h"
#include "eklo_recognition/book_context.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace eklo::recognition {
class PdfPage;
}

namespace eklo::book {

class BookEditorSettings;

// The per-book editor setting that says the book prints an answer on the even page after its
// task, at the same place: an answer slot then reuses the variant 0 there. Off unless set.
QString previous_page_task_key(qint64 book_id);
bool previous_page_task_enabled(const BookEditorSettings *settings, const std::optional<qint64> &book_id);

// What the context and the policy read of the editor window and the book.
struct RecognitionContextHost {
    std::optional<qint64> book_id;
    // The stored slots of pages first..last; the books database's own reader when unset.
    std::function<QList<Placement>(int first, int last)> load_placements;
    // The page (1-based) as the recognition package reads it, or nullptr (no MuPDF).
    std::function<const recognition::PdfPage *(int page)> pdf_page;
    // The explicit recognition links (settings and placements of the book).
    recognition_links::Viewer links;
    std::function<BooksConnection()> open_connection = [] { return _viewer_open_books_connection(10.0); };
    bool previous_page_task = false;
    // The yes/no question of the "ask" policy (title, text); no question means no.
    std::function<bool(const QString &title, const QString &text)> ask_yes_no;
};

// Clears `_session_static_position`, attaches `_book_geometry` (and the corrected `dia_id`,
// `index`, `dia_position`), the PDF hints (`_pdf_glyph_hints`, `_pdf_vector_grid`,
// `_pdf_vector_stones`, `_pdf_vector_marks`, `_pdf_footnote_hints`, or `_pdf_hints_error`) and
// the explicit links, sources ordered before their targets. Nothing without items; without a book
// only the PDF hints, of the items whose page MuPDF has.
void _prepare_book_recognition_context(RecognitionContextHost &host, QList<RecognitionItem> &items);

// Gives the set-up of `sgf` (recognised for `source`) as `_session_static_position` to the items
// whose explicit parent is the source's slot, and to later items: all of them in mode "sequence",
// else those of the same diagram when the source is variant 0. setup_from_sgf's errors pass on.
void _share_recognized_setup(QList<RecognitionItem> &items, const RecognitionItem &source, const QString &sgf,
                             const QString &mode);

// The set-up to use for the item (stored as `_variant0_static_position`), or nothing: recognise
// it from the image. Sets `_variant0_static_decision` ("recognize", "variant0", "unavailable").
// ValueError when the item's explicit source must be recognised first or has no SGF; the errors of
// the explicit links pass on.
std::optional<recognition::StaticPosition>
_resolve_recognition_static_position_for_item(RecognitionContextHost &host, RecognitionItem &item, const QString &mode,
                                              const QVariantMap &recognition_settings = {});

// The set-up of the slot's variant-0 SGF, or nothing (also on any database or SGF failure).
std::optional<recognition::StaticPosition>
_recognition_static_position_from_diagram_variant0(RecognitionContextHost &host, int page_number, int position);
// The set-up of the task the slot repeats: its explicit source (whose errors pass on), else the
// slot's own variation link, else (per-book setting) the previous page's variant 0, else the task
// its caption names. Nothing when none gives one or a look-up fails.
std::optional<recognition::StaticPosition> _recognition_static_position_from_linked_task(RecognitionContextHost &host,
                                                                                         int page_number, int position);
// The page text after the slot's diagram token, trimmed; empty on any failure.
QString _recognition_diagram_text(RecognitionContextHost &host, int page_number, int position);
// setup_from_sgf, nothing for the SGF it cannot read.
std::optional<recognition::StaticPosition>
_recognized_static_position_from_sgf(const QString &sgf_text, const QVariant &page = {}, const QVariant &position = {});

} // namespace eklo::book
