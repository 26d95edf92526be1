#pragma once
// A check of a book plan against a layout definition before anything is printed: the plan's
// pagination, page fill and item coverage, and the page geometry, as one sorted report.
#include "eklo_book/layouts/layout_plan.h"

#include <optional>
#include <vector>

namespace eklo::book::layouts {

struct PreflightIssue {
    QString level; // "error", "warning" or "info"
    QString code;
    QString message;
    QString location = {};
    bool operator==(const PreflightIssue &) const = default;
};

struct PreflightReport {
    int page_count = 0;
    std::vector<PreflightIssue> issues = {};  // sorted
    std::optional<LayoutPlan> page_plan = {}; // none when planning failed

    int error_count() const;
    int warning_count() const;
    // "Pages: n", "Errors: n", "Warnings: n", an empty line, then one line per issue
    // ("LEVEL code [location]: message") or "No issues found."; no final line break.
    QString as_text() const;
};

// "page {page}", "chapter {id}", "section {id}", "unit {id}": the non-empty parts joined by ", ".
QString preflight_location(std::optional<int> page, const QString &chapter_id = {}, const QString &section_id = {},
                           const QString &unit_id = {});

// By level (error, warning, info, any other), then location text, then code; stable.
void sort_preflight_issues(std::vector<PreflightIssue> &issues);

// Paginates with measured_layout_engine and lays out the geometry; problems of the plan become
// issues, never exceptions.
PreflightReport run_preflight(const BookPlan &book, const LayoutDefinition &definition, ContentProvider &provider);
// The checks after planning (fill, coverage, geometry) of a plan already made, and the report.
PreflightReport preflight_report_of_plan(const BookPlan &book, const LayoutDefinition &definition,
                                         ContentProvider &provider, LayoutPlan plan);

} // namespace eklo::book::layouts
