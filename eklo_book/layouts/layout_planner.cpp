/*
 * Turns a book plan into numbered pages by walking chapters, sections and units in order,
 * resolving each unit's content and choosing a template for it. Grid units are cut by rows times
 * columns, other units follow the measurer's fragments, and without a measurer they become one
 * placeholder page. Page numbers come from the length of the page list, so each page added, blanks
 * included, moves the numbers that later template choices and chapter starts depend on. Content
 * that cannot be had is recorded as an issue and planning goes on, while broken rules throw and
 * end it. The engine's render plans first and calls the backend only for a plan without errors.
 */
#include "eklo_book/layouts/layout_planner.h"

#include "eklo_core/errors.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace eklo::book::layouts {

using core::ValueError;

namespace {

// A JSON value that stands for two values (an array, not a text).
std::optional<QJsonArray> pair_of(const QJsonValue &v) {
    // Anything but an array of exactly two values counts as not set, so a malformed setting falls
    // through to the next source of the grid size instead of throwing here.
    if (!v.isArray() || v.toArray().size() != 2) return std::nullopt;
    return v.toArray();
}

// Numbers are cut towards zero, so 2.9 gives 2; other values go through their text form, so "3"
// and " 3 " both give 3. Text that is no whole number throws.
int whole(const QJsonValue &v) {
    if (v.isDouble()) return static_cast<int>(std::trunc(v.toDouble()));
    bool ok = false;
    const int n = json_text(v).trimmed().toInt(&ok);
    if (!ok) throw ValueError(QStringLiteral("invalid literal for int() with base 10: '%1'").arg(json_text(v)));
    return n;
}

struct UnitPlace {
    const Chapter &chapter;
    const Section &section;
    const ContentUnit &unit;
};

} // namespace

// Rows and columns come from the template's fixed_grid, or else from the unit's options; a value
// still missing is then taken from the grid rule's defaults for the page format. Each is filled on
// its own: with rows 3 in the options, no columns and a default of [4, 2], the grid is 3 x 2 and
// holds 6 items.
int LayoutPlanner::grid_capacity(const LayoutDefinition &definition, const PageTemplate &t, const ContentUnit &unit) {
    const QJsonValue grid = t.rules.contains(QStringLiteral("grid")) ? t.rules.value(QStringLiteral("grid"))
                                                                     : QJsonObject();
    // An absent grid rule counts as an empty object, but one of another type throws, even where
    // fixed_grid would have settled the size.
    if (!grid.isObject()) throw ValueError(QStringLiteral("Template '%1' has an invalid grid rule").arg(t.id));
    QJsonValue rows, columns;
    if (const auto fixed = pair_of(t.rules.value(QStringLiteral("fixed_grid")))) {
        rows = fixed->at(0);
        columns = fixed->at(1);
    } else {
        rows = unit.options.value(QStringLiteral("rows"));
        columns = unit.options.value(QStringLiteral("columns"));
    }
    // An absent key and an explicit null both count as missing. A zero does not: it skips the
    // defaults and fails the range check below.
    const auto missing = [](const QJsonValue &v) { return v.isUndefined() || v.isNull(); };
    if (missing(rows) || missing(columns)) {
        const QJsonValue by_format = grid.toObject().value(QStringLiteral("defaults_by_format"));
        if (by_format.isObject()) {
            if (const auto d = pair_of(by_format.toObject().value(definition.page.format))) {
                if (missing(rows)) rows = d->at(0);
                if (missing(columns)) columns = d->at(1);
            }
        }
    }
    if (missing(rows) || missing(columns))
        throw ValueError(QStringLiteral("Grid size is not configured for template '%1'").arg(t.id));
    const int r = whole(rows);
    const int c = whole(columns);
    // The lower bound matters to the grid loop in plan, which divides by the capacity and moves
    // forward by it; a capacity of 0 would never advance. The upper bound limits a page to 400
    // items.
    if (r < 1 || r > 20 || c < 1 || c > 20)
        throw ValueError(QStringLiteral("Invalid %1x%2 grid for template '%3'").arg(r).arg(c).arg(t.id));
    return r * c;
}

