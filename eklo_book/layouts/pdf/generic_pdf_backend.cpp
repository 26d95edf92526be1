/*
 * Turns a laid-out book into a proof PDF. The context options are checked first, then the geometry
 * engine places the blocks, and a geometry error stops the run before the output folder is made.
 * One PdfBookWriter then draws the pages in order; within a block the frame comes first, the
 * picture next and the text on top. Text goes through a painter that shrinks it to its box and
 * adds warnings to the issue list that the result returns.
 */
#include "eklo_book/layouts/pdf/generic_pdf_backend.h"

#include "eklo_book/layouts/pdf/pdf_book_writer.h"
#include "eklo_core/errors.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>

namespace eklo::book::layouts::pdf {

namespace {

constexpr double CONTENT_INSET_PT = 3.0;
constexpr double PAGE_NUMBER_SIZE = 7.0;
constexpr double PAGE_NUMBER_RISE_MM = 4.0;
// The floor for shrinking: text of 8 pt is never set below 4 pt, and what still does not fit is
// cut.
constexpr double LEAST_TEXT_SCALE = 0.5;

QColor color_of(const RgbColor &rgb) { return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2])); }

// Loose truth of a JSON style value: 0, the empty string, null and a missing value are false,
// while any array or object is true. The string "false" is not empty, so it counts as true.
bool truthy(const QJsonValue &v) {
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    if (v.isString()) return !v.toString().isEmpty();
    return !(v.isUndefined() || v.isNull());
}

struct TextFont {
    double size;
    bool bold;
    PdfFontSpec font;
    QColor color;
};

// Keeps references only, so the writer, the definition and the issue list must outlive it. The
// list is the result's own, which is how clipping warnings reach the caller.
class ProofPainter {
public:
    ProofPainter(PdfBookWriter &writer, UnicodeFontResolver &fonts, const LayoutDefinition &definition,
                 std::vector<GeometryIssue> &issues)
        : writer_(writer), fonts_(fonts), definition_(definition), issues_(issues) {}

    void text(const BlockPlacement &placement, const QRectF &inner, const QString &text) {
        const QJsonObject style = placement_style(definition_, placement);
        const QJsonValue size_value = style.value(QStringLiteral("size_pt"));
        const double size = size_value.isUndefined() ? 8.0 : json_real(size_value);
        const QJsonValue family_value = style.value(QStringLiteral("font_family"));
        const QString family = family_value.isUndefined() ? QStringLiteral("Arial") : json_text(family_value);
        const bool bold = truthy(style.value(QStringLiteral("bold")));
        const PdfFontSpec font = fonts_.resolve(text, family, bold);
        // A font without a path gives an empty file name, which makes the writer use its built-in
        // Helvetica.
        const QString file = font.path.value_or(QString());
        double scale = writer_.fitting_scale(inner, text, size, bold, file, font.name);
        if (scale < 1.0) {
            // A scale of 0.0, meaning that nothing fits, lands here too. A result of 0.3 becomes
            // 0.5: 8 pt text is drawn at 4 pt, the lines below the box are dropped, and the
            // warning names the block.
            if (scale < LEAST_TEXT_SCALE) {
                scale = LEAST_TEXT_SCALE;
                issues_.push_back(
                    {QStringLiteral("warning"),
                     QStringLiteral("text_clipped"),
                     QStringLiteral("Text of block '%1' does not fit and is clipped").arg(placement.block_id),
                     placement.page_number,
                     {placement.block_id}});
            }
        }
        writer_.text_box(inner, text, size * scale, bold, file, color_of(style_text_color(style)), font.name);
    }

private:
    PdfBookWriter &writer_;
    UnicodeFontResolver &fonts_;
    const LayoutDefinition &definition_;
    std::vector<GeometryIssue> &issues_;
};

} // namespace

// A null engine or resolver is replaced by a default one, so both members can be used without a
// check.
GenericPdfBackend::GenericPdfBackend(std::shared_ptr<PageGeometryEngine> geometry_engine,
                                     std::shared_ptr<UnicodeFontResolver> font_resolver)
    : geometry_(geometry_engine ? std::move(geometry_engine) : std::make_shared<PageGeometryEngine>()),
      fonts_(font_resolver ? std::move(font_resolver) : std::make_shared<UnicodeFontResolver>()) {}

