#pragma once
// The problem book dialog: the options of one problem book (stored as a draft settings record),
// the book list with its ordering, moves and size measurement, and the named draft it edits.
#include "eklo_book/problem_book/problem_snapshots.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/problem_book_dialog/book_list.h"
#include "eklo_problems/problem_book_dialog/draft_settings.h"
#include "eklo_problems/problem_book_dialog/ui/problem_companions.h"

#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace eklo::problems {
class UnifiedProblemsRepository;
}

namespace eklo::problems::problem_book {

using DraftChangeCallback = std::function<void(const QList<qint64> &problem_ids)>;
using SaveDraftCallback =
    std::function<void(const QString &name, const QList<qint64> &problem_ids, const DraftSettings &draft_settings)>;

struct ProblemBookDialogArgs {
    DraftChangeCallback on_draft_change;
    SaveDraftCallback on_save_draft;
    std::optional<QString> draft_name;
    QStringList draft_names;
    std::optional<DraftSettings> draft_settings;
};

class ProblemBookDialog : public toolkit::TopWindow {
    Q_OBJECT
    friend class ProblemBookDialogTestPeer;

public:
    ProblemBookDialog(QWidget *parent, UnifiedProblemsRepository *repository, const QVariantList &problem_ids,
                      ProblemBookDialogArgs args = {});

    const BookList &book_list() const { return list_; }
    QList<int> selected_positions() const;
    void add_problem_ids(const QList<qint64> &problem_ids);
    ProblemDiagramPreview *preview_window() const { return preview_; }
    ProblemBookPicker *picker() const { return picker_; }
    // Machine translation for the run (tests pass a stand-in); by default the translator's DeepL.
    void set_translator_factory(book::problem_book::TranslatorFactory factory) { translator_ = std::move(factory); }

    // The controls by draft key, for tests.
    QWidget *control(const QString &key) const { return controls_.at(key); }
    QListWidget *listbox() const { return listbox_; }
    QLabel *status() const { return status_; }
    QPushButton *button(const QString &label) const { return buttons_.at(label); }
    const std::optional<QString> &draft_name() const { return draft_name_; }
    bool measuring() const { return measuring_; }
    bool working() const { return working_; }

private:
    // The draft settings record read from the controls (with the unknown keys of the draft opened).
    DraftSettings _draft_settings() const;
    void _apply_draft_settings(const std::optional<DraftSettings> &record);
    QString _window_title() const;

    void _refresh_listbox(const QList<int> &select = {});
    void _move(int direction);
    void _move_to_edge(bool top);
    void _move_to_position();
    void _remove();
    void _clear_list();
    void _sort_problems();
    void _measure_problem_sizes();
    void _measurement_finished(const std::optional<QJsonObject> &result, const QString &error);
    void _save_draft();
    void _persist_current_draft();
    void _close();

    // Companion windows: the picker adding to the list, the one preview window (also 80 ms after a
    // selection of one entry), the problem view.
    void _open_picker();
    void _schedule_preview();
    void _show_preview(qint64 problem_id);
    void _show_details(qint64 problem_id);
    // The answer dialog for one entry; its answers and areas replace the entry's.
    void _choose_answers(qint64 problem_id);

    // The generation run ("Create and open in Zada Du Dava"): checks, snapshots and translation on
    // a worker, the questions, the book written by the generator on a worker, the book opened.
    void _generate();
    void _snapshots_ready(std::vector<book::problem_book::ProblemSnapshot> snapshots,
                          book::problem_book::ProblemBookOptions options, int translated,
                          const QString &translation_error);
    void _finished(const std::optional<book::problem_book::BookBuildResult> &result, const QString &error);
    void _edit_shortage_problems(const QList<qint64> &ids);

    void _format_changed();
    void _diagram_area_changed(bool task);
    void _bilingual_changed();
    void _solution_policy_changed();

    void build();
    // The mouse wheel anywhere in the window scrolls the options area one unit per event (a control
    // under the pointer keeps its value).
    bool eventFilter(QObject *watched, QEvent *event) override;
    QWidget *make_control(const QString &key, QWidget *parent);
    void set_status(const QString &text);
    bool one_entry(const QString &title);

    UnifiedProblemsRepository *repository_;
    BookList list_;
    DraftSettings draft_ = DraftSettings::defaults(); // the record the dialog was opened with
    ProblemBookDialogArgs args_;
    std::optional<QString> draft_name_;
    QSet<QString> draft_names_;
    std::map<QString, QWidget *> controls_;
    std::map<QString, QPushButton *> buttons_;
    QListWidget *listbox_ = nullptr;
    QLabel *status_ = nullptr;
    QScrollArea *options_area_ = nullptr;
    QPointer<ProblemDiagramPreview> preview_;
    QPointer<ProblemBookPicker> picker_;
    toolkit::TimerId preview_timer_ = 0;
    book::problem_book::TranslatorFactory translator_;
    void run_failed(const QString &error);
    void run_cancelled(const QString &status);
    bool working_ = false;
    bool measuring_ = false;
    bool applying_ = false;
};

// Opens the book editor on a new problem book's PDF beside the dialog's owner; installed by a
// program that has the book editor (without it the run says the editor could not be opened).
using ProblemBookOpener = std::function<void(QWidget *owner, const QString &pdf_path, qint64 book_id)>;
void set_problem_book_opener(ProblemBookOpener opener);
bool problem_book_opener_installed();

// Builds the dialog, shows it holding the input grab and returns at once.
ProblemBookDialog *open_problem_book_dialog(QWidget *parent, UnifiedProblemsRepository *repository,
                                            const QVariantList &problem_ids, ProblemBookDialogArgs args = {});

} // namespace eklo::problems::problem_book
