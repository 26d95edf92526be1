/*
 * Builds the translator window and links the book's text units, their stored drafts and the
 * viewer's PDF page. Choosing a row stores the edit in hand, shows the draft of the new unit and
 * moves the PDF; typing starts a timer that ends in the same save path. That path runs from
 * guarded_save to save_current, which writes only under the journal's lock and not while a run is
 * busy. Window options live in one "@options" record that is merged, not replaced. Closing goes
 * through close_window, which can refuse while work is running or an edit cannot be stored.
 */
#include "eklo_book/editor/translator/translator_dialog.h"

#include "eklo_book/editor/translator/translation_corrections.h"
#include "eklo_book/editor/translator/translation_memory.h"
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/editor/translator/translator_review.h"
#include "eklo_book/editor/translator/translator_terminology.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/terminology.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/activity_bar.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_knowledge/thesaurus_sync.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace eklo::book::translator {

namespace {

const QString LOCKED_OUT = QStringLiteral(
    "This book is being processed in another window; local edits were not saved.");

// Created without a parent; the layout it is added to hands it to the window, which then deletes
// it.
QLabel *label(const QString &text) { return new QLabel(text); }

} // namespace

// The order of this list is what open_diagram counts in, so position 1 in the text means its first
// entry.
QList<QPair<qint64, int>> TranslatorHost::page_diagrams(int page) {
    QList<QPair<qint64, int>> out;
    for (const PageDiagram &d : fetch_page_text_and_diagrams(book_id(), page, QStringLiteral("ru")).second)
        out.append({d.dia_id, d.n_var});
    return out;
}

TranslatorDialog::TranslatorDialog(TranslatorHost &viewer_) : QWidget(viewer_.window(), Qt::Window), viewer(viewer_) {
    repo = std::make_unique<TranslationRepository>(TranslationViewer{viewer.book_id()});
    const QList<TranslationUnit> loaded = repo->load();
    // Contents units are headings only and do not count as text. The title says "Ukrainian
    // editing" only if each remaining unit is Ukrainian; one Russian unit turns it into "RU → UK".
    bool all_uk = true, any = false;
    for (const TranslationUnit &u : loaded) {
        if (u.kind == QLatin1String("Contents")) continue;
        any = true;
        all_uk = all_uk && u.source_language == QLatin1String("uk");
    }
    // Thrown before the draft store and the other files are set up. As the constructor has not
    // finished, the destructor of this class does not run.
    if (!any) throw core::ValueError(QStringLiteral("This book has no saved Russian or Ukrainian text."));
    // close() then only hides the window, and the object stays until its owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Translator — Book %1 — %2")
                       .arg(viewer.book_id())
                       .arg(all_uk ? QStringLiteral("Ukrainian editing") : QStringLiteral("RU → UK")));
    // Takes "1000x700" as well as "1000x700+20+30": the part after the first "+" is cut from the
    // height, giving 700. A missing, unreadable or non-positive number falls back to 1320 or 850.
    const QString geometry = viewer.setting(QStringLiteral("translator_geometry"));
    const QStringList size = (geometry.isEmpty() ? QStringLiteral("1320x850") : geometry).split(u'x');
    resize(size.value(0).toInt() > 0 ? size.value(0).toInt() : 1320,
           size.value(1).section(u'+', 0, 0).toInt() > 0 ? size.value(1).section(u'+', 0, 0).toInt() : 850);
    setMinimumSize(940, 620);
    const QString config = QFileInfo(viewer.config_file().isEmpty() ? QStringLiteral("book_editor_config.json")
                                                                    : viewer.config_file())
                               .absoluteFilePath();
    thesaurus_path = QFileInfo(config).absolutePath() + QStringLiteral("/book_six_language_thesaurus.json");
    store = std::make_shared<DraftStore>(translation_sessions_dir(config) + QStringLiteral("/drafts.sqlite3"),
                                         repo->identity());
    // The journal shares ownership of the store, so the store lives at least as long as either of
    // them needs it.
    journal = std::make_unique<GeminiJournal>(store);
    correction_store = std::make_shared<CorrectionStore>(translation_sessions_dir(config) +
                                                         QStringLiteral("/translation_corrections.sqlite3"));
    const QString key_file = translation_sessions_dir(config) + QStringLiteral("/api_keys.dpapi");
    secrets = std::make_unique<SecretStore>(key_file);
    const QString keys_unlocked = load_keys(key_file);
    // The order list keeps the sequence in which the repository returned the units, and the keyed
    // container serves lookups; both must hold the same keys.
    for (const TranslationUnit &u : loaded) {
        order << u.key;
        units.insert(u.key, u);
    }
    options = store->get(QStringLiteral("@options")).value_or(JsonRecord());
    if (options.isEmpty()) {
        options.set(QStringLiteral("endpoint"), QString());
        options.set(QStringLiteral("model"), QString());
        options.set(QStringLiteral("overrides"), QJsonObject());
    }
    shared_phrases = options.value(QStringLiteral("shared_phrases")).toBool();
    schedule_thesaurus_sync = [](const QString &path) { knowledge::schedule_default_thesaurus_sync(path); };
    // Needs options and units filled: it reads the starting state of the check boxes from the
    // first and the page limits from the second. The pane layout below needs the splitters made
    // here.
    build();
    pane_layout = new TranslatorPaneLayout(panes, textpanes, options, this);
    refresh_terms();
    // Must come before select(), which does nothing for a key that has no row yet.
    refresh_list();
    // The viewer counts pages from 0 and the units from 1. Index 4 therefore looks for page 5;
    // without an open page the search is for page 1. If no Page unit matches, the first unit that
    // is not Contents is chosen.
    const int pdf_page = viewer.current_page_index().value_or(0) + 1;
    QString first;
    for (const QString &key : order) {
        const TranslationUnit &u = units[key];
        if (u.kind == QLatin1String("Contents")) continue;
        if (first.isEmpty()) first = key;
        if (u.kind == QLatin1String("Page") && u.page == pdf_page) {
            first = key;
            break;
        }
    }
    select(first);
    update_repeat_notice();
    auto *save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    connect(save, &QShortcut::activated, this, [this] { accept(); });
    // Shown last, because select() has just written the unit's own status line and would have
    // covered the message about the keys.
    if (!keys_unlocked.isEmpty()) set_status(keys_unlocked);
}

