#pragma once
// What the pagination planner works with and gives back: content batches and the providers,
// measurers and render backends that deal in them, planned pages, issues and the plan.
#include "eklo_book/layouts/layout_model.h"

#include <QHash>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <variant>
#include <vector>

namespace eklo::book::layouts {

enum class IssueLevel { Info, Warning, Error };
QString issue_level_value(IssueLevel level);

struct LayoutIssue {
    IssueLevel level = IssueLevel::Info;
    QString code = {};
    QString message = {};
    QString chapter_id = {};
    QString section_id = {};
    QString unit_id = {};
    std::optional<int> page_number = {};
    bool operator==(const LayoutIssue &) const = default;
};

// The resolved content of one unit: its items (key/value maps), or only their number.
class ContentBatch {
public:
    // Throws core::ValueError for a negative count or items that do not match it.
    explicit ContentBatch(int count, std::optional<QVariantList> items = std::nullopt, QVariantMap metadata = {});
    static ContentBatch of_items(QVariantList items, QVariantMap metadata = {});

    int count() const { return count_; }
    bool has_items() const { return items_.has_value(); }
    const QVariantList &items() const;
    const QVariantMap &metadata() const { return metadata_; }
    // Items from start to end (clamped), with the metadata.
    ContentBatch slice(int start, int end) const;

private:
    int count_;
    std::optional<QVariantList> items_ = {};
    QVariantMap metadata_;
};

struct PageMeasurement {
    int item_start = 0;
    int item_end = 0;
    double fill_ratio = 0;
    QString note = {};
    int fragment_index = 1;
    int fragment_count = 1;
};

struct PageSlice {
    QString unit_id = {};
    int item_start = 0;
    int item_end = 0;
    int count() const { return item_end - item_start; }
    bool operator==(const PageSlice &) const = default;
};

struct PlannedPage {
    int number = 1;
    QString chapter_id = {};
    QString section_id = {};
    QString template_id = {};
    LayoutMode mode = LayoutMode::FLOW;
    std::vector<PageSlice> slices = {};
    bool blank = false;
    bool requires_measurement = false;
    double estimated_fill = 0.0;
    QString measurement_note = {};
    int fragment_index = 1;
    int fragment_count = 1;
    QString selection_rule_id = {};
    QString selection_reason = {};
};

struct LayoutPlan {
    QString book_id = {};
    QString layout_id = {};
    std::vector<PlannedPage> pages = {};
    std::vector<LayoutIssue> issues = {};
    int page_count() const { return static_cast<int>(pages.size()); }
    bool has_errors() const;
};

class ContentProvider {
public:
    virtual ~ContentProvider() = default;
    // Throws core::KeyError or core::ValueError when the content cannot be had.
    virtual ContentBatch resolve(const ContentUnit &unit) = 0;
};

class ContentMeasurer {
public:
    virtual ~ContentMeasurer() = default;
    virtual std::vector<PageMeasurement> measure(const LayoutDefinition &definition, const PageTemplate &page_template,
                                                 const ContentUnit &unit, const ContentBatch &batch) = 0;
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    // Draws the pages as planned; adds, drops and reorders none.
    virtual QVariant render(const BookPlan &book, const LayoutDefinition &definition, const LayoutPlan &plan,
                            const QString &output_path, const QVariantMap &context) = 0;
};

// Content by unit id: a batch, a bare count or a list of items.
class MappingContentProvider : public ContentProvider {
public:
    using Entry = std::variant<ContentBatch, int, QVariantList>;
    MappingContentProvider() = default;
    explicit MappingContentProvider(QHash<QString, Entry> entries) : entries_(std::move(entries)) {}
    void set(const QString &unit_id, Entry entry) { entries_.insert(unit_id, std::move(entry)); }
    // Throws core::KeyError "No content source is registered for unit '{unit_id}'".
    ContentBatch resolve(const ContentUnit &unit) override;

private:
    QHash<QString, Entry> entries_;
};

} // namespace eklo::book::layouts
