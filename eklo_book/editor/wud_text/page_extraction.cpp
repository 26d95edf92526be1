/*
 * Turns a PDF page into marked text: embedded spans outside the diagram boxes become lines with
 * emphasis marks and tokens for graphical signs, ordered by layout and joined with soft-break
 * characters. extract_wud_page_text is the outer step: it adjusts or finds the boxes, calls
 * extract_pdf_page_text_with_markup, and falls back to plain text or OCR when the result looks
 * damaged, short or out of order. Marks refer to lines by a running index over blocks and lines,
 * so lines must be removed before marks are attached. open_caption_page separately opens a page
 * that owns its reader, for caption recognition.
 */
#include "eklo_book/editor/wud_text/page_extraction.h"

#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/wud_text/text_regex.h"
#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_book/generator/page_geometry.h"
#include "eklo_book/text/text_ocr.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_recognition/page_diagram_detection.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace eklo::book::editor::wud_text {

namespace dp = diagram_profiles;
namespace geometry = generator;

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.wud_text.extraction"));
    return logger;
}

const QString SOFT{QChar(PDF_SOFT_BREAK)};

QString line_text(const PdfTextLine &line) {
    QString text;
    for (const PdfTextSpan &span : line.spans) text += span.text;
    return text;
}

// Boxes serve as the identity of a line here, with half a point of tolerance on each side, because
// caption results come back as boxes and not as indexes into the page dictionary.
bool same_box(const QRectF &a, const QRectF &b) {
    return std::abs(a.left() - b.left()) < 0.5 && std::abs(a.top() - b.top()) < 0.5 &&
           std::abs(a.right() - b.right()) < 0.5 && std::abs(a.bottom() - b.bottom()) < 0.5;
}

// Holds references only, so the page and the dictionary must outlive it. The lines come from the
// dictionary as it is at the time of the call; removing lines from it changes what later calls
// return.
class PageCaptions : public caption_ocr::CaptionPage {
public:
    PageCaptions(const ExtractionPage &page, const PdfPageDict &dict) : page_(page), dict_(dict) {}
    QList<caption_ocr::PageTextLine> lines() const override {
        QList<caption_ocr::PageTextLine> out;
        for (const PdfTextBlock &block : dict_.blocks)
            for (const PdfTextLine &line : block.lines) out << caption_ocr::PageTextLine{line_text(line), line.bbox};
        return out;
    }
    QSizeF size() const override { return page_.size(); }
    QImage render_clip(const QRectF &clip, double scale) const override { return page_.render(scale, clip); }

private:
    const ExtractionPage &page_;
    const PdfPageDict &dict_;
};

// Caption lines under boards whose title the prose repeats ("Title:" or "Title (...)").
QList<QRectF> literal_caption_lines(const ExtractionPage &page, const PdfPageDict &dict, const QList<QRectF> &boxes) {
    QList<caption_ocr::Frame> frames;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        caption_ocr::Frame frame;
        frame.position = int(i + 1);
        frame.box = {boxes[i].left(), boxes[i].top(), boxes[i].right(), boxes[i].bottom()};
        frames << frame;
    }
    const PageCaptions captions(page, dict);
    const QList<caption_ocr::PageTextLine> lines = captions.lines();
    QList<QRectF> out;
    for (const caption_ocr::LiteralCaption &caption : caption_ocr::physical_captions(captions, frames)) {
        // The title is escaped because it is page text and may hold brackets or dots that would
        // otherwise act as pattern signs. The colon or bracket after it tells a sentence that
        // explains the title from a mere second printing of it.
        const QRegularExpression &opens = rx(
            QStringLiteral("^\\s*") + QRegularExpression::escape(caption.title) + QStringLiteral("\\s*[:(]"), true);
        for (const caption_ocr::PageTextLine &line : lines) {
            // The caption must not count as its own repetition.
            if (same_box(line.box, caption.line_box)) continue;
            if (opens.match(line.text).hasMatch()) {
                out << caption.line_box;
                break;
            }
        }
    }
    return out;
}

// Blocks stay in place even when they lose all their lines, so block numbers stored later in the
// records still match the dictionary; the running line index does change.
void remove_lines(PdfPageDict &dict, const QList<QRectF> &removed) {
    if (removed.isEmpty()) return;
    for (PdfTextBlock &block : dict.blocks)
        block.lines.erase(std::remove_if(block.lines.begin(), block.lines.end(),
                                         [&](const PdfTextLine &line) {
                                             return std::any_of(removed.begin(), removed.end(), [&](const QRectF &r) {
                                                 return same_box(line.bbox, r);
                                             });
                                         }),
                          block.lines.end());
}

