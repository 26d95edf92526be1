#pragma once
// What each placed block of a proof shows: the item of its unit at the block's index and the field
// its source path names, as text, as a heading, or as a PNG picture of Go diagrams.
#include "eklo_book/layouts/content_sources.h"
#include "eklo_book/layouts/pdf/generic_pdf_backend.h"

#include <memory>

namespace eklo::book::layouts::pdf {

class LayoutBlockContentResolver {
public:
    // `diagram_pixels`: the edge of a rendered diagram, at least 160.
    LayoutBlockContentResolver(const BookPlan &book, std::shared_ptr<SourceContentProvider> provider,
                               int diagram_pixels = 900);

    // None: the backend draws its placeholder. Errors of reading SGF or of rendering reach the caller.
    // Diagrams need a GUI application (fonts).
    std::optional<PdfBlockContent> operator()(const BlockPlacement &placement) const;
    // This resolver for the render context's "block_content_resolver".
    BlockContentResolver as_function() const;

    int diagram_pixels() const { return diagram_pixels_; }
    // The value a block's source path names in an item (the item itself for an empty path).
    static QVariant source_value(const QVariant &item, const QString &source);
    // Lists as their entries' texts joined by an empty line; null as empty.
    static QString value_text(const QVariant &value);

private:
    std::optional<PdfBlockContent> diagram(const QVariant &value, const QVariantMap &item) const;
    std::optional<QByteArray> sheet(const QVariantList &diagrams) const;

    std::shared_ptr<SourceContentProvider> provider_;
    int diagram_pixels_;
    QHash<QString, ContentUnit> units_;
    QHash<QString, QString> section_titles_;
};

} // namespace eklo::book::layouts::pdf
