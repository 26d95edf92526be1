/*
 * Pulls text out of a book's PDF page by page, repairs it, joins it into "@page" blocks and writes
 * the styled result to disk. RangeTextSource owns the open reader and the caller's hooks for
 * boxes, trimming and layout; extract gives the text and records gives the line data of the same
 * clipped range. styled_text brings the two together: groups are inferred from the records, get
 * their saved styles and are then applied to the text. Page numbers count from 1 in the methods
 * here and from 0 in the reader.
 */
#include "eklo_book/editor/wud_text/text_work_files.h"

#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace eklo::book::editor::wud_text {

namespace pts = pdf_text_structure;

QString text_work_file_path(const QString &folder, bool structured, qint64 book_id, int first, int last,
                            const QString &suffix) {
    // Three is a minimum width: page 7 becomes "007", while page 1234 stays "1234".
    const auto padded = [](int page) { return QStringLiteral("%1").arg(page, 3, 10, QLatin1Char('0')); };
    const QString name = QStringLiteral("wud_%1_text_book%2_p%3_%4_%5.txt")
                             .arg(structured ? QStringLiteral("main") : QStringLiteral("extra"))
                             .arg(book_id)
                             .arg(padded(first), padded(last), suffix);
    return QDir(folder).filePath(name);
}

QString format_pages(const QMap<int, QString> &pages) {
    QStringList blocks;
    // QMap walks its keys in ascending order. The page text is put in last, so a "%1" inside it is
    // not taken for a place marker.
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        blocks << QStringLiteral("@%1\n%2\n").arg(it.key()).arg(it.value().trimmed());
    // Pages 3 ("a") and 4 (empty) give "@3", "a", an empty line and "@4" once the trailing white
    // space is gone.
    QString text = blocks.join(u'\n');
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return text + u'\n';
}

// The reader is opened from options_, because options has already been moved from. This relies on
// options_ being declared before reader_ in the class.
RangeTextSource::RangeTextSource(Options options)
    : options_(std::move(options)), reader_(std::make_unique<PdfDictReader>(options_.pdf_path, options_.password)) {}

RangeTextSource::~RangeTextSource() = default;

int RangeTextSource::page_count() const { return reader_->page_count(); }

QString RangeTextSource::extract(int first, int last) const {
    // A range past the ends is cut: 0 to 999 in a book of 40 pages reads 1 to 40. If nothing is
    // left, the boxes are not queried and the result is a single line break.
    const int from = std::max(1, first), to = std::min(last, page_count());
    const QMap<int, QList<QRectF>> boxes = options_.boxes && from <= to ? options_.boxes(from, to)
                                                                        : QMap<int, QList<QRectF>>();
    QMap<int, QString> pages;
    for (int page = from; page <= to; ++page) {
        const MuPdfExtractionPage pdf_page(*reader_, page - 1);
        QList<QRectF> page_boxes = boxes.value(page);
        if (options_.refine && !page_boxes.isEmpty()) page_boxes = options_.refine(pdf_page, page_boxes);
        const QString mode = options_.layout_mode ? options_.layout_mode(page) : QStringLiteral("auto");
        const QString text = extract_wud_page_text(pdf_page, page_boxes, mode, options_.extraction);
        // Encoding is repaired first, so that the page number is looked for in the repaired text.
        pages.insert(page,
                     strip_repeated_page_number(repair_pdf_text_encoding(text), page, options_.page_number_formats));
    }
    return format_pages(pages);
}

QString RangeTextSource::extract_page(int page, const QString &layout_mode) const {
    // A page outside the document gives an empty string. The mode comes from the caller here;
    // options_.layout_mode is not asked.
    if (page < 1 || page > page_count()) return {};
    QList<QRectF> boxes = options_.boxes ? options_.boxes(page, page).value(page) : QList<QRectF>();
    const MuPdfExtractionPage pdf_page(*reader_, page - 1);
    if (options_.refine && !boxes.isEmpty()) boxes = options_.refine(pdf_page, boxes);
    const QString text = extract_wud_page_text(pdf_page, boxes, layout_mode, options_.extraction);
    return strip_repeated_page_number(repair_pdf_text_encoding(text), page, options_.page_number_formats);
}

QString RangeTextSource::select_text(const QString &, const QString &text, int, int) const { return text; }

void RangeTextSource::update_working(const QList<std::pair<int, QString>> &) const {}

bool RangeTextSource::take_fresh_page(int) const { return false; }

bool RangeTextSource::is_derivative(const QString &) const { return false; }

QList<pts::PdfLineRecord> RangeTextSource::records(int first, int last) const {
    const int from = std::max(1, first), to = std::min(last, page_count());
    const QMap<int, QList<QRectF>> boxes = options_.boxes && from <= to ? options_.boxes(from, to)
                                                                        : QMap<int, QList<QRectF>>();
    QList<pts::PdfLineRecord> out;
    for (int page = from; page <= to; ++page) {
        try {
            // The records are added only once pdf_records has returned, so a failing page leaves
            // nothing half done. The boxes go in as the hook gives them, without refine.
            out += pts::pdf_records(reader_->page(page - 1), page, boxes.value(page), repair_pdf_text_encoding);
        } catch (const core::Error &) {
            // An unreadable page gives no records; its text came from a fallback.
        }
    }
    return out;
}

StyledText styled_book_text(const RangeTextSource &source, int first, int last, const QList<pts::PdfStyleRule> &rules,
                            bool clear_words, const QString &path) {
    return styled_text(source.extract(first, last), source.records(first, last), rules, clear_words, path);
}

StyledText styled_text(const QString &text, const QList<pts::PdfLineRecord> &records,
                       const QList<pts::PdfStyleRule> &rules, bool clear_words, const QString &path) {
    QList<pts::PdfStyleGroup> groups = pts::infer_groups(records);
    // Sets the styles in the groups themselves, so it has to run before apply_groups uses them.
    const int unknown = pts::restore_group_styles(groups, rules, false);
    const QString styled = pts::apply_groups(text, groups, clear_words);
    QDir().mkpath(QFileInfo(path).absolutePath());
    core::write_file_atomic(path, styled.toUtf8());
    // The path given back is absolute even when the caller passed a relative one.
    return {QFileInfo(path).absoluteFilePath(), unknown};
}

QList<pts::PdfStyleRule> style_rules_from_json(const QJsonValue &value) {
    QList<pts::PdfStyleRule> rules;
    for (const QJsonValue &item : value.toArray()) {
        try {
            // Each rule has its own try, so a bad one costs only itself. A value that is not an
            // array gives an empty list.
            rules << pts::PdfStyleRule::from_json(item.toObject());
        } catch (const core::Error &) {
        }
    }
    return rules;
}

} // namespace eklo::book::editor::wud_text
