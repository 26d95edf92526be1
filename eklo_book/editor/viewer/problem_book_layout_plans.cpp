/*
 * Computes, edits, saves and publishes the page structure of one problem book on behalf of its
 * layout dialog. A plan comes either from the dialog's draft options or from a stored revision,
 * goes to an editor or preview window, and returns through a callback that stores it as a new
 * draft. The windows opened here can outlast this object, so their callbacks hold a weak pointer
 * and lock it when they run. Store work goes through use_repository, and each message about a
 * saved or published revision is shown after that action has committed.
 */
#include "eklo_book/editor/viewer/problem_book_layout_plans.h"

#include "eklo_book/editor/viewer/problem_book_layout_dialog.h"
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/pg/layout_publisher.h"
#include "eklo_book/layouts/pg/markup_samples.h"
#include "eklo_book/layouts/widgets/book_structure_editor.h"
#include "eklo_book/layouts/widgets/layout_history_windows.h"
#include "eklo_book/layouts/widgets/layout_plan_preview.h"
#include "eklo_book/problem_book/legacy_problem_book.h"
#include "eklo_book/problem_book/problem_book_storage.h"
#include "eklo_core/error_text.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace eklo::book {

namespace {

using namespace layouts;

const QString STRUCTURE = QStringLiteral("Book Structure");
const QString PROBLEM_SET = QStringLiteral("problem-set");
const QString ANSWER_SET = QStringLiteral("answer-set");

// How many of each unit's items the computed pagination places.
QHash<QString, int> placed_item_counts(const LayoutPlan &plan) {
    // Keeps the largest item_end seen for each unit, so slices of one unit ending at 4, 9 and 7
    // give 9 in whatever order the pages come. A unit without a slice has no entry at all, rather
    // than an entry of zero.
    QHash<QString, int> counts;
    for (const PlannedPage &page : plan.pages)
        for (const PageSlice &slice : page.slices)
            counts[slice.unit_id] = std::max(counts.value(slice.unit_id, 0), slice.item_end);
    return counts;
}

} // namespace

QVariantList problem_source_items(const std::vector<problem_book::ProblemSnapshot> &problems) {
    QVariantList items;
    items.reserve(qsizetype(problems.size()));
    for (const problem_book::ProblemSnapshot &p : problems) {
        QVariantMap item = p.json_snapshot().toVariantMap();
        // Inserted after the snapshot's own JSON fields, so this value wins if the JSON already
        // has a key of that name.
        item.insert(QStringLiteral("canonical_sgf"), p.canonical_sgf);
        items << item;
    }
    return items;
}

ProblemBookLayoutPlans::ProblemBookLayoutPlans(ProblemBookLayoutDialog &dialog,
                                               std::vector<problem_book::ProblemSnapshot> problems, Host host)
    : dialog_(&dialog), problems_(std::move(problems)), host_(std::move(host)) {}

// Read through the QPointer at call time, so the result turns to 0 once the dialog is destroyed.
// Callbacks that must stay on one book copy the id beforehand.
qint64 ProblemBookLayoutPlans::book_id() const { return dialog_ ? dialog_->book_id : 0; }

// The parent for windows and messages; null after the dialog is destroyed, because QPointer clears
// itself.
QWidget *ProblemBookLayoutPlans::over() const { return dialog_.data(); }

// Builds a new map on each call, so callers may add their own keys: the structure editor gets a
// samples loader, and publishing adds the connection, schema, book id and language.
QVariantMap ProblemBookLayoutPlans::source_context(const problem_book::ProblemBookOptions &options) const {
    return {{QStringLiteral("problems"), problem_source_items(problems_)},
            {QStringLiteral("options"), problem_book::problem_book_options_json(options).toVariantMap()}};
}

