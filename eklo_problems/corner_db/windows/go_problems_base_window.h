#pragma once
// The corner problems window over its own corner problem database: the newest problems with
// source and difficulty filters, the hand-over to a solver window, additions from the clipboard,
// the problem editor and a folder of SGF files, edits on the board or of the details, the whole
// record, the count, deletion of one or all problems, and the sources window. With a solver's
// callback it serves as a problem picker and closes once a problem is handed over.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/corner_db/corner_batch_import.h"
#include "eklo_problems/corner_db/corner_problem_db.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace eklo::problems::input {
class VedavAdaredidWindow;
}

namespace eklo::problems::corner {

class SourcesWindow;
class EditInfoDialog;
class FullRecordWindow;

class GoProblemsBaseWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    using SgfCallback = std::function<void(const QString &sgf)>;
    // Without `db_path`: the per-user corner file (the working folder's "problems_db" copy once).
    GoProblemsBaseWindow(QWidget *master, QVariantMap settings, SgfCallback on_sgf_selected = {},
                         std::optional<QString> db_path = std::nullopt);
    ~GoProblemsBaseWindow() override;

    void refresh();
    // Closes the database, then the last problem editor, then the window (always).
    void destroy();

    void load_selected_in_solver();
    void add_from_clipboard();
    input::VedavAdaredidWindow *mode_add();
    input::VedavAdaredidWindow *mode_edit();
    EditInfoDialog *mode_edit_info();
    void mode_delete();
    void show_stats();
    FullRecordWindow *show_full_record();
    SourcesWindow *open_sources();
    void mode_batch_import();
    void mode_wipe_all();
    void clear_source_filter();
    void apply_difficulty();
    void clear_difficulty();

    // The batch import's dialogs; tests answer them without a modal wait.
    using AskOptions = std::function<std::optional<BatchOptions>(const QStringList &source_names)>;
    void set_batch_dialogs(AskOptions options, AskQuestion question);

    CornerProblemDB &db() { return *db_; }
    const QVariantMap &settings() const { return settings_; }
    input::VedavAdaredidWindow *active_input_window() const;

    toolkit::TreeTable *table = nullptr;
    QComboBox *source_filter = nullptr;
    QLineEdit *diff_min = nullptr, *diff_max = nullptr;

private:
    std::optional<qint64> selected_id() const;
    input::VedavAdaredidWindow *open_editor();

    QVariantMap settings_;
    SgfCallback on_sgf_selected_;
    std::unique_ptr<CornerProblemDB> db_;
    std::optional<int> min_bound_, max_bound_;
    QPointer<toolkit::TopWindow> active_input_window_; // the editor window
    AskOptions ask_options_;
    AskQuestion ask_question_;
    bool closing_ = false;
};

// "Edit Info #{id}": the details of one problem without a board.
class EditInfoDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    EditInfoDialog(GoProblemsBaseWindow *owner, CornerProblemDB &db, qint64 id, const QVariantMap &problem);
    void save();
    QLineEdit *question = nullptr, *level = nullptr, *type = nullptr, *page = nullptr, *n_prob = nullptr,
              *tags = nullptr;
    QComboBox *source = nullptr;
    QLabel *status = nullptr;

private:
    GoProblemsBaseWindow *owner_;
    CornerProblemDB &db_;
    qint64 id_;
};

// "Record #{id}": every column of the stored problem in the file's order.
class FullRecordWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    FullRecordWindow(QWidget *owner, const QList<QPair<QString, QString>> &columns, qint64 id);
    QList<QPair<QString, QString>> shown;
};

// The batch import's options ("Пакетное добавление задач").
class BatchOptionsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    static const QStringList LEVELS, TYPES, QUESTIONS;
    BatchOptionsDialog(QWidget *owner, const QStringList &source_names);
    // The options (the source code still unset), or nothing for Cancel and the close box.
    const std::optional<BatchOptions> &result() const { return result_; }
    void ok();
    QComboBox *source = nullptr, *level = nullptr, *type = nullptr, *question = nullptr;
    QLineEdit *page = nullptr, *tags = nullptr;
    QCheckBox *question_from_name = nullptr, *page_from_name = nullptr, *update_duplicates = nullptr,
              *write_log = nullptr;
    QRadioButton *auto_mode = nullptr, *ask_mode = nullptr;

private:
    std::optional<BatchOptions> result_;
};

// "Вопрос": one file's question in the ask mode, over a drawing of its setup position.
class QuestionDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    QuestionDialog(QWidget *owner, const QuestionRequest &request);
    // Closing the window answers skip.
    const QuestionAnswer &result() const { return answer_; }
    QLineEdit *question = nullptr;
    QPushButton *save_button = nullptr, *skip_button = nullptr, *stop_button = nullptr;
    QWidget *board = nullptr;

private:
    QuestionAnswer answer_;
};

} // namespace eklo::problems::corner