double horizontal_gap(double x, const QRectF &box) {
    if (x < box.left()) return box.left() - x;
    if (x > box.right()) return x - box.right();
    return 0;
}

bool holds_mark_y(const QRectF &box, double y) { return y >= box.top() - 1.5 && y <= box.bottom() + 1.5; }

// Each mark attached to the nearest line with letters, and those lines' spans split at the marks.
QList<QList<qsizetype>> attach_marks(PdfPageDict &dict, const QList<geometry::GraphicalMark> &marks) {
    QList<QList<qsizetype>> attached; // per flat line index
    qsizetype lines = 0;
    for (const PdfTextBlock &block : dict.blocks) lines += block.lines.size();
    attached.resize(lines);
    const QRegularExpression &letter = rx(QStringLiteral("[^\\W\\d_]"));
    for (qsizetype m = 0; m < marks.size(); ++m) {
        const geometry::GraphicalMark &mark = marks[m];
        bool on_glyph = false;
        for (const PdfTextBlock &block : dict.blocks)
            for (const PdfTextLine &line : block.lines)
                for (const PdfTextSpan &span : line.spans)
                    for (const PdfTextChar &c : span.chars)
                        if (c.code > U' ' && c.bbox.contains(QPointF(mark.x, mark.y))) on_glyph = true;
        if (on_glyph) continue;
        qsizetype best = -1, flat = 0;
        double best_score = std::numeric_limits<double>::max();
        for (const PdfTextBlock &block : dict.blocks)
            for (const PdfTextLine &line : block.lines) {
                const double gap = horizontal_gap(mark.x, line.bbox);
                if (holds_mark_y(line.bbox, mark.y) && gap <= 18 && letter.match(line_text(line)).hasMatch()) {
                    const double score = std::abs(mark.y - line.bbox.center().y()) + 0.3 * gap;
                    if (score < best_score) {
                        best_score = score;
                        best = flat;
                    }
                }
                ++flat;
            }
        if (best >= 0) attached[best] << m;
    }
    qsizetype flat = 0;
    for (PdfTextBlock &block : dict.blocks)
        for (PdfTextLine &line : block.lines) {
            const QList<qsizetype> &own = attached[flat++];
            if (own.isEmpty()) continue;
            QList<PdfTextSpan> spans;
            for (const PdfTextSpan &span : line.spans) {
                // Characters are grouped by how many marks stand to their left, and the map keeps
                // the groups in that order. With marks at x 100 and 200, characters centred at 50,
                // 150 and 250 fall into groups 0, 1 and 2. Without the split a span would be one
                // piece sorted by its left edge, and a mark in its middle would land after the
                // whole span.
                QMap<int, PdfTextSpan> groups;
                for (const PdfTextChar &c : span.chars) {
                    int left = 0;
                    for (const qsizetype m : own)
                        if (marks[m].x < c.bbox.center().x()) ++left;
                    PdfTextSpan &part = groups[left];
                    if (part.chars.isEmpty()) {
                        part.font = span.font;
                        part.size = span.size;
                        part.flags = span.flags;
                    }
                    part.chars << c;
                    part.text += QString::fromUcs4(&c.code, 1);
                    part.bbox = part.bbox.isNull() ? c.bbox : part.bbox.united(c.bbox);
                }
                // A span without character data cannot be split and is kept whole, so its text is
                // not lost.
                if (groups.isEmpty()) spans << span;
                for (const PdfTextSpan &part : groups) spans << part;
            }
            line.spans = spans;
        }
    return attached;
}

// Tokens are put in with a blank on both sides; this collapses the doubled blanks and pulls a
// following punctuation mark back to the token, so a token, a blank and a comma become the token
// and the comma.
QString glue_marks(const QString &text) {
    QString value = text;
    value.replace(rx(QStringLiteral("[ \\t]{2,}")), QStringLiteral(" "));
    value = value.trimmed();
    value.replace(rx(QStringLiteral("(@GOMARK:[A-Z_]+@)\\s+([.,;:!?])")), QStringLiteral("\\1\\2"));
    return value;
}