TranslatorDialog::~TranslatorDialog() {
    // Destroyed with the editor window (no close of its own): the edit of the last half second
    // is stored rather than dropped with the pending autosave.
    if (!busy && !closing_) {
        // An exception that leaves a destructor ends the program, so a failed last save is
        // swallowed here.
        try {
            if (unsaved_edit()) save_current();
        } catch (const std::exception &) {
        }
    }
    // The stop flag goes up before the join, so that the wait is for a worker already told to
    // stop. The join comes before the members are destroyed, which the worker may still be using.
    stop->set();
    if (worker_.joinable()) worker_.join();
    // A pending autosave would otherwise call back into a destroyed window.
    toolkit::scheduler().cancel_all(this);
}

// Blocks the caller until the worker has ended. It does not ask the worker to stop, so the wait
// can last as long as the run.
void TranslatorDialog::wait_for_run() {
    if (worker_.joinable()) worker_.join();
}

// Start values are mostly set before the matching signal is connected, so that filling the window
// does not trigger the handlers. Keep that order when adding a control.
void TranslatorDialog::build() {
    auto *root = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    auto *settings_button = new QPushButton(QStringLiteral("Settings…"));
    connect(settings_button, &QPushButton::clicked, this, [this] { configure_api(); });
    tools->addWidget(settings_button);
    auto *thesaurus_button = new QPushButton(QStringLiteral("Thesaurus…"));
    connect(thesaurus_button, &QPushButton::clicked, this, [this] { open_thesaurus(); });
    tools->addWidget(thesaurus_button);
    auto *terms_button = new QPushButton(QStringLiteral("Terms from selection…"));
    connect(terms_button, &QPushButton::clicked, this, [this] { add_selection(); });
    tools->addWidget(terms_button);
    auto *suggest_button = new QPushButton(QStringLiteral("Suggest terms"));
    connect(suggest_button, &QPushButton::clicked, this, [this] { start_agent(QStringLiteral("terms")); });
    tools->addWidget(suggest_button);
    auto *draft_menu = new QToolButton;
    draft_menu->setText(QStringLiteral("Draft ▾"));
    draft_menu->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(draft_menu);
    for (const char *name : {"New translation draft for current text…", "Edit saved book text…", "Saved versions…",
                             "Update draft terminology…", "Undo last terminology update", "Set processing status…",
                             "Saved term suggestions…", "Translation memory…", "Translation corrections…", "",
                             "Export translation for Codex…", "Export editing for Codex…", "Import Codex result…"}) {
        // The empty string in the list stands for the separator line.
        if (!*name) {
            menu->addSeparator();
            continue;
        }
        QAction *entry = menu->addAction(QString::fromUtf8(name));
        draft_actions.insert(entry->text(), entry);
        const std::pair<const char *, void (TranslatorDialog::*)()> built[] = {
            {"New translation draft for current text…", &TranslatorDialog::reset_draft},
            {"Edit saved book text…", &TranslatorDialog::edit_saved_text},
            {"Saved versions…", &TranslatorDialog::history},
            {"Update draft terminology…", &TranslatorDialog::update_draft_terminology},
            {"Undo last terminology update", &TranslatorDialog::undo_draft_terminology},
            {"Set processing status…", &TranslatorDialog::set_processing_status},
            {"Saved term suggestions…", &TranslatorDialog::saved_suggestions},
            {"Translation memory…", &TranslatorDialog::open_memory},
            {"Translation corrections…", &TranslatorDialog::open_corrections_window}};
        // An entry starts greyed out and is enabled only when its text equals a name in the tables
        // or the import test below. Rewording a menu text means changing it in both places, or the
        // entry stays disabled without any message.
        entry->setEnabled(false);
        const std::pair<const char *, QString> exports[] = {
            {"Export translation for Codex…", QStringLiteral("translate")},
            {"Export editing for Codex…", QStringLiteral("edit")}};
        for (const auto &[text, kind] : exports)
            if (entry->text() == QString::fromUtf8(text)) {
                const QString action = kind;
                entry->setEnabled(true);
                connect(entry, &QAction::triggered, this, [this, action] { export_codex(action); });
            }
        if (entry->text() == QString::fromUtf8("Import Codex result…")) {
            entry->setEnabled(true);
            connect(entry, &QAction::triggered, this, [this] { import_codex(); });
        }
        for (const auto &[text, action] : built)
            if (entry->text() == QString::fromUtf8(text)) {
                entry->setEnabled(true);
                connect(entry, &QAction::triggered, this, [this, action] { (this->*action)(); });
            }
    }
    draft_menu->setMenu(menu);
    tools->addWidget(draft_menu);
    follow = new QCheckBox(QStringLiteral("Follow translation in PDF"));
    follow->setChecked(true);
    // Also fires when the box is cleared; follow_pdf then returns at once, so only ticking it
    // moves the PDF.
    connect(follow, &QCheckBox::toggled, this, [this] { follow_pdf(); });
    tools->addWidget(follow);
    auto *to_pdf = new QPushButton(QStringLiteral("PDF to current page"));
    connect(to_pdf, &QPushButton::clicked, this, [this] { follow_pdf(true); });
    tools->addWidget(to_pdf);
    tools->addStretch();
    root->addLayout(tools);

    auto *providers = new QHBoxLayout;
    providers->addWidget(label(QStringLiteral("Translator:")));
    engine = new QComboBox;
    engine->addItems({"DeepL", "Agent API", "Gemini API", "Codex CLI", "Claude CLI", "Codex files"});
    engine->setMinimumContentsLength(14);
    // The viewer's setting comes first, then the choice stored in this book's options, then the
    // fallback. A book with "Gemini API" stored therefore still opens with "DeepL" if the viewer's
    // setting says so.
    const auto chosen = [this](const char *setting, const char *option, const char *fallback) {
        const QString set = viewer.setting_value(QString::fromLatin1(setting)).toString();
        const QString stored = options.text(QString::fromLatin1(option));
        return !set.isEmpty() ? set : !stored.isEmpty() ? stored : QString::fromLatin1(fallback);
    };
    // A name that is not in the list leaves the first entry selected, because the box is not
    // editable.
    engine->setCurrentText(chosen("translator_engine", "engine", "DeepL"));
    providers->addWidget(engine);
    providers->addWidget(label(QStringLiteral("Editor:")));
    editor_engine = new QComboBox;
    editor_engine->addItems({"Agent API", "Gemini API", "Codex CLI", "Claude CLI", "Codex files"});
    editor_engine->setMinimumContentsLength(14);
    editor_engine->setCurrentText(chosen("translator_editor_engine", "editor_engine", "Agent API"));
    providers->addWidget(editor_engine);
    auto_agent_check = new QCheckBox(QStringLiteral("Edit automatically after translation"));
    // The setting may come back as a bool or as text. As text only "true" ticks the box; "1" does
    // not. The stored option counts only if the viewer has no value at all.
    const QVariant auto_setting = viewer.setting_value(QStringLiteral("translator_auto_editor"));
    auto_agent_check->setChecked(
        auto_setting.isValid() && !auto_setting.isNull()
            ? (auto_setting.typeId() == QMetaType::QString ? auto_setting.toString() == u"true" : auto_setting.toBool())
            : options.value(QStringLiteral("auto_agent")).toBool());
    providers->addWidget(auto_agent_check);
    // remember_providers reads all three controls, so the connections wait until each exists and
    // has its start value. Connected earlier, setting the first box would call it while the others
    // are still missing.
    connect(engine, &QComboBox::currentTextChanged, this, [this] { remember_providers(); });
    connect(editor_engine, &QComboBox::currentTextChanged, this, [this] { remember_providers(); });
    connect(auto_agent_check, &QCheckBox::toggled, this, [this] { remember_providers(); });
    providers->addStretch();
    save_button = new QPushButton(QStringLiteral("Save Ukrainian to book"));
    QFont bold(QStringLiteral("Segoe UI"), 10);
    bold.setBold(true);
    save_button->setFont(bold);
    connect(save_button, &QPushButton::clicked, this, [this] { accept(); });
    providers->addWidget(save_button);
    root->addLayout(providers);

    auto *scopes = new QHBoxLayout;
    scopes->addWidget(label(QStringLiteral("Scope:")));
    scope = new QComboBox;
    scope->addItems({"Current page", "Page range", "Paragraph (H2)", "Chapter (H1)", "Book"});
    scopes->addWidget(scope);
    // Covers all units, Contents included. The constructor has already refused a book without
    // text, so at least one unit replaces the extreme start values.
    int low = INT_MAX, high = INT_MIN;
    for (const TranslationUnit &u : units) {
        low = std::min(low, u.page);
        high = std::max(high, u.page);
    }
    scopes->addWidget(label(QStringLiteral("From (also Book)")));
    start = new QLineEdit(QString::number(low));
    start->setMaximumWidth(60);
    scopes->addWidget(start);
    scopes->addWidget(label(QStringLiteral("to")));
    end = new QLineEdit(QString::number(high));
    end->setMaximumWidth(60);
    scopes->addWidget(end);
    include_comments = new QCheckBox(QStringLiteral("Diagram comments"));
    scopes->addWidget(include_comments);
    reuse_phrases = new QCheckBox(QStringLiteral("Reuse accepted phrases"));
    // Off when the option was never stored, since an absent value converts to false; the repeat
    // tracking below is on in that case.
    reuse_phrases->setChecked(options.value(QStringLiteral("reuse_phrases")).toBool());
    scopes->addWidget(reuse_phrases);
    scopes->addStretch();
    root->addLayout(scopes);

    auto *repeats = new QHBoxLayout;
    track_repeats = new QCheckBox(QStringLiteral("Track repeated phrases in drafts"));
    // An absent option counts as on, so contains() is needed to tell "never stored" from a stored
    // false.
    track_repeats->setChecked(!options.contains(QStringLiteral("track_repeats")) ||
                              options.value(QStringLiteral("track_repeats")).toBool());
    repeats->addWidget(track_repeats);
    repeat_button = new QPushButton(QStringLiteral("No repeated phrase changes"));
    repeat_button->setEnabled(false);
    connect(repeat_button, &QPushButton::clicked, this, [this] { review_repeats(); });
    connect(track_repeats, &QCheckBox::toggled, this, [this] { update_repeat_notice(); });
    repeats->addWidget(repeat_button);
    repeats->addStretch();
    const std::pair<const char *, void (TranslatorDialog::*)()> scope_actions[] = {
        {"Apply scope", &TranslatorDialog::apply_scope},
        {"Edit saved text…", &TranslatorDialog::edit_saved_text},
        {"Save scope…", &TranslatorDialog::accept_scope}};
    for (const auto &[name, action] : scope_actions) {
        auto *b = new QPushButton(QString::fromUtf8(name));
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        repeats->addWidget(b);
    }
    root->addLayout(repeats);

    panes = new QSplitter(Qt::Horizontal);
    tree = new QTreeWidget;
    tree->setHeaderLabels({"Page", "Kind", "Status"});
    tree->setColumnWidth(0, 45);
    tree->setColumnWidth(1, 65);
    tree->setColumnWidth(2, 145);
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { on_select(); });
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-clicking selects the row first, which runs on_select and so stores the edit of the
    // unit being left before the menu opens. Empty space opens no menu.
    connect(tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QTreeWidgetItem *item = tree->itemAt(at);
        if (!item) return;
        tree->setCurrentItem(item);
        list_menu()->popup(tree->viewport()->mapToGlobal(at));
    });
    panes->addWidget(tree);
    auto *right = new QWidget;
    auto *right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    textpanes = new QSplitter(Qt::Horizontal);
    auto *left_pane = new QWidget, *draft_pane = new QWidget;
    auto *lp = new QVBoxLayout(left_pane), *dp = new QVBoxLayout(draft_pane);
    source_label = label(QStringLiteral("Russian original"));
    original = new TranslationText(
        nullptr, true, [this](int n) { open_diagram(n); }, [this](int n) { go_page(n); });
    translation = new TranslationText(
        nullptr, false, [this](int n) { open_diagram(n); }, [this](int n) { go_page(n); });
    lp->addWidget(source_label);
    lp->addWidget(original);
    dp->addWidget(label(QStringLiteral("Ukrainian translation")));
    dp->addWidget(translation);
    textpanes->addWidget(left_pane);
    textpanes->addWidget(draft_pane);
    right_layout->addWidget(textpanes, 1);
    auto *terms = new QGroupBox(QStringLiteral("Terminology on this page — double-click to edit"));
    auto *terms_layout = new QVBoxLayout(terms);
    term_tree = new QTreeWidget;
    term_tree->setHeaderLabels({"RU", "UK"});
    term_tree->setRootIsDecorated(false);
    term_tree->setFixedHeight(term_tree->sizeHintForRow(0) > 0 ? term_tree->sizeHintForRow(0) * 4 : 84);
    connect(term_tree, &QTreeWidget::itemDoubleClicked, this, [this] { edit_term(); });
    terms_layout->addWidget(term_tree);
    right_layout->addWidget(terms);
    panes->addWidget(right);
    panes->setStretchFactor(0, 0);
    panes->setStretchFactor(1, 1);
    root->addWidget(panes, 1);
    connect(translation, &TranslationText::changed, this, [this] { changed(); });
    for (TranslationText *view : {original, translation}) {
        view->viewport()->installEventFilter(this);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &at) { view_menu(view)->popup(view->viewport()->mapToGlobal(at)); });
        connect(view, &QTextEdit::cursorPositionChanged, this, [this, view] {
            // Only the pane the user is working in leads. Without the focus test, a cursor moved
            // by loading text into the other pane would also shift the highlight and scroll.
            if (view->hasFocus()) pair_paragraph(view);
        });
    }

    auto *actions = new QHBoxLayout;
    translate_button = new QPushButton(QStringLiteral("Translate / Continue"));
    connect(translate_button, &QPushButton::clicked, this, [this] { translate(); });
    actions->addWidget(translate_button);
    pause_button = new QPushButton(QStringLiteral("Pause"));
    connect(pause_button, &QPushButton::clicked, this, [this] { pause_translation(); });
    actions->addWidget(pause_button);
    pipeline_button = new QPushButton(QStringLiteral("Translate → Edit → Apply"));
    connect(pipeline_button, &QPushButton::clicked, this, [this] { translate(true); });
    actions->addWidget(pipeline_button);
    auto *edit_button = new QPushButton(QStringLiteral("Edit with agent"));
    connect(edit_button, &QPushButton::clicked, this, [this] { start_agent(QStringLiteral("edit")); });
    actions->addWidget(edit_button);
    auto *review_button = new QPushButton(QStringLiteral("Review changes"));
    connect(review_button, &QPushButton::clicked, this, [this] { review_agent(); });
    actions->addWidget(review_button);
    auto *next = new QPushButton(QStringLiteral("Next issue"));
    connect(next, &QPushButton::clicked, this, [this] { next_issue(); });
    actions->addWidget(next);
    auto *again = new QPushButton(QStringLiteral("Reload"));
    connect(again, &QPushButton::clicked, this, [this] { reload(); });
    actions->addWidget(again);
    actions->addStretch();
    root->addLayout(actions);

    auto *links = new QHBoxLayout;
    sync = new QCheckBox(QStringLiteral("Link paragraphs"));
    sync->setChecked(true);
    sync_scroll = new QCheckBox(QStringLiteral("Sync scrolling"));
    // Linked scrolling is on until the user has stored another choice.
    sync_scroll->setChecked(
        options.contains(QStringLiteral("sync_scroll")) ? options.value(QStringLiteral("sync_scroll")).toBool() : true);
    links->addWidget(sync);
    links->addWidget(sync_scroll);
    auto *layout_sync = new QPushButton(QStringLiteral("Sync book layout"));
    connect(layout_sync, &QPushButton::clicked, this, [this] { sync_book_layout(); });
    links->addWidget(layout_sync);
    progress = new QProgressBar;
    progress->setRange(0, 1000);
    progress->setValue(0);
    links->addWidget(progress, 1);
    activity = new toolkit::ActivityBar(65);
    links->addWidget(activity);
    root->addLayout(links);
    scroll_link = new ScrollLink(
        {original, translation}, [this] { return sync_scroll->isChecked(); }, this);
    progress_label = label(QStringLiteral("Ready"));
    status = label(
        QStringLiteral("Drafts are saved automatically. Accept writes the selected translation to the book."));
    status->setWordWrap(true);
    root->addWidget(progress_label);
    root->addWidget(status);
}

