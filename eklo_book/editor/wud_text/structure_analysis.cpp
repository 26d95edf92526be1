/*
 * Gives the diagram frames of a book their profile types, task and variation numbers and
 * relations, then writes references to those frames into the page texts. analyze changes the
 * review's records step by step, from text to printed captions to numbering or headings to
 * relations, and collects issue lines that later steps may settle and remove. link_blocks reads
 * the finished records and picks a way of linking for each page by the review's mode and the
 * options. The outside analyses work on BookTarget lists, so records are converted there and back
 * around them. Page texts, PDF pages and captions come in through AnalysisSources, whose callbacks
 * may be unset.
 */
#include "eklo_book/editor/wud_text/structure_analysis.h"

#include "eklo_book/editor/dgr/planning/page_cycle_headings.h"
#include "eklo_book/editor/dgr/planning/page_cycle_references.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/profiles/printed_caption_links.h"
#include "eklo_book/editor/slots/answer_caption_links.h"
#include "eklo_book/editor/slots/structured_task_links.h"
#include "eklo_book/editor/wud_text/diagram_title_links.h"
#include "eklo_book/editor/wud_text/task_answer_labels.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace eklo::book::editor::structure_review {

namespace {

namespace pcs = page_cycle_scheme;
namespace stl = structured_task_links;
namespace pcl = printed_caption_links;
namespace dp = diagram_profiles;

// Keys the frame records of the analyses carry that a relation record does not keep.
const QStringList TARGET_ONLY{"diagram_id", "old_n_var", "title", "book_sgf", "profile_label"};
// Keys whose null has a meaning (an answer without its task, an unknown flag).
const QStringList NULLABLE{"n_var", "link_by_number"};

// One mixed page is enough; a missing scheme or one without pages counts as not mixed.
bool mixed_scheme(const std::optional<QJsonObject> &scheme) {
    if (!scheme) return false;
    for (const QJsonValue &page : scheme->value(QStringLiteral("pages")).toArray())
        if (page.toObject().value(QStringLiteral("role")).toString() == QLatin1String("mixed")) return true;
    return false;
}

// Looks the type up in the profile as it applies to this page, so the same id can have different
// roles on different pages. No value means the id is empty or unknown there; a type listed without
// a role gives an empty string instead.
std::optional<QString> role_in(const QJsonObject &profile, const QString &type_id, int page) {
    if (type_id.isEmpty()) return std::nullopt;
    for (const QJsonValue &value : dp::effective(profile, page).value(QStringLiteral("types")).toArray())
        if (value.toObject().value(QStringLiteral("id")).toString() == type_id)
            return value.toObject().value(QStringLiteral("role")).toString();
    return std::nullopt;
}

// A missing id and an empty one both count as untyped.
bool typed(const RelationRecord &r) { return r.profile_type_id && !r.profile_type_id->isEmpty(); }

// The page of a line "Страница N: ..." (the page issues of the analyses).
std::optional<int> issue_page(const QString &line) {
    // Matches at the start of the line only: "Страница 12: ..." gives 12. Lines of another form
    // give no value, and drop_settled_pages therefore keeps them.
    static const QRegularExpression paged(QStringLiteral("^Страница (\\d+):"));
    const QRegularExpressionMatch m = paged.match(line);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

// The issues of the pages all of whose frames satisfy `settled` are dropped.
void drop_settled_pages(QStringList &lines, const QList<RelationRecord> &records,
                        const std::function<bool(const RelationRecord &)> &settled) {
    // Collects pages with at least one unsettled record. One such frame keeps all the issues of
    // its page, while a page without records counts as settled.
    QSet<int> open;
    for (const RelationRecord &r : records)
        if (!settled(r)) open.insert(r.page);
    lines.removeIf([&](const QString &line) {
        const std::optional<int> page = issue_page(line);
        return page && !open.contains(*page);
    });
}

// Runs an analysis of the frame records over the review's records.
template <class F>
auto on_targets(QList<RelationRecord> &records, F &&analysis) {
    // The list is rebuilt from the targets, so references or iterators to single records taken
    // before the call are no longer valid. The analysis has to return a value, since it is held
    // until the records are written back.
    QList<BookTarget> targets = analysis_targets(records);
    auto result = analysis(targets);
    records = analysed_records(targets);
    return result;
}

} // namespace

QList<BookTarget> analysis_targets(const QList<RelationRecord> &records) {
    QList<BookTarget> targets;
    targets.reserve(records.size());
    // The trip through JSON carries the record's fields over by key; analysed_records goes the
    // other way with the keys a record does not keep removed.
    for (const RelationRecord &r : records) targets.append(BookTarget::from_map(r.to_json().toVariantMap()));
    return targets;
}

QList<RelationRecord> analysed_records(const QList<BookTarget> &targets) {
    QList<RelationRecord> records;
    records.reserve(targets.size());
    for (const BookTarget &t : targets) {
        QJsonObject o = QJsonObject::fromVariantMap(t.to_map());
        for (const QString &key : TARGET_ONLY) o.remove(key);
        // A null left by the target is removed so that the field reads as absent. For the NULLABLE
        // keys absent and null differ, so their nulls stay. keys() returns a separate list, which
        // lets the loop remove entries from the object.
        for (const QString &key : o.keys())
            if (o.value(key).isNull() && !NULLABLE.contains(key)) o.remove(key);
        records.append(RelationRecord::from_json(o));
    }
    return records;
}

// Numbers tasks and variations in reading order: a base opens the next task as variation 0, and
// typed frames after it become variations 1, 2 and so on. Base, diagram, diagram, base gives 1/0,
// 1/1, 1/2, 2/0. Untyped frames that are not bases, and typed frames before the first task, keep
// what they have.
void number_positions(QList<RelationRecord> &records, Mode mode,
                      const std::function<std::optional<QString>(const QString &type_id, int page)> &role_of) {
    // Indexes are sorted instead of the records, so the list keeps its own order. Records with the
    // same page and position are taken in list order.
    QList<int> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::pair(records[a].page, records[a].position) < std::pair(records[b].page, records[b].position);
    });
    const auto type_role = [&](const RelationRecord &r) -> std::optional<QString> {
        if (!typed(r)) return std::nullopt;
        return role_of(*r.profile_type_id, r.page);
    };
    const auto figure_or_base = [](const std::optional<QString> &role) {
        return role == QLatin1String("figure") || role == QLatin1String("base");
    };
    // Decided over the whole list before numbering starts, since it selects the rule for
    // recognising a base in every game record.
    bool game_has_bases = false;
    if (mode == Mode::Game)
        for (const RelationRecord &r : records) game_has_bases = game_has_bases || figure_or_base(type_role(r));
    qint64 task = 0;
    int variation = 0;
    bool started = false;
    for (int index : order) {
        RelationRecord &r = records[index];
        // Manual records keep their numbers and move the counters. After a manual task 7,
        // variation 2, the next typed diagram becomes 7/3 and the next base opens task 8. Without
        // a task number the task counter stays where it is.
        if (r.structure_source == QLatin1String("manual")) {
            if (r.task) {
                task = *r.task;
                started = true;
            }
            // n_var has three states: absent, null and a number. The first two restart the
            // variation count at 0, but only a stored 0 makes the record a base.
            variation = r.n_var && *r.n_var ? **r.n_var : 0;
            if (r.n_var && *r.n_var && **r.n_var == 0) r.role = QStringLiteral("base");
            continue;
        }
        const std::optional<QString> role = type_role(r);
        bool base = false;
        // In position mode a role already set to base is enough, even for an untyped frame. A game
        // uses the figure and base roles if any frame has one; otherwise a typed frame numbered
        // "1" starts a new task.
        if (mode == Mode::Positions) base = r.role == QLatin1String("base") || role == QLatin1String("base");
        else if (game_has_bases) base = figure_or_base(role);
        else base = typed(r) && r.profile_number == QLatin1String("1");
        if (base) {
            r.task = ++task;
            // The inner optional is spelled out so that the field holds a number and not a null.
            r.n_var = std::optional<int>(0);
            r.role = QStringLiteral("base");
            variation = 0;
            started = true;
        } else if (started && typed(r)) {
            r.task = task;
            r.n_var = std::optional<int>(++variation);
            r.role = QStringLiteral("diagram");
        }
    }
}

