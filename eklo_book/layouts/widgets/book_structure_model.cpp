/*
 * Works on a BookPlan through StructurePath values, which hold indexes rather than pointers, so
 * each function looks its object up anew in the plan it is given. structure_rows makes the paths,
 * structure_form copies a row out as text, and apply_structure_form writes the text back and
 * validates the plan. The planning helpers turn preview counts into a content provider and match
 * planned pages with geometry pages, while compare_unit_layouts runs planning and geometry once
 * per accepted template. No state is kept between calls. Several functions index directly, so
 * exists_in has to hold for a path before it reaches them.
 */
#include "eklo_book/layouts/widgets/book_structure_model.h"

#include "eklo_book/layouts/content_measurement.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QJsonDocument>
#include <QSet>

namespace eklo::book::layouts {

namespace {

using core::ValueError;

const QString PREVIEW_COUNT = QStringLiteral("preview_count");
// Holds one rectangle object per page, keyed by the page index as a decimal string, as in {"0":
// {...}, "1": {...}}. with_page_block_rects writes these keys and custom_page_template reads the
// "0" one.
const QString PAGE_RECTS = QStringLiteral("page_block_rects_mm");
const QString BLOCK_RECTS = QStringLiteral("block_rects_mm");
const QString AUTO = QStringLiteral("auto");

// Maps a blank or whitespace-only box to nullopt, the state that structure_row_text shows as
// "(inherited)"; "  wide " becomes "wide".
std::optional<QString> template_choice(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// A missing key gives an undefined value, for which isObject is false, so absent, non-object and
// empty entries all count as not there.
bool truthy_map(const QJsonValue &value) { return value.isObject() && !value.toObject().isEmpty(); }

} // namespace

QString structure_kind_value(StructureRowKind kind) {
    switch (kind) {
    case StructureRowKind::Book: return QStringLiteral("book");
    case StructureRowKind::Chapter: return QStringLiteral("chapter");
    case StructureRowKind::Section: return QStringLiteral("section");
    case StructureRowKind::Unit: return QStringLiteral("unit");
    }
    // Reached only when kind holds a value outside the enumerators.
    return {};
}

// Indexes are zero-based and go in as they are, so of_unit(0, 2, 1) gives "c0.s2.u1". An id names
// a place, not an object: after an earlier sibling is removed, the same id stands for another row.
QString StructurePath::row_id() const {
    switch (kind) {
    case StructureRowKind::Book: return QStringLiteral("book");
    case StructureRowKind::Chapter: return QStringLiteral("c%1").arg(chapter);
    case StructureRowKind::Section: return QStringLiteral("c%1.s%2").arg(chapter).arg(section);
    case StructureRowKind::Unit: return QStringLiteral("c%1.s%2.u%3").arg(chapter).arg(section).arg(unit);
    }
    return {};
}

// Checks from the outside in and uses an index only after its own range test, so the default of -1
// or an index past the end gives false without touching the lists. Path c1.s0 in a plan with one
// chapter fails at 1 >= 1.
bool StructurePath::exists_in(const BookPlan &book) const {
    if (kind == StructureRowKind::Book) return true;
    if (chapter < 0 || chapter >= int(book.chapters.size())) return false;
    if (kind == StructureRowKind::Chapter) return true;
    const Chapter &c = book.chapters[size_t(chapter)];
    if (section < 0 || section >= int(c.sections.size())) return false;
    if (kind == StructureRowKind::Section) return true;
    return unit >= 0 && unit < int(c.sections[size_t(section)].units.size());
}

// Walks depth first, so a parent comes directly before its own descendants. One chapter with one
// section of two units gives book, c0, c0.s0, c0.s0.u0, c0.s0.u1. A plan without chapters still
// gives the book row.
std::vector<StructurePath> structure_rows(const BookPlan &book) {
    std::vector<StructurePath> rows{StructurePath::book()};
    for (int c = 0; c < int(book.chapters.size()); ++c) {
        rows.push_back(StructurePath::of_chapter(c));
        const Chapter &chapter = book.chapters[size_t(c)];
        for (int s = 0; s < int(chapter.sections.size()); ++s) {
            rows.push_back(StructurePath::of_section(c, s));
            for (int u = 0; u < int(chapter.sections[size_t(s)].units.size()); ++u)
                rows.push_back(StructurePath::of_unit(c, s, u));
        }
    }
    return rows;
}

// Indexes without range checks, so this needs a unit path for which exists_in is true; a section
// path has unit -1, which the cast turns into a huge index. The reference lasts only until the
// unit's list or a list above it changes.
const ContentUnit &unit_at(const BookPlan &book, const StructurePath &path) {
    return book.chapters[size_t(path.chapter)].sections[size_t(path.section)].units[size_t(path.unit)];
}

ContentUnit &unit_at(BookPlan &book, const StructurePath &path) {
    return book.chapters[size_t(path.chapter)].sections[size_t(path.section)].units[size_t(path.unit)];
}

// Expects a path that exists in the plan, since the lists are indexed directly. An empty title
// falls back to the id, and a unit is labelled by its id alone.
StructureRowText structure_row_text(const BookPlan &book, const StructurePath &path) {
    const auto shown = [](const QString &title, const QString &id) { return title.isEmpty() ? id : title; };
    const auto override_text = [](const std::optional<QString> &id) {
        return id ? *id : QStringLiteral("(inherited)");
    };
    switch (path.kind) {
    case StructureRowKind::Book: return {shown(book.title, book.id), {}, QStringLiteral("(inherited)")};
    case StructureRowKind::Chapter: {
        const Chapter &c = book.chapters[size_t(path.chapter)];
        return {shown(c.title, c.id), {}, override_text(c.template_id)};
    }
    case StructureRowKind::Section: {
        const Section &s = book.chapters[size_t(path.chapter)].sections[size_t(path.section)];
        return {shown(s.title, s.id), {}, override_text(s.template_id)};
    }
    case StructureRowKind::Unit: {
        const ContentUnit &u = unit_at(book, path);
        return {u.id, content_kind_value(u.kind), override_text(u.template_id)};
    }
    }
    return {};
}

QString pretty_json(const QJsonObject &value) {
    // Trailing line breaks are cut so that the text ends at the closing brace.
    QByteArray text = core::to_json_text(value, 2);
    while (text.endsWith('\n')) text.chop(1);
    return QString::fromUtf8(text);
}

QJsonObject parsed_json_box(const QString &text, const QString &label) {
    const QString trimmed = text.trimmed();
    // A cleared box means no entries, and it has to skip the parser, which reports an error for
    // empty text.
    if (trimmed.isEmpty()) return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw ValueError(QStringLiteral("%1: %2 (at character %3)").arg(label, error.errorString()).arg(error.offset));
    // Valid JSON can still be an array such as [1, 2], which has no keys to store as source or
    // options.
    if (!document.isObject()) throw ValueError(QStringLiteral("%1 must be a JSON object").arg(label));
    return document.object();
}

StructureForm structure_form(const BookPlan &book, const StructurePath &path) {
    const QString empty_object = QStringLiteral("{}");
    // Rows without a source or options keep "{}", which parsed_json_box reads back as an empty
    // object.
    StructureForm form{.source_json = empty_object, .options_json = empty_object};
    switch (path.kind) {
    case StructureRowKind::Book:
        form.id = book.id;
        form.title = book.title;
        break;
    case StructureRowKind::Chapter: {
        const Chapter &c = book.chapters[size_t(path.chapter)];
        form.id = c.id;
        form.title = c.title;
        // No override becomes empty text, and template_choice turns that back into nullopt on
        // apply, so an unedited form keeps the row inherited.
        form.template_override = c.template_id.value_or(QString());
        form.start_on = c.start_on;
        break;
    }
    case StructureRowKind::Section: {
        const Section &s = book.chapters[size_t(path.chapter)].sections[size_t(path.section)];
        form.id = s.id;
        form.title = s.title;
        form.template_override = s.template_id.value_or(QString());
        form.options_json = pretty_json(s.options);
        break;
    }
    case StructureRowKind::Unit: {
        const ContentUnit &u = unit_at(book, path);
        form.id = u.id;
        form.content_type = content_kind_value(u.kind);
        form.template_override = u.template_id.value_or(QString());
        form.source_json = pretty_json(u.source);
        form.options_json = pretty_json(u.options);
        break;
    }
    }
    return form;
}

void apply_structure_form(BookPlan &book, const LayoutDefinition &definition, const StructurePath &path,
                          const StructureForm &form) {
    // The ID is tested before anything is written, so a blank one leaves the plan untouched.
    const QString id = form.id.trimmed();
    if (id.isEmpty()) throw ValueError(QStringLiteral("ID is required"));
    const QString title = form.title.trimmed();
    switch (path.kind) {
    case StructureRowKind::Book:
        book.id = id;
        book.title = title;
        break;
    case StructureRowKind::Chapter: {
        Chapter &c = book.chapters[size_t(path.chapter)];
        c.id = id;
        c.title = title;
        c.template_id = template_choice(form.template_override);
        const QString start = form.start_on.trimmed();
        // A blank start is not stored as such: spaces alone give "next_page", other text is kept
        // trimmed.
        c.start_on = start.isEmpty() ? QStringLiteral("next_page") : start;
        break;
    }
    case StructureRowKind::Section: {
        Section &s = book.chapters[size_t(path.chapter)].sections[size_t(path.section)];
        s.id = id;
        s.title = title;
        // The parser runs before the assignment, so bad text throws with the old options still in
        // place, though the ID and title are already new.
        s.options = parsed_json_box(form.options_json, QStringLiteral("Options"));
        s.template_id = template_choice(form.template_override);
        break;
    }
    case StructureRowKind::Unit: {
        ContentUnit &u = unit_at(book, path);
        u.id = id;
        // The order decides what a failure leaves behind: if Options does not parse, the ID, kind
        // and source are already replaced, while options and template override keep their old
        // values. A caller that needs all or nothing has to apply the form to a copy of the plan.
        u.kind = content_kind_from(form.content_type);
        u.source = parsed_json_box(form.source_json, QStringLiteral("Source"));
        u.options = parsed_json_box(form.options_json, QStringLiteral("Options"));
        u.template_id = template_choice(form.template_override);
        break;
    }
    }
    book.validate(definition);
}

std::optional<int> target_chapter(const BookPlan &book, const std::optional<StructurePath> &selected) {
    // The selection may have outlived its row, so a path that no longer exists gives nullopt
    // rather than an index past the end.
    if (!selected || selected->kind == StructureRowKind::Book || !selected->exists_in(book)) return std::nullopt;
    // Rows are places in the plan, so a unit's section is the one of its own chapter even when an
    // earlier chapter holds an equal section.
    return selected->chapter;
}

// Works from the path alone and looks at no plan, so exists_in has to tell whether the section is
// still there.
std::optional<StructurePath> target_section(const std::optional<StructurePath> &selected) {
    if (!selected) return std::nullopt;
    if (selected->kind == StructureRowKind::Section) return selected;
    if (selected->kind == StructureRowKind::Unit)
        return StructurePath::of_section(selected->chapter, selected->section);
    return std::nullopt;
}

bool remove_structure_row(BookPlan &book, const StructurePath &path) {
    // The iterator arithmetic below has no range check, so a path that is out of date must stop
    // here.
    if (!path.exists_in(book)) return false;
    switch (path.kind) {
    case StructureRowKind::Book: return false;
    // Erasing takes the chapter's sections and units with it and moves later siblings down by one:
    // once c0 goes, the old c1 is c0. Paths taken before the call may then name other rows, so
    // they have to be built again. The same holds for sections and units.
    case StructureRowKind::Chapter: book.chapters.erase(book.chapters.begin() + path.chapter); return true;
    case StructureRowKind::Section: {
        auto &sections = book.chapters[size_t(path.chapter)].sections;
        sections.erase(sections.begin() + path.section);
        return true;
    }
    case StructureRowKind::Unit: {
        auto &units = book.chapters[size_t(path.chapter)].sections[size_t(path.section)].units;
        units.erase(units.begin() + path.unit);
        return true;
    }
    }
    return false;
}

// Keys the result by unit id while walking in plan order, so among units that share an id the last
// one sets the count.
QHash<QString, int> unit_item_counts(const BookPlan &book, const QHash<QString, int> &preview_counts) {
    QHash<QString, int> counts;
    for (const Chapter &chapter : book.chapters)
        for (const Section &section : chapter.sections)
            for (const ContentUnit &unit : section.units) {
                int count = 1;
                // A count is chosen because its key is present, not because it is positive: a
                // preview count of 0 wins over a source value of 5. json_int runs only for units
                // without a caller's count, so a stored value that cannot be converted does no
                // harm when the caller supplies one.
                if (const auto it = preview_counts.constFind(unit.id); it != preview_counts.constEnd())
                    count = it.value();
                else if (unit.source.contains(PREVIEW_COUNT)) count = json_int(unit.source.value(PREVIEW_COUNT));
                else if (unit.options.contains(PREVIEW_COUNT)) count = json_int(unit.options.value(PREVIEW_COUNT));
                counts.insert(unit.id, std::max(0, count));
            }
    return counts;
}

StructureContentProvider structure_content_provider(const BookPlan &book, const QHash<QString, int> &preview_counts,
                                                    const QVariantMap &source_context) {
    // Both kinds of provider use the counts, so a stored count that cannot be converted throws
    // with or without a context.
    const QHash<QString, int> counts = unit_item_counts(book, preview_counts);
    if (!source_context.isEmpty()) {
        auto sources = std::make_shared<SourceContentProvider>(source_context, std::nullopt, counts);
        // Both fields share one object, which lets the caller reach the source-bound type without
        // a cast.
        return {sources, sources};
    }
    QHash<QString, MappingContentProvider::Entry> entries;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) entries.insert(it.key(), it.value());
    return {std::make_shared<MappingContentProvider>(std::move(entries)), nullptr};
}

std::vector<UnitGeometryPage> unit_geometry_pages(const LayoutPlan &plan, const GeometryDocument &document,
                                                  const QString &unit_id) {
    std::vector<UnitGeometryPage> pages;
    QHash<int, const GeometryPage *> by_number;
    // These pointers, and so the returned ones, lead into document.pages; the document must
    // outlive the result and its page list must not change meanwhile.
    for (const GeometryPage &page : document.pages) by_number.insert(page.number, &page);
    for (const PlannedPage &planned : plan.pages) {
        // The first slice alone decides whose page it is: a page with slices of unit A and then B
        // counts for A and not for B. The test for empty slices must come before front(), which is
        // undefined on an empty list.
        if (planned.blank || planned.slices.empty() || planned.slices.front().unit_id != unit_id) continue;
        const GeometryPage *page = by_number.value(planned.number, nullptr);
        const int index = int(pages.size());
        if (page) pages.push_back({index, page});
    }
    return pages;
}

QJsonObject with_page_block_rects(const QJsonObject &options, int page_index, const QJsonObject &rects) {
    QJsonObject out = options;
    // toObject gives an empty object when the key is missing or holds another type, so the first
    // rectangles start a new map. It is a copy, hence the insert into out below. Entries of other
    // pages stay, and an entry for the same page is replaced whole.
    QJsonObject per_page = options.value(PAGE_RECTS).toObject();
    per_page.insert(QString::number(page_index), rects);
    out.insert(PAGE_RECTS, per_page);
    return out;
}

int clear_unavailable_templates(BookPlan &book, const LayoutDefinition &definition) {
    QSet<QString> ids;
    for (const PageTemplate &t : definition.page_templates) ids.insert(t.id);
    int cleared = 0;
    const auto check = [&](std::optional<QString> &id) {
        // With templates "a" and "b", an id of "c" is cleared, while "auto", "a" and an unset id
        // stay. The comparison is exact, so letter case and spaces count.
        if (id && *id != AUTO && !ids.contains(*id)) {
            id.reset();
            ++cleared;
        }
    };
    for (Chapter &chapter : book.chapters) {
        check(chapter.template_id);
        for (Section &section : chapter.sections) {
            check(section.template_id);
            for (ContentUnit &unit : section.units) check(unit.template_id);
        }
    }
    return cleared;
}

PageTemplate custom_page_template(const PageTemplate &base, const QString &id, const QString &name,
                                  const QJsonObject &unit_options) {
    QJsonObject rects;
    const QJsonValue first_page = unit_options.value(PAGE_RECTS).toObject().value(QStringLiteral("0"));
    // An empty object under "0" falls through to the unit-wide rectangles, so a page entry without
    // content does not hide them.
    if (truthy_map(first_page)) rects = first_page.toObject();
    else if (unit_options.value(BLOCK_RECTS).isObject()) rects = unit_options.value(BLOCK_RECTS).toObject();
    PageTemplate out = base;
    out.id = id;
    out.name = name;
    // Replaces the base's rectangles as a whole instead of merging them; when the unit has none,
    // the base's own entry stays.
    if (!rects.isEmpty()) out.rules.insert(BLOCK_RECTS, rects);
    return out;
}

// Tries the candidates on the caller's own book, not on a copy, so code that reads the plan during
// the call, such as make_provider, sees the candidate's template id. The path must name an
// existing unit.
std::vector<LayoutVariantSummary>
compare_unit_layouts(BookPlan &book, const StructurePath &unit_path, const LayoutDefinition &effective,
                     const std::function<std::shared_ptr<ContentProvider>()> &make_provider) {
    ContentUnit &unit = unit_at(book, unit_path);
    const QString unit_id = unit.id;
    const ContentKind kind = unit.kind;
    const std::optional<QString> kept = unit.template_id;
    // The destructor runs on return and on an exception alike. kept is declared earlier and
    // therefore outlives restore, which only refers to it. The existence test avoids indexing out
    // of range should the plan's lists have shrunk by then.
    struct Restore {
        BookPlan &book;
        const StructurePath &path;
        const std::optional<QString> &kept;
        ~Restore() {
            if (path.exists_in(book)) unit_at(book, path).template_id = kept;
        }
    } restore{book, unit_path, kept};

    const BookLayoutEngine engine = measured_layout_engine();
    const PageGeometryEngine geometry;
    std::vector<LayoutVariantSummary> summaries;
    for (const PageTemplate &candidate : effective.page_templates) {
        if (!candidate.accepts_kind(kind)) continue;
        // Set before make_provider, so that a provider built from the book already matches the
        // candidate.
        unit_at(book, unit_path).template_id = candidate.id;
        const std::shared_ptr<ContentProvider> provider = make_provider();
        const LayoutPlan plan = engine.plan(book, effective, *provider);
        int planned = 0;
        double fill = 0;
        for (const PlannedPage &page : plan.pages) {
            // Any slice of the unit is enough here, and the fill is that of the whole page, so
            // neighbours on a shared page count too. Pages filled 0.9 and 0.5 average 0.7; with no
            // page at all, the average is 0.0 instead of a division by zero.
            const bool holds = std::any_of(page.slices.begin(), page.slices.end(),
                                           [&](const PageSlice &s) { return s.unit_id == unit_id; });
            if (!holds) continue;
            ++planned;
            fill += page.estimated_fill;
        }
        const GeometryDocument document = geometry.layout(book, effective, plan);
        LayoutVariantSummary summary{.template_id = candidate.id,
                                     .template_name = candidate.name,
                                     .page_count = planned,
                                     .average_fill = planned ? fill / planned : 0.0};
        // validate_geometry covers the whole document, so the page numbers collected here pick out
        // the issues on pages where the unit has blocks. An issue caused by a neighbour on such a
        // page is included.
        QSet<int> unit_pages;
        for (const GeometryPage &page : document.pages) {
            const bool holds = std::any_of(page.blocks.begin(), page.blocks.end(),
                                           [&](const BlockPlacement &b) { return b.unit_id == unit_id; });
            if (!holds) continue;
            unit_pages.insert(page.number);
            if (!summary.first_page) summary.first_page = page;
        }
        for (const GeometryIssue &issue : validate_geometry(document))
            if (unit_pages.contains(issue.page_number)) summary.issues.push_back(issue);
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

} // namespace eklo::book::layouts