LayoutPlan LayoutPlanner::plan(const BookPlan &book, const LayoutDefinition &definition,
                               ContentProvider &provider) const {
    // Checked before any page is made, so the loops below work on a plan that has passed
    // validation against this definition.
    book.validate(definition);
    LayoutPlan out;
    out.book_id = book.id;
    out.layout_id = definition.id;
    auto &pages = out.pages;
    auto &issues = out.issues;
    // Numbers start at 1 and equal the page's index plus one. This holds only as long as pages are
    // appended and none is removed or inserted.
    const auto next_number = [&pages] { return static_cast<int>(pages.size()) + 1; };

    for (const Chapter &chapter : book.chapters) {
        // Such chapters must begin on an odd number. After three pages the next would be 4, so a
        // blank takes 4 and the chapter starts on 5; after four pages no blank is needed.
        if ((chapter.start_on == QStringLiteral("recto") || chapter.start_on == QStringLiteral("odd_page")) &&
            next_number() % 2 == 0) {
            PlannedPage blank;
            blank.number = next_number();
            blank.chapter_id = chapter.id;
            blank.template_id = BLANK_TEMPLATE_ID;
            blank.blank = true;
            pages.push_back(std::move(blank));
        }
        for (const Section &section : chapter.sections) {
            for (const ContentUnit &unit : section.units) {
                const auto issue = [&](IssueLevel level, const QString &code, const QString &message,
                                       std::optional<int> page) {
                    // The values are matched to LayoutIssue by position, so their order must
                    // follow its field order.
                    issues.push_back({level, code, message, chapter.id, section.id, unit.id, page});
                };
                std::optional<ContentBatch> resolved;
                try {
                    resolved = provider.resolve(unit);
                } catch (const core::KeyError &e) {
                    // The unit gets no page, but planning goes on, so one run gathers the failures
                    // of all units. Exceptions of unrelated types are not caught here and end the
                    // planning.
                    issue(IssueLevel::Error, QStringLiteral("content_source_unavailable"), e.message(), std::nullopt);
                    continue;
                } catch (const core::ValueError &e) {
                    issue(IssueLevel::Error, QStringLiteral("content_source_unavailable"), e.message(), std::nullopt);
                    continue;
                }
                const ContentBatch &batch = *resolved;
                // This first choice sees the whole batch and settles the unit's layout mode. Grid
                // and measured units choose again for each page, since the page number and the
                // items on the page can lead to another template.
                const TemplateSelectionResult chosen = selector_.select_result(book, definition, chapter, section, unit,
                                                                               batch, next_number());
                if (!chosen.rule_id.isEmpty())
                    issue(IssueLevel::Info, QStringLiteral("automatic_template_selected"), chosen.reason,
                          next_number());
                // Tested only after the template choice, so a choice that throws does so for an
                // empty unit too. Emptiness is a warning and does not stop rendering.
                if (batch.count() == 0) {
                    issue(IssueLevel::Warning, QStringLiteral("empty_content_unit"),
                          QStringLiteral("Content unit '%1' is empty").arg(unit.id), std::nullopt);
                    continue;
                }
                const PageTemplate &unit_template = *chosen.page_template;
                // Appends one page and returns a reference into the page vector. The next append
                // may move the elements, so callers must finish with the reference before adding
                // another page.
                const auto add_page = [&](const TemplateSelectionResult &page_choice, int start, int end,
                                          double fill) -> PlannedPage & {
                    PlannedPage page;
                    page.number = next_number();
                    page.chapter_id = chapter.id;
                    page.section_id = section.id;
                    page.template_id = page_choice.page_template->id;
                    page.mode = page_choice.page_template->mode;
                    page.slices = {PageSlice{unit.id, start, end}};
                    page.estimated_fill = fill;
                    page.selection_rule_id = page_choice.rule_id;
                    page.selection_reason = page_choice.reason;
                    pages.push_back(std::move(page));
                    if (!page_choice.rule_id.isEmpty())
                        issue(IssueLevel::Info, QStringLiteral("page_template_selected"), page_choice.reason,
                              pages.back().number);
                    return pages.back();
                };

                if (unit_template.mode == LayoutMode::GRID) {
                    // The largest capacity among the grid templates that accept this unit's kind.
                    // It sets how many items the page-level choice gets to see before the page's
                    // real template, and so its real capacity, is known.
                    int probe = 0;
                    for (const PageTemplate &t : definition.page_templates) {
                        if (t.mode == LayoutMode::GRID && t.accepts_kind(unit.kind))
                            probe = std::max(probe, grid_capacity(definition, t, unit));
                    }
                    int start = 0;
                    while (start < batch.count()) {
                        // The chosen template may hold fewer items than were probed. With 10 items
                        // and grids of 2 x 2 and 3 x 3, the probe is 9: the first choice sees
                        // items 0 to 9, and if it picks 2 x 2 the page takes 0 to 4 and the next
                        // probe starts at 4, clamped to end at 10.
                        const ContentBatch probe_batch = batch.slice(start, start + probe);
                        const TemplateSelectionResult page_choice = selector_.select_result(
                            book, definition, chapter, section, unit, probe_batch, next_number());
                        // The loop can only count items for grids, so a rule that leaves grid mode
                        // throws instead of producing a page of unknown capacity.
                        if (page_choice.page_template->mode != LayoutMode::GRID)
                            throw ValueError(
                                QStringLiteral(
                                    "Page-level rule '%1' changes a grid content unit to a non-grid template")
                                    .arg(page_choice.rule_id));
                        const int capacity = grid_capacity(definition, *page_choice.page_template, unit);
                        const int end = std::min(batch.count(), start + capacity);
                        // The cast comes before the division, which would otherwise be done in
                        // integers and give 0 for a partly filled page. One item left over on a 3
                        // x 3 grid gives about 0.11.
                        add_page(page_choice, start, end, double(end - start) / capacity);
                        start = end;
                    }
                } else if (measurer_) {
                    const std::vector<PageMeasurement> measured = measurer_->measure(definition, unit_template, unit,
                                                                                     batch);
                    // A non-empty batch must yield at least one page; otherwise its content would
                    // vanish from the plan unnoticed. The error makes render refuse the plan.
                    if (measured.empty()) {
                        issue(IssueLevel::Error, QStringLiteral("measurement_failed"),
                              QStringLiteral("Template '%1' produced no pages").arg(unit_template.id), std::nullopt);
                        continue;
                    }
                    for (const PageMeasurement &m : measured) {
                        const TemplateSelectionResult page_choice = selector_.select_result(
                            book, definition, chapter, section, unit, batch.slice(m.item_start, m.item_end),
                            next_number());
                        // The fragments were measured with the unit's template, so a page may
                        // switch to another template of the same mode but not to another mode.
                        if (page_choice.page_template->mode != unit_template.mode)
                            throw ValueError(QStringLiteral("Page-level rule '%1' changes layout mode from %2 to %3")
                                                 .arg(page_choice.rule_id, layout_mode_value(unit_template.mode),
                                                      layout_mode_value(page_choice.page_template->mode)));
                        PlannedPage &page = add_page(page_choice, m.item_start, m.item_end,
                                                     std::clamp(m.fill_ratio, 0.0, 1.0));
                        page.measurement_note = m.note;
                        page.fragment_index = m.fragment_index;
                        page.fragment_count = m.fragment_count;
                    }
                } else {
                    // All items go on one provisional page. The choice is passed without a rule id
                    // so that add_page reports no second selection issue for it; the rule and its
                    // reason are then copied onto the page by hand.
                    PlannedPage &page = add_page({&unit_template, {}, {}}, 0, batch.count(), 0.0);
                    page.requires_measurement = true;
                    page.selection_rule_id = chosen.rule_id;
                    page.selection_reason = chosen.reason;
                    issue(IssueLevel::Info, QStringLiteral("measurement_required"),
                          QStringLiteral("Template '%1' needs backend measurement before its final page count is known")
                              .arg(unit_template.id),
                          page.number);
                }
            }
        }
    }
    return out;
}

// Plans afresh on each call and joins the messages of all error issues into one exception.
// Warnings and infos do not hold up the backend; they travel to it inside the plan.
QVariant BookLayoutEngine::render(const BookPlan &book, const LayoutDefinition &definition, ContentProvider &provider,
                                  RenderBackend &backend, const QString &output_path,
                                  const QVariantMap &context) const {
    const LayoutPlan plan = planner_.plan(book, definition, provider);
    if (plan.has_errors()) {
        QStringList messages;
        for (const LayoutIssue &i : plan.issues) {
            if (i.level == IssueLevel::Error) messages << i.message;
        }
        throw ValueError(QStringLiteral("Book layout contains errors: ") + messages.join(QStringLiteral("; ")));
    }
    // The backend reads this local map, so later changes to the caller's map do not reach it. Qt
    // shares the data until a write, which keeps the copy cheap.
    const QVariantMap copy = context;
    return backend.render(book, definition, plan, output_path, copy);
}

} // namespace eklo::book::layouts