// Runs the steps in a fixed order, because each reads what the earlier ones stored in the records.
// Returns the issues still open, or a single summary line when there are none.
QStringList analyze(Review &review, const AnalysisSources &s) {
    QList<RelationRecord> &records = review.records;
    const QJsonObject &profile = s.profile;
    QStringList lines;
    const auto role_of = [&](const QString &type_id, int page) { return role_in(profile, type_id, page); };
    QList<int> pages;
    for (const RelationRecord &r : records)
        if (!pages.contains(r.page)) pages.append(r.page);
    std::sort(pages.begin(), pages.end());
    // Printed captions give a type to the untyped frames of the pages (of every page with `all`).
    const auto printed_profiles = [&](bool all) {
        // Without a caption source nothing is assigned and the result is 0, which callers read as
        // no change. Unless all pages are asked for, pages whose frames are all typed are passed
        // over.
        if (!s.caption_page) return 0;
        QMap<int, const caption_ocr::CaptionPage *> printed;
        for (int page : pages) {
            const bool untyped = std::any_of(records.begin(), records.end(),
                                             [&](const RelationRecord &r) { return r.page == page && !typed(r); });
            if (!all && !untyped) continue;
            if (const caption_ocr::CaptionPage *p = s.caption_page(page)) printed.insert(page, p);
        }
        if (printed.isEmpty()) return 0;
        return on_targets(records,
                          [&](QList<BookTarget> &t) { return pcl::assign_printed_profiles(t, printed, profile); });
    };
    // Issues from the text step are out of date once captions have typed all the frames of a page.
    const auto drop_fully_typed = [&] { drop_settled_pages(lines, records, typed); };

    // Profiles from the text.
    if (review.mode == Mode::TasksAndAnswers && mixed_scheme(review.scheme))
        lines << on_targets(
            records, [&](QList<BookTarget> &t) { return pcs::analyze_inline_profiles(t, s.page_texts, profile); });
    else if (review.mode == Mode::Positions && s.position_assignment) lines << s.position_assignment(records);
    else
        lines << on_targets(
            records, [&](QList<BookTarget> &t) { return pcs::analyze_frame_profiles(t, s.page_texts, profile); });

    // Captions come before numbering, because number_positions recognises bases and variations by
    // the type a frame has by then.
    if (review.mode == Mode::Positions || review.mode == Mode::Game) {
        if (printed_profiles(false) > 0) drop_fully_typed();
        number_positions(records, review.mode, role_of);
    }

    if (review.mode == Mode::TasksInARow) {
        QMap<int, PdfPageDict> printed;
        // Pages for which the source returns nothing are left out of the map, and with no source
        // the assignment gets an empty one.
        if (s.pdf_page)
            for (int page : pages)
                if (const std::optional<PdfPageDict> dict = s.pdf_page(page)) printed.insert(page, *dict);
        const int assigned = on_targets(
            records, [&](QList<BookTarget> &t) { return stl::assign_tasks_by_pdf_headings(t, printed); });
        // A page's text issues go when all its frames were settled by a PDF heading or by hand; a
        // single frame with another source keeps them.
        if (assigned > 0)
            drop_settled_pages(lines, records, [](const RelationRecord &r) {
                return r.profile_source == QLatin1String("pdf_heading") || r.profile_source == QLatin1String("manual");
            });
        if (s.descriptive_diagrams)
            on_targets(records, [&](QList<BookTarget> &t) {
                return stl::mark_descriptive_diagrams(t, [&](const BookTarget &target) -> std::optional<QString> {
                    // A frame without a type gives an empty id here, for which role_of returns no
                    // role.
                    const QString type = target.extra.value(QStringLiteral("profile_type_id")).toString();
                    return role_of(type, target.page);
                });
            });
    }

    if (review.mode == Mode::AnswersInARow) {
        if (review.pdf_headings) {
            printed_profiles(true);
            const QStringList issues = on_targets(records, [&](QList<BookTarget> &t) {
                return stl::assign_answers_by_pdf_headings(t, [&](int page) -> std::optional<PdfPageDict> {
                    if (!s.pdf_page) return std::nullopt;
                    return s.pdf_page(page);
                });
            });
            // The old issues are filtered before the new ones are added. In the other order this
            // filter would also remove heading issues of pages whose frames all carry a heading
            // task.
            drop_settled_pages(lines, records, [](const RelationRecord &r) {
                return r.extra.contains(QStringLiteral("heading_task"));
            });
            lines << issues;
        } else {
            // Headings in the text are tried first; captions then fill pages that still have an
            // untyped frame.
            if (review.by_heading)
                lines << on_targets(records, [&](QList<BookTarget> &t) {
                    return stl::assign_answers_by_heading(t, s.page_texts, profile);
                });
            if (printed_profiles(false) > 0) drop_fully_typed();
        }
    }

    // Relations come last, when types and numbers are final. Their issues pass through no later
    // filter, so they always reach the caller.
    if (review.mode == Mode::TasksInARow || review.link_by_number)
        lines << on_targets(records, [&](QList<BookTarget> &t) { return stl::assign_relations(t, s.previous); });

    if (!lines.isEmpty()) return lines;
    const qsizetype count = records.size();
    const qsizetype with_type = std::count_if(records.begin(), records.end(), typed);
    return {QStringLiteral("Analyze: assigned profiles to %1 of %2 frames.").arg(with_type).arg(count)};
}