// Blank text stays bare, since emphasis marks around nothing but spaces would leave stray
// asterisks in the page text.
QString emphasised(const QString &text, const QString &style) {
    if (text.trimmed().isEmpty() || style.isEmpty()) return text;
    const QString mark = style == QStringLiteral("bold_italic") ? QStringLiteral("***")
                         : style == QStringLiteral("bold")      ? QStringLiteral("**")
                                                                : QStringLiteral("*");
    return mark + text + mark;
}

QString mark_token(const geometry::GraphicalMark &mark) { return QStringLiteral("@GOMARK:%1@").arg(mark.name); }

// The layout name picks the reading order, and other names take the general column order, the one
// case where the context's mixed-columns setting counts. Callers may therefore append records in
// any order before this step.
QList<LineRecord> ordered(const QList<LineRecord> &records, const QList<QRectF> &boxes, const QString &layout,
                          double width, const ExtractionContext &context) {
    if (layout == QStringLiteral("problem_grid")) return order_problem_grid_line_records(records, boxes, 24.0);
    if (layout == QStringLiteral("problem_answer") || layout == QStringLiteral("book34_answers"))
        return order_visual_text_rows(records, 6.0);
    if (layout == QStringLiteral("book34_tasks")) return order_book34_task_records(records, width);
    return order_pdf_text_line_records(records, width, context.mixed_columns);
}

// Judges whether the lower line can continue the upper one: at most 18 points further down, and
// starting no more than 3 points to the right of it. A line at the same height or higher, such as
// the top of a next column, does not qualify.
bool follows_closely(const LineRecord &upper, const LineRecord &lower) {
    const double drop = lower.y - upper.y;
    return drop > 0 && drop <= 18 && lower.x <= upper.x + 3;
}

// A line gets one soft break when it shares the block of the line before it, and a second when
// that earlier line also ran up to the right edge. A first line or a new block gets none, so its
// line break stays a plain one.
QString written_lines(const QList<LineRecord> &records) {
    QStringList lines;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const LineRecord &r = records[i];
        QString prefix;
        if (i > 0 && records[i - 1].block == r.block) {
            prefix = SOFT;
            const LineRecord &previous = records[i - 1];
            if (follows_closely(previous, r)) {
                double edge = r.right;
                // The line two back may lower the edge, so one long current line does not make the
                // previous line look short.
                if (i > 1 && records[i - 2].block == r.block && follows_closely(records[i - 2], previous))
                    edge = std::min(edge, records[i - 2].right);
                const double joint = std::max(previous.right, r.right) - std::min(previous.x, r.x);
                // If the previous line spans 50 to 300 and this one 50 to 310, the joint width is
                // 260 and the tolerance 15.6, so 300 passes the limit of 294.4 and a second soft
                // break is added. A previous line ending at 200 would get only the first.
                if (previous.right >= edge - std::max(4.0, 0.06 * joint)) prefix += SOFT;
            }
        }
        lines << prefix + r.marked;
    }
    return lines.join(u'\n');
}

qsizetype non_blank(const QString &text) {
    qsizetype n = 0;
    for (const QChar c : text)
        if (!c.isSpace()) ++n;
    return n;
}

} // namespace

namespace {

// Keeps the reader, page and dictionary together for a caller that holds just the caption page.
// The member order matters: page_ refers to the reader and captions_ refers to page_ and dict_, so
// each must be built after, and destroyed before, what it refers to.
class OwnedCaptionPage : public caption_ocr::CaptionPage {
public:
    OwnedCaptionPage(std::unique_ptr<PdfDictReader> reader, int index, PdfPageDict dict)
        : reader_(std::move(reader)), page_(*reader_, index), dict_(std::move(dict)), captions_(page_, dict_) {}
    QList<caption_ocr::PageTextLine> lines() const override { return captions_.lines(); }
    QSizeF size() const override { return {dict_.width, dict_.height}; }
    QImage render_clip(const QRectF &clip, double scale) const override { return captions_.render_clip(clip, scale); }

private:
    std::unique_ptr<PdfDictReader> reader_;
    MuPdfExtractionPage page_;
    PdfPageDict dict_;
    PageCaptions captions_;
};

} // namespace