void TranslatorDialog::set_status(const QString &text) { status->setText(text); }

// Keeps the choice in three places: the options in memory, the book's record and the viewer's
// settings. The last one wins the next time a translator window opens.
void TranslatorDialog::remember_providers() {
    options.set(QStringLiteral("engine"), engine->currentText());
    options.set(QStringLiteral("editor_engine"), editor_engine->currentText());
    options.set(QStringLiteral("auto_agent"), auto_agent_check->isChecked());
    const JsonRecord chosen = options;
    // Only these three keys are laid over the stored record, so options written there in the
    // meantime, for example by another window, are not set back to this window's older values.
    store->merge(QStringLiteral("@options"), [&chosen](std::optional<JsonRecord> stored) {
        JsonRecord merged = stored.value_or(JsonRecord());
        for (const char *key : {"engine", "editor_engine", "auto_agent"})
            merged.set(QString::fromLatin1(key), chosen.value(QString::fromLatin1(key)));
        return merged;
    });
    viewer.set_setting_value(QStringLiteral("translator_engine"), engine->currentText());
    viewer.set_setting_value(QStringLiteral("translator_editor_engine"), editor_engine->currentText());
    viewer.set_setting_value(QStringLiteral("translator_auto_editor"), auto_agent_check->isChecked());
}

