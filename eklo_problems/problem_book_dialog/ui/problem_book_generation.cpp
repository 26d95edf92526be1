// The generation run of the problem book dialog.
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"

#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_book/problem_book/problem_book_storage.h"
#include "eklo_book/problem_book/problem_text_translator.h"
#include "eklo_core/concurrency/worker.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/problem_book_dialog/draft_settings.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace eklo::problems::problem_book {

namespace pb = book::problem_book;

namespace {

// Holds the one opener shared by the whole program. The static is built on first use, so it can be
// installed at any point of start-up, and an empty function means that none is installed.
ProblemBookOpener &opener_slot() {
    static ProblemBookOpener opener;
    return opener;
}

// Joins at most the given number of items and counts the rest, so a question stays readable: 23
// items with 20 shown end in " and 3 more", while 2 items get no suffix.
QString ids_list(const QList<QString> &items, int shown) {
    QStringList out(items.begin(), items.begin() + std::min<qsizetype>(items.size(), shown));
    QString text = out.join(QStringLiteral(", "));
    if (items.size() > shown) text += QStringLiteral(" and %1 more").arg(items.size() - shown);
    return text;
}

// What the loading worker hands back. A failed translation does not fail the load: its message
// travels here beside the snapshots and is shown later, if fields are still empty.
struct Loaded {
    std::vector<pb::ProblemSnapshot> snapshots;
    int translated = 0;
    QString translation_error;
};

// The texts of the four fields in one language of a snapshot.
struct FieldRefs {
    QString *primary;
    const QString *source;
};
// Pairs each text in the book language with its source text. The pointers lead into the given
// snapshot, so they hold only while it stays alive and in place.
std::vector<FieldRefs> fields(pb::ProblemSnapshot &s) {
    return {{&s.title, &s.source_title},
            {&s.question, &s.source_question},
            {&s.hint, &s.source_hint},
            {&s.explanation, &s.source_explanation}};
}

} // namespace

void set_problem_book_opener(ProblemBookOpener opener) { opener_slot() = std::move(opener); }
bool problem_book_opener_installed() { return bool(opener_slot()); }

// Puts the dialog back into its idle state before the error is shown. From the moment the run sets
// working_, an exit that leaves the dialog open must clear the flag and enable the button again,
// or no further run could start.
void ProblemBookDialog::run_failed(const QString &error) {
    working_ = false;
    buttons_.at("Create and open in Zada Du Dava")->setEnabled(true);
    set_status(QStringLiteral("Generation failed."));
    toolkit::dialogs().show_error(this, QStringLiteral("Create Problem Book"),
                                  QStringLiteral("Generation failed:\n%1").arg(error));
}

// Ends the run after the user declined a question, with a status line and no message box. Answer
// choices and areas already written into the list during the run stay as they are.
void ProblemBookDialog::run_cancelled(const QString &status) {
    working_ = false;
    buttons_.at("Create and open in Zada Du Dava")->setEnabled(true);
    set_status(status);
}

