#pragma once
// The generic PDF proof: a layout plan laid out by the page geometry engine and drawn page by page,
// every block a framed box with its content (a picture, a text) or a placeholder naming the block,
// and the page number below. Texts that do not fit shrink (at most to half size) rather than vanish.
#include "eklo_book/layouts/page_geometry.h"
#include "eklo_book/layouts/pdf/proof_content.h"
#include "eklo_book/layouts/pdf/unicode_font_resolver.h"

#include <QMetaType>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace eklo::book::layouts::pdf {

struct GenericPdfResult {
    QString path = {};
    int page_count = 0;
    GeometryDocument geometry = {};
    std::vector<GeometryIssue> geometry_issues = {}; // the geometry's, then texts set clipped
};

using BlockContent = std::variant<PdfBlockContent, QString>;
// The content of one placement, or nothing (the placeholder is drawn).
using BlockContentResolver = std::function<std::optional<BlockContent>(const BlockPlacement &)>;

class GenericPdfBackend : public RenderBackend {
public:
    explicit GenericPdfBackend(std::shared_ptr<PageGeometryEngine> geometry_engine = nullptr,
                               std::shared_ptr<UnicodeFontResolver> font_resolver = nullptr);

    // Context: "block_content_resolver" (a BlockContentResolver in the QVariant) and "show_frames"
    // (default true). Returns a GenericPdfResult in the QVariant. Throws core::ValueError "Invalid
    // page geometry: ..." and core::TypeError "block_content_resolver must be callable" before
    // anything is written; a failure while drawing leaves no file either.
    QVariant render(const BookPlan &book, const LayoutDefinition &definition, const LayoutPlan &plan,
                    const QString &output_path, const QVariantMap &context) override;
    GenericPdfResult render_proof(const BookPlan &book, const LayoutDefinition &definition, const LayoutPlan &plan,
                                  const QString &output_path, const BlockContentResolver &resolver = {},
                                  bool show_frames = true);

private:
    std::shared_ptr<PageGeometryEngine> geometry_;
    std::shared_ptr<UnicodeFontResolver> fonts_;
};

} // namespace eklo::book::layouts::pdf

Q_DECLARE_METATYPE(eklo::book::layouts::pdf::BlockContentResolver)
Q_DECLARE_METATYPE(eklo::book::layouts::pdf::GenericPdfResult)