std::unique_ptr<caption_ocr::CaptionPage> open_caption_page(const QString &pdf_path, const QString &password,
                                                            int page_number) {
    try {
        auto reader = std::make_unique<PdfDictReader>(pdf_path, password);
        // Page numbers count from 1 here and from 0 in the reader. A number out of range gives
        // null without a log line, while a read error gives null with a warning, so callers must
        // check for null.
        if (page_number < 1 || page_number > reader->page_count()) return nullptr;
        // The dictionary is read before the reader is moved into the returned object, since the
        // local pointer is empty after that. The reader itself stays at the same address.
        PdfPageDict dict = reader->page(page_number - 1);
        return std::make_unique<OwnedCaptionPage>(std::move(reader), page_number - 1, std::move(dict));
    } catch (const eklo::core::Error &error) {
        log().warning(QStringLiteral("[WUD_BOOK_GENERATOR] Could not read PDF page %1 for captions: %2")
                          .arg(page_number)
                          .arg(error.message()));
        return nullptr;
    }
}

MuPdfExtractionPage::MuPdfExtractionPage(const PdfDictReader &reader, int index) : reader_(reader), index_(index) {}

QSizeF MuPdfExtractionPage::size() const {
    const auto page = dict();
    return page ? QSizeF(page->width, page->height) : QSizeF();
}

std::optional<PdfPageDict> MuPdfExtractionPage::dict() const {
    // The outer optional tells whether the page was tried, the inner one whether it could be read.
    // A failed page is thus logged once and not read again, and later calls get the same empty
    // result.
    if (!dict_) {
        try {
            dict_ = std::optional<PdfPageDict>(reader_.page(index_));
        } catch (const eklo::core::Error &error) {
            log().warning(error.message());
            dict_ = std::optional<PdfPageDict>();
        }
    }
    return *dict_;
}

// An unreadable page gives empty text, which the fallback checks take as having no plain text to
// offer. Rendering, pictures and drawings below do not catch errors, so those reach the caller.
QString MuPdfExtractionPage::plain_text() const {
    try {
        return reader_.plain_text(index_);
    } catch (const eklo::core::Error &) {
        return {};
    }
}

QImage MuPdfExtractionPage::render(double scale, const QRectF &clip) const {
    return reader_.render(index_, scale, clip);
}

QList<QRectF> MuPdfExtractionPage::pictures() const { return reader_.pictures(index_); }
QList<PdfDrawing> MuPdfExtractionPage::drawings() const { return reader_.drawings(index_); }

// Either the flag bit or the font name is enough, because some fonts show their weight or slant in
// the name alone. A name with "black" counts as bold. The empty result means plain text and makes
// emphasised leave the span unmarked.
QString pdf_span_style(const QString &font, int flags) {
    const QString name = font.toLower();
    const bool bold = (flags & 16) || name.contains(QStringLiteral("bold")) || name.contains(QStringLiteral("black"));
    const bool italic = (flags & 2) || name.contains(QStringLiteral("italic")) ||
                        name.contains(QStringLiteral("oblique"));
    if (bold && italic) return QStringLiteral("bold_italic");
    if (bold) return QStringLiteral("bold");
    if (italic) return QStringLiteral("italic");
    return {};
}

// Must run before the emphasis marks are added: it protects printed asterisks and backslashes from
// being read as markup, and would escape the added marks as well if it ran after them.
QString markdown_escape_pdf_span(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\') out += QStringLiteral("\\\\");
        else if (c == u'*') out += QStringLiteral("\\*");
        else out += c;
    }
    return out;
}

