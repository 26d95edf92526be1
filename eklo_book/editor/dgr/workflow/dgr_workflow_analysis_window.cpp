// "Analyze / refresh": the form turned into the range's frames, its sources and proposals that
// fill only what the user left open. Reads the book and the folder; writes neither.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_sources.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/planning/dgr_game_plans.h"
#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"
#include "eklo_book/editor/dgr/planning/dgr_task_blocks.h"
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_analysis.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_context.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_scope.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/profiles/book_section_structure.h"
#include "eklo_book/editor/profiles/book_target_captions.h"
#include "eklo_book/editor/slots/structured_task_links.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_recognition/pdf_document.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <set>

namespace eklo::book::editor::dgr_workflows {
namespace {

namespace bss = book_section_structure;

const QString VALID_RANGE = QStringLiteral("Enter a valid range.");

// Empty text, words and values beyond int all fail in toInt and get the same message.
int range_number(const QString &text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) throw core::ValueError(VALID_RANGE);
    return value;
}

// A missing value or one that is not an array gives an empty list, so records without the key need
// no special case.
QStringList string_list(const QJsonValue &value) {
    QStringList out;
    for (const QJsonValue &item : value.toArray()) out << item.toString();
    return out;
}

QSet<QString> string_set(const QJsonValue &value) {
    const QStringList list = string_list(value);
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

// Analyzes only when the form differs from the one stored by the last completed analysis, or when
// there is none. The output field is removed on both sides, so changing it alone does not start a
// new run.
void DgrWorkflowDialog::ensure_current(bool propose) {
    QMap<QString, QString> form = values();
    form.remove(QStringLiteral("output"));
    if (snapshot_) {
        QMap<QString, QString> last = *snapshot_;
        last.remove(QStringLiteral("output"));
        if (last == form) return;
    }
    analyze(propose);
}

TargetsSource DgrWorkflowDialog::targets_source() const {
    TargetsSource source{viewer_.book_id, {}, {}, {}, {}};
    // The callback captures what it needs by value instead of this, so the returned source does
    // not reach back into the dialog.
    source.apply_saved_relations = [settings = viewer_.settings_manager, book = viewer_.book_id,
                                    store = structured_task_links::book_relation_store(
                                        books_opener(), viewer_.settings_manager)](QList<BookTarget> &targets) {
        structured_task_links::apply_saved_relations(settings, book, targets, store);
    };
    // analyze sets target_read_ just before loading the targets. Captions are left out when it
    // does not ask for them, as for file order and task blocks, which do without them.
    if (!target_read_.pdf_captions) return source;
    const PdfDocument *doc = viewer_.document ? viewer_.document() : nullptr;
    if (doc && doc->backend() == PdfBackend::MuPDF && !viewer_.pdf_path.isEmpty()) {
        try {
            source.pdf_captions = pdf_caption_reader(std::make_shared<const recognition::PdfDocument>(
                recognition::PdfDocument::open_file(viewer_.pdf_path)));
        } catch (const core::Error &) {
            // A PDF the reader cannot open gives frames without printed captions.
        }
    }
    return source;
}

void DgrWorkflowDialog::initialize_frame_styles() { WorkflowFrameOptions::initialize_frame_styles(false); }

void DgrWorkflowDialog::resolve_mapping(const QString &mapping_path, const QString &folder,
                                        const std::optional<QMap<QString, QString>> &source_paths) {
    // The member is a variant map while the resolver works on JSON, hence the conversion both
    // ways. This replaces mapping_ directly; analyze resolves a local copy instead.
    mapping_ = dgr::resolve_mapping(QJsonObject::fromVariantMap(mapping_), folder, mapping_path, source_paths)
                   .toVariantMap();
}

// Collects frames, sources and mapping in locals and stores them in the members in one block near
// the end, so a range without frames or an invalid game range leaves the previous analysis in
// place. The exception is a changed sequence folder, which clears mapping_ early. With propose
// false the frames and sources are refreshed but no proposals are added.
void DgrWorkflowDialog::analyze(bool propose) {
    invalidate_visual_checks();
    structure_analysis_.reset();
    const QString kind = mode_kind(active_);
    if (kind == QLatin1String("structure")) {
        analyze_structure_rules();
        return;
    }
    // The range is checked before the saved sequence may leave its folder, and a folder field that
    // names no folder (a typo, a drive not mounted) never detaches it: either would lose the reviewed
    // assignments to a failing analysis.
    int first = 0, last = 0;
    try {
        first = range_number(vars.at("first").get().trimmed());
        last = range_number(vars.at("last").get().trimmed());
        if (!(1 <= first && first <= last)) throw core::ValueError(VALID_RANGE);
    } catch (const core::ValueError &) {
        remember();
        throw;
    }
    const QString folder_text = vars.at("folder").get().trimmed();
    if (QFileInfo(folder_text).isDir()) {
        auto [switched, changed] = switch_sequence_folder(active_settings(), folder_text);
        // The assignments belong to the former folder, so they are dropped together with the old
        // settings. The template is replaced only if it is one of the two compared here; another
        // one typed by the user stays.
        if (changed) {
            set_active_settings(switched);
            mapping_.clear();
            const QString text = vars.at("template").get().trimmed();
            if (text == FILENAME_TEMPLATES[0] || text == QLatin1String("Seq-{*}.DGR"))
                vars.at("template").set(FILENAME_TEMPLATES[1]);
        }
    }
    remember();
    // Read once, after the folder switch may have changed the template; the steps below use this
    // copy, so they all see the same form.
    const QMap<QString, QString> form = values();
    const QString scope = form.value("scope");
    const QString folder = form.value("folder");
    const QString template_text = form.value("template");
    const bool chapters = kind == QLatin1String("chapters");
    // These two flags shape the rest: both load the targets without PDF captions, file order may
    // go on with no source files, and task blocks have their own preparation and proposals.
    const bool file_order = chapters && uses_file_order(template_text);
    const bool task_blocks = kind == QLatin1String("tasks") && form.value("task_layout") == dgr_task_blocks::LAYOUT;

    // targets_source reads these options from the member. They are put back to the defaults after
    // loading, so later loads do not inherit this analysis's choice.
    target_read_ = {active_ == STRUCTURED_POSITION ? 1 : 0, !file_order && !task_blocks};
    LoadedTargets loaded = load_all_targets();
    target_read_ = {};

    QStringList issues;
    std::shared_ptr<recognition::PdfDocument> pdf;
    const PdfDocument *doc = viewer_.document ? viewer_.document() : nullptr;
    // Opens the PDF at the first call and keeps it for the rest of the analysis, apart from the
    // viewer's own document. Returns null when no document is open, the backend is not MuPDF or
    // there is no path, so each caller has to test the result.
    const auto mupdf = [&]() -> recognition::PdfDocument * {
        if (!pdf && doc && doc->backend() == PdfBackend::MuPDF && !viewer_.pdf_path.isEmpty())
            pdf = std::make_shared<recognition::PdfDocument>(recognition::PdfDocument::open_file(viewer_.pdf_path));
        return pdf.get();
    };
    if (task_blocks) {
        dgr_task_blocks::TaskBlocksHost host;
        host.pdf_open = doc != nullptr;
        host.book_id = viewer_.book_id;
        host.settings = viewer_.settings_manager;
        // Only MuPDF reads a page's text; under the fallback renderer the analysis says it cannot
        // relate the blocks instead of relating them without captions.
        if (mupdf())
            host.page_text = [&](int page) {
                recognition::PdfDocument *reader = mupdf();
                // An unreadable or out-of-range page counts as a page without text instead of
                // ending the analysis.
                if (!reader || page < 1 || page > reader->page_count()) return QString();
                QStringList lines;
                // Page numbers start at 1 here and at 0 in the reader, so page 12 is read as index
                // 11.
                for (const recognition::PageLine &line : reader->page(page - 1).content().lines) lines << line.text();
                return lines.join(QLatin1Char('\n'));
            };
        issues = dgr_task_blocks::prepare_targets(host, loaded.targets, form).issues;
    }

    // Stays empty for scopes other than H1 to H3, and for H1 in a book without level-1 headings;
    // select_scope then chooses the frames further down.
    std::optional<SectionFrames> section;
    if (is_section_scope(scope)) {
        const auto repository = placement_repository();
        const bss::SectionContext context = repository ? bss::load_context(*repository, loaded.targets)
                                                       : bss::section_context({}, loaded.targets);
        bool has_chapters = false;
        for (const bss::HeadingNode &node : context.nodes) has_chapters = has_chapters || node.level == 1;
        // A book without prepared headings keeps choosing H1 ranges by the chapter starts of its contents.
        if (scope != QLatin1String("H1") || has_chapters)
            section = section_frames(context, loaded.targets, scope, first, last, form.value("parent_h1"),
                                     form.value("parent_h2"));
        // From here on the headings define where chapters begin, replacing the starts loaded with
        // the targets.
        if (section) loaded.starts = section->starts;
    }

    if (chapters && (scope == QLatin1String("H2") || scope == QLatin1String("H3") ||
                     template_text.contains(QLatin1String("{H2}")) || template_text.contains(QLatin1String("{H3}")))) {
        // The plain chapter path knows chapters only, so a scope or template that goes down to H2
        // or H3 is passed on as a single rule made from the form. That analysis replaces
        // everything below, including the storing of results.
        dgr_structure_rules::StructureRule rule = dgr_structure_rules::default_rule(folder, SELECTED_SECTION_RULE);
        rule.scope = scope;
        rule.first = first;
        rule.last = last;
        rule.h1 = form.value("parent_h1");
        rule.h2 = form.value("parent_h2");
        rule.templates = {{QStringLiteral("diagram"), template_text}};
        analyze_structure_rules(QList<dgr_structure_rules::StructureRule>{rule});
        return;
    }

    QMap<Frame, QString> old_titles;
    if (kind == QLatin1String("tasks") && !task_blocks) {
        // Titles are kept before the PDF captions are applied to the targets, because
        // follow_task_captions needs the old title of a frame to tell whether its file was placed
        // by that caption.
        for (const BookTarget &t : loaded.targets) old_titles.insert({t.page, t.position}, t.title);
        if (recognition::PdfDocument *reader = mupdf()) apply_task_pdf_captions(*reader, loaded.targets);
    }

    QList<WorkflowSource> found;
    QStringList ignored;
    if (chapters) {
        const ChapterFiles files = chapter_files(folder, template_text);
        ignored = files.ignored;
        FileGroups groups = files.groups;
        // Such a template cannot tell chapters apart, so the files of all groups are joined into
        // one: the first chapter of the range for a chapter scope, otherwise 1. With chapters 3 to
        // 5 chosen, every file goes to group 3.
        if (!has_chapter_field(template_text)) {
            QList<SourceEntry> all;
            for (const QList<SourceEntry> &entries : groups) all << entries;
            const bool chapter_scope = scope == QLatin1String("chapters") || scope == QLatin1String("H1");
            groups.clear();
            if (!all.isEmpty()) groups.insert(chapter_scope ? first : 1, all);
            if (chapter_scope) {
                // One known start within the range is enough; with none the chapter numbers cannot
                // be turned into pages.
                bool known = false;
                for (int c = first; c <= last; ++c) known = known || loaded.starts.contains(c);
                if (!known)
                    throw core::ValueError(
                        QStringLiteral("Chapter boundaries are missing from Contents. Use PDF pages."));
            }
        }
        found = chapter_sources(groups);
    } else {
        const CollectedSources collected = collect_sources(folder, form.value("pattern"), mapping_);
        found = collected.sources;
        ignored = collected.ignored;
    }
    if (task_blocks) found = dgr_task_blocks::prepare_sources(found);

    WorkflowSettings record = active_settings();
    const bool authoritative = record.value("authoritative_map").toBool();
    const bool saved_sequence = record.value("saved_sequence").toBool();
    const QSet<QString> manual = string_set(record.value("manual_sources"));
    // A working copy; mapping_ itself is replaced only once the analysis has got through its
    // checks.
    SourceMapping mapping = mapping_;

    if (kind == QLatin1String("tasks")) {
        const QList<WorkflowSource> references = reference_records(folder);
        // A reference diagram may also match the file pattern or be listed as ignored. It is taken
        // out of both lists, by path and by name, and added once, so it appears only as a
        // reference.
        QSet<QString> reference_paths, reference_names;
        for (const WorkflowSource &r : references) {
            reference_paths.insert(r.path);
            reference_names.insert(r.file_name());
        }
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](const WorkflowSource &s) { return reference_paths.contains(s.path); }),
                    found.end());
        ignored.erase(
            std::remove_if(ignored.begin(), ignored.end(),
                           [&](const QString &name) { return reference_names.contains(QFileInfo(name).fileName()); }),
            ignored.end());
        found << references;
        if (!task_blocks && propose && !authoritative) {
            // Runs before the range is applied, over all sources and frames, so files outside the
            // chosen range follow their captions too.
            const SourceMapping proposals = suggest_mapping(found, loaded.targets, kind);
            mapping = follow_task_captions(mapping, proposals, found, loaded.targets, old_titles, manual);
        }
    }

    Scoped scoped;
    if (section) {
        scoped.second = section->frames;
        // Files are limited to the range only when the template names the H1 number, since just
        // then the group is compared with it: for H1 3 to 4 a file of group 2 is dropped. In other
        // section cases all found files stay.
        const bool by_chapter = (chapters || kind == QLatin1String("games")) && scope == QLatin1String("H1") &&
                                template_text.contains(QLatin1String("{H1}"));
        for (const WorkflowSource &s : found)
            if (!by_chapter || (first <= s.group && s.group <= last)) scoped.first << s;
    } else {
        scoped = select_scope(found, loaded.targets, kind, scope, first, last, loaded.starts);
    }

    const QString mapping_path = record.value("mapping_path").toString();
    if (!mapping_path.isEmpty()) {
        // The mapping is resolved again only if an assigned file is missing from the folder. One
        // missing file is enough, so the loop stops at the first; keys with a leading underscore
        // are not files and do not count.
        const QStringList present = QDir(folder).entryList(QDir::Files);
        const QSet<QString> names(present.begin(), present.end());
        bool missing = false;
        for (auto it = mapping.begin(); it != mapping.end() && !missing; ++it)
            missing = !it.key().startsWith(QLatin1Char('_')) && assignment(mapping, it.key()) &&
                      !names.contains(it.key());
        if (missing) {
            mapping = dgr::resolve_mapping(QJsonObject::fromVariantMap(mapping), folder, mapping_path).toVariantMap();
        }
    }

    // Frames are needed in every case, while file order can go on with an empty list of files.
    if (scoped.second.isEmpty() || (scoped.first.isEmpty() && !file_order))
        throw core::ValueError(QStringLiteral("The selected range has no matching sources or marked PDF frames."));

    QSet<QString> seen = string_set(record.value("seen_sources"));
    // For chapters the seen files depend on the folder and template as well as the record; both
    // are stored as chapter_mapping_context at the end for the next analysis.
    if (chapters) seen = chapter_proposal_seen(record, folder, template_text);
    const bool with_chapters = has_chapter_field(template_text);
    // Without a chapter field the group number says nothing about a chapter, so the functions
    // below get an empty map instead of starts that would not fit.
    const ChapterStarts chapter_starts = with_chapters ? loaded.starts : ChapterStarts{};
    const bool refill = record.value("refill_after_clear").toBool();
    // Set once a requested refill has been done. The request leaves the record only when the
    // results are stored, so an analysis that fails in between keeps it for the next try.
    bool request_ended = false;
    QStringList task_issues = issues;
    if (propose) {
        // At most one of these branches runs, so their order is the rule: a requested refill comes
        // first and works even on an authoritative map, then page templates, position ranges, file
        // order, task blocks and last the general proposals.
        if (chapters && refill && !template_text.contains(QLatin1String("{page}"))) {
            mapping = refill_cleared_mapping(source_groups(scoped.first), chapter_starts, scoped.second, mapping);
            request_ended = true;
        } else if (chapters && template_text.contains(QLatin1String("{page}"))) {
            if (refill || !authoritative) {
                // Page templates name the page themselves, so all files and all frames of the book
                // take part, not just the chosen range.
                const SourceMapping proposals = dgr_sequence_import::page_file_mapping(source_groups(found),
                                                                                       template_text, loaded.targets);
                mapping = take_ordered_proposals(mapping, proposals, seen, refill);
            }
            request_ended = refill;
        } else if (active_ == STRUCTURED_POSITION && !authoritative && !saved_sequence) {
            mapping = position_range_mapping(source_groups(scoped.first), chapter_starts, scoped.second, mapping,
                                             record);
        } else if (file_order && !saved_sequence) {
            // The current mapping is not passed in, so the result replaces it as a whole. With a
            // saved sequence this branch is skipped, and the general one below fills only open
            // files, unless the map is authoritative. With a chapter field all frames go in, as
            // the chapter starts divide them; otherwise the range's frames do.
            mapping = dgr_sequence_import::sequential_file_mapping(source_groups(scoped.first), chapter_starts,
                                                                   with_chapters ? loaded.targets : scoped.second);
        } else if (task_blocks) {
            const dgr_task_blocks::Proposals proposals = dgr_task_blocks::suggest_mapping(
                scoped.first, scoped.second, form.value("answer_file_order") == QLatin1String("Yes"));
            task_issues << proposals.issues;
            // Fills gaps only, so assignments already in the mapping are passed in along with the
            // record.
            mapping = dgr_task_blocks::fill_missing_mapping(mapping, proposals, record);
        } else if (!authoritative) {
            SourceMapping proposals = kind == QLatin1String("games")
                                          ? suggest_chapter_mapping(scoped.first, scoped.second, loaded.starts)
                                          : suggest_mapping(scoped.first, scoped.second, kind);
            if (chapters) {
                // Counted over all frames, because the number in a file name counts from the start
                // of its chapter: with pages 30 to 40 chosen and the chapter starting on page 20,
                // file 7 is still the seventh frame from page 20. These proposals replace the
                // general ones for the same file.
                const SourceMapping numbered = chapter_number_proposals(scoped.first, loaded.targets, loaded.starts);
                for (auto it = numbered.begin(); it != numbered.end(); ++it) proposals.insert(it.key(), it.value());
            }
            mapping = take_proposals(mapping, proposals, scoped.first, seen);
        }
    }

    QList<QVariantMap> matches;
    if (kind == QLatin1String("games")) {
        bool ok_first = false, ok_last = false;
        // Checked before any result is stored, as is the presence of games below, so either
        // refusal keeps the previous frames and mapping.
        const int game_first = form.value("game_first").toInt(&ok_first);
        const int game_last = form.value("game_last").toInt(&ok_last);
        if (!ok_first || !ok_last || game_first < 1 || game_first > game_last)
            throw core::ValueError(QStringLiteral("Enter a valid page range for existing games."));
        const std::vector<ExistingGame> existing = load_games(books_opener(), viewer_.book_id, game_first, game_last);
        if (existing.empty())
            throw core::ValueError(QStringLiteral("No existing game SGFs found in the selected game pages."));
        // The default workflow's saved assignments, looked up by file name for the games below.
        const SourceMapping related =
            saved_.value(DEFAULT_WORKFLOW).toObject().value("mapping").toObject().toVariantMap();
        for (const WorkflowSource &s : scoped.first) {
            QString state = QStringLiteral("No unique game match");
            try {
                // Only a single candidate counts as a match; none or several leave the first text.
                // An error concerns this file alone and goes into its state, so the remaining
                // files are still compared.
                const QList<GameCandidate> candidates = game_candidates(s.path, existing);
                if (candidates.size() == 1) {
                    const ExistingGame &game = existing[size_t(candidates.front().game)];
                    state = QStringLiteral("Game p%1 / move %2").arg(game.page).arg(candidates.front().moves);
                }
            } catch (const core::Error &error) {
                state = QStringLiteral("No unique game match: %1").arg(error.message());
            }
            matches << QVariantMap{{"file", s.file_name()}, {"state", state}};
            if (propose && !authoritative && !seen.contains(s.file_name())) {
                // A frame the default workflow holds for the same file name takes the place of a
                // proposal made above. Files seen before are left as they are. The game match has
                // no influence on this.
                if (const auto frame = assignment(related, s.file_name()))
                    mapping.insert(s.file_name(), QVariantMap{{"page", frame->first}, {"position", frame->second}});
            }
        }
    }

    // The results replace the previous analysis together, so frames, sources and mapping in the
    // members belong to the same run.
    all_targets_ = loaded.targets;
    starts_ = loaded.starts;
    sources_ = scoped.first;
    targets_ = scoped.second;
    mapping_ = mapping;
    ignored_ = ignored;
    target_choices.clear();
    QStringList choices;
    for (const BookTarget &t : targets_)
        choices << QStringLiteral("p%1 / #%2  %3").arg(t.page).arg(t.position).arg(t.title);
    set_target_choices(choices);
    // Marks the present form as analyzed for ensure_current. An analysis that throws earlier does
    // not get here, so a changed form still counts as changed the next time.
    take_snapshot();
    game_matches = matches;
    task_block_issues = task_issues;

    // Fetched again instead of writing back the copy read before the members were replaced.
    record = active_settings();
    if (request_ended) record.remove("refill_after_clear");
    record.insert("mapping_initialized", true);
    // Joins the files seen earlier with those of this range, also when propose is false. The
    // ordered set removes duplicates and gives the stored array a stable order.
    std::set<QString> all_seen(seen.begin(), seen.end());
    for (const WorkflowSource &s : sources_) all_seen.insert(s.file_name());
    record.insert("seen_sources", QJsonArray::fromStringList(QStringList(all_seen.begin(), all_seen.end())));
    if (chapters) {
        const ChapterMappingContext context = chapter_mapping_context(folder, template_text);
        record.insert("chapter_mapping_context",
                      QJsonObject{{"folder", context.folder}, {"template", context.template_text}});
    }
    set_active_settings(record);
    remember();
    restore_saved_percentages();
    AnalysisCounts counts;
    try {
        if (placement_repository()) initialize_frame_styles();
    } catch (const core::Error &error) {
        // Unreadable styles are reported in the status line only; the frames and mapping stored
        // above stay in force.
        counts.style_error = error.message();
    }
    refresh();

    counts.sources = sources_.size();
    counts.frames = targets_.size();
    // Each comparison adds 1 or 0, so this counts the reference diagrams within the chosen range.
    for (const WorkflowSource &s : sources_) counts.references += s.kind == QLatin1String("reference");
    counts.ignored = ignored;
    counts.issues = task_issues;
    status_.set(analysis_status(counts));
}

} // namespace eklo::book::editor::dgr_workflows