// First half of the run: checks the list and the options, then loads and translates on a worker.
// Success goes on to _snapshots_ready, which asks the questions and starts the second worker; an
// error goes to run_failed.
void ProblemBookDialog::_generate() {
    if (working_) return;
    if (list_.problem_ids.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Create Problem Book"),
                                        QStringLiteral("The problem list is empty."));
        return;
    }
    pb::ProblemBookOptions options;
    // Options that cannot be read or validated end the call here, before working_ is set, so there
    // is no run state to undo.
    try {
        options = book_options_from_record(_draft_settings());
        options.validate();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Create Problem Book"), core::error_text(e));
        return;
    }
    _persist_current_draft();
    working_ = true;
    buttons_.at("Create and open in Zada Du Dava")->setEnabled(false);
    set_status(QStringLiteral("Loading problem snapshots..."));
    // The worker opens a connection of its own: a database connection belongs to its thread.
    const book::PostgresParams params = repository_->conn_params();
    // Settings, ids and translator are copied here so that the worker works on its own values and
    // does not read the dialog's members while the user can still change them.
    const UnifiedProblemsSchemas schemas = repository_->schemas();
    const QList<qint64> ids = list_.problem_ids;
    const pb::TranslatorFactory translator = translator_;
    QPointer<ProblemBookDialog> self(this);
    const QPointer<QObject> guard(this);
    core::run_in_worker(
        this,
        [params, schemas, ids, options, translator, self, guard] {
            UnifiedProblemsRepository repo(params, schemas);
            Loaded loaded;
            try {
                loaded.snapshots = pb::snapshots_from_repository(repo, ids, options.language, options.source_language,
                                                                 options.secondary_language);
            } catch (...) {
                // The connection is closed on the failing path too, and the rethrown error reaches
                // the error callback below.
                repo.close();
                throw;
            }
            repo.close();
            const QString source = options.source_language.value_or(QString());
            // Translation needs a named source language that differs from the book language; with
            // "en" for both there is nothing to translate.
            if (options.machine_translate_missing && !source.isEmpty() && source != options.language) {
                const QString status = QStringLiteral("Translating %1 → %2...")
                                           .arg(source.toUpper(), options.language.toUpper());
                // Widgets may be touched only on the main thread, so the worker sends the status
                // there. The dialog may be gone by the time the call runs, hence the check of
                // self.
                core::call_on_main_thread(guard, [self, status] {
                    if (self) self->set_status(status);
                });
                try {
                    // Made here: without a key the factory fails, which is a failure of the translation.
                    const pb::TranslatorFactory factory = translator ? translator : pb::default_translator_factory();
                    loaded.translated = pb::machine_translate_missing_problem_texts(loaded.snapshots, source,
                                                                                    options.language, factory);
                } catch (const std::exception &e) {
                    // A failed translation is recorded and not rethrown: the book can still be
                    // made from source texts, and the user decides that in _snapshots_ready.
                    loaded.translated = 0;
                    loaded.translation_error = core::error_text(e);
                }
            }
            return loaded;
        },
        [this, options](Loaded loaded) {
            _snapshots_ready(std::move(loaded.snapshots), options, loaded.translated, loaded.translation_error);
        },
        [this](const core::Error &e) { run_failed(e.message()); });
}

