/*
 * Checks a book before output and gathers what is wrong into one sorted report. A layout plan is
 * made first, or taken from the caller; its own issues, thinly filled pages, gaps and repeats in
 * the assigned content, and geometry problems are then added in turn. Failures inside the layout
 * and geometry steps become error entries instead of exceptions, so the caller still gets a
 * report. The provider is asked for the units again after planning, to compare their item counts
 * with what the pages hold.
 */
#include "eklo_book/layouts/preflight.h"

#include "eklo_book/layouts/content_measurement.h"
#include "eklo_book/layouts/page_geometry.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>

namespace eklo::book::layouts {

namespace {

// A share of the page from 0 to 1; a page filled to exactly this share is not reported.
constexpr double UNDERFILLED_BELOW = 0.2;

// Lower ranks sort first. An unknown level goes after "info" instead of being rejected.
int level_rank(const QString &level) {
    if (level == QLatin1String("error")) return 0;
    if (level == QLatin1String("warning")) return 1;
    if (level == QLatin1String("info")) return 2;
    return 3;
}

// Throwing the error again is the way to reach its text through an exception_ptr. The pointer must
// not be null, so call this with std::current_exception() inside a handler.
QString error_text(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// A range of a unit's items with the page that holds it. Items count from 0 and the end is
// exclusive, so 0 to 5 covers items 1 to 5 as the messages count them. Sorting by start comes
// first, as the coverage check walks the ranges from left to right.
struct NotedSlice {
    int start = 0;
    int end = 0;
    int page = 0;
    bool operator<(const NotedSlice &other) const {
        return std::tie(start, end, page) < std::tie(other.start, other.end, other.page);
    }
};

// Walks each unit's slices in order, with a cursor at the end of what is covered so far. With 10
// items and slices 0 to 4 and 6 to 8, the second slice starts past cursor 4, so items 5-6 are
// reported missing, and at the end items 9-10 are a missing tail. Slices are grouped by unit id
// alone, so the check relies on ids being unique in the book.
void check_coverage(const BookPlan &book, ContentProvider &provider,
                    const QHash<QString, std::vector<NotedSlice>> &noted, std::vector<PreflightIssue> &issues) {
    for (const Chapter &chapter : book.chapters)
        for (const Section &section : chapter.sections)
            for (const ContentUnit &unit : section.units) {
                int count = 0;
                try {
                    count = provider.resolve(unit).count();
                } catch (...) {
                    continue; // the planner has reported it
                }
                // A unit that is on no page gives an empty list here, so all its items are
                // reported as a missing tail.
                std::vector<NotedSlice> slices = noted.value(unit.id);
                std::sort(slices.begin(), slices.end());
                int cursor = 0;
                for (const NotedSlice &slice : slices) {
                    const QString location = preflight_location(slice.page, chapter.id, section.id, unit.id);
                    if (slice.start > cursor) {
                        issues.push_back(
                            {QStringLiteral("error"), QStringLiteral("content_range_missing"),
                             QStringLiteral("Items %1-%2 are not assigned to a page").arg(cursor + 1).arg(slice.start),
                             location});
                    } else if (slice.start < cursor) {
                        issues.push_back(
                            {QStringLiteral("error"), QStringLiteral("content_range_repeated"),
                             QStringLiteral("Content range starting at item %1 is repeated").arg(slice.start + 1),
                             location});
                    }
                    // A slice that lies inside an earlier one must not move the cursor back: after
                    // 0 to 8, a slice 2 to 5 is a repeat, but items 6 to 8 are still covered.
                    cursor = std::max(cursor, slice.end);
                }
                if (cursor < count) {
                    issues.push_back(
                        {QStringLiteral("error"), QStringLiteral("content_tail_missing"),
                         QStringLiteral("Items %1-%2 are not assigned to a page").arg(cursor + 1).arg(count),
                         preflight_location(std::nullopt, chapter.id, section.id, unit.id)});
                }
            }
}

} // namespace

// Compares the exact lower-case text, so a level spelled otherwise is listed in the report but not
// counted.
int PreflightReport::error_count() const {
    return int(std::count_if(issues.begin(), issues.end(), [](const PreflightIssue &i) { return i.level == "error"; }));
}

int PreflightReport::warning_count() const {
    return int(
        std::count_if(issues.begin(), issues.end(), [](const PreflightIssue &i) { return i.level == "warning"; }));
}

// Puts the totals first, then an empty line and one line for each issue, such as "WARNING
// page_underfilled [page 3]: Estimated page fill is only 15%".
QString PreflightReport::as_text() const {
    QStringList lines{QStringLiteral("Pages: %1").arg(page_count), QStringLiteral("Errors: %1").arg(error_count()),
                      QStringLiteral("Warnings: %1").arg(warning_count()), QString()};
    if (issues.empty()) lines << QStringLiteral("No issues found.");
    for (const PreflightIssue &issue : issues) {
        QString line = issue.level.toUpper() + u' ' + issue.code;
        if (!issue.location.isEmpty()) line += QStringLiteral(" [%1]").arg(issue.location);
        lines << line + QStringLiteral(": ") + issue.message;
    }
    return lines.join(u'\n');
}

// Leaves out what is not known, so page 3 with only a unit u1 gives "page 3, unit u1", and nothing
// at all gives an empty string.
QString preflight_location(std::optional<int> page, const QString &chapter_id, const QString &section_id,
                           const QString &unit_id) {
    QStringList parts;
    if (page) parts << QStringLiteral("page %1").arg(*page);
    if (!chapter_id.isEmpty()) parts << QStringLiteral("chapter ") + chapter_id;
    if (!section_id.isEmpty()) parts << QStringLiteral("section ") + section_id;
    if (!unit_id.isEmpty()) parts << QStringLiteral("unit ") + unit_id;
    return parts.join(QStringLiteral(", "));
}

// Orders by severity, then location, then code. Locations compare as text, so "page 10" comes
// before "page 2". The sort is stable: issues equal in all three keep the order in which they were
// found.
void sort_preflight_issues(std::vector<PreflightIssue> &issues) {
    std::stable_sort(issues.begin(), issues.end(), [](const PreflightIssue &a, const PreflightIssue &b) {
        const int ra = level_rank(a.level);
        const int rb = level_rank(b.level);
        if (ra != rb) return ra < rb;
        // Plain character order of the texts (UTF-16 code units), not a locale's.
        if (const int c = QString::compare(a.location, b.location, Qt::CaseSensitive); c != 0) return c < 0;
        return QString::compare(a.code, b.code, Qt::CaseSensitive) < 0;
    });
}

// Makes the plan and then has it checked. If planning throws, there is nothing to check, so the
// report holds that single error and no plan.
PreflightReport run_preflight(const BookPlan &book, const LayoutDefinition &definition, ContentProvider &provider) {
    PreflightReport report;
    LayoutPlan plan;
    try {
        plan = measured_layout_engine().plan(book, definition, provider);
    } catch (...) {
        report.issues.push_back(
            {QStringLiteral("error"), QStringLiteral("layout_plan_failed"), error_text(std::current_exception())});
        return report;
    }
    return preflight_report_of_plan(book, definition, provider, std::move(plan));
}

// For callers that already have a plan. The plan is taken by value because it ends up in the
// report; a caller that no longer needs its own can move it in.
PreflightReport preflight_report_of_plan(const BookPlan &book, const LayoutDefinition &definition,
                                         ContentProvider &provider, LayoutPlan plan) {
    PreflightReport report;
    std::vector<PreflightIssue> issues;
    for (const LayoutIssue &issue : plan.issues)
        issues.push_back({issue_level_value(issue.level), issue.code, issue.message,
                          preflight_location(issue.page_number, issue.chapter_id, issue.section_id, issue.unit_id)});

    QHash<QString, std::vector<NotedSlice>> noted;
    for (const PlannedPage &page : plan.pages) {
        // A fill of exactly 0 is not reported, nor is a page marked blank. The percentage is
        // rounded to a whole number, so 0.154 reads as 15%.
        if (!page.blank && page.estimated_fill > 0 && page.estimated_fill < UNDERFILLED_BELOW) {
            issues.push_back({QStringLiteral("warning"), QStringLiteral("page_underfilled"),
                              QStringLiteral("Estimated page fill is only %1%")
                                  .arg(qint64(std::nearbyint(page.estimated_fill * 100))),
                              preflight_location(page.number, page.chapter_id, page.section_id)});
        }
        for (const PageSlice &slice : page.slices)
            noted[slice.unit_id].push_back({slice.item_start, slice.item_end, page.number});
    }
    check_coverage(book, provider, noted, issues);

    // A failure here adds one more error and keeps the issues collected so far.
    try {
        const GeometryDocument geometry = PageGeometryEngine().layout(book, definition, plan);
        for (const GeometryIssue &issue : validate_geometry(geometry))
            issues.push_back({issue.level, issue.code, issue.message, preflight_location(issue.page_number)});
    } catch (...) {
        issues.push_back(
            {QStringLiteral("error"), QStringLiteral("geometry_failed"), error_text(std::current_exception())});
    }

    sort_preflight_issues(issues);
    // The count has to be read before the plan is moved into the report.
    report.page_count = plan.page_count();
    report.issues = std::move(issues);
    report.page_plan = std::move(plan);
    return report;
}

} // namespace eklo::book::layouts
