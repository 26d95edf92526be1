#pragma once
// The work files of the generator's text steps and the text source they are cut from: the page
// range extracted from the book's PDF (boxes, page text, encoding repair, page-number stripping)
// into page-block text, styled by the book's saved PDF style rules and written as a raw work file.
#include "eklo_book/editor/pdf/pdf_line_records.h"
#include "eklo_book/editor/wud_text/page_extraction.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace eklo::book::editor::wud_text {

// "wud_extra_text_book<id>_p<first>_<last>_<suffix>.txt" (regular) or "wud_main_text_..."
// (structured) in the folder, pages written with at least three digits.
QString text_work_file_path(const QString &folder, bool structured, qint64 book_id, int first, int last,
                            const QString &suffix);

// The page-block text of pages (ascending): "@" and the number, the stripped text and a line end,
// blocks separated by an empty line, trailing white space dropped and one line break at the end
// (an empty page is its marker and an empty line; no pages give a single line break).
QString format_pages(const QMap<int, QString> &pages);

// The pages of a book text as the text steps see it. This source extracts the asked range from the
// PDF at once; there is no whole-book working file yet, so its working-file operations are no-ops.
class RangeTextSource {
public:
    struct Options {
        QString pdf_path;
        QString password;
        QString page_number_formats = QStringLiteral("7");
        ExtractionContext extraction;
        // Layout mode of a page; "auto" when empty.
        std::function<QString(int page)> layout_mode;
        // The reviewed diagram boxes of pages first..last (one query); none when empty.
        std::function<QMap<int, QList<QRectF>>(int first, int last)> boxes;
        // The boxes of one page trimmed to its boards; unchanged when empty.
        std::function<QList<QRectF>(const ExtractionPage &, const QList<QRectF> &)> refine;
    };

    // RuntimeError "Could not open PDF: a password is required." or "Cannot open PDF: ...".
    explicit RangeTextSource(Options options);
    ~RangeTextSource();

    int page_count() const;
    // Page-block text of the pages first..last (clipped to the document). ValueError for an
    // invalid page-number format.
    QString extract(int first, int last) const;
    // One page in the given layout mode (repaired, page number stripped).
    QString extract_page(int page, const QString &layout_mode) const;
    // The text unchanged: only a whole-book working file would be narrowed.
    QString select_text(const QString &path, const QString &text, int first, int last) const;
    void update_working(const QList<std::pair<int, QString>> &entries) const;
    bool take_fresh_page(int page) const;
    bool is_derivative(const QString &path) const;
    // Line records of the pages first..last outside their boxes, text repaired.
    QList<pdf_text_structure::PdfLineRecord> records(int first, int last) const;

private:
    Options options_;
    std::unique_ptr<PdfDictReader> reader_;
};

struct StyledText {
    QString path;
    int unknown_groups = 0;
    bool operator==(const StyledText &) const = default;
};

// Styles page-marker text by the groups of the line records (groups without a rule become Body
// and are counted), writes it atomically as UTF-8 to `path` and gives the path with the count.
StyledText styled_text(const QString &text, const QList<pdf_text_structure::PdfLineRecord> &records,
                       const QList<pdf_text_structure::PdfStyleRule> &rules, bool clear_words, const QString &path);

// Extracts the range, styles it by the rules (groups without one become Body and are counted),
// writes it atomically as UTF-8 to `path` and gives the path with the count.
StyledText styled_book_text(const RangeTextSource &source, int first, int last,
                            const QList<pdf_text_structure::PdfStyleRule> &rules, bool clear_words,
                            const QString &path);

// The saved style rules of a stored JSON list; rules that do not read are skipped.
QList<pdf_text_structure::PdfStyleRule> style_rules_from_json(const QJsonValue &value);

} // namespace eklo::book::editor::wud_text