QMenu *TranslatorDialog::list_menu() {
    auto *menu = new QMenu(this);
    // popup() returns at once, so the caller cannot delete the menu. Without this flag each
    // right-click would leave one more menu attached to the window.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Set processing status…")), &QAction::triggered, this,
            [this] { set_processing_status(); });
    return menu;
}

QMenu *TranslatorDialog::view_menu(TranslationText *view) {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The selection is taken when the menu opens, so the thesaurus search uses that text even if
    // the selection changes before the click.
    const QString selected = view->selected_text();
    connect(menu->addAction(QStringLiteral("Find selection in thesaurus")), &QAction::triggered, this,
            [this, selected] { open_thesaurus(selected); });
    connect(menu->addAction(QStringLiteral("Add RU–UK term…")), &QAction::triggered, this, [this] { add_selection(); });
    connect(menu->addAction(QStringLiteral("Remember translation correction…")), &QAction::triggered, this,
            [this] { open_corrections(true); });
    return menu;
}

// Returns null for keys without a row, which includes Contents units, as refresh_list leaves them
// out.
QTreeWidgetItem *TranslatorDialog::row(const QString &key) const {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == key) return tree->topLevelItem(i);
    return nullptr;
}

void TranslatorDialog::refresh_list() {
    // The listed drafts in two reads, not a connection to the store per row; a draft whose source
    // changed goes through draft(), which may carry it over.
    QHash<QString, JsonRecord> stored;
    bool batched = true;
    try {
        for (const QString &prefix : {QStringLiteral("page:"), QStringLiteral("comment:")})
            for (const auto &[key, record] : store->records(prefix)) stored.insert(key, record);
    } catch (const core::ValueError &) {
        batched = false; // a damaged record: row by row, so that only its row says so
    }
    // The changes to the rows must not reach on_select, which could store or switch the current
    // unit in the middle of the refresh.
    QSignalBlocker quiet(tree);
    for (const QString &key : order) {
        const TranslationUnit &u = units[key];
        if (u.kind == QLatin1String("Contents")) continue;
        // Existing rows are updated in place, so the selection and the scroll position survive a
        // refresh.
        QTreeWidgetItem *item = row(key);
        if (!item) {
            item = new QTreeWidgetItem(tree);
            item->setData(0, Qt::UserRole, key);
        }
        item->setText(0, QString::number(u.page));
        item->setText(1, u.kind);
        QString unreadable;
        JsonRecord d;
        if (batched) {
            const auto found = stored.constFind(key);
            d = found == stored.cend() ? new_draft(u) : *found;
        }
        // After a failed batch read all rows take this slower way, and only the one whose record
        // cannot be read is marked as damaged. Otherwise it is taken only by drafts made from
        // another source text.
        if (!batched || d.value(QStringLiteral("source")) != QJsonValue(u.source)) d = readable_draft(key, &unreadable);
        item->setText(2, unreadable.isEmpty() ? draft_status(d, u.source, revision) : QStringLiteral("Damaged draft"));
    }
}

