/*
 * Prepares the imported text of material pages and groups chosen pages into layout blocks. prepare
 * looks up the page's template and, as its options allow, puts back a missing title, sets player
 * lines apart, joins caption titles and hands the text to the owner's restyling and caption hooks,
 * in that order. A missing title comes from cached_heading, which answers from the page's cache
 * file or lets recognize read the band above the body text with Tesseract. page_blocks works on
 * the profile alone and needs no page text.
 */
#include "eklo_book/editor/wud_text/material_headings.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_book/editor/profiles/caption_placement.h"
#include "eklo_book/editor/wud_text/book_text_source.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"

#include <QFile>
#include <QJsonArray>
#include <QPainter>

#include <algorithm>
#include <set>

namespace eklo::book::editor::material_headings {

namespace {

namespace styles = book_text_styles;

// A line up to 15 percent larger than the body size still counts as body text; anything larger is
// taken for a heading.
constexpr double BODY_SIZE_SHARE = 1.15;
// Limits for the top of the first body line, in page units. On a page 800 high it must lie between
// 12 and 176, otherwise there is no title band to read.
constexpr double MIN_TOP = 12, MAX_TOP_SHARE = 0.22;
constexpr double RENDER_SCALE = 4;
constexpr int MIN_BODY_LINE = 20;
// Stored with each recognised heading. An entry with another version is used only if it holds a
// proper title; an empty one is recognised again.
constexpr int HEADING_VERSION = 2;

// Cuts the paragraph style prefix before the inline marks are removed, so that the anchored TITLE
// and PLAYER patterns meet the first word of the text.
QString visible(const QString &line) {
    const QString trimmed = line.trimmed();
    return pdf_text_structure::plain(trimmed.mid(styles::paragraph_style(trimmed).prefix_length)).trimmed();
}

bool starts_with_title(const QString &text) { return TITLE().match(text).hasMatch(); }

// The cache file as written by its owner, with its member order kept; none when it is missing.
std::optional<core::OrderedJson> read_cache(const QString &path) {
    if (path.isEmpty() || !QFile::exists(path)) return std::nullopt;
    // A damaged file, or one that is not an object, is treated like a missing one. cached_heading
    // then reads the page without a cache and does not overwrite the file.
    try {
        core::OrderedJson cache = core::parse_ordered_json(core::read_file_bytes(path), path);
        if (!cache.object) return std::nullopt;
        return cache;
    } catch (const core::Error &) {
        return std::nullopt;
    }
}

QList<QRectF> cache_boxes(const core::OrderedJson &cache) {
    QList<QRectF> boxes;
    const QJsonValue value = cache.value(QStringLiteral("boxes")).to_value();
    for (const QJsonValue &box : value.toArray()) {
        const QJsonArray b = box.toArray();
        if (b.size() < 4) continue;
        // The four numbers are two corners, not a corner and a size: 10, 20, 110, 70 gives a box
        // 100 wide and 50 high.
        boxes << QRectF(QPointF(b[0].toDouble(), b[1].toDouble()), QPointF(b[2].toDouble(), b[3].toDouble()));
    }
    return boxes;
}

} // namespace

// Matches a title word at the very start followed by a number, with an optional sign between them.
// "Task 12" and "Задача № 12" match; "Task 12a" does not, because the number must end at a word
// boundary. The Unicode option makes that boundary work for Cyrillic letters.
const QRegularExpression &TITLE() {
    static const QRegularExpression re(
        QStringLiteral("^(?:Задача|Завдання|Пример из практики|Классическая партия|Класична партія|Модель|Task|"
                       "Problem|Practical example|Classic game|Classical game)\\s*(?:№|\\.|:)?\\s*\\d+\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The colon is required, so a sentence that merely begins with "White" is not taken for a player
// line.
const QRegularExpression &PLAYER() {
    static const QRegularExpression re(QStringLiteral("^(?:Белые|Черные|Чёрные|White|Black)\\s*:"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool carries_titles(const QJsonObject &template_) {
    const QString relations = template_.value(QStringLiteral("relations")).toString();
    return relations == u"task_answers" || relations == u"position_variants";
}

// Returned by reference so that a caller can change the limit for later recognitions; the value is
// in milliseconds.
int &title_time_limit_ms() {
    static int limit = 15000;
    return limit;
}

// There are three outcomes, and callers rely on the difference. No value means Tesseract's data is
// missing and nothing was tried, an empty string means the page was examined and has no title, and
// an exception means that rendering or recognition failed.
std::optional<QString> recognize(const wud_text::ExtractionPage &page, const QList<QRectF> &boxes) {
    if (caption_ocr::tesseract_data_folder().isEmpty()) return std::nullopt;
    const std::optional<PdfPageDict> dict = page.dict();
    if (!dict) return QString();
    struct BodyLine {
        double top, size;
        qsizetype chars;
    };
    QList<BodyLine> lines;
    for (const PdfTextBlock &block : dict->blocks)
        for (const PdfTextLine &line : block.lines) {
            // Text whose centre lies in a box belongs to a diagram and must not influence the body
            // size or the top of the body.
            const QPointF centre = line.bbox.center();
            if (std::any_of(boxes.cbegin(), boxes.cend(), [&](const QRectF &b) { return b.contains(centre); }))
                continue;
            QString text;
            double size = 0;
            for (const PdfTextSpan &span : line.spans) {
                text += span.text;
                // The largest span decides, so a line with any heading-sized part counts as that
                // large.
                size = std::max(size, span.size);
            }
            const QString stripped = text.trimmed();
            // Short lines such as page numbers or labels could otherwise be mistaken for the start
            // of the body.
            if (stripped.size() < MIN_BODY_LINE) continue;
            lines << BodyLine{line.bbox.top(), size, text.size()};
        }
    if (lines.isEmpty()) return QString();
    std::vector<double> sizes;
    // Each line enters its size once per character, so the median follows the bulk of the text.
    // With 120 characters at size 10 and 40 at size 14, the middle value is 10; the limit is then
    // 11.5, and the larger line is passed over as a heading.
    for (const BodyLine &l : lines) sizes.insert(sizes.end(), size_t(l.chars), l.size);
    std::sort(sizes.begin(), sizes.end());
    const double body = sizes[sizes.size() / 2];
    double top = std::numeric_limits<double>::infinity();
    for (const BodyLine &l : lines)
        if (l.size <= BODY_SIZE_SHARE * body) top = std::min(top, l.top);
    const QSizeF size = page.size();
    if (!(top > MIN_TOP && top < MAX_TOP_SHARE * size.height())) return QString();

    // The band runs from the top of the page to one unit above the first body line. Because it
    // starts at 0, 0, page coordinates times the render scale are pixel positions in the image.
    const QRectF band(0, 0, size.width(), top - 1);
    QImage image = page.render(RENDER_SCALE, band).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) throw core::RuntimeError(QStringLiteral("Could not render the page's title band"));
    {
        // The boxes are painted white so that diagram content is not read as title text, leaving
        // the top two units of each as rendered. The inner scope ends the painter before the image
        // is passed on.
        QPainter painter(&image);
        painter.scale(RENDER_SCALE, RENDER_SCALE);
        for (const QRectF &b : boxes)
            painter.fillRect(QRectF(QPointF(b.left(), b.top() + 2), b.bottomRight()), Qt::white);
    }
    const auto words = caption_ocr::recognise_line(image, QStringLiteral("rus"), 6, title_time_limit_ms());
    // A failed reading throws instead of returning an empty string, so it is never stored as "no
    // title".
    if (!words) throw core::RuntimeError(QStringLiteral("Tesseract could not read the page's title"));
    QStringList texts;
    for (const caption_ocr::OcrWord &w : *words)
        if (!w.text.trimmed().isEmpty()) texts << w.text.simplified();
    const QString text = texts.join(u' ');
    // Other text in the band, such as a running header, does not fit the pattern and gives an
    // empty result.
    return starts_with_title(text) ? text : QString();
}

QString cached_heading(const MaterialOwner &owner, int number) {
    const QString path = owner.page_cache_path ? owner.page_cache_path(number) : QString();
    std::optional<core::OrderedJson> cache = read_cache(path);
    if (cache) {
        const QString stored = cache->value(QStringLiteral("material_heading")).to_value().toString();
        // With the current version even an empty entry is an answer: the page was examined and has
        // no title. An older entry is trusted only if its text still fits TITLE.
        if (cache->value(QStringLiteral("material_heading_version")).to_value().toInt() == HEADING_VERSION ||
            (!stored.isEmpty() && starts_with_title(stored)))
            return stored;
    }
    if (!owner.open_page) return QString();
    const std::unique_ptr<wud_text::ExtractionPage> page = owner.open_page(number);
    if (!page) return QString();
    QList<QRectF> boxes = cache ? cache_boxes(*cache) : QList<QRectF>();
    // Cached boxes are used as they are; only boxes taken from the owner go through refinement.
    if (boxes.isEmpty() && owner.exclusion_boxes) {
        boxes = owner.exclusion_boxes(number);
        if (owner.refine_boxes && !boxes.isEmpty()) boxes = owner.refine_boxes(*page, boxes);
    }
    const std::optional<QString> title = recognize(*page, boxes);
    if (!title) return QString(); // nothing was read: read again once Tesseract is there
    // The result is stored only in a cache that could be read; no file is created here. The other
    // members are written back in their order.
    if (cache) {
        cache->set(QStringLiteral("material_heading"), *title);
        cache->set(QStringLiteral("material_heading_version"), HEADING_VERSION);
        wud_text::write_source_file(path, cache->to_text(-1));
    }
    return *title;
}

// Inside the active range its layout overrides the one assigned in the profile. With range 10 to
// 12 set to "game", page 11 is "game" even if assigned to "tasks", while page 13 keeps its own. If
// the chosen layout has no template object, the result is empty, with no fallback to the other
// source.
std::optional<std::pair<QString, QJsonObject>> page_template(const MaterialOwner &owner, int number) {
    if (!owner.material_profile) return std::nullopt;
    const QJsonObject profile = owner.material_profile();
    const QJsonObject templates = profile.value(QStringLiteral("templates")).toObject();
    QString layout;
    if (const std::optional<ActiveRange> active = owner.active_range ? owner.active_range() : std::nullopt;
        active && active->first <= number && number <= active->last)
        layout = active->layout;
    else
        layout = profile.value(QStringLiteral("pages"))
                     .toObject()
                     .value(QString::number(number))
                     .toObject()
                     .value(QStringLiteral("layout"))
                     .toString();
    if (layout.isEmpty() || !templates.value(layout).isObject()) return std::nullopt;
    return std::make_pair(layout, templates.value(layout).toObject());
}

namespace {

// An option that is missing or not a boolean counts as on, so a template has to switch a step off
// explicitly.
bool option(const QJsonObject &template_, const char *name) {
    return template_.value(QStringLiteral("import_options")).toObject().value(QLatin1String(name)).toBool(true);
}

QString with_title(const QString &text, const QString &title, const QJsonObject &template_) {
    QStringList lines = text.split(u'\n');
    const qsizetype first = std::find_if(lines.cbegin(), lines.cend(),
                                         [](const QString &l) { return !l.trimmed().isEmpty(); }) -
                            lines.cbegin();
    if (first < lines.size()) {
        const QString trimmed = lines[first].trimmed();
        const QString style = styles::paragraph_style(trimmed).style;
        const QString shown = visible(trimmed);
        // Only a heading line that equals the end of the title, ignoring case, is dropped. For the
        // title "Task 12 Mate in two" a heading "Mate in two" goes, while the same words in a body
        // paragraph stay.
        if (style.startsWith(u'H') && shown.size() < title.size() &&
            title.toCaseFolded().endsWith(shown.toCaseFolded()))
            lines.removeAt(first); // a truncated copy of the title
    }
    QString rest = lines.join(u'\n');
    // Leading blanks are cut so that the text follows directly on the line after the title.
    qsizetype lead = 0;
    while (lead < rest.size() && rest[lead].isSpace()) ++lead;
    const QString heading = template_.value(QStringLiteral("heading_style")).toString(QStringLiteral("H2"));
    return styles::style_prefix(heading) + title + u'\n' + rest.mid(lead);
}

} // namespace

QString prepare(const MaterialOwner &owner, const QString &text, int number) {
    const auto found = page_template(owner, number);
    // Without a template the text is returned untouched, and the owner's hooks are not called
    // either.
    if (!found) return text;
    const auto &[layout, template_] = *found;
    QString out = text;
    if (option(template_, "recover_headings") && carries_titles(template_)) {
        const QStringList lines = out.split(u'\n');
        const auto first = std::find_if(lines.cbegin(), lines.cend(),
                                        [](const QString &l) { return !l.trimmed().isEmpty(); });
        // A page that already begins with a title is left alone, which also spares it the slow
        // recognition.
        if (first == lines.cend() || !starts_with_title(visible(*first))) {
            const QString title = cached_heading(owner, number);
            if (!title.isEmpty()) out = with_title(out, title, template_);
        }
    }
    if (option(template_, "keep_game_info_lines")) {
        // Breaks the line before a player label that follows other text: "White: A Black: B"
        // becomes two lines. The lookbehind leaves a label at the start of a line where it is, and
        // emphasis marks before the label move down with it.
        static const QRegularExpression before_player(
            QStringLiteral("(?<=\\S)[ \\t]+(?=[*_]{0,3}(?:Белые|Черные|Чёрные|White|Black)\\s*:)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        out.replace(before_player, QStringLiteral("\n"));
    }
    if (owner.scope)
        if (const std::optional<QJsonObject> scope = owner.scope(number)) {
            const int limit = template_.value(QStringLiteral("import_options"))
                                  .toObject()
                                  .value(QStringLiteral("title_limit"))
                                  .toInt(caption_placement::DEFAULT_TITLE_LIMIT);
            out = caption_placement::join_move_caption_titles(out, scope, limit);
        }
    // Both hooks receive the text with its title and line breaks already in place, and the caption
    // policy sees the restyled result.
    if (owner.restyle_changed_layout) out = owner.restyle_changed_layout(out, number, layout);
    if (owner.caption_policy) out = owner.caption_policy(out, number, layout);
    return out;
}

// True when the line on either side of the boundary is a player line, so that such a line is not
// joined to its neighbour. Without a template, or with the option off, there is nothing to keep.
bool keep_boundary(const MaterialOwner &owner, int number, const QString &previous, const QString &current) {
    const auto found = page_template(owner, number);
    if (!found || !option(found->second, "keep_game_info_lines")) return false;
    return PLAYER().match(visible(current)).hasMatch() || PLAYER().match(visible(previous)).hasMatch();
}

QList<Block> page_blocks(const QJsonObject &profile, const QList<int> &pages) {
    // The set sorts the pages and drops duplicates, which the run test below depends on. Pages 5,
    // 3, 4, 4, 8 with one layout give the blocks 3 to 5 and 8 to 8.
    const std::set<int> chosen(pages.cbegin(), pages.cend());
    const QJsonObject assigned = profile.value(QStringLiteral("pages")).toObject();
    QList<Block> blocks;
    for (const int page : chosen) {
        const QString layout =
            assigned.value(QString::number(page)).toObject().value(QStringLiteral("layout")).toString();
        // One page without a layout rejects the whole selection, so no partial list is returned.
        if (layout.isEmpty()) throw core::ValueError(QStringLiteral("Assign a layout to page %1 first.").arg(page));
        if (!blocks.isEmpty() && blocks.last().layout == layout && blocks.last().last + 1 == page)
            blocks.last().last = page;
        else blocks << Block{layout, page, page};
    }
    return blocks;
}

} // namespace eklo::book::editor::material_headings