QString extract_pdf_page_text_with_markup(const ExtractionPage &page, const QList<QRectF> &boxes, const QString &layout,
                                          const ExtractionContext &context) {
    std::optional<PdfPageDict> read = page.dict();
    // An unreadable page gives empty text, and extract_wud_page_text then goes on to its
    // fallbacks.
    if (!read) return {};
    PdfPageDict dict = *read;
    const bool answers_layout = layout == QStringLiteral("book34_answers") ||
                                layout == QStringLiteral("problem_answer");
    QList<QRectF> literal;
    // The prose already names these titles, so their caption lines are taken out. Answer layouts
    // keep them. This has to come before the marks are attached, as the line index is counted on
    // what remains.
    if (context.title_limit && !answers_layout) {
        literal = literal_caption_lines(page, dict, boxes);
        remove_lines(dict, literal);
    }

    geometry::MarkPage mark_page;
    mark_page.size = page.size();
    const QRegularExpression &letters = rx(QStringLiteral("[^\\W\\d_]"));
    for (const PdfTextBlock &block : dict.blocks)
        for (const PdfTextLine &line : block.lines)
            for (const PdfTextSpan &span : line.spans) {
                int count = 0;
                // Stops at three letters, so spans that hold only a number or a sign do not add
                // their size to the letter sizes the mark search receives.
                for (auto it = letters.globalMatch(span.text); it.hasNext() && count < 3; it.next()) ++count;
                if (count >= 3) mark_page.letter_span_sizes << span.size;
            }
    mark_page.pictures = page.pictures();
    mark_page.render_grey = [&page](double scale, const std::optional<QRectF> &clip) {
        return page.render(scale, clip ? *clip : QRectF()).convertToFormat(QImage::Format_Grayscale8);
    };
    const QList<geometry::GraphicalMark> marks = geometry::detect_graphical_triangle_markers(mark_page, boxes);
    QList<QList<qsizetype>> attached;
    if (!marks.isEmpty()) attached = attach_marks(dict, marks);

    const QJsonObject scope = context.profile ? dp::effective(*context.profile, page.number()) : dp::defaults();
    const QRegularExpression &answer_line = rx(QStringLiteral("^\\s*Ответ[.]\\s*\\d+"), true);
    const QRegularExpression &detached_number = rx(QStringLiteral("\\A\\d{2,3}\\z"));
    QList<LineRecord> records;
    QList<bool> used(marks.size(), false);
    struct MarkLine {
        qsizetype mark;
        double top;
    };
    QList<MarkLine> mark_lines;
    qsizetype flat = 0;
    for (qsizetype b = 0; b < dict.blocks.size(); ++b) {
        for (const PdfTextLine &line : dict.blocks[b].lines) {
            const QList<qsizetype> own = attached.isEmpty() ? QList<qsizetype>() : attached[flat];
            ++flat;
            // An answer line of this layout is kept whole even where it crosses a diagram box;
            // otherwise the part over the board would be cut out of the sentence.
            const bool whole_answer_line = layout == QStringLiteral("book34_answers") &&
                                           answer_line.match(line_text(line)).hasMatch();
            struct Part {
                double x;
                QString text;
            };
            QList<Part> parts;
            QList<LineRecord> detached;
            QString raw;
            std::optional<QRectF> extent;
            for (const PdfTextSpan &span : line.spans) {
                if (span.text.isEmpty()) continue;
                // Text inside a box is the board's own lettering, such as move numbers, and would
                // mix into the prose. The exceptions are answer captions in the problem_answer
                // layout and the whole answer lines found above.
                if (geometry::pdf_span_is_inside_diagram(span.bbox, boxes)) {
                    const bool keep = (layout == QStringLiteral("problem_answer") &&
                                       geometry::pdf_text_is_answer_diagram_caption(span.text)) ||
                                      whole_answer_line;
                    if (!keep) continue;
                }
                const QString repaired = repair_pdf_text_encoding(span.text);
                const QString style = pdf_span_style(span.font, span.flags);
                const QString stripped = span.text.trimmed();
                // A large bold number of two or three digits is kept out of the line's text, raw
                // text and extent and carries its own position, so it can be ordered apart from
                // the prose that happens to share its PDF line.
                if (style == QStringLiteral("bold") && detached_number.match(stripped).hasMatch() &&
                    span.bbox.height() >= 16) {
                    detached << LineRecord{
                        span.bbox.left(), span.bbox.top(), QStringLiteral("**") + stripped + QStringLiteral("**"),
                        stripped,         int(b),          span.bbox.right()};
                    continue;
                }
                parts << Part{span.bbox.left(), emphasised(markdown_escape_pdf_span(repaired), style)};
                raw += span.text;
                // Blank spans and spans dropped as diagram text do not widen the extent. If a line
                // box runs from 40 to 500 but its part up to 200 belongs to a board, a remaining
                // span starting at 210 gives the record x 210.
                if (!span.text.trimmed().isEmpty()) extent = extent ? extent->united(span.bbox) : span.bbox;
            }
            for (const qsizetype m : own) {
                if (used[m]) continue;
                if (!holds_mark_y(line.bbox, marks[m].y) || horizontal_gap(marks[m].x, line.bbox) > 18) continue;
                parts << Part{marks[m].x, u' ' + mark_token(marks[m]) + u' '};
                used[m] = true;
                mark_lines << MarkLine{m, line.bbox.top()};
            }
            // Mark tokens were appended after the spans, so sorting by x puts them between the
            // span pieces that attach_marks cut. The sort is stable to keep the source order of
            // parts that start at the same x.
            std::stable_sort(parts.begin(), parts.end(), [](const Part &a, const Part &c) { return a.x < c.x; });
            QString text;
            for (const Part &part : parts) text += part.text;
            text = glue_marks(text);
            if (text.isEmpty()) continue;
            // The caption test gets the raw text, without emphasis marks, escapes or tokens, which
            // could hide a caption from it. Answer layouts skip the test and keep such lines.
            if (!answers_layout &&
                geometry::pdf_span_is_diagram_caption(raw, line.bbox, boxes, scope, context.uncaptioned_diagrams))
                continue;
            const QRectF visible = extent ? *extent : line.bbox;
            // The left and right edges follow the visible text, but the top is the line's own, so
            // that the joining step below can match records to a mark line by their tops.
            records << LineRecord{visible.left(), line.bbox.top(), text, raw.trimmed(), int(b), visible.right()};
            records += detached;
        }
    }

    // One printed line may be stored as several PDF lines with the mark in the gap between them.
    // Records at the same height within 18 points of the mark are joined from left to right: for a
    // mark at 170, pieces at 40 to 160 and 180 to 300 both have a gap of 10 and become one record
    // from 40 to 300.
    for (const MarkLine &mark_line : mark_lines) {
        const geometry::GraphicalMark &mark = marks[mark_line.mark];
        QList<qsizetype> pieces;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const LineRecord &r = records[i];
            if (std::abs(r.y - mark_line.top) > 1.5) continue;
            const double gap = mark.x < r.x ? r.x - mark.x : (mark.x > r.right ? mark.x - r.right : 0);
            if (gap <= 18) pieces << i;
        }
        if (pieces.size() < 2) continue;
        QList<LineRecord> parts;
        for (const qsizetype i : pieces) parts << records[i];
        std::stable_sort(parts.begin(), parts.end(),
                         [](const LineRecord &a, const LineRecord &c) { return a.x < c.x; });
        LineRecord joined = parts.front();
        for (qsizetype k = 1; k < parts.size(); ++k) {
            joined.marked += u' ' + parts[k].marked;
            joined.raw += u' ' + parts[k].raw;
            joined.right = std::max(joined.right, parts[k].right);
        }
        joined.marked = glue_marks(joined.marked);
        // Removed from the highest index down, so the lower indexes still point at the right
        // records. The joined record goes to the end, and the ordering step puts it in its place.
        for (qsizetype k = pieces.size() - 1; k >= 0; --k) records.removeAt(pieces[k]);
        records << joined;
    }

    // Headings drawn as outlines have no embedded text, so a callback supplies them as records
    // before the ordering. A failure there is logged and the page goes on without them.
    if (context.vector_headings) {
        try {
            records += context.vector_headings(page, boxes);
        } catch (const std::exception &error) {
            log().warning(QStringLiteral("[TEXT_OCR] Could not recover outlined PDF headings: %1")
                              .arg(QString::fromUtf8(error.what())));
        }
    }
    const QString text = written_lines(ordered(records, boxes, layout, dict.width, context));
    return layout == QStringLiteral("book34_answers") ? relocate_book34_answer_captions(text) : text;
}

