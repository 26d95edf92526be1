/*
 * Implements the values passed around while a book is laid out: batches of content, the issue list
 * of a plan and a provider that looks up content by unit id. A batch may hold real items or only
 * their count, and slicing keeps that distinction.
 */
#include "eklo_book/layouts/layout_plan.h"

#include "eklo_core/errors.h"

#include <algorithm>

namespace eklo::book::layouts {

QString issue_level_value(IssueLevel level) {
    switch (level) {
    case IssueLevel::Info: return QStringLiteral("info");
    case IssueLevel::Warning: return QStringLiteral("warning");
    case IssueLevel::Error: return QStringLiteral("error");
    }
    return {};
}

// With items present, their number must equal the count.
ContentBatch::ContentBatch(int count, std::optional<QVariantList> items, QVariantMap metadata)
    : count_(count), items_(std::move(items)), metadata_(std::move(metadata)) {
    if (count_ < 0) throw core::ValueError(QStringLiteral("Content batch count cannot be negative"));
    if (items_ && items_->size() != count_)
        throw core::ValueError(QStringLiteral("Content batch count does not match its materialized items"));
}

ContentBatch ContentBatch::of_items(QVariantList items, QVariantMap metadata) {
    // The size is read before the move, since argument evaluation order is unspecified.
    const int n = static_cast<int>(items.size());
    return ContentBatch(n, std::move(items), std::move(metadata));
}

const QVariantList &ContentBatch::items() const {
    static const QVariantList none;
    return items_ ? *items_ : none;
}

// Out-of-range bounds are clamped, not rejected: slice(3, 100) of five items gives two, and an end
// before the start gives an empty batch. The metadata is carried over whole.
ContentBatch ContentBatch::slice(int start, int end) const {
    start = std::max(0, start);
    end = std::max(std::min(end, count_), start);
    start = std::min(start, end);
    if (!items_) return ContentBatch(end - start, std::nullopt, metadata_);
    return ContentBatch(end - start, items_->mid(start, end - start), metadata_);
}

bool LayoutPlan::has_errors() const {
    return std::any_of(issues.begin(), issues.end(), [](const LayoutIssue &i) { return i.level == IssueLevel::Error; });
}

ContentBatch MappingContentProvider::resolve(const ContentUnit &unit) {
    const auto it = entries_.constFind(unit.id);
    if (it == entries_.cend())
        throw core::KeyError(QStringLiteral("No content source is registered for unit '%1'").arg(unit.id));
    if (const auto *batch = std::get_if<ContentBatch>(&*it)) return *batch;
    // A bare count gives a batch without items.
    if (const auto *count = std::get_if<int>(&*it)) return ContentBatch(*count);
    return ContentBatch::of_items(std::get<QVariantList>(*it));
}

} // namespace eklo::book::layouts