// Returns the page texts in page order with frame references inserted, plus the issues and the
// positions that found no place. The review is only read. With diagram links off the texts come
// back unchanged.
LinkedBlocks link_blocks(const Review &review, const QList<std::pair<int, QString>> &blocks, const AnalysisSources &s,
                         const LinkOptions &o) {
    LinkedBlocks out;
    QList<std::pair<int, QString>> ordered = blocks;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    if (!o.diagram_links) {
        out.blocks = ordered;
        return out;
    }
    const QList<BookTarget> targets = analysis_targets(review.records);
    QMap<int, QList<BookTarget>> on_page;
    for (const BookTarget &t : targets) on_page[t.page].append(t);
    const bool mixed = review.mode == Mode::TasksAndAnswers && mixed_scheme(review.scheme);
    // An unset callback and an empty answer both lead to the fallback style.
    const auto style_or = [](const std::function<QString(int)> &style, int page, const char *fallback) {
        const QString chosen = style ? style(page) : QString();
        return chosen.isEmpty() ? QString::fromLatin1(fallback) : chosen;
    };
    QMap<int, QString> texts;
    // From here on there is one text per page; if two blocks share a page, the later one replaces
    // the earlier.
    for (const auto &[page, text] : ordered) texts.insert(page, text);
    if (mixed) {
        // Each mixed page's task board is bound to its turn caption first.
        QMap<int, QJsonObject> task_options;
        for (int page : texts.keys())
            task_options.insert(page, QJsonObject{{"base_below", o.base_below && o.base_below(page)},
                                                  {"heading_style", style_or(o.heading_style, page, "H2")}});
        // Runs over all pages before the loop below, which then finds the bound task boards by
        // their references in the text.
        texts = pcs::prepare_inline_task_texts(targets, texts, task_options);
    }
    // Gives the text around the frames by position. Without a PDF page or an extracted grid the
    // map is empty, and frames without a box are left out; both cases still go on to
    // insert_frame_references.
    const auto cell_texts = [&](int page, const QList<BookTarget> &frames) -> QMap<int, QString> {
        if (!s.pdf_page) return {};
        const std::optional<PdfPageDict> dict = s.pdf_page(page);
        if (!dict) return {};
        QList<wud_text::GridBox> boxes;
        for (const BookTarget &f : frames)
            if (f.has_box())
                boxes.append({f.position, QRectF(QPointF(*f.box[0], *f.box[1]), QPointF(*f.box[2], *f.box[3]))});
        return wud_text::extract_diagram_grid_cell_texts(*dict, boxes).value_or(QMap<int, QString>());
    };
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const int page = it.key();
        QString text = it.value();
        const QList<BookTarget> frames = on_page.value(page);
        const QJsonObject scope = dp::effective(s.profile, page);
        const caption_ocr::CaptionPage *printed = s.caption_page ? s.caption_page(page) : nullptr;
        QList<int> unplaced;
        // This helper and own_headings rewrite the page's text in place and add the frames they
        // could not place, so a branch can link some frames first and pass the rest on.
        const auto by_cells = [&](const QList<BookTarget> &left) {
            if (left.isEmpty()) return;
            const pcs::LinkedPage linked = pcs::insert_frame_references(text, left, scope, cell_texts(page, left),
                                                                        o.title_limit);
            text = linked.text;
            unplaced << linked.unplaced;
        };
        const auto own_headings = [&](const QList<BookTarget> &named) {
            const pcs::LinkedPage linked = pcs::insert_named_frame_references(text, named, scope, o.caption_outside,
                                                                              o.title_limit);
            text = linked.text;
            unplaced << linked.unplaced;
        };
        std::optional<LinkOptions::PositionLinks> positioned;
        // The callback may decline a page by returning no value; the page then goes through the
        // general branches below.
        if (review.mode == Mode::Positions && o.position_links) positioned = o.position_links(page, text, frames);
        if (positioned) {
            text = positioned->text;
            for (const QString &issue : positioned->issues)
                out.issues << QStringLiteral("PDF %1: %2").arg(page).arg(issue);
            for (const BookTarget &f : frames)
                if (!text.contains(QStringLiteral("@DIAGRAM%1:").arg(f.position))) unplaced << f.position;
        } else if (review.pdf_headings) {
            // Captions are matched first, and the frames left over get a second try by their grid
            // cells.
            const stl::AnswerCaptionLinks linked = stl::link_answer_captions(
                text, frames, scope, style_or(o.heading_style, page, "H4"), style_or(o.variant_style, page, "D2"),
                printed);
            text = linked.text;
            by_cells(linked.unlinked);
        } else if (mixed) {
            QList<BookTarget> named;
            for (const BookTarget &f : frames) {
                // Task boards already bound by prepare_inline_task_texts are skipped, or they
                // would be referenced twice. A task still without a reference is treated like the
                // other frames.
                const bool task = f.extra.value(QStringLiteral("role")).toString() == QLatin1String("task");
                if (task && text.contains(QStringLiteral("@DIAGRAM%1:").arg(f.position))) continue;
                named.append(f);
            }
            own_headings(named);
        } else if (o.uncaptioned) {
            own_headings(frames);
        } else if (!frames.isEmpty()) {
            // Answers try printed captions first. Positions and games do so only when the headings
            // in the text do not match the frames in number: 3 headings for 4 frames asks the
            // captions, 4 for 4 goes straight to the cells. The other modes use the cells.
            const bool printed_first = review.mode == Mode::AnswersInARow ||
                                       ((review.mode == Mode::Positions || review.mode == Mode::Game) &&
                                        pcs::named_diagram_headings(text, scope).size() != frames.size());
            std::optional<pcl::PrintedLinks> linked;
            if (printed_first)
                linked = pcl::link_printed_captions(printed, page, text, frames, s.profile, o.before_links,
                                                    o.title_limit);
            if (linked) {
                text = linked->text;
                by_cells(linked->unlinked);
            } else {
                // Reached when captions were not tried or gave no result, so all the frames of the
                // page are passed on.
                by_cells(frames);
            }
        }
        out.blocks.append({page, text});
        if (!unplaced.isEmpty()) {
            // One line per page, such as "12: 3, 5" for positions 3 and 5 of page 12.
            QStringList positions;
            for (int position : unplaced) positions << QString::number(position);
            out.unplaced << QStringLiteral("%1: %2").arg(page).arg(positions.join(QStringLiteral(", ")));
        }
    }
    return out;
}

// Repeats the relation step of analyze alone, against the given previous targets. Types and issue
// lines are not worked out again, and the result of the assignment is dropped.
void assign_parent_relations(QList<RelationRecord> &records, const QList<BookTarget> &previous) {
    on_targets(records, [&](QList<BookTarget> &t) { return stl::assign_relations(t, previous); });
}

} // namespace eklo::book::editor::structure_review