// Moves emphasised answer captions from where the page order left them to just before the plain
// heading line with the same number and letter. They lose their leading soft breaks, so they are
// not taken as a continuation of the line above their new place.
QString relocate_book34_answer_captions(const QString &text) {
    const QRegularExpression &caption = rx(
        QStringLiteral("^\\s*\\*+(Ответ[.]?\\s*(\\d+)\\s*([а-яa-z]?))[^\\r\\n]*\\*+\\s*$"), true);
    const QRegularExpression &heading = rx(QStringLiteral("^\\s*Ответ\\s*(\\d+)\\s*([а-яa-z]?)(?=[.\\s]|$)"), true);
    const auto key_of = [](const QString &number, const QString &letter) {
        // Both alphabets can supply the letter that looks like "a", so the Latin one is folded
        // into the Cyrillic one; reading the number as an integer makes "07" and "7" the same key.
        QString l = letter.toLower();
        if (l == QStringLiteral("a")) l = QStringLiteral("а");
        return QString::number(number.toInt()) + u'|' + l;
    };
    QList<QString> order;
    QHash<QString, QStringList> captions;
    QStringList kept;
    for (const QString &line : text.split(u'\n')) {
        const QString bare = strip_leading_soft_breaks(line);
        if (const auto m = caption.match(bare); m.hasMatch()) {
            const QString key = key_of(m.captured(2), m.captured(3));
            if (!captions.contains(key)) order << key;
            captions[key] << bare;
            continue;
        }
        kept << line;
    }
    QStringList out;
    for (const QString &line : kept) {
        if (const auto m = heading.match(strip_leading_soft_breaks(line)); m.hasMatch()) {
            const QString key = key_of(m.captured(1), m.captured(2));
            // Taking the captions out of the map means that a second heading with the same key
            // gets none, and no caption is written twice.
            out += captions.take(key);
        }
        out << line;
    }
    // Captions that met no heading are added at the end in the order their keys first appeared, so
    // no text is lost. Keys already used yield an empty list.
    for (const QString &key : order) out += captions.take(key);
    return out.join(u'\n');
}