QVariant GenericPdfBackend::render(const BookPlan &book, const LayoutDefinition &definition, const LayoutPlan &plan,
                                   const QString &output_path, const QVariantMap &context) {
    BlockContentResolver resolver;
    if (context.contains(QStringLiteral("block_content_resolver"))) {
        const QVariant given = context.value(QStringLiteral("block_content_resolver"));
        if (!given.isNull()) {
            // The variant must hold exactly a BlockContentResolver: a bare lambda stored under its
            // own type is refused, and so is an empty function. A null variant counts as not
            // given.
            if (given.metaType() != QMetaType::fromType<BlockContentResolver>() || !given.value<BlockContentResolver>())
                throw core::TypeError(QStringLiteral("block_content_resolver must be callable"));
            resolver = given.value<BlockContentResolver>();
        }
    }
    const bool show_frames = context.value(QStringLiteral("show_frames"), true).toBool();
    return QVariant::fromValue(render_proof(book, definition, plan, output_path, resolver, show_frames));
}

GenericPdfResult GenericPdfBackend::render_proof(const BookPlan &book, const LayoutDefinition &definition,
                                                 const LayoutPlan &plan, const QString &output_path,
                                                 const BlockContentResolver &resolver, bool show_frames) {
    GenericPdfResult result;
    result.path = output_path;
    result.geometry = geometry_->layout(book, definition, plan);
    result.geometry_issues = validate_geometry(result.geometry);
    QStringList errors;
    // Issues of other levels do not stop the proof; they stay in the result.
    for (const GeometryIssue &issue : result.geometry_issues)
        if (issue.level == QStringLiteral("error")) errors << issue.message;
    if (!errors.isEmpty()) throw core::ValueError(QStringLiteral("Invalid page geometry: ") + errors.join(u"; "));

    const QString folder = QFileInfo(output_path).absolutePath();
    if (!QDir().mkpath(folder)) throw core::OSError(QStringLiteral("Cannot create the folder %1").arg(folder));
    // The empty board font selects Helvetica-Bold. If anything below throws, the writer's
    // destructor removes its temporary file.
    PdfBookWriter writer(output_path, QString());
    ProofPainter painter(writer, *fonts_, definition, result.geometry_issues);
    for (const GeometryPage &page : result.geometry.pages) {
        const QSizeF size(page.width_mm * MM, page.height_mm * MM);
        shared::BoardCanvas &canvas = writer.begin_page(size);
        for (const BlockPlacement &placement : page.blocks) {
            const RectMM &r = placement.rect;
            const QRectF rect(r.x * MM, r.y * MM, r.width * MM, r.height * MM);
            if (show_frames)
                canvas.create_rectangle(rect, QColor(), shared::CanvasPen{color_of(FRAME_COLOR), FRAME_LINE_WIDTH}, {});
            // No resolver and a resolver that returns nothing both lead to the placeholder. An
            // empty QString is content, so that block stays blank.
            std::optional<BlockContent> given = resolver ? resolver(placement) : std::nullopt;
            PdfBlockContent content;
            if (!given) content.text = placeholder_text(placement);
            else if (const auto *text = std::get_if<QString>(&*given)) content.text = *text;
            else content = std::get<PdfBlockContent>(*given);
            const QRectF inner = rect.adjusted(CONTENT_INSET_PT, CONTENT_INSET_PT, -CONTENT_INSET_PT,
                                               -CONTENT_INSET_PT);
            if (content.image_bytes) writer.picture_box(inner, *content.image_bytes);
            if (!content.text.isEmpty()) painter.text(placement, inner, content.text);
        }
        const double baseline = size.height() - PAGE_NUMBER_RISE_MM * MM;
        // text_box puts its first baseline one text size below the top of the box, so starting 7
        // pt above the baseline sets the number exactly on it. The box is two sizes high to keep
        // that line inside.
        writer.text_box(
            QRectF(size.width() / 2 - 3, baseline - PAGE_NUMBER_SIZE, size.width() / 2, PAGE_NUMBER_SIZE * 2),
            QString::number(page.number), PAGE_NUMBER_SIZE, false, QString(), color_of(PAGE_NUMBER_COLOR),
            QStringLiteral("helv"));
        writer.end_page();
        ++result.page_count;
    }
    // The target file is put in place only here; without this call the destructor would discard
    // the pages.
    writer.close();
    return result;
}

} // namespace eklo::book::layouts::pdf
