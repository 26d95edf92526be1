#pragma once
// The two-pane translator over the editor's open book: the book's pages and diagram comments
// with their draft status, the source beside its Ukrainian draft, drafts saved 500 ms after the
// last change under the book lock, the PDF following the selection, and the book's diagrams
// opened from the text.
#include "eklo_book/editor/translator/translation_memory.h"
#include "eklo_book/editor/translator/translator_auto.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_layout.h"
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_book/editor/translator/translator_run.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_book/editor/translator/translator_terms.h"
#include "eklo_book/editor/translator/translator_toc.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QWidget>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace eklo::toolkit {
class ActivityBar;
}

namespace eklo::book::translator {

class TranslationText;
class ScrollLink;
class PhraseMemory;
class PhraseStore;
class CorrectionStore;

// What the translator needs of the editor window it belongs to.
class TranslatorHost {
public:
    virtual ~TranslatorHost() = default;
    virtual qint64 book_id() const = 0;
    virtual QString config_file() const = 0;
    virtual std::optional<int> current_page_index() const = 0;
    // Shows a book page (1-based); ValueError with the editor's message when it cannot.
    virtual void goto_page(int page) = 0;
    // The diagrams linked from a page's Russian text in link order: (diagram id, variant); by
    // default the book text module's read of the page.
    virtual QList<QPair<qint64, int>> page_diagrams(int page);
    virtual void open_diagram_from_text(qint64 diagram_id, int variant) = 0;
    virtual QString setting(const QString &key) const = 0;
    virtual void set_setting(const QString &key, const QString &value) = 0;
    // A setting kept with its JSON type (the provider choice's check box is a boolean).
    virtual QVariant setting_value(const QString &key) const {
        const QString text = setting(key);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    virtual void set_setting_value(const QString &key, const QVariant &value) { set_setting(key, value.toString()); }
    virtual QWidget *window() = 0;
    // The run's translator of one text element, when the host supplies one (tests, headless jobs).
    virtual std::function<QString(const QString &element, const QString &context)> translation_client() { return {}; }
};

class TranslatorDialog : public QWidget, public RunHost {
    Q_OBJECT
public:
    // ValueError "This book has no saved Russian or Ukrainian text." when nothing can be listed.
    explicit TranslatorDialog(TranslatorHost &viewer);
    ~TranslatorDialog() override;

    void refresh_list();
    void select(const QString &key);
    void on_select();
    void show_current();
    void changed();
    std::optional<bool> save_current() override;
    QList<TranslationUnit> selected_units() const override;
    void follow_pdf(bool force = false);
    void go_page(int page);
    void open_diagram(int position);
    void pair_paragraph(TranslationText *view);
    // "Settings…": keys, models, the terminology option and automatic runs; nothing while a run is busy.
    void configure_api();
    // The largest page number of the book's pages, 1 without any.
    int last_page() const;
    // The provider bar's choice into the options record and the editor settings.
    void remember_providers();
    // The menus of a right click in the unit list and in either view.
    QMenu *list_menu();
    QMenu *view_menu(TranslationText *view);
    // "Save Ukrainian to book": the current draft into the book's Ukrainian text.
    void accept();
    // "Save scope…": every changed, valid draft of the scope in one transaction.
    void accept_scope();
    // "Apply scope": the editor proposals of the scope into their drafts.
    void apply_scope();
    // The jobs with the contents titles and printed contents pages their headings change, as the
    // user chose; nothing when the user cancelled.
    std::optional<QList<UnitJob>> prepare_heading_sync(const QList<UnitJob> &jobs);
    void mark_saved_jobs(QList<UnitJob> &jobs);
    void next_issue();
    // Terminology: the thesaurus window (the terms refreshed after it closed), a term pair approved
    // into the thesaurus or as this book's override, the drafts' terms updated and restored.
    void open_thesaurus(const QString &query = QString());
    void add_selection();
    void edit_term();
    void term_dialog(const QString &ru = QString(), const QString &uk = QString(), const QString &context = QString(),
                     const std::optional<QString> &entry_id = std::nullopt);
    void update_draft_terminology();
    void undo_draft_terminology();
    // Repeated phrases: a change of one draft offered to the other drafts with the same phrase.
    QList<RepeatProposal> repeat_proposals();
    void update_repeat_notice();
    void review_repeats();
    // Marks units for retranslation, re-editing or manual review.
    void set_processing_status();
    // Steps back without touching the book: a new empty draft, an earlier version, the review of
    // an editor proposal.
    void reset_draft();
    void history();
    void review_agent();
    // The corrections window over the translator's store, prefilled from the panes' selections.
    void open_corrections(bool from_selection = false);
    void open_corrections_window() { open_corrections(false); }
    // The editing pass's and term suggestions' windows, the translation memory, the agents' sign-in.
    std::optional<TranslationUnit> current_unit() const override;
    void show_suggestions(const QJsonArray &items);
    void saved_suggestions();
    void open_memory();
    void sign_in_claude();
    void sign_in_codex();
    // The console a sign-in opens; by default "x-terminal-emulator" on the PATH (none: the command
    // is shown to run by hand).
    std::optional<QString> terminal_program;
    // The translation memory window for the book's namespace; by default the knowledge corpus's.
    std::function<QWidget *(QWidget *parent, const QString &namespace_)> memory_window;
    void edit_saved_text();
    void sync_book_layout();
    void reload();
    // Drains the worker's events; re-armed every 150 ms.
    void poll();
    void wait_for_run(); // tests: joins the worker
    // Stores the options with the pane widths and check boxes; the window then goes.
    void close_window();