bool has_split_answer_variants(const QString &text) {
    return search(
        text,
        QStringLiteral("(?m)^[ \\t]*\\*\\*\\d{1,3}\\*\\*[ \\t]*(?:[-–—][ \\t]*)?(?:\\*\\*)?[абab](?:\\*\\*)?[ "
                       "\\t]*:?[ \\t]*$"),
        true);
}

bool has_out_of_order_answer_headers(const QString &text) {
    int previous = -1;
    for (auto it = rx(QStringLiteral("\\*{2,}\\s*(\\d{2,3})(?:-[ab])?\\s*\\*{2,}")).globalMatch(text); it.hasNext();) {
        const int number = it.next().captured(1).toInt();
        // Only a drop counts, so 12-a followed by 12-b is in order, while 14, 15, 12 is not.
        // Numbers of one digit are not looked at.
        if (number < previous) return true;
        previous = number;
    }
    return false;
}

// Looks for a lone bold number followed by a line that starts in lower case, a sign that the tail
// of a sentence from another column slipped in after the number. Only the first non-empty line
// after the number is judged.
bool has_interleaved_answer_columns(const QString &text) {
    const QStringList lines = text.split(u'\n');
    const QRegularExpression &label = rx(QStringLiteral("\\A\\s*\\*\\*\\d{2,3}(?:-[ab])?\\*\\*\\s*\\z"), true);
    const QRegularExpression &tail = rx(QStringLiteral("^[а-яіїєґ]{3,}\\b"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!label.match(lines[i]).hasMatch()) continue;
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            QString next = lines[j];
            qsizetype k = 0;
            while (k < next.size() && (next[k] == u' ' || next[k] == u'\t' || next[k] == QChar(0xF000))) ++k;
            next = next.mid(k);
            if (next.isEmpty()) continue;
            // A soft break shows that the line belongs to the same block as the line above it, so
            // it is an ordinary continuation and not a stray tail.
            if (next.startsWith(QChar(PDF_SOFT_BREAK))) break;
            if (tail.match(next).hasMatch()) return true;
            break;
        }
    }
    return false;
}

// Two runs of asterisks with only blanks between them before a number are an empty emphasis pair,
// left when a heading was cut into spans badly.
bool has_malformed_answer_heading(const QString &text) {
    return search(text, QStringLiteral("\\*{2,}\\s+\\*{2,}\\s*\\d{2,3}\\s*\\*{2,}"));
}