// Second half of the run. It puts the questions in a fixed order: missing answers, untranslated
// fields, problem areas, answer areas. The options are a copy of this run's own, and each accepted
// change goes into them before the next check, so later checks see the earlier decisions. A
// refusal ends in run_cancelled and an exception in run_failed; otherwise the book is built on a
// worker.
void ProblemBookDialog::_snapshots_ready(std::vector<pb::ProblemSnapshot> snapshots, pb::ProblemBookOptions options,
                                         int translated, const QString &translation_error) {
    try {
        // Answer shortage under a fixed count.
        const QJsonArray shortages = pb::fixed_solution_shortages(snapshots, options);
        if (!shortages.isEmpty()) {
            const auto choice = toolkit::ask_modal(new SolutionShortageDialog(this, shortages));
            if (choice == QStringLiteral("continue")) {
                const int required = options.fixed_solutions;
                // Earlier choices are dropped in both the run's options and the dialog's list,
                // because every snapshot gets a new selection below, not just the deficient ones.
                options.selected_solution_variations.clear();
                list_.selected_solution_variations.clear();
                for (const auto &s : snapshots) {
                    const int paths = int(shared::enumerate_variation_paths(s.canonical_sgf, required + 1).size());
                    QList<int> numbers;
                    // Answer numbers start at 1 and stop at the smaller of the two counts. With 3
                    // required, a problem with 2 paths gets 1 and 2, and one with 5 paths gets 1,
                    // 2 and 3. No paths leaves an empty selection.
                    for (int n = 1; n <= std::min(required, paths); ++n) numbers << n;
                    options.selected_solution_variations[QString::number(s.problem_id)] = numbers;
                    list_.selected_solution_variations[s.problem_id] = numbers;
                }
                // The fixed count gives way to the selections just made. The combo box is switched
                // as well, because the draft settings are read from the controls and would
                // otherwise keep the old policy.
                options.solution_policy = QStringLiteral("selected");
                static_cast<QComboBox *>(controls_.at("solution_policy"))
                    ->setCurrentText(QStringLiteral("Selected answers per problem"));
                _solution_policy_changed();
                // The selected positions are read before the refresh and passed back in, so the
                // user's selection is kept.
                _refresh_listbox(selected_positions());
                set_status(QStringLiteral("Continuing with all available answers for deficient problems..."));
            } else if (choice == QStringLiteral("edit")) {
                // The run ends here before editing starts: the editing chain may call _generate at
                // its end, and that returns at once while working_ is set.
                working_ = false;
                buttons_.at("Create and open in Zada Du Dava")->setEnabled(true);
                QList<qint64> ids;
                for (const QJsonValue &v : shortages) ids << v.toObject().value("problem_id").toInteger();
                _edit_shortage_problems(ids);
                return;
            } else {
                // Any answer other than the two above, such as none at all, counts as a cancel.
                return run_cancelled(QStringLiteral("Generation cancelled: answer count was not changed."));
            }
        }
        // Fields still empty in the book language with a source text.
        const QString source = options.source_language.value_or(QString());
        if (!source.isEmpty() && source != options.language) {
            int missing = 0;
            for (auto &s : snapshots) {
                for (const FieldRefs &f : fields(s)) {
                    // Counts a field only when the book language has no text and the source has
                    // some. Blanks count as empty, and a field empty in both languages is left
                    // out, since there is nothing to copy.
                    if (f.primary->trimmed().isEmpty() && !f.source->trimmed().isEmpty()) ++missing;
                }
            }
            // A failed translation that left nothing to fill asks nothing.
            if (missing > 0) {
                const QString details = translation_error.isEmpty()
                                            ? QString()
                                            : QStringLiteral("\n\nTranslation service: %1").arg(translation_error);
                if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Incomplete Translation"),
                                                   QStringLiteral("Translated fields: %1. Remaining source fields: "
                                                                  "%2.%3\n\nUse the English source for the remaining "
                                                                  "fields?")
                                                       .arg(translated)
                                                       .arg(missing)
                                                       .arg(details))) {
                    return run_cancelled(QStringLiteral("Generation cancelled: translation is incomplete."));
                }
                // Uses the same test as the count above, so exactly the counted fields are filled
                // and texts already present are not overwritten.
                for (auto &s : snapshots) {
                    for (const FieldRefs &f : fields(s)) {
                        if (f.primary->trimmed().isEmpty() && !f.source->trimmed().isEmpty()) *f.primary = *f.source;
                    }
                }
            }
        }
        if (translated > 0) set_status(QStringLiteral("Translated fields: %1. Checking diagrams...").arg(translated));
        // Problem areas.
        const std::vector<qint64> outside = pb::task_overflow_problem_ids(snapshots, options);
        if (!outside.empty()) {
            QList<QString> names;
            for (qint64 id : outside) names << QStringLiteral("#%1").arg(id);
            // Agreeing changes no option; the run simply goes on with the current diagram area.
            if (!toolkit::dialogs().ask_yes_no(
                    this, QStringLiteral("Problem Outside PDF Area"),
                    QStringLiteral("Some initial positions do not fit the problem diagram area:\n\n%1\n\nContinue "
                                   "and crop those points?")
                        .arg(ids_list(names, 20)))) {
                return run_cancelled(QStringLiteral("Generation cancelled: adjust the diagram area."));
            }
        }
        // Answer areas.
        const QJsonArray overflows = pb::selected_solution_overflows(snapshots, options);
        if (!overflows.isEmpty()) {
            QList<QString> names;
            for (const QJsonValue &v : overflows) {
                const QJsonObject o = v.toObject();
                // An entry reads like "#12.2 (9×9 -> 11×7)": problem 12, answer 2, its current
                // size and the size it needs.
                names << QStringLiteral("#%1.%2 (%3×%4 -> %5×%6)")
                             .arg(o.value("problem_id").toInteger())
                             .arg(o.value("variation_number").toInt())
                             .arg(o.value("width").toInt())
                             .arg(o.value("height").toInt())
                             .arg(o.value("required_width").toInt())
                             .arg(o.value("required_height").toInt());
            }
            if (!toolkit::dialogs().ask_yes_no(
                    this, QStringLiteral("Answers Need Larger Diagrams"),
                    QStringLiteral("Selected answers do not fit their current PDF areas:\n\n%1\n\nExpand only these "
                                   "answer diagrams to the required size?")
                        .arg(ids_list(names, 16)))) {
                return run_cancelled(
                    QStringLiteral("Generation cancelled: review answers and their individual sizes."));
            }
            for (const QJsonValue &v : overflows) {
                const QJsonObject o = v.toObject();
                // Overrides are keyed by problem and answer number, so "12:2" changes the second
                // answer of problem 12 and leaves its other answers alone.
                const QString key = QStringLiteral("%1:%2")
                                        .arg(o.value("problem_id").toInteger())
                                        .arg(o.value("variation_number").toInt());
                pb::ViewportOverride area;
                area.area = o.value("area").toString();
                // Each side takes the larger value, so an area can grow but not shrink: 9×9 with
                // 11×7 required becomes 11×9.
                area.width = std::max(o.value("width").toInt(), o.value("required_width").toInt());
                area.height = std::max(o.value("height").toInt(), o.value("required_height").toInt());
                options.solution_viewport_overrides[key] = area;
                // The options serve this run and the list keeps the same area for the draft. The
                // three values were set just above, so reading them through the optionals is
                // valid.
                list_.solution_viewport_overrides[key] = {
                    {"area", *area.area}, {"width", *area.width}, {"height", *area.height}};
            }
        }
    } catch (const std::exception &e) {
        return run_failed(core::error_text(e));
    }
    // Saved a second time because the questions may have changed the answer selection, the policy
    // and the areas since the run began.
    _persist_current_draft();
    set_status(QStringLiteral("Generating PDF and saving the book..."));
    const book::PostgresParams params = repository_->conn_params();
    const UnifiedProblemsSchemas schemas = repository_->schemas();
    // The book's transaction runs alone on the worker's own connection.
    core::run_in_worker(
        this,
        [params, schemas, snapshots = std::move(snapshots), options]() mutable {
            UnifiedProblemsRepository repo(params, schemas);
            try {
                // Works on the snapshots as filled in and accepted above; they are not loaded
                // again, so the book matches what the user was asked about.
                pb::BookBuildResult result = pb::create_problem_book_in_database(repo, snapshots, options,
                                                                                 schemas.books);
                repo.close();
                return result;
            } catch (...) {
                repo.close();
                throw;
            }
        },
        [this](pb::BookBuildResult result) { _finished(result, {}); },
        [this](const core::Error &e) { _finished(std::nullopt, e.message()); });
}

