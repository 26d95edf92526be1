#pragma once
// Content sources: a registry of source adapters turns a content unit's `source` declaration into
// a content batch (inline items, problem snapshots or their answers, collections of the source
// context), and the source content provider caches the batch per unit or falls back to a bare
// count when no adapter can serve the unit. Snapshots and options come as key/value items.
#include "eklo_book/layouts/layout_plan.h"

#include <QMetaType>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace eklo::book::layouts {

// Throws core::KeyError when the source cannot be served here, core::ValueError when it is wrong.
using SourceAdapter = std::function<ContentBatch(const ContentUnit &unit, const QVariantMap &context)>;

class SourceRegistry {
public:
    // The type is trimmed; throws core::ValueError "Content source type is required" when empty.
    void register_source(const QString &source_type, SourceAdapter adapter);
    // The adapter of the unit's source type ("inline" when missing or empty), else the context's
    // "source_loaders" entry (a SourceAdapter in a QVariant); throws core::KeyError "No adapter is
    // registered for content source '{type}'".
    ContentBatch resolve(const ContentUnit &unit, const QVariantMap &context) const;

private:
    QHash<QString, SourceAdapter> adapters_;
};

// "inline", "article", "book_text", "sgf", "problem_snapshots", "games", "game_collection" and
// "sgf_collection".
SourceRegistry default_source_registry();

class SourceContentProvider : public ContentProvider {
public:
    explicit SourceContentProvider(QVariantMap context = {}, std::optional<SourceRegistry> registry = std::nullopt,
                                   QHash<QString, int> fallback_counts = {});
    // Cached per unit id; a lookup failure becomes a count-only batch when the unit has a fallback
    // count; value errors are raised on, and failures are not cached.
    ContentBatch resolve(const ContentUnit &unit) override;
    const QVariantMap &context() const { return context_; }

private:
    QVariantMap context_;
    SourceRegistry registry_;
    QHash<QString, int> fallback_counts_;
    QHash<QString, ContentBatch> cache_;
};

} // namespace eklo::book::layouts

Q_DECLARE_METATYPE(eklo::book::layouts::SourceAdapter)