// Signals are blocked and on_select is called by hand, so it runs exactly once, even if the item
// was already selected and Qt would report no change.
void TranslatorDialog::select(const QString &key) {
    QTreeWidgetItem *item = row(key);
    if (!item) return;
    {
        QSignalBlocker quiet(tree);
        tree->setCurrentItem(item);
        item->setSelected(true);
    }
    tree->scrollToItem(item);
    on_select();
}

void TranslatorDialog::on_select() {
    const QList<QTreeWidgetItem *> chosen = tree->selectedItems();
    if (chosen.isEmpty()) return;
    const QString key = chosen.front()->data(0, Qt::UserRole).toString();
    // Reselecting the same unit must not reload it, as that would overwrite what is being typed.
    if (current && key == *current) return;
    // Only false means that a save was refused or failed. An empty result, with no unit chosen or
    // a run in progress, lets the selection move on. unsaved_edit keeps the question away when
    // nothing would be lost.
    if (guarded_save() == std::optional<bool>(false) && unsaved_edit()) {
        // The edit cannot be stored now; leaving the unit would lose it unless the user agrees.
        if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Translator"),
                                           status->text() + QStringLiteral("\n\nLeave this unit and drop the edit?"),
                                           toolkit::DefaultAnswer::No)) {
            // Puts the highlight back without a signal. The current key has not changed yet, so
            // list and panes agree again.
            QSignalBlocker quiet(tree);
            if (QTreeWidgetItem *back = row(*current)) tree->setCurrentItem(back);
            return;
        }
    }
    // Set before the two calls below, since both read the unit from it.
    current = key;
    show_current();
    follow_pdf();
}