    TranslatorHost &viewer;
    std::optional<QString> current;

    // The run host over this window.
    qint64 book_id() const override;
    QString engine_name() const override;
    QString editor_engine_name() const override;
    bool auto_agent() const override;
    bool reuse_phrases_on() const override;
    bool shared_phrases_on() const override;
    void set_status(const QString &text) override;
    void show_error(const QString &title, const QString &text) override;
    bool ask_yes_no(const QString &title, const QString &text) override;
    void units_changed() override;
    QString ask_codex_save_path(const QString &folder, const QString &name) override;
    QString ask_codex_open_path() override;
    void set_clipboard(const QString &text) override;
    TranslatorClient translation_client(const QString &engine) override;
    // The worker thread; its events are drained by poll.
    void launch(const std::function<void()> &function) override;

    std::unique_ptr<SecretStore> secrets;
    // Mirrors a saved thesaurus into the knowledge corpus; by default in the background.
    std::function<void(const QString &)> schedule_thesaurus_sync;
    QTreeWidget *tree = nullptr, *term_tree = nullptr;
    TranslationText *original = nullptr, *translation = nullptr;
    QLabel *source_label = nullptr, *progress_label = nullptr, *status = nullptr;
    QCheckBox *follow = nullptr, *sync = nullptr, *sync_scroll = nullptr, *include_comments = nullptr,
              *auto_agent_check = nullptr; // "Edit automatically after translation"
    QComboBox *scope = nullptr, *engine = nullptr, *editor_engine = nullptr;
    QLineEdit *start = nullptr, *end = nullptr;
    QSplitter *panes = nullptr, *textpanes = nullptr;
    QPushButton *save_button = nullptr;
    TranslatorPaneLayout *pane_layout = nullptr;
    ScrollLink *scroll_link = nullptr;

    QCheckBox *reuse_phrases = nullptr, *track_repeats = nullptr;
    bool shared_phrases = false;
    QPushButton *repeat_button = nullptr;

    QPushButton *translate_button = nullptr, *pause_button = nullptr, *pipeline_button = nullptr;
    QMap<QString, QAction *> draft_actions; // the "Draft ▾" entries by their text
    QProgressBar *progress = nullptr;
    toolkit::ActivityBar *activity = nullptr; // runs while the work waits for an answer

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    std::thread worker_;
    toolkit::TimerId _timer = 0;
    bool save_jobs(QList<UnitJob> &jobs, const QString &title, const QString &suffix = QString());
    void replace_units(const QList<TranslationUnit> &fresh);
    void rebuild_list();
    QTreeWidgetItem *row(const QString &key) const;
    // The draft view holds text its stored draft lacks.
    bool unsaved_edit();
    // draft(key), or a new draft of the unit when the stored record is damaged (its message in `problem`).
    JsonRecord readable_draft(const QString &key, QString *problem = nullptr);
    // save_current() whose failure goes to the status line (and counts as not saved).
    std::optional<bool> guarded_save();
    // Stores the pane first; false, with an error box titled `title`, when an edit is left unsaved.
    bool pane_stored(const QString &title, const QString &suffix = QString());
    // Runs `write` holding the book lock; false when the lock is refused (said on the status line)
    // or the write failed (shown in an error box titled `title`).
    bool under_book_lock(const QString &title, const std::function<void()> &write);
    bool open_console(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                      const QString &title);
    toolkit::TimerId _save_timer = 0;
    bool closing_ = false;
};

} // namespace eklo::book::translator
