/*
 * Turns a placed block into text or a PNG picture for the PDF backend. The constructor indexes the
 * book's units and their section titles by unit id; a call then finds the unit, asks the provider
 * for its items, picks one by index and lets the block type choose between heading, diagram and
 * text. source_value walks the block's source path inside the item, and value_text or diagram
 * makes content of what it finds. Calls change no member, and an empty optional says that the
 * block has nothing to show.
 */
#include "eklo_book/layouts/pdf/block_content_resolver.h"

#include "eklo_shared/preview/render_sgf_preview.h"

#include <QBuffer>
#include <QImage>
#include <QJsonValue>
#include <QPainter>

#include <algorithm>

namespace eklo::book::layouts::pdf {

namespace {

constexpr int LEAST_DIAGRAM_PIXELS = 160;
constexpr int SHEET_DIAGRAMS = 4;

// First words of a path that name the item itself, not a field of it. source_value drops one of
// them, so "problem.sgf" and "sgf" read the same field.
const QStringList ITEM_NAMES = {QStringLiteral("game"),    QStringLiteral("page"),    QStringLiteral("answer"),
                                QStringLiteral("article"), QStringLiteral("problem"), QStringLiteral("analysis")};
const QStringList DIAGRAM_TYPES = {QStringLiteral("go_diagram"), QStringLiteral("go_storyboard"),
                                   QStringLiteral("go_variant_group"), QStringLiteral("anchored_diagrams")};
// Only these types print an item's title above its text and gather several items of a page into
// one block.
const QStringList BODY_TEXT_TYPES = {QStringLiteral("text"), QStringLiteral("text_flow")};
// These types give content even when their text is empty; for the others an empty text counts as
// nothing to show.
const QStringList TEXT_TYPES = {QStringLiteral("text"), QStringLiteral("caption"), QStringLiteral("heading"),
                                QStringLiteral("text_flow")};

bool is_map(const QVariant &v) { return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash; }
bool is_list(const QVariant &v) {
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}
// Null or an empty string. Empty lists, empty maps and the number 0 count as values.
bool blank(const QVariant &v) {
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QString plain_text(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return {};
    return json_text(QJsonValue::fromVariant(v));
}

// The text of an item's body as its page prints it: an item given as an object with a title (a
// text unit's "items": [{"title": ..., "text": ...}]) shows the title on a line above its text. Other
// blocks (a problem's explanation, a heading) print the title themselves or not at all.
QString with_title(const QVariant &item, const QString &source, const QString &text) {
    // The last part of the path decides: "text" and "article.text" add the title,
    // "article.explanation" does not.
    if (!is_map(item) || source.section(QLatin1Char('.'), -1) != QLatin1String("text")) return text;
    const QString title = plain_text(item.toMap().value(QStringLiteral("title"))).trimmed();
    if (title.isEmpty()) return text;
    return text.isEmpty() ? title : title + QLatin1Char('\n') + text;
}

// Stored without deflating: the PDF writer decodes the picture at once and deflates its samples
// itself, so compressing here only costs time (most of a book's drawing time).
QByteArray png_of(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return bytes;
}

} // namespace

// Both hashes are filled together, so when two units share an id the later one replaces the unit
// and its section title alike.
LayoutBlockContentResolver::LayoutBlockContentResolver(const BookPlan &book,
                                                       std::shared_ptr<SourceContentProvider> provider,
                                                       int diagram_pixels)
    : provider_(std::move(provider)), diagram_pixels_(std::max(LEAST_DIAGRAM_PIXELS, diagram_pixels)) {
    for (const Chapter &chapter : book.chapters)
        for (const Section &section : chapter.sections)
            for (const ContentUnit &unit : section.units) {
                units_.insert(unit.id, unit);
                section_titles_.insert(unit.id, section.title);
            }
}

QString LayoutBlockContentResolver::value_text(const QVariant &value) {
    if (is_list(value)) {
        QStringList parts;
        // An entry without text keeps its place: "a", null, "b" are joined with two empty
        // separators' worth of line breaks between a and b.
        for (const QVariant &entry : value.toList()) parts << plain_text(entry);
        return parts.join(QStringLiteral("\n\n"));
    }
    return plain_text(value);
}

QVariant LayoutBlockContentResolver::source_value(const QVariant &item, const QString &source) {
    // Empty parts are skipped, so an empty path, or one that is only an item name, returns the
    // whole item.
    QStringList pieces = source.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && ITEM_NAMES.contains(pieces.front())) pieces.removeFirst();
    if (pieces.isEmpty()) return item;
    QVariant current = item;
    if (is_map(item)) {
        const QVariantMap map = item.toMap();
        // An item may wrap its problem in a "problem" field. The path is followed inside it unless
        // the item itself has the path's first field, which then takes precedence.
        if (map.contains(QStringLiteral("problem")) && !map.contains(pieces.front()))
            current = map.value(QStringLiteral("problem"));
    }
    for (QString piece : pieces) {
        // Two path words differ from the keys the data is stored under and are translated before
        // the lookup.
        if (piece == QStringLiteral("initial_position")) piece = QStringLiteral("canonical_sgf");
        else if (piece == QStringLiteral("sgf_frame")) piece = QStringLiteral("sgf");
        // Only maps can be stepped into. A path that goes on below a text or a list ends in an
        // invalid value, which callers treat as blank.
        current = is_map(current) ? current.toMap().value(piece) : QVariant();
        if (blank(current)) break;
    }
    return current;
}

std::optional<QByteArray> LayoutBlockContentResolver::sheet(const QVariantList &diagrams) const {
    std::vector<QImage> pictures;
    // The limit counts entries, not pictures: of five diagrams whose first has no SGF, the sheet
    // shows three.
    for (qsizetype i = 0; i < std::min<qsizetype>(SHEET_DIAGRAMS, diagrams.size()); ++i) {
        const QVariant &entry = diagrams[i];
        const QString sgf = is_map(entry) && entry.toMap().contains(QStringLiteral("sgf"))
                                ? plain_text(entry.toMap().value(QStringLiteral("sgf")))
                                : plain_text(entry);
        if (sgf.isEmpty()) continue;
        // Half the edge, since two diagrams share a row: at 900 each is requested at 450.
        pictures.push_back(shared::render_sgf_preview(sgf, diagram_pixels_ / 2));
    }
    if (pictures.empty()) return std::nullopt;
    int cell = 0;
    for (const QImage &p : pictures) cell = std::max(cell, p.width());
    // Two columns, rows rounded up: three pictures make two rows, and the last cell stays white.
    const int rows = (static_cast<int>(pictures.size()) + 1) / 2;
    QImage page(2 * cell, rows * cell, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Cells are squares as wide as the widest picture; keeping the aspect ratio fits a taller
        // picture into its cell instead of letting it run into the next row.
        const QImage scaled = pictures[i].scaled(cell, cell, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(static_cast<int>(i % 2) * cell, static_cast<int>(i / 2) * cell, scaled);
    }
    painter.end();
    return png_of(page);
}

// Sources are tried in order: a list as a sheet, the value as SGF text, the item's own SGF fields,
// and last its "diagrams" list.
std::optional<PdfBlockContent> LayoutBlockContentResolver::diagram(const QVariant &value,
                                                                   const QVariantMap &item) const {
    if (is_list(value)) {
        const auto bytes = sheet(value.toList());
        if (!bytes) return std::nullopt;
        return PdfBlockContent{.image_bytes = *bytes};
    }
    // A whole item (an empty source path) is no SGF text: its own fields are drawn instead.
    QString sgf = blank(value) || is_map(value) ? QString() : plain_text(value);
    if (sgf.isEmpty()) {
        // The presence of the key decides, not its content: with an empty "sgf" the next source is
        // "diagrams", not "canonical_sgf".
        if (item.contains(QStringLiteral("sgf"))) sgf = plain_text(item.value(QStringLiteral("sgf")));
        else sgf = plain_text(item.value(QStringLiteral("canonical_sgf")));
    }
    if (sgf.isEmpty()) {
        const QVariantList diagrams = item.value(QStringLiteral("diagrams")).toList();
        if (diagrams.isEmpty()) return std::nullopt;
        const auto bytes = sheet(diagrams);
        if (!bytes) return std::nullopt;
        return PdfBlockContent{.image_bytes = *bytes};
    }
    // Stays unset when the item lists no steps, so the renderer can tell no path from a given one.
    std::optional<shared::VariationPath> path;
    const QVariantList steps = item.value(QStringLiteral("variation_path")).toList();
    if (!steps.isEmpty()) {
        path = shared::VariationPath();
        for (const QVariant &step : steps) path->push_back(step.toInt());
    }
    return PdfBlockContent{.image_bytes = png_of(shared::render_sgf_preview(sgf, diagram_pixels_, false, path))};
}

std::optional<PdfBlockContent> LayoutBlockContentResolver::operator()(const BlockPlacement &placement) const {
    const auto unit = units_.constFind(placement.unit_id);
    if (unit == units_.constEnd()) return std::nullopt;
    // Answered before the provider is asked, so a section title shows even for a unit without
    // items.
    if (placement.source == QStringLiteral("section.title"))
        return PdfBlockContent{.text = section_titles_.value(placement.unit_id)};
    const ContentBatch batch = provider_->resolve(*unit);
    // A grid cell uses its own index, another block the first item its page holds, and a block
    // with neither the unit's first item. Both indices count within the whole unit, as the batch
    // does.
    const int index = placement.item_index.value_or(placement.page_items ? placement.page_items->first : 0);
    if (!batch.has_items() || index < 0 || index >= batch.items().size()) return std::nullopt;
    const QVariant item = batch.items()[index];
    const QVariantMap fields = is_map(item) ? item.toMap() : QVariantMap();
    if (placement.block_type == QStringLiteral("answer_heading") ||
        placement.block_type == QStringLiteral("problem_heading")) {
        const QString prefix = placement.block_type == QStringLiteral("answer_heading") ? QStringLiteral("Answer")
                                                                                        : QStringLiteral("Problem");
        const QVariant solution = fields.value(QStringLiteral("solution_number"));
        // Item index 4 with solution number 2 and the title "Ladder" gives "Answer 5-2. Ladder"; a
        // missing or zero solution number adds no suffix, and trimming removes the space a missing
        // title leaves.
        const QString suffix = !blank(solution) && solution.toInt() != 0 ? QStringLiteral("-") + plain_text(solution)
                                                                         : QString();
        return PdfBlockContent{.text = QStringLiteral("%1 %2%3. %4")
                                           .arg(prefix)
                                           .arg(index + 1)
                                           .arg(suffix, plain_text(fields.value(QStringLiteral("title"))))
                                           .trimmed()};
    }
    // The item's fields go along with the value, so diagram can fall back on them when the path
    // leads nowhere.
    if (DIAGRAM_TYPES.contains(placement.block_type)) return diagram(source_value(item, placement.source), fields);
    // An item given as a bare text ("items": ["First text.", ...]) has no fields: it is its own text,
    // whatever field the block names, rather than an empty block.
    const auto value_of = [&](const QVariant &one) {
        return is_map(one) || is_list(one) ? source_value(one, placement.source) : one;
    };
    const QVariant value = value_of(item);
    if (!placement.item_index && placement.page_items && BODY_TEXT_TYPES.contains(placement.block_type)) {
        // A page that holds several items of its unit in one text block shows each of them in turn.
        QStringList texts;
        // The range is cut to the items the batch really has: [3, 6) with five items prints items
        // 3 and 4.
        const int end = std::min<int>(placement.page_items->second, int(batch.items().size()));
        for (int i = index; i < end; ++i) {
            const QVariant &one = batch.items()[i];
            const QString text = with_title(one, placement.source, value_text(value_of(one)));
            // Items without text are left out, so they add no empty lines between the others.
            if (!text.isEmpty()) texts << text;
        }
        return PdfBlockContent{.text = texts.join(QStringLiteral("\n\n"))};
    }
    const QString text = BODY_TEXT_TYPES.contains(placement.block_type)
                             ? with_title(item, placement.source, value_text(value))
                             : value_text(value);
    if (TEXT_TYPES.contains(placement.block_type) || !text.isEmpty()) return PdfBlockContent{.text = text};
    return std::nullopt;
}

BlockContentResolver LayoutBlockContentResolver::as_function() const {
    // The function holds its own copy of the resolver, which shares the provider, so it may
    // outlive the object it was made from.
    return [self = *this](const BlockPlacement &placement) -> std::optional<BlockContent> {
        if (auto content = self(placement)) return *content;
        return std::nullopt;
    };
}

} // namespace eklo::book::layouts::pdf