LayoutPlanPreview *ProblemBookLayoutPlans::preview_layout_structure() {
    try {
        if (!dialog_) return nullptr;
        problem_book::ProblemBookOptions draft = dialog_->layout_draft(true);
        // Runs before planning, so a draft rejected with an exception ends in the catch below and
        // no plan is computed.
        draft.validate();
        const problem_book::LegacyProblemBookPlan planned = problem_book::plan_legacy_problem_book(problems_, draft,
                                                                                                   book_id());
        return show_layout_plan_preview(over(), planned.book, planned.definition, planned.page_plan);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(over(), QStringLiteral("Book Layout Preview"), core::error_text(e));
    }
    return nullptr;
}

BookStructureEditor *ProblemBookLayoutPlans::open_book_structure_editor() {
    try {
        if (!dialog_) return nullptr;
        problem_book::ProblemBookOptions draft = dialog_->layout_draft(false);
        draft.validate();
        // The plan is computed even when a stored revision is about to replace its book and
        // definition, because its page_plan is still needed for the item counts given to the
        // editor.
        problem_book::LegacyProblemBookPlan planned = problem_book::plan_legacy_problem_book(problems_, draft,
                                                                                             book_id());
        const qint64 book = book_id();
        const std::optional<LayoutProjectRecord> latest = use_repository(
            [book](BookLayoutProjectRepository &store) { return store.latest(book); });
        // Plan and definition are replaced together, so that the definition is the one named by
        // the stored plan's layout_id. With no stored revision the computed pair stays in place.
        if (latest) {
            planned.book = latest->plan;
            planned.definition = builtin_layout_catalog().get(latest->plan.layout_id);
        }
        QVariantMap context = source_context(draft);
        // A weak pointer keeps the editor's callbacks from extending this object's life. It can
        // only be locked when the object is owned by a shared_ptr; otherwise the callbacks would
        // find nothing and do no work.
        const std::weak_ptr<ProblemBookLayoutPlans> self = weak_from_this();
        // Not run here: the samples are read from the database only when the loader is called.
        // After this object is gone it returns an empty list, while database errors pass on to
        // whoever called it.
        const TemplateSamplesLoader loader = [self] {
            const auto plans = self.lock();
            if (!plans) return std::vector<PageMarkupSample>{};
            return plans->load_layout_template_samples();
        };
        context.insert(TEMPLATE_SAMPLES_LOADER_KEY, QVariant::fromValue(loader));
        return show_book_structure_editor(over(), planned.book, planned.definition,
                                          placed_item_counts(planned.page_plan), context, [self](const BookPlan &plan) {
                                              if (const auto plans = self.lock()) plans->save_book_structure(plan);
                                          });
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(over(), STRUCTURE, core::error_text(e));
    }
    return nullptr;
}

// The common path of both save callbacks, which differ only in the note. Nothing is caught here,
// so a failed save skips the message and its exception reaches the caller.
LayoutProjectRecord ProblemBookLayoutPlans::save_draft(const BookPlan &plan, const QString &note) {
    const qint64 book = book_id();
    // use_repository returns the record only after its commit, so the revision number in the
    // message below belongs to a stored revision.
    const LayoutProjectRecord saved = use_repository([&](BookLayoutProjectRepository &store) {
        return store.save_revision(book, plan, QStringLiteral("draft"), note);
    });
    toolkit::dialogs().show_info(over(), STRUCTURE,
                                 QStringLiteral("Saved layout revision %1 as draft.").arg(saved.revision));
    return saved;
}

LayoutProjectRecord ProblemBookLayoutPlans::save_book_structure(const BookPlan &plan) {
    return save_draft(plan, QStringLiteral("Saved from Book Structure Editor"));
}

LayoutProjectRecord ProblemBookLayoutPlans::save_edited_revision(const BookPlan &plan) {
    return save_draft(plan, QStringLiteral("Edited from layout revision history"));
}