void TranslatorDialog::show_current() {
    if (!current) return;
    const TranslationUnit &unit = units[*current];
    QString unreadable;
    const JsonRecord d = readable_draft(*current, &unreadable);
    source_label->setText(unit.source_language == QLatin1String("uk") ? QStringLiteral("Saved Ukrainian (reference)")
                                                                      : QStringLiteral("Russian original"));
    const QVariantMap &profile = repo->text_style_profile();
    // Without a "_revision" entry the profile is not used, and any style left from an earlier call
    // is cleared.
    for (TranslationText *view : {original, translation})
        view->book_style_profile = profile.contains(QStringLiteral("_revision")) ? std::optional<QVariantMap>(profile)
                                                                                 : std::nullopt;
    original->set_text(unit.source);
    translation->set_text(d.text(QStringLiteral("text")));
    const QString state = draft_status(d, unit.source, revision);
    {
        QSignalBlocker quiet(term_tree);
        term_tree->clear();
        const QString folded = full_case_fold(unit.source);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const thesaurus::ThesaurusEntry &entry = entries[i];
            // A case-folded substring test: the form "ход" is found in "Ходы", but also inside
            // longer words. Empty forms are skipped because each text contains the empty string,
            // and the entry would show on all pages.
            bool named = false;
            for (const QString &form : entry.forms(QStringLiteral("ru")))
                named = named || (!form.isEmpty() && folded.contains(full_case_fold(form)));
            if (!named) continue;
            const QString uk = thesaurus::term_of(entry.terms, QStringLiteral("uk"));
            auto *item = new QTreeWidgetItem(term_tree, {thesaurus::term_of(entry.terms, QStringLiteral("ru")),
                                                         uk.isEmpty() ? QStringLiteral("— missing —") : uk});
            // The row remembers a position in entries, so this list has to be rebuilt whenever
            // entries changes.
            item->setData(0, Qt::UserRole, static_cast<int>(i));
        }
    }
    const QString agent = d.text(QStringLiteral("agent"));
    const bool proposal = !agent.isEmpty() && d.text(QStringLiteral("status")) == u"Agent review";
    QStringList hints;
    // While an agent proposal awaits review, its issues are listed instead of those of the draft
    // text.
    const QStringList fields = state == u"Agent review" && !agent.isEmpty()
                                   ? QStringList{QStringLiteral("agent_issues"), QStringLiteral("agent_term_issues")}
                                   : QStringList{QStringLiteral("issues"), QStringLiteral("term_issues")};
    for (const QString &field : fields)
        for (const QJsonValue &v : d.value(field).toArray()) hints << v.toString();
    // Checks the proposal if there is one, otherwise the draft. A failure becomes one more hint,
    // so the unit can still be shown and edited.
    try {
        hints << correction_issues(unit.source, agent.isEmpty() ? d.text(QStringLiteral("text")) : agent,
                                   correction_rules());
    } catch (const core::Error &e) {
        hints << e.message();
    }
    QString line = QStringLiteral("Page %1 · %2").arg(unit.page).arg(state);
    if (proposal) line += QStringLiteral(" · Proposal ready: Review changes / Apply scope");
    if (!d.text(QStringLiteral("engine")).isEmpty())
        line += QStringLiteral(" · Translator: %1 / %2")
                    .arg(d.text(QStringLiteral("engine")), d.text(QStringLiteral("translator_model")));
    if (!d.text(QStringLiteral("editor_model")).isEmpty())
        line += QStringLiteral(" · Editor: ") + d.text(QStringLiteral("editor_model"));
    if (const QJsonArray reused = d.value(QStringLiteral("memory_replacements")).toArray(); !reused.isEmpty())
        line += QStringLiteral(" · Reused phrases: %1").arg(reused.size());
    // At most three hints appear, with the stored issues ahead of the correction issues.
    if (!hints.isEmpty()) line += QStringLiteral(" · ") + hints.mid(0, 3).join(QStringLiteral("; "));
    // Replaces the whole line, because the figures gathered above then describe an empty new draft
    // and not the saved one.
    if (!unreadable.isEmpty())
        line = QStringLiteral("Page %1 · The saved draft cannot be read (%2). Editing starts anew; the damaged record "
                              "stays in the draft history.")
                   .arg(unit.page)
                   .arg(unreadable);
    set_status(line);
}