QString extract_wud_page_text(const ExtractionPage &page, const QList<QRectF> &diagram_boxes, const QString &layout,
                              const ExtractionContext &context) {
    QList<QRectF> boxes = diagram_boxes;
    // A caption printed over a board can fall inside its box and would then be dropped as diagram
    // text. The box top is therefore moved below a caption line that starts near the box's top
    // left corner.
    if (context.profile && (context.variant_above || context.base_above || context.variant_captioned)) {
        if (const auto dict = page.dict()) {
            const QJsonObject scope = dp::effective(*context.profile, page.number());
            for (const PdfTextBlock &block : dict->blocks)
                for (const PdfTextLine &line : block.lines) {
                    const QList<dp::CaptionHit> hits = dp::matches_utf16(
                        repair_pdf_text_encoding(line_text(line)).trimmed(), scope, false);
                    // The caption has to open the line; a mention further along is prose and must
                    // not move a box.
                    if (hits.isEmpty() || hits.first().start != 0) continue;
                    const QString role = hits.first().kind.value(QStringLiteral("role")).toString();
                    if (!((role == QStringLiteral("base") && context.base_above) ||
                          (role == QStringLiteral("diagram") && (context.variant_above || context.variant_captioned))))
                        continue;
                    for (QRectF &box : boxes)
                        if (std::abs(box.left() - line.bbox.left()) <= 16 &&
                            std::abs(box.top() - line.bbox.top()) <= 12)
                            box.setTop(std::max(box.top(), line.bbox.bottom() + 1));
                }
        }
    }
    // These layouts contain boards, so when no boxes were given they are searched for in the page
    // image; without them the lettering on the boards would enter the text.
    if ((layout == QStringLiteral("book34_tasks") || layout == QStringLiteral("book34_answers")) && boxes.isEmpty()) {
        const QImage image = page.render(2.0);
        if (!image.isNull()) {
            QList<QRect> regions;
            if (context.grid_regions) regions = context.grid_regions(image);
            else {
                // OpenCV expects blue first, hence the swap. The matrix borrows the image's
                // memory, so the image must live until detection ends, and it needs the row length
                // because Qt pads rows to four bytes: 101 pixels take 303 bytes but a row is 304.
                const QImage rgb = image.convertToFormat(QImage::Format_RGB888).rgbSwapped();
                const cv::Mat mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                                  size_t(rgb.bytesPerLine()));
                for (const auto &region : recognition::detect_grid_regions(mat)) regions << region.box.toRect();
            }
            // The page was rendered at scale 2, so pixels are halved to page points: a region at
            // 200, 300 becomes a box at 100, 150.
            for (const QRect &r : regions) boxes << QRectF(r.x() / 2.0, r.y() / 2.0, r.width() / 2.0, r.height() / 2.0);
        }
    }
    const QString marked = extract_pdf_page_text_with_markup(page, boxes, layout, context);
    const auto ocr = [&](const QList<QRectF> &whitened) {
        if (context.ocr) return context.ocr(page, whitened);
        return text_ocr::ocr_pdf_page_without_diagrams([&page](double scale) { return page.render(scale); }, whitened);
    };
    // With boxes present the plain-text fallbacks below are not used, since plain text knows
    // nothing of the boxes and would bring the board lettering back. OCR replaces the marked text
    // only if that looks damaged and the OCR result is complete beside it.
    if (!boxes.isEmpty()) {
        if (text_ocr::embedded_text_needs_image_ocr(marked)) {
            const QString candidate = ocr(boxes);
            if (text_ocr::image_ocr_is_complete(candidate, marked)) {
                log().info(QStringLiteral("[WUD_BOOK_GENERATOR] Tesseract fallback replaced damaged embedded text"));
                return candidate;
            }
            log().warning(QStringLiteral("[WUD_BOOK_GENERATOR] Tesseract fallback rejected as incomplete"));
        }
        return marked;
    }
    const QString plain = page.plain_text();
    const qsizetype marked_count = non_blank(marked), plain_count = non_blank(plain);
    // Plain text wins when the marked text lost too much. With 100 plain characters the limit is
    // 55; with 30 the floor of 24 applies instead of 16, so 20 marked characters give way and 25
    // stay. Emphasis is lost in the exchange.
    if (plain_count > 0 && marked_count < std::max<qsizetype>(24, qsizetype(std::floor(0.55 * double(plain_count))))) {
        log().info(QStringLiteral("[WUD_BOOK_GENERATOR] Plain-text fallback: marked=%1 plain=%2")
                       .arg(marked_count)
                       .arg(plain_count));
        return plain;
    }
    // These checks look for lines put in the wrong order, which a character count cannot show. The
    // first one that fires returns the plain text, which is not checked in turn.
    if (!plain.isEmpty()) {
        const std::pair<bool (*)(const QString &), const char *> tests[] = {
            {has_split_answer_variants, "[WUD_BOOK_GENERATOR] Plain-text fallback for split answer variants"},
            {has_out_of_order_answer_headers,
             "[WUD_BOOK_GENERATOR] Plain-text fallback for out-of-order answer headings"},
            {has_interleaved_answer_columns, "[WUD_BOOK_GENERATOR] Plain-text fallback for interleaved answer columns"},
            {has_malformed_answer_heading, "[WUD_BOOK_GENERATOR] Plain-text fallback for malformed answer heading"},
        };
        for (const auto &[test, message] : tests)
            if (test(marked)) {
                log().info(QString::fromUtf8(message));
                return plain;
            }
    }
    const QString result = marked.isEmpty() ? plain : marked;
    // Reached when the page has no usable embedded text, as with a scan. No boxes are known at
    // this point, so nothing is whitened before recognition.
    if (result.trimmed().isEmpty()) return ocr({});
    return result;
}

} // namespace eklo::book::editor::wud_text
