#pragma once
// The whole-book text source: a per-book folder holding one cached record per PDF page (marked
// text, line records, masks, structured text, plain text, words), the extracted text of every page
// and the editable working text. An extraction reads each page once and resumes where it stopped;
// chosen pages can be read again after a backup of what they replace. Every file is written
// through a unique temporary file and renamed into place; one lock file per book folder keeps two
// windows from extracting the same book at once.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/editor/pdf/pdf_line_records.h"
#include "eklo_book/editor/wud_text/page_extraction.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book::editor::wud_text {

// The folder that holds every book's source: "book_text_sources" in the per-user data folder of
// the book tools (the program's own folder is read-only once installed).
QString book_text_sources_root();

// Page-marker text: "@" and the page number alone on a line opens a page. ValueError "Duplicate
// page in source: @<n>" for a page opened twice; text before the first marker is dropped.
QMap<int, QString> parse(const QString &text);

// The backup folder name of a moment: yyyyMMdd_HHmmss_ and six digits of microseconds.
QString backup_stamp(const QDateTime &local_time, int microseconds);

// Writes UTF-8 text (LF line ends) through a unique temporary file renamed over the target;
// missing parent folders are made. OSError when it cannot be written.
void write_source_file(const QString &path, const QByteArray &bytes);

// A page read from the cache where only its text is needed; drawing and pictures come from the
// fallback page (none without one).
class CachedPage : public ExtractionPage {
public:
    CachedPage(QJsonObject item, int index, const ExtractionPage *fallback = nullptr);
    QJsonObject item;
    int index = 0; // zero-based, as the PDF library numbers pages
    QRectF rect;
    const ExtractionPage *fallback = nullptr;

    // "dict": text_dict; "words": words; "text": plain, else text. Any other kind is empty.
    QJsonValue get_text(const QString &kind = QStringLiteral("text")) const;

    int number() const override { return index + 1; }
    QSizeF size() const override { return rect.size(); }
    std::optional<PdfPageDict> dict() const override;
    QString plain_text() const override;
    QImage render(double scale, const QRectF &clip = QRectF()) const override;
    QList<QRectF> pictures() const override;
};

// The structured text, plain text and words of a page as the cache keeps them.
QJsonObject page_dict_to_json(const PdfPageDict &page);
PdfPageDict page_dict_from_json(const QJsonObject &object);
// Words of the page: x0, y0, x1, y1, the word, block, line and word number.
QJsonArray page_words(const PdfPageDict &page);

// What the extraction reads through the generator window.
struct SourceReader {
    QString pdf_path;
    QString password;
    // The reviewed diagram frames of pages first..last (one query); none when empty.
    std::function<QMap<int, QList<QRectF>>(int first, int last)> frames;
    // Board-only masks of one page's frames; the frames unchanged when empty.
    std::function<QList<QRectF>(const ExtractionPage &, const QList<QRectF> &)> refine;
    // Layout mode of a page ("auto", "problem_grid", "book34_tasks", "book34_answers"); where it
    // is empty or gives nothing, book 34's pages 43-59 are "book34_tasks", 60-98 "book34_answers",
    // every other page "auto".
    std::function<QString(int page)> layout_mode;
    ExtractionContext extraction;
    // Formats of the repeated page number ("7" when empty).
    QString page_number_formats = QStringLiteral("7");
    // The book's saved Russian page texts (pages first..last); none when empty.
    std::function<QMap<int, QString>(int first, int last)> saved_texts;
    // Called once per page read from the PDF (tests count the pages read through it).
    std::function<void(int page)> page_read;
};

// progress(done, total): false stops the extraction; re-extraction ignores the result.
using SourceProgress = std::function<bool(int done, int total)>;

struct ExtractionResult {
    QString working_path;
    // Set when a complete source opens although its PDF changed since it was extracted.
    QString warning;
    bool operator==(const ExtractionResult &) const = default;
};

struct ReextractionResult {
    QList<int> pages;
    QString backup;
};

class BookTextSource {
public:
    // root: the folder of all sources (book_text_sources_root() in the program).
    BookTextSource(QString root, qint64 book_id);

    QString directory() const;
    QString working_path() const;
    QString extracted_path() const;
    QString manifest_path() const;
    QString page_path(int page) const;

    QJsonObject metadata() const;
    // The parsed working text; empty when there is none.
    QMap<int, QString> source_pages() const;
    bool is_source(const QString &path) const;
    // For the working text only the pages first..last, written again; other files unchanged.
    QString select_text(const QString &path, const QString &text, int first, int last) const;
    // Replaces the pages the working text holds; adds none; nothing without a working text.
    void update_working(const QList<std::pair<int, QString>> &entries) const;
    // The line records of the cached pages first..last, in page order.
    QList<pdf_text_structure::PdfLineRecord> records(int first, int last) const;
    // A cached page when its record holds text_dict; otherwise none (the caller's fallback).
    std::optional<CachedPage> cached_page(int page, const ExtractionPage *fallback = nullptr) const;
    // True once per re-extracted page, consuming its mark.
    bool take_fresh_page(int page) const;

    // The whole-book extraction; refresh moves the present source into a backup first.
    ExtractionResult extract(const SourceReader &reader, bool refresh = false, const SourceProgress &progress = {});
    ReextractionResult reextract_pages(const SourceReader &reader, const QList<int> &pages,
                                       const SourceProgress &progress = {});
    // Whether extract would read nothing: complete, same PDF, working text present.
    bool ready(const QString &pdf_path) const;

    // The identity of a PDF file: its absolute path with links resolved, letter case kept.
    static QString pdf_identity(const QString &pdf_path);

private:
    QString new_backup_folder() const;
    void write_manifest(const QJsonObject &manifest) const;
    QJsonObject read_page(int page) const;

    QString root_;
    qint64 book_id_;
};

// One page read from the open document into its cache record.
QJsonObject _extract_page(const SourceReader &reader, const PdfDictReader &document, int page,
                          const QMap<int, QList<QRectF>> &exclusions, qint64 book_id);

// The book's saved Russian page texts of pages first..last; blank texts left out.
QMap<int, QString> saved_texts(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config,
                               qint64 book_id, int first, int last);

} // namespace eklo::book::editor::wud_text