// Each change restarts the 500 ms wait, so continuous typing causes one save after the pause and
// not one per key.
void TranslatorDialog::changed() {
    if (_save_timer) toolkit::scheduler().cancel(_save_timer);
    _save_timer = toolkit::scheduler().after(this, 500, [this] {
        // Cleared first, so that save_current does not try to cancel the timer that is just
        // running.
        _save_timer = 0;
        guarded_save();
    });
}

// Returns nothing if there was nothing to do (no unit, or a run in progress), false if another
// window holds the journal, and true if the text is stored or was already equal. Other failures
// leave as exceptions, which guarded_save catches.
std::optional<bool> TranslatorDialog::save_current() {
    if (_save_timer) {
        toolkit::scheduler().cancel(_save_timer);
        _save_timer = 0;
    }
    if (!current || busy) return std::nullopt;
    if (!journal->acquire()) {
        set_status(LOCKED_OUT);
        return false;
    }
    // Gives the lock back on each way out, including an exception from validate or put. It is
    // created only after acquire succeeded, so a lock held elsewhere is never released.
    struct Release {
        GeminiJournal &journal;
        ~Release() { journal.release(); }
    } release{*journal};
    // Read under the lock, so the edit is laid over the latest stored record and not over one
    // another window has since replaced.
    JsonRecord d = readable_draft(*current);
    const QString text = translation->source_text();
    // A unit that was only looked at is not written, so it does not turn into "Edited".
    if (text != d.text(QStringLiteral("text"))) {
        // Keeps the text from before the first edit: going from A to B to C leaves A as the base.
        // If the start was empty, the base still counts as unset at the next save and becomes B.
        if (d.text(QStringLiteral("repeat_base")).isEmpty())
            d.set(QStringLiteral("repeat_base"), d.text(QStringLiteral("text")));
        d.set(QStringLiteral("text"), text);
        // Checked against the source recorded in the draft. Issues do not block the save; they
        // only set the status to "Needs review".
        const QStringList issues = validate(d.text(QStringLiteral("source")), text);
        d.set(QStringLiteral("issues"), QJsonArray::fromStringList(issues));
        d.set(QStringLiteral("status"), issues.isEmpty() ? QStringLiteral("Edited") : QStringLiteral("Needs review"));
        store->put(*current, d);
        if (QTreeWidgetItem *item = row(*current)) item->setText(2, draft_status(d, units[*current].source, revision));
        update_repeat_notice();
    }
    return true;
}

// Compares with the stored record and not with a flag, so it stays right after a failed save.
// Without a current unit the answer is false.
bool TranslatorDialog::unsaved_edit() {
    return current && translation->source_text() != readable_draft(*current).text(QStringLiteral("text"));
}

JsonRecord TranslatorDialog::readable_draft(const QString &key, QString *problem) {
    try {
        return draft(key);
    } catch (const core::ValueError &e) {
        // A damaged stored record: the unit starts from a new draft, and storing it keeps the
        // damaged text in the history.
        if (problem) *problem = e.message();
        return new_draft(units[key]);
    }
}

// Turns an exception into a status message and false. The timer, the selection handler and the
// close handler call it from Qt's event loop, where an exception must not escape.
std::optional<bool> TranslatorDialog::guarded_save() {
    try {
        return save_current();
    } catch (const std::exception &e) {
        set_status(QStringLiteral("The draft could not be saved: %1").arg(core::error_text(e)));
        return false;
    }
}

