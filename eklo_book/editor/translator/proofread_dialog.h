#pragma once
// The proofreading window beside the book text window: one of the modes over the followed host's
// text with one of the engines, the lines and the proposals side by side with their words
// highlighted, accepting lines by clicking them, applying them to the host's editor, saving and
// turning pages through the host, and batches over page ranges kept for later review. Its small
// windows: the book rules, a batch's page range, and teaching applied corrections.
#include "eklo_book/editor/translator/proofread_host.h"
#include "eklo_book/editor/translator/proofread_store.h"
#include "eklo_book/editor/translator/proofread_worker.h"
#include "eklo_core/toolkit/top_window.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTextEdit;
class QTemporaryDir;
class QTreeWidget;

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::translator {

class EditorAgent;
class StopEvent;

class ProofreadDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ProofreadDialog(QWidget *parent, std::shared_ptr<ProofreadHost> host, BookEditorSettings *settings);
    ~ProofreadDialog() override;

    void attach(std::shared_ptr<ProofreadHost> host);
    void detach(const ProofreadHost *host);
    void run_batch(int first, int last, bool skip_done);

    // The agent of an engine; the engines' own agents unless replaced (tests give scripted ones).
    using AgentMaker = std::function<std::unique_ptr<EditorAgent>(const QString &engine, const QString &model,
                                                                  std::shared_ptr<StopEvent> stop)>;
    AgentMaker agent_maker;

    // The window's actions as its buttons run them.
    void run_clicked();
    void click_line(int line);
    void accept_all();
    void decline_all();
    void apply_accepted();
    void save_and_move(int page_step);
    void goto_page(int page);
    void next_batch_page();
    void open_rules();
    void open_batch();
    void open_teach();
    void drain_queue();
    // Waits for every worker this window started (tests; the window itself never waits).
    void wait_for_workers();

    std::shared_ptr<ProofreadHost> host() const { return _host; }
    QString mode() const;
    QString engine() const;
    QString status() const;
    bool busy() const { return _busy; }
    bool batch_active() const { return _batch; }
    const QSet<int> &accepted() const { return _accepted; }
    const QList<QPair<QString, QString>> &learned() const { return _learned; }
    RuleStore &rule_store() { return *_rules; }
    QString image_folder() const;

    QComboBox *mode_combo = nullptr, *engine_combo = nullptr, *model_combo = nullptr;
    QCheckBox *use_pdf = nullptr, *auto_run = nullptr;
    QPushButton *run_button = nullptr, *rules_button = nullptr, *batch_button = nullptr, *next_batch_button = nullptr,
                *teach_button = nullptr, *accept_all_button = nullptr, *decline_all_button = nullptr,
                *apply_button = nullptr, *save_button = nullptr, *previous_button = nullptr, *next_button = nullptr,
                *close_button = nullptr;
    QLabel *hint_label = nullptr, *status_label = nullptr;
    QTextEdit *original_pane = nullptr, *proposal_pane = nullptr;
    QScrollBar *pane_scroll = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void set_status(const QString &text);
    void refresh_title();
    void reset_panes(const QString &text);
    void show_result(const ProofreadResult &result, const QString &source);
    void redraw();
    void scroll_to_line(int line);
    void set_running(bool running);
    void start_run();
    void on_mode_changed();
    void on_engine_changed();
    QString model_id() const;
    std::optional<ProofreadOptions> page_options(const QString &text, const QString &language, int page,
                                                 const std::optional<QString> &image);
    std::unique_ptr<BatchStore> batch_store() const;
    void on_close();
    void schedule_drain();

    BookEditorSettings *_settings = nullptr;
    std::shared_ptr<ProofreadHost> _host;
    std::shared_ptr<StopEvent> _stop;
    std::shared_ptr<ProofreadQueue> _queue;
    std::vector<std::thread> _workers;
    bool _busy = false, _batch = false;
    int _generation = 0;
    QString _source;
    QMap<int, ProofreadChange> _changes;
    QMap<int, ProofreadRejection> _rejections;
    QMap<int, QString> _notes;
    QSet<int> _accepted;
    QList<QPair<QString, QString>> _learned;
    std::optional<std::tuple<qint64, int, QString, QString>> _last_auto_key;
    std::unique_ptr<RuleStore> _rules;
    std::unique_ptr<QTemporaryDir> _images;
    bool _closed = false;
};

// The book rules: the shared list, and which of them the book uses.
class RulesDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    RulesDialog(QWidget *parent, RuleStore &store, int book_id);

    struct RuleInput {
        QString mode, text, language; // language "" for every language
    };
    // The rule editor; by default the modal "Rule" window (tests give scripted answers).
    std::function<std::optional<RuleInput>(QWidget *parent, const RuleInput &start)> edit_rule;

    void toggle_focused();
    void add_rule();
    void edit_focused();
    void delete_focused();
    void save();
    void focus_rule(int row);
    const QSet<QString> &working_set() const { return _working; }
    QTreeWidget *list = nullptr;

private:
    void redraw(const QString &focus_id = {});
    QString focused_id() const;

    RuleStore &_store;
    int _book_id;
    QSet<QString> _working;
};

// The modal editor of one rule: mode, language and text.
class RuleEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    RuleEditor(QWidget *parent, const RulesDialog::RuleInput &start);
    // The values when "OK" was pressed with a text, else nothing.
    std::optional<RulesDialog::RuleInput> result() const { return _result; }
    void ok();
    QComboBox *mode_box = nullptr, *language_box = nullptr;
    QTextEdit *text_box = nullptr;

private:
    std::optional<RulesDialog::RuleInput> _result;
};

// The page range of a batch.
class BatchDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    explicit BatchDialog(ProofreadDialog &owner);
    void start();
    QLineEdit *from_entry = nullptr, *to_entry = nullptr;
    QCheckBox *skip_done = nullptr;

private:
    ProofreadDialog &_owner;
};

// Corrections applied in this session taught to the OCR dictionary or the terminology.
class TeachDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    TeachDialog(ProofreadDialog &owner, std::shared_ptr<ProofreadHost> host,
                const QList<QPair<QString, QString>> &pairs);
    void add_ocr_rule();
    void add_to_terminology();
    QTreeWidget *list = nullptr;
    QLabel *status_label = nullptr;

private:
    std::optional<QPair<QString, QString>> focused() const;
    std::shared_ptr<ProofreadHost> _host;
};

} // namespace eklo::book::translator