// Both outcomes of the build arrive here, and an absent result means failure. On success the
// button stays disabled, because the dialog is destroyed at the end.
void ProblemBookDialog::_finished(const std::optional<pb::BookBuildResult> &result, const QString &error) {
    working_ = false;
    if (!result) return run_failed(error);
    set_status(QStringLiteral("Book #%1 created: %2").arg(result->book_id).arg(result->pdf.path));
    toolkit::dialogs().show_info(this, QStringLiteral("Create Problem Book"),
                                 QStringLiteral("Book #%1 was created.\n\nPDF: %2\nPages: %3")
                                     .arg(result->book_id)
                                     .arg(result->pdf.path)
                                     .arg(result->pdf.page_count));
    // The editor is opened for the dialog's parent, since the dialog itself is about to go.
    QWidget *owner = parentWidget();
    try {
        // Throwing inside the try gives an absent opener the same warning as one that fails. The
        // book exists by then, so neither case is treated as a failed run.
        if (!opener_slot()) throw core::RuntimeError(QStringLiteral("The book editor is not available here."));
        opener_slot()(owner, result->pdf.path, result->book_id);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_warning(
            this, QStringLiteral("Zada Du Dava"),
            QStringLiteral("The book was created, but the editor could not be opened:\n%1").arg(core::error_text(e)));
    }
    // The pointer may be null, or the window may already be destroyed while its object still
    // exists, so both are checked.
    if (preview_ && !preview_->is_destroyed()) preview_->destroy_window();
    destroy_window();
}

// Opens the deficient problems one after another. Each step hands the editor a callback that
// starts the next one, so at most one editor of this chain is opened per step, and the last step
// offers to run the generation again.
void ProblemBookDialog::_edit_shortage_problems(const QList<qint64> &ids) {
    QPointer<ProblemBookDialog> self(this);
    auto open_next = std::make_shared<std::function<void(int)>>();
    *open_next = [self, ids, open_next](int k) {
        // The steps run later, when the dialog may already be gone; the chain then stops without
        // touching it.
        if (!self) return;
        // With two ids, steps 0 and 1 open editors and show 1/2 and 2/2, and step 2 ends the
        // chain.
        if (k >= ids.size()) {
            self->set_status(QStringLiteral("Answer editing finished. Ready to check the book again."));
            if (toolkit::dialogs().ask_yes_no(self, QStringLiteral("Answer Editing Complete"),
                                              QStringLiteral("All deficient problems were opened. Check the answer "
                                                             "counts and retry generation now?"))) {
                // Starts from the beginning and loads the snapshots again, so the answer counts
                // are checked against what is stored now.
                self->_generate();
            }
            return;
        }
        self->set_status(QStringLiteral("Editing problem #%1 (%2/%3)...").arg(ids[k]).arg(k + 1).arg(ids.size()));
        auto *editor = _open_problem_in_editor(self, self->repository_, ids[k], nullptr,
                                               [open_next, k] { (*open_next)(k + 1); });
        // Without an editor nothing would call back, so the chain moves on by itself instead of
        // stopping at this problem.
        if (!editor) (*open_next)(k + 1);
    };
    after_idle([open_next] { (*open_next)(0); });
}

} // namespace eklo::problems::problem_book