QList<TranslationUnit> TranslatorDialog::selected_units() const {
    QList<int> pages, headings;
    // Contents units at level 2 mark where H2 paragraphs begin; the other scopes get the level 1
    // headings.
    const int level = scope->currentText() == QLatin1String("Paragraph (H2)") ? 2 : 1;
    for (const TranslationUnit &u : units) {
        pages << u.page;
        if (u.kind == QLatin1String("Contents") && u.level == level) headings << u.page;
    }
    // Both fields are read for each scope, so a stray letter in "to" stops even "Current page"
    // with an error.
    bool ok_start = false, ok_end = false;
    const int from = start->text().trimmed().toInt(&ok_start), to = end->text().trimmed().toInt(&ok_end);
    if (!ok_start || !ok_end)
        throw core::ValueError(QStringLiteral("invalid literal for int() with base 10: '%1'")
                                   .arg(!ok_start ? start->text() : end->text()));
    const int page = current ? units[*current].page : 1;
    const auto [low, high] = scope_range(pages, page, scope->currentText(), headings, from, to);
    QList<TranslationUnit> out;
    for (const QString &key : order) {
        const TranslationUnit &u = units[key];
        // The open unit passes in any case, so a diagram comment being edited is included although
        // the check box is off. The page limits, both inclusive, still apply to it.
        const bool kind_ok = u.kind == QLatin1String("Page") ||
                             (u.kind == QLatin1String("Comment") && include_comments->isChecked()) ||
                             (current && key == *current);
        if (kind_ok && u.page >= low && u.page <= high) out << u;
    }
    return out;
}

// The force argument overrides the check box but still needs a current unit. A page the viewer
// cannot show is reported in the status line and leaves the selection as it is.
void TranslatorDialog::follow_pdf(bool force) {
    if (!current || !(force || follow->isChecked())) return;
    try {
        viewer.goto_page(units[*current].page);
    } catch (const core::Error &e) {
        set_status(e.message());
    }
}

// Stops at the first Page unit with that number, passing over its comments; a page without text
// changes nothing.
void TranslatorDialog::go_page(int page) {
    for (const QString &key : order)
        if (units[key].kind == QLatin1String("Page") && units[key].page == page) {
            select(key);
            return;
        }
}

void TranslatorDialog::open_diagram(int position) {
    try {
        if (!current) return;
        const QList<QPair<qint64, int>> linked = viewer.page_diagrams(units[*current].page);
        // Positions count from 1: with two diagrams on the page, 1 and 2 are valid, while 0 and 3
        // bring up the error box.
        if (position < 1 || position > linked.size())
            throw core::ValueError(QStringLiteral("No linked diagram at this position."));
        viewer.open_diagram_from_text(linked[position - 1].first, linked[position - 1].second);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Diagram"), e.message());
    }
}

void TranslatorDialog::pair_paragraph(TranslationText *view) {
    if (!sync->isChecked()) return;
    const int line = view->textCursor().blockNumber() + 1;
    // The old mark is removed from both panes before the new one is set, so only one pair is
    // highlighted at a time.
    for (TranslationText *v : {original, translation}) {
        v->tag_remove(QStringLiteral("paired"), QStringLiteral("1.0"), QStringLiteral("end"));
        // To the line's end and its line break: "+1l" would stay on the last line and tag nothing.
        v->tag_add(QStringLiteral("paired"), QStringLiteral("%1.0").arg(line), QStringLiteral("%1.end+1c").arg(line));
    }
    TranslationText *other = view == original ? translation : original;
    other->see(QStringLiteral("%1.0").arg(line));
}

void TranslatorDialog::close_window() {
    // A running request is never cut off: the first attempt only asks for a pause, and the window
    // stays open until a later attempt finds the run ended.
    if (busy) {
        pause_translation();
        set_status(
            QStringLiteral("Pausing after the current request. Close again when it finishes; saved work is kept."));
        return;
    }
    if (guarded_save() == std::optional<bool>(false) && unsaved_edit() &&
        !toolkit::dialogs().ask_yes_no(this, QStringLiteral("Translator"),
                                       status->text() + QStringLiteral("\n\nClose and drop the edit?"),
                                       toolkit::DefaultAnswer::No))
        return;
    viewer.set_setting(QStringLiteral("translator_geometry"), QStringLiteral("%1x%2").arg(width()).arg(height()));
    // Widths are read before pane_layout is closed further down, and copied into options so that
    // the merge below stores them.
    const QMap<QString, int> widths = pane_layout->saved();
    for (auto it = widths.begin(); it != widths.end(); ++it) options.set(it.key(), it.value());
    options.set(QStringLiteral("sync_scroll"), sync_scroll->isChecked());
    options.set(QStringLiteral("reuse_phrases"), reuse_phrases->isChecked());
    options.set(QStringLiteral("shared_phrases"), shared_phrases);
    options.set(QStringLiteral("track_repeats"), track_repeats->isChecked());
    options.set(QStringLiteral("engine"), engine->currentText());
    options.set(QStringLiteral("editor_engine"), editor_engine->currentText());
    pane_layout->close();
    // This window's values win over the stored ones, while keys known only to the stored record
    // survive.
    store->merge(QStringLiteral("@options"), [this](std::optional<JsonRecord> stored) {
        JsonRecord merged = stored.value_or(JsonRecord());
        for (const auto &[key, value] : options.members()) merged.set(key, value);
        return merged;
    });
    // Set before close(), because closeEvent tests it; in the other order closeEvent would call
    // close_window again.
    closing_ = true;
    close();
}

// Handles both ways of closing. From the title bar, close_window runs first, and its refusal
// leaves closing_ false, so the event is ignored. Called directly, close_window has already set
// the flag and the event is simply accepted.
void TranslatorDialog::closeEvent(QCloseEvent *event) {
    // Inside this event close_window()'s own close() returns at once: the event itself decides.
    if (!closing_) close_window();
    if (closing_) event->accept();
    else event->ignore();
}

} // namespace eklo::book::translator