std::vector<PageMarkupSample> ProblemBookLayoutPlans::load_layout_template_samples() {
    const qint64 book = book_id();
    // Uses the connection directly instead of use_repository, since reading samples needs neither
    // the layout project tables nor a commit. That is also why the PostgreSQL check is repeated
    // here with its own text.
    return on_books_connection([&](BooksConnection &books) {
        if (!books.connection->is_postgresql())
            throw core::ValueError(QStringLiteral("Template extraction currently requires PostgreSQL."));
        // Falls back in two cases: the host gave no page_size callback, or the callback has no
        // size for this page. With a 10-page PDF open, page 3 gets its real size, while a page 40
        // the callback cannot answer gets 595 by 842.
        const auto sizes = [this](int page_number) -> std::pair<double, double> {
            if (host_.page_size)
                if (const auto size = host_.page_size(page_number)) return *size;
            return {595.0, 842.0};
        };
        return load_postgres_markup_samples(books.connection, _viewer_pg_schema(books.config), book, sizes);
    });
}

LayoutRevisionHistory *ProblemBookLayoutPlans::open_layout_revision_history() {
    try {
        const std::weak_ptr<ProblemBookLayoutPlans> self = weak_from_this();
        // Throws when the object is gone, unlike the editor callbacks that return quietly, so the
        // history window gets an error instead of an empty result. The returned shared_ptr is a
        // temporary that lives until the end of the calling expression, which keeps the object
        // alive for the whole action.
        const auto plans = [self] {
            auto p = self.lock();
            if (!p) throw core::RuntimeError(QStringLiteral("The layout dialog is closed."));
            return p;
        };
        LayoutRevisionHistory::Actions actions{
            .load_records = [plans] { return plans()->load_records(); },
            .publish_revision = [plans](qint64 id) { return plans()->publish_revision(id); },
            .restore_revision = [plans](qint64 id) { return plans()->restore_revision(id); },
            .open_revision = [plans](const LayoutProjectRecord &record) { plans()->open_revision(record); },
            .show_builds = [plans] { plans()->open_build_history(); },
        };
        return show_layout_revision_history(over(), book_id(), std::move(actions));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(over(), QStringLiteral("Layout Revisions"), core::error_text(e));
    }
    return nullptr;
}

std::vector<LayoutProjectRecord> ProblemBookLayoutPlans::load_records() {
    const qint64 book = book_id();
    // The list is returned by value, so it stays usable after the action's connection has been
    // closed.
    return use_repository([book](BookLayoutProjectRepository &store) { return store.list_for_book(book); });
}

// The record comes back after the commit made by use_repository; failures pass on to the history
// window that called.
LayoutProjectRecord ProblemBookLayoutPlans::restore_revision(qint64 project_id) {
    return use_repository(
        [project_id](BookLayoutProjectRepository &store) { return store.restore_as_draft(project_id); });
}

// Opens the given revision's own plan, not the latest one. Exceptions, for instance from the
// catalog lookup, are not caught here and go to the caller.
BookStructureEditor *ProblemBookLayoutPlans::open_revision(const LayoutProjectRecord &record) {
    const LayoutDefinition definition = builtin_layout_catalog().get(record.plan.layout_id);
    // No pagination is computed for a stored revision, so both sets count every problem: 12
    // problems give 12 for the problem set and 12 for the answer set.
    const int count = int(problems_.size());
    // Takes the dialog's current options rather than a draft from its fields; without a dialog the
    // default options are used.
    const problem_book::ProblemBookOptions options = dialog_ ? dialog_->options : problem_book::ProblemBookOptions();
    const std::weak_ptr<ProblemBookLayoutPlans> self = weak_from_this();
    return show_book_structure_editor(over(), record.plan, definition, {{PROBLEM_SET, count}, {ANSWER_SET, count}},
                                      source_context(options), [self](const BookPlan &plan) {
                                          if (const auto plans = self.lock()) plans->save_edited_revision(plan);
                                      });
}

LayoutBuildHistory *ProblemBookLayoutPlans::open_build_history() {
    const std::weak_ptr<ProblemBookLayoutPlans> self = weak_from_this();
    // Fixed when the window opens, so later reloads list builds of the same book even if the
    // dialog, and with it book_id(), is gone by then.
    const qint64 book = book_id();
    return show_layout_build_history(over(), book, [self, book] {
        const auto plans = self.lock();
        if (!plans) return std::vector<LayoutBuildRecord>{};
        return plans->use_repository(
            [book](BookLayoutProjectRepository &store) { return store.list_builds_for_book(book); });
    });
}

// Asks for a file, publishes the revision to it, then tries to show the result. An empty result
// means that the dialog was gone or the user cancelled; a failed publication throws instead.
std::optional<LayoutProjectRecord> ProblemBookLayoutPlans::publish_revision(qint64 project_id) {
    if (!dialog_) return std::nullopt;
    const problem_book::ProblemBookOptions options = dialog_->options;
    const QString shown_pdf = host_.pdf_path ? host_.pdf_path() : QString();
    // A blank or whitespace-only folder selects the default. Trimming serves only this test, and a
    // non-blank folder is used exactly as entered.
    const QString folder = options.output_dir.trimmed().isEmpty() ? QStringLiteral("output/pdf") : options.output_dir;
    // completeBaseName removes only the last suffix, so "vol.1.pdf" gives "vol.1_layout.pdf". The
    // added ending makes the proposed name differ from that of the shown PDF.
    const QString proposed = shown_pdf.isEmpty()
                                 ? QStringLiteral("book_layout.pdf")
                                 : QFileInfo(shown_pdf).completeBaseName() + QStringLiteral("_layout.pdf");
    const QString path = toolkit::dialogs().ask_save_file(
        over(), {.title = QStringLiteral("Publish Book Layout PDF"),
                 .types = {{QStringLiteral("PDF"), QStringLiteral("*.pdf")},
                           {QStringLiteral("All files"), QStringLiteral("*.*")}},
                 .initial_dir = folder,
                 .initial_file = proposed,
                 .default_extension = QStringLiteral(".pdf")});
    if (path.isEmpty()) return std::nullopt;
    const qint64 book = book_id();
    const int count = int(problems_.size());
    QVariantMap context = source_context(options);
    const LayoutPublicationResult published = use_repository([&](BookLayoutProjectRepository &store) {
        // The publisher works on the store of this action (not owned: it ends with the action).
        const std::shared_ptr<BookLayoutProjectRepository> shared(std::shared_ptr<void>(), &store);
        // Added inside the action because the connection comes from this action's store. The
        // publisher thereby works on the same connection that use_repository commits or rolls
        // back.
        context.insert(QStringLiteral("books_connection"), QVariant::fromValue(store.conn()));
        context.insert(QStringLiteral("schema"), store.schema());
        context.insert(QStringLiteral("book_id"), book);
        context.insert(QStringLiteral("language"), options.language);
        return BookLayoutPublisher(shared).publish(project_id, path, context,
                                                   {{PROBLEM_SET, count}, {ANSWER_SET, count}});
    });
    // By now the publication is committed. A failure to reopen the PDF is therefore kept as text
    // for the final message, and the published record is still returned.
    QString reopen_warning;
    try {
        if (host_.show_published_pdf) host_.show_published_pdf(published.pdf.path);
    } catch (const std::exception &e) {
        reopen_warning = core::error_text(e);
    }
    QStringList lines = {QStringLiteral("Published revision %1.").arg(published.project.revision),
                         QStringLiteral("PDF pages: %1").arg(published.pdf.page_count),
                         QStringLiteral("Build ID: %1").arg(published.build_id), published.pdf.path};
    // The empty string becomes a blank line that sets the warning apart from the build details.
    if (!reopen_warning.isEmpty())
        lines << QString() << QStringLiteral("The PDF was published but could not be reopened:") << reopen_warning;
    toolkit::dialogs().show_info(over(), QStringLiteral("Publish Book Layout"), lines.join(QLatin1Char('\n')));
    return published.project;
}

} // namespace eklo::book
