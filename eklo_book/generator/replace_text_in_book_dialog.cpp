/*
 * Lets the user set up replacements on one of four tabs, find matches, review changes page by page
 * and write the ticked ones to stored page translations or an open text editor. Find, Preview and
 * Apply share find_changes, which reads the chosen scope and runs the current tab's rules over it.
 * Preview stores the changes in review_ with a signature of the options and the database id; Apply
 * computes them afresh and refuses if either differs. Find keeps offsets into the preview pane for
 * Previous and Next. After a write the review is cleared.
 */
#include "eklo_book/generator/replace_text_in_book_dialog.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/editor/translator/definition_sources.h"
#include "eklo_book/generator/text_structure_ui.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/text/line_diff.h"
#include "eklo_book/text/window/go_symbol_keyboard.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book {

namespace {

const QString TITLE = QStringLiteral("Replace Text in Book");
const QString NO_WORK = QStringLiteral("Select a replacement pair or smart cleanup.");
const QString TICKED = QString::fromUtf8("☑");
const QString UNTICKED = QString::fromUtf8("☐");
// The tab numbers must follow the order of the addTab calls in the constructor: selected_pairs,
// transform and has_match compare them with currentIndex() to decide whose controls count.
constexpr int TEXT_TAB = 0;
constexpr int TEXT_STYLES_TAB = 1;
constexpr int PARAGRAPH_STYLES_TAB = 2;
constexpr int SYMBOLS_TAB = 3;
const QString PRESETS_KEY = QStringLiteral("text_replace_presets");

// Created on the first call, so it does not depend on the order in which static objects of other
// source files are set up.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator"));
    return logger;
}

// `current` has to be one of `items`: on a list that is not editable, setCurrentText leaves the
// selection as it was when no entry has that text.
QComboBox *choice(QWidget *parent, const QStringList &items, const QString &current, const char *name = nullptr) {
    auto *combo = new QComboBox(parent);
    combo->addItems(items);
    combo->setCurrentText(current);
    if (name) combo->setObjectName(QLatin1String(name));
    return combo;
}

// One string per rule for search_signature. The unit separator keeps neighbouring fields apart:
// source "a" with replacement "bc" must not read the same as source "ab" with replacement "c".
QString rule_text(const text::TextRuleFields &f) {
    return QStringList{f.source,
                       f.replacement,
                       f.mode,
                       f.action,
                       f.find_style,
                       f.replacement_style,
                       f.find_word_style,
                       f.whole_word ? "1" : "0",
                       f.replacement_word_style,
                       f.case_sensitive ? "1" : "0"}
        .join(QChar(0x1f));
}

// The first line of the new text that is not a line of the old one, else its first 100 characters;
// at most 120 shown.
QString change_summary(const generator::ReplacementRow &row) {
    // Lines are compared whole and regardless of position. Going from "a", "b" to "a", "c" gives
    // "c"; a change that only removes lines has no new one, so the summary falls back to the start
    // of the new text.
    const QStringList old_lines = row.before.split(u'\n');
    QString summary;
    for (const QString &line : row.after.split(u'\n'))
        if (!old_lines.contains(line)) {
            summary = line;
            break;
        }
    if (summary.isNull()) summary = row.after.left(100);
    return summary.left(120);
}

} // namespace

// The build order matters: text_tab makes the Match case box that text_styles_tab copies from, and
// the two preset lists that fill_presets fills. Signals are connected once the widgets they
// concern are there, and the state they keep in step is set by one direct call.
ReplaceTextInBookDialog::ReplaceTextInBookDialog(QWidget *parent, ReplaceTextContext context_)
    : toolkit::TopWindow(parent), context(std::move(context_)) {
    setWindowTitle(context.editor ? QStringLiteral("Replace in Page Editor") : TITLE);
    resize(1050, 850);
    set_min_size(850, 760);
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    const QString note = context.editor
                             ? QStringLiteral("Changes stay in the page editor until you save the page.")
                             : QStringLiteral("Find and replace text, paragraph styles and diagram styles in saved "
                                              "book translations.");
    column->addWidget(new QLabel(note + QStringLiteral("\nBook: %1").arg(context.book_id), body));
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Language:"), body));
    language = choice(body, {"All translations", "uk", "ru", "en", "ja", "zh", "ko"}, "All translations");
    filters->addWidget(language);
    filters->addWidget(new QLabel(QStringLiteral("Scope:"), body));
    scope = context.editor ? choice(body, {"Current editor", "Selected text"}, "Current editor")
                           : choice(body, {"All pages", "Page range", "Selected text"}, "All pages");
    // Opened for a page editor, the dialog works on that editor's language alone, so the list is
    // cut down to it and locked.
    if (context.editor) {
        language->clear();
        language->addItem(context.editor->language);
        language->setEnabled(false);
    }
    filters->addWidget(scope);
    filters->addWidget(new QLabel(QStringLiteral("From:"), body));
    from_page = new QLineEdit(QStringLiteral("1"), body);
    from_page->setObjectName(QStringLiteral("from_page"));
    filters->addWidget(from_page);
    filters->addWidget(new QLabel(QStringLiteral("To:"), body));
    to_page = new QLineEdit(body);
    to_page->setObjectName(QStringLiteral("to_page"));
    filters->addWidget(to_page);
    filters->addWidget(new QLabel(QStringLiteral("(blank = last page)"), body));
    filters->addStretch();
    column->addLayout(filters);
    // find_changes reads the two page fields only for "Page range", so they are disabled for the
    // other scopes.
    const auto sync_range = [this] {
        const bool range = scope->currentText() == QLatin1String("Page range");
        from_page->setEnabled(range);
        to_page->setEnabled(range);
    };
    connect(scope, &QComboBox::currentTextChanged, this, sync_range);
    // The scope was chosen before the signal was connected, so the first state is set by hand.
    sync_range();

    tabs = new QTabWidget(body);
    tabs->setFixedHeight(260);
    tabs->addTab(text_tab(), QStringLiteral("Text"));
    tabs->addTab(text_styles_tab(), QStringLiteral("Text styles"));
    style_panel = new generator::StyleReplacementPanel;
    tabs->addTab(style_panel, QStringLiteral("Paragraph / diagram styles"));
    tabs->addTab(symbols_tab(), QStringLiteral("Symbols and cleanup"));
    fill_presets();
    column->addWidget(tabs);
    // Connected after the tabs are added: the first addTab changes the current tab, and the
    // preview pane this handler clears is made further down. Rules come from the current tab only,
    // so results found with another tab's rules are dropped on a switch.
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
        preview->clear();
        reset_review();
        set_status(QStringLiteral("Find or preview changes for the selected tab."));
    });

    auto *review_row = new QHBoxLayout;
    review_row->addWidget(new QLabel(QStringLiteral("Apply checked page translations:"), body));
    check_all = new QPushButton(QStringLiteral("Check all"), body);
    uncheck_all = new QPushButton(QStringLiteral("Uncheck all"), body);
    check_selected = new QPushButton(QStringLiteral("Check selected"), body);
    uncheck_selected = new QPushButton(QStringLiteral("Uncheck selected"), body);
    for (QPushButton *b : {check_all, uncheck_all, check_selected, uncheck_selected}) review_row->addWidget(b);
    review_row->addStretch();
    column->addLayout(review_row);
    replacement_results = new QTreeWidget(body);
    replacement_results->setObjectName(QStringLiteral("replacement_results"));
    replacement_results->setRootIsDecorated(false);
    replacement_results->setSelectionMode(QAbstractItemView::ExtendedSelection);
    replacement_results->setHeaderLabels({"Apply", "Page", "Language", "Changed text"});
    for (const auto &[col, width] : {std::pair{0, 55}, {1, 65}, {2, 85}, {3, 700}})
        replacement_results->setColumnWidth(col, width);
    replacement_results->header()->setStretchLastSection(true);
    // Three text lines, the header and a margin; the preview pane below takes the remaining height
    // through its stretch factor.
    replacement_results->setFixedHeight(replacement_results->fontMetrics().height() * 3 +
                                        replacement_results->header()->sizeHint().height() + 12);
    column->addWidget(replacement_results);
    // Lets eventFilter see the space bar in the list.
    replacement_results->installEventFilter(this);
    connect(check_all, &QPushButton::clicked, this, [this] { set_checked(true, false); });
    connect(uncheck_all, &QPushButton::clicked, this, [this] { set_checked(false, false); });
    connect(check_selected, &QPushButton::clicked, this, [this] { set_checked(true, true); });
    connect(uncheck_selected, &QPushButton::clicked, this, [this] { set_checked(false, true); });
    // Only a click in the Apply column toggles a page. Clicks in the other columns just select
    // rows, which is what Check selected and Uncheck selected work on.
    connect(replacement_results, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int col) {
        if (col != 0) return;
        review_.toggle(item->data(0, Qt::UserRole).toLongLong());
        sync_review_marks();
    });

    preview = new QPlainTextEdit(body);
    preview->setReadOnly(true);
    preview->setWordWrapMode(QTextOption::WordWrap);
    preview->setMinimumHeight(preview->fontMetrics().lineSpacing() * 8);
    column->addWidget(preview, 1);
    status = new QLabel(QStringLiteral("Select pairs, then preview the affected pages."), body);
    status->setStyleSheet(QStringLiteral("color: #555555"));
    status->setWordWrap(true);
    status->setMaximumWidth(800);
    column->addWidget(status);

    auto *buttons = new QHBoxLayout;
    find_button = new QPushButton(QStringLiteral("Find"), body);
    previous_button = new QPushButton(QStringLiteral("Previous"), body);
    next_button = new QPushButton(QStringLiteral("Next"), body);
    preview_button = new QPushButton(QStringLiteral("Preview"), body);
    undo_button = new QPushButton(QStringLiteral("Undo last replacement"), body);
    apply_button = new QPushButton(QStringLiteral("Apply"), body);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), body);
    for (QPushButton *b : {find_button, previous_button, next_button, preview_button, undo_button})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(apply_button);
    buttons->addWidget(cancel_button);
    column->addLayout(buttons);
    setCentralWidget(body);
    // The actions report bad input and stale state by throwing, so the handlers of the working
    // buttons go through run(); an exception must not escape into Qt's event loop.
    connect(find_button, &QPushButton::clicked, this, [this] { run([this] { find_matches(); }); });
    connect(previous_button, &QPushButton::clicked, this, [this] { run([this] { navigate_match(-1); }); });
    connect(next_button, &QPushButton::clicked, this, [this] { run([this] { navigate_match(1); }); });
    connect(preview_button, &QPushButton::clicked, this, [this] { run([this] { preview_changes(); }); });
    connect(undo_button, &QPushButton::clicked, this, [this] { run([this] { undo_last(); }); });
    connect(apply_button, &QPushButton::clicked, this, [this] { run([this] { apply(); }); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
}

// Builds the page for free text rules. The controls at the top describe one rule that
// selected_pairs reads directly; Add turns it into a row in rules_column_ and frees the controls
// for the next one.
QWidget *ReplaceTextInBookDialog::text_tab() {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *tab = new QWidget(scroll);
    auto *column = new QVBoxLayout(tab);
    auto *frame = new QGroupBox(QStringLiteral("Custom pairs"), tab);
    auto *grid = new QGridLayout(frame);
    // "Any" is a choice for searching only. The replacement list is built from the plain style
    // ids, because a paragraph has to receive a definite style.
    QStringList any_style{"Any"};
    any_style += book_text_styles::STYLE_IDS;
    search_mode = choice(frame, {"Literal", "Template"}, "Literal", "search_mode");
    match_action = choice(frame, {"Replace text", "Replace style", "Bold", "Italic", "Bold Italic", "Underline"},
                          "Replace text", "match_action");
    whole_word = new QCheckBox(QStringLiteral("Whole word"), frame);
    whole_word->setObjectName(QStringLiteral("whole_word"));
    case_sensitive = new QCheckBox(QStringLiteral("Match case"), frame);
    case_sensitive->setObjectName(QStringLiteral("case_sensitive"));
    case_sensitive->setChecked(true);
    find_style = choice(frame, any_style, "Any", "find_style");
    replacement_style = choice(frame, book_text_styles::STYLE_IDS, "Body", "replacement_style");
    find_text = new QComboBox(frame);
    find_text->setEditable(true);
    find_text->setObjectName(QStringLiteral("find_text"));
    find_word_style = choice(frame, text::WORD_STYLES, "Any", "find_word_style");
    replace_text = new QComboBox(frame);
    replace_text->setEditable(true);
    replace_text->setObjectName(QStringLiteral("replace_text"));
    add_button = new QPushButton(QStringLiteral("Add"), frame);
    save_find_preset = new QPushButton(QStringLiteral("Save to list"), frame);
    save_find_preset->setObjectName(QStringLiteral("save_find_preset"));
    save_replace_preset = new QPushButton(QStringLiteral("Save to list"), frame);
    save_replace_preset->setObjectName(QStringLiteral("save_replace_preset"));
    find_keyboard = new QPushButton(QStringLiteral("Go Keyboard..."), frame);
    replace_keyboard = new QPushButton(QStringLiteral("Go Keyboard..."), frame);
    int r = 0;
    // Lays out one grid row: label, then up to four widgets in columns 1 to 4. The row counter is
    // captured by reference, so the calls below set the order on screen.
    const auto row = [&](const QString &label, QWidget *a, QWidget *b = nullptr, QWidget *c = nullptr,
                         QWidget *d = nullptr) {
        grid->addWidget(new QLabel(label, frame), r, 0);
        grid->addWidget(a, r, 1);
        if (b) grid->addWidget(b, r, 2);
        if (c) grid->addWidget(c, r, 3);
        if (d) grid->addWidget(d, r, 4);
        ++r;
    };
    row(QStringLiteral("Search mode:"), search_mode, whole_word);
    row(QStringLiteral("Action:"), match_action, case_sensitive);
    row(QStringLiteral("Find paragraph style:"), find_style);
    row(QStringLiteral("Replace style:"), replacement_style);
    row(QStringLiteral("Find:"), find_text, find_keyboard, save_find_preset, add_button);
    row(QStringLiteral("Word style:"), find_word_style);
    row(QStringLiteral("Replace:"), replace_text, replace_keyboard, save_replace_preset);
    column->addWidget(frame);
    for (const char *help :
         {"Template: Диа. {число} → Bold, or replace with Diagram {число}.",
          "{число} = number; {слово} = word; {текст} = text within one line. Repeated {слово} matches different words; "
          "Replace uses them in order.",
          "Use {число1}, {число2} for different values. {abc} = one letter: a, b or c (case-sensitive).",
          "Find paragraph style: H0–H6, D0–D3, TOC1–TOC6, Body, Note. Leave Find empty to match all paragraphs of that "
          "style.",
          "Word style filters inline emphasis; Regular = no inline emphasis. Any = all word styles.",
          "Replace style changes the whole matching paragraph and preserves inline emphasis. Technical links and "
          "symbols are excluded from style search."}) {
        auto *label = new QLabel(QString::fromUtf8(help), tab);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    // Empty at first; add_rule appends its rows here. The stretch added after it keeps them
    // directly under the help texts.
    rules_column_ = new QVBoxLayout;
    column->addLayout(rules_column_);
    column->addStretch();
    scroll->setWidget(tab);
    // Only the fields the chosen action uses stay enabled. This also steers the symbol keyboard,
    // since open_symbol_keyboard and insert_symbol ignore a disabled field.
    const auto sync_action = [this] {
        const QString action = match_action->currentText();
        replacement_style->setEnabled(action == QLatin1String("Replace style"));
        replace_text->setEnabled(action == QLatin1String("Replace text"));
        save_replace_preset->setEnabled(action == QLatin1String("Replace text"));
    };
    connect(match_action, &QComboBox::currentTextChanged, this, sync_action);
    sync_action();
    connect(add_button, &QPushButton::clicked, this, [this] { add_rule(); });
    connect(find_keyboard, &QPushButton::clicked, this, [this] { open_symbol_keyboard(find_text->lineEdit()); });
    connect(replace_keyboard, &QPushButton::clicked, this, [this] { open_symbol_keyboard(replace_text->lineEdit()); });
    // The inner line edits are watched, not the combo boxes, because the line edit is what holds
    // the caret and the selection that eventFilter saves on loss of focus.
    for (QComboBox *field : {find_text, replace_text}) field->lineEdit()->installEventFilter(this);
    connect(save_find_preset, &QPushButton::clicked, this, [this] { save_preset(find_text); });
    connect(save_replace_preset, &QPushButton::clicked, this, [this] { save_preset(replace_text); });
    // A preset picked sets the search mode: any in Find, a template in Replace.
    connect(find_text, &QComboBox::textActivated, this, [this](const QString &text) {
        for (const auto &preset : presets_)
            if (preset.first == text) search_mode->setCurrentText(preset.second);
    });
    // textActivated comes from a user's choice, not from setCurrentText, so refilling the lists in
    // fill_presets leaves the search mode alone. A literal preset picked here also leaves it, so a
    // Template search can have plain replacement text.
    connect(replace_text, &QComboBox::textActivated, this, [this](const QString &text) {
        for (const auto &preset : presets_)
            if (preset.first == text && preset.second == QLatin1String("Template"))
                search_mode->setCurrentText(preset.second);
    });
    return scroll;
}

// Builds the page that changes formatting and leaves the wording alone. Its controls yield exactly
// one rule in selected_pairs, either for words or for whole paragraphs, depending on the Change
// list.
QWidget *ReplaceTextInBookDialog::text_styles_tab() {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *tab = new QWidget(scroll);
    auto *column = new QVBoxLayout(tab);
    QStringList any_style{"Any"};
    any_style += book_text_styles::STYLE_IDS;
    auto *find = new QGroupBox(QStringLiteral("Text to find"), tab);
    auto *grid = new QGridLayout(find);
    style_text = new QLineEdit(find);
    style_text->setObjectName(QStringLiteral("style_text"));
    style_paragraph = choice(find, any_style, "Body", "style_paragraph");
    style_search_mode = choice(find, {"Literal", "Template"}, "Literal", "style_search_mode");
    style_whole_word = new QCheckBox(QStringLiteral("Whole word"), find);
    style_whole_word->setObjectName(QStringLiteral("style_whole_word"));
    style_case_sensitive = new QCheckBox(QStringLiteral("Match case"), find);
    style_case_sensitive->setObjectName(QStringLiteral("style_case_sensitive"));
    // Needs the Text tab to exist already. The starting state is copied here, since the
    // connections below carry over later changes only.
    style_case_sensitive->setChecked(case_sensitive->isChecked());
    style_keyboard = new QPushButton(QStringLiteral("Go Keyboard..."), find);
    grid->addWidget(style_text, 0, 0, 1, 4);
    grid->addWidget(style_keyboard, 0, 4);
    style_text->installEventFilter(this);
    connect(style_keyboard, &QPushButton::clicked, this, [this] { open_symbol_keyboard(style_text); });
    grid->addWidget(new QLabel(QStringLiteral("Paragraph style to search:"), find), 1, 0);
    grid->addWidget(style_paragraph, 1, 1);
    grid->addWidget(style_search_mode, 1, 2);
    grid->addWidget(style_whole_word, 2, 0);
    grid->addWidget(style_case_sensitive, 2, 1);
    column->addWidget(find);
    auto *kind_row = new QHBoxLayout;
    kind_row->addWidget(new QLabel(QStringLiteral("Change:"), tab));
    style_kind = choice(tab, {"Word formatting", "Paragraph style"}, "Word formatting", "style_kind");
    kind_row->addWidget(style_kind);
    kind_row->addStretch();
    column->addLayout(kind_row);
    auto *words = new QGroupBox(QStringLiteral("Word formatting"), tab);
    auto *words_row = new QHBoxLayout(words);
    word_style_from = choice(words, text::WORD_STYLES, "Any", "word_style_from");
    // The first entry of the shared list is left out of the targets.
    word_style_to = choice(words, text::WORD_STYLES.mid(1), "Regular", "word_style_to");
    words_row->addWidget(new QLabel(QStringLiteral("From:"), words));
    words_row->addWidget(word_style_from);
    words_row->addWidget(new QLabel(QStringLiteral("To:"), words));
    words_row->addWidget(word_style_to);
    words_row->addStretch();
    column->addWidget(words);
    auto *paragraphs = new QGroupBox(QStringLiteral("Paragraph style"), tab);
    auto *paragraphs_row = new QHBoxLayout(paragraphs);
    paragraph_style_from = choice(paragraphs, any_style, "Body", "paragraph_style_from");
    paragraph_style_to = choice(paragraphs, book_text_styles::STYLE_IDS, "Body", "paragraph_style_to");
    paragraphs_row->addWidget(new QLabel(QStringLiteral("From:"), paragraphs));
    paragraphs_row->addWidget(paragraph_style_from);
    paragraphs_row->addWidget(new QLabel(QStringLiteral("To:"), paragraphs));
    paragraphs_row->addWidget(paragraph_style_to);
    paragraphs_row->addStretch();
    column->addWidget(paragraphs);
    for (const char *help :
         {"Word formatting changes only the matching words or phrase. Regular removes their formatting.",
          "Paragraph style changes the whole paragraph containing the text. From = Any matches every "
          "source style.",
          "Leave Text empty to change every paragraph of the selected source style."})
        column->addWidget(new QLabel(QString::fromUtf8(help), tab));
    column->addStretch();
    scroll->setWidget(tab);
    // One value shown twice: the paragraph style searched is the paragraph frame's From; Match case
    // is the Text tab's.
    connect(style_paragraph, &QComboBox::currentTextChanged, paragraph_style_from, &QComboBox::setCurrentText);
    // The two connections do not chase each other, because a combo box signals only a real change.
    // Picking "H1" in one list sets the other, whose signal sets the first to the "H1" it already
    // has, and there it ends. The Match case pair below works the same way.
    connect(paragraph_style_from, &QComboBox::currentTextChanged, style_paragraph, &QComboBox::setCurrentText);
    connect(style_case_sensitive, &QCheckBox::toggled, case_sensitive, &QCheckBox::setChecked);
    connect(case_sensitive, &QCheckBox::toggled, style_case_sensitive, &QCheckBox::setChecked);
    // Exactly one of the two frames is enabled, matching the branch selected_pairs takes for the
    // same setting.
    const auto sync_kind = [this, words, paragraphs] {
        const bool paragraph = style_kind->currentText() == QLatin1String("Paragraph style");
        words->setEnabled(!paragraph);
        paragraphs->setEnabled(paragraph);
    };
    connect(style_kind, &QComboBox::currentTextChanged, this, sync_kind);
    sync_kind();
    return scroll;
}

// Loads the presets into presets_ and into both lists. Without a settings store the presets come
// from session_presets_. Called at start and after each saved preset.
void ReplaceTextInBookDialog::fill_presets() {
    const QJsonValue stored = context.settings ? context.settings->get(PRESETS_KEY) : QJsonValue(session_presets_);
    presets_ = generator::merged_replace_presets(stored);
    for (QComboBox *field : {find_text, replace_text}) {
        const QString current = field->currentText();
        // clear() also empties the edit line, so the text being typed is put aside above and
        // restored below; otherwise saving a preset from one field would wipe the other.
        field->clear();
        for (const auto &preset : presets_) field->addItem(preset.first);
        field->setCurrentText(current);
    }
}

// Saves the field's text as typed, including outer spaces; trimming serves only to turn away blank
// input. The preset is stored with the search mode of the Text tab and appears in both lists,
// whichever field it came from.
void ReplaceTextInBookDialog::save_preset(QComboBox *field) {
    const QString value = field->currentText();
    if (value.trimmed().isEmpty()) {
        set_status(QStringLiteral("Enter a word or template to save to the list."));
        return;
    }
    // A rule is built only to test the text: its constructor throws for fields it rejects, so a
    // faulty template is reported now and does not reach the stored presets.
    text::TextRuleFields fields;
    fields.source = value;
    fields.mode = search_mode->currentText();
    try {
        text::TextRule rule(fields);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Save to list"), e.message());
        return;
    }
    // Starts from the saved presets, not from presets_, which is the merged list made for display.
    // The text is the key, so saving "x" first as Literal and then as Template leaves one entry,
    // Template.
    QJsonObject saved;
    for (const auto &[text, mode] : generator::saved_replace_presets(
             context.settings ? context.settings->get(PRESETS_KEY) : QJsonValue(session_presets_)))
        saved.insert(text, mode);
    saved.insert(value, search_mode->currentText());
    // The store is written before fill_presets, which reads it back to rebuild the lists.
    if (context.settings) context.settings->set(PRESETS_KEY, saved);
    else session_presets_ = saved;
    fill_presets();
    field->setCurrentText(value);
    set_status(QStringLiteral("Saved to the Find and Replace lists."));
}

// Builds the page with the fixed symbol pairs and the blank-line cleanup. Both are read through
// selected_pairs and cleanup_in_force, and only while this tab is current.
QWidget *ReplaceTextInBookDialog::symbols_tab() {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *tab = new QWidget(scroll);
    auto *column = new QVBoxLayout(tab);
    auto *pairs = new QGroupBox(QStringLiteral("Replacement pairs"), tab);
    auto *grid = new QGridLayout(pairs);
    const qsizetype n = generator::LEGACY_TEXT_SYMBOL_PAIRS.size();
    // Two columns filled downwards, the first taking the odd one. With 5 pairs half is 3: numbers
    // 0 to 2 go to rows 0 to 2 of the first column, 3 and 4 to rows 0 and 1 of the second.
    const qsizetype half = (n + 1) / 2;
    for (qsizetype i = 0; i < n; ++i) {
        const auto &[find, replace] = generator::LEGACY_TEXT_SYMBOL_PAIRS[i];
        auto *box = new QCheckBox(find + QStringLiteral("  ->  ") + replace, pairs);
        grid->addWidget(box, int(i % half), int(i / half));
        // The position in symbol_pairs equals the position in the table of pairs. selected_pairs
        // looks the texts up by that index, so no pair may be skipped here.
        symbol_pairs << box;
    }
    column->addWidget(pairs);
    auto *cleanup = new QGroupBox(QStringLiteral("Smart cleanup"), tab);
    auto *row = new QHBoxLayout(cleanup);
    smart_cleanup = new QCheckBox(QStringLiteral("Remove blank lines after paragraphs with style:"), cleanup);
    QStringList styles{"All D styles"};
    for (const QString &style : book_text_styles::STYLE_IDS) styles << style;
    cleanup_style = choice(cleanup, styles, "D1");
    row->addWidget(smart_cleanup);
    row->addWidget(cleanup_style);
    row->addStretch();
    column->addWidget(cleanup);
    column->addWidget(
        new QLabel(QStringLiteral("Smart cleanup keeps the heading and the next paragraph on separate lines."), tab));
    column->addStretch();
    // Ticking cleanup unticks the pairs. It does not lock them: pairs ticked afterwards stay on,
    // and transform then applies them before the cleanup.
    connect(smart_cleanup, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) return;
        for (QCheckBox *box : symbol_pairs) box->setChecked(false);
    });
    scroll->setWidget(tab);
    return scroll;
}

// Opens the keyboard for one field. The field is fixed at this moment, so symbols go to it
// wherever the focus is later.
void ReplaceTextInBookDialog::open_symbol_keyboard(QLineEdit *field) {
    if (!field->isEnabled()) return;
    // The callback holds guarded pointers, because the keyboard may still call it after the dialog
    // or the field is gone; they are null then and the symbol is dropped.
    QPointer<ReplaceTextInBookDialog> self(this);
    QPointer<QLineEdit> target(field);
    open_keyboard(
        this,
        [self, target](const QString &symbol) {
            if (self && target) self->insert_symbol(target, symbol);
        },
        QStringLiteral("Symbols are inserted into the chosen Replace field."));
}

// Puts a symbol where the user last was in the field. While the field has the focus its own caret
// counts; otherwise the place saved by eventFilter on leaving it is restored first.
void ReplaceTextInBookDialog::insert_symbol(QLineEdit *field, const QString &symbol) {
    if (!field->isEnabled()) return;
    const bool focused = field->hasFocus();
    if (!focused) {
        const auto kept = kept_selection_.find(field);
        if (kept != kept_selection_.end()) {
            // The text may have become shorter since the place was saved, so both values are
            // clamped. A saved start of 5 and length of 3 in a text now 6 long give start 5 and
            // length 1.
            const int size = int(field->text().size());
            const int start = std::min(kept->first, size);
            const int length = std::min(kept->second, size - start);
            if (length > 0) field->setSelection(start, length);
            else field->setCursorPosition(start);
        }
    }
    field->insert(symbol); // replaces the selection when there is one
    // Stores the caret behind the symbol with no selection, so that the next symbol follows this
    // one and does not replace it. With "cde" selected in "abcdefg" (start 2, length 3), inserting
    // one symbol gives "ab", the symbol and "fg", and saves position 3.
    if (!focused) kept_selection_[field] = {field->cursorPosition(), 0};
}

// Does two jobs: it saves caret and selection when one of the three search fields loses the focus,
// and it handles the space bar in the result list. The focus event is only observed and still goes
// on to its field.
bool ReplaceTextInBookDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusOut) {
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (field && (field == style_text || field == find_text->lineEdit() || field == replace_text->lineEdit()))
            kept_selection_[field] = field->hasSelectedText()
                                         ? std::pair(field->selectionStart(), int(field->selectedText().size()))
                                         : std::pair(field->cursorPosition(), 0);
    }
    if (watched == replacement_results && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        // Space toggles the topmost selected row, even when several are selected; larger groups
        // are for the Check selected buttons.
        for (int i = 0; i < replacement_results->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = replacement_results->topLevelItem(i);
            if (!item->isSelected()) continue;
            review_.toggle(item->data(0, Qt::UserRole).toLongLong());
            sync_review_marks();
            break;
        }
        // The key is consumed even with no row selected, so the list does not act on it as well.
        return true;
    }
    return toolkit::TopWindow::eventFilter(watched, event);
}

// Runs a button's action and shows an exception as an error box. An action that throws stops where
// it is, so its checks have to come before its changes.
void ReplaceTextInBookDialog::run(const std::function<void()> &action) {
    try {
        action();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
    }
}

// Turns the controls of the current tab into rules, in the order transform applies them. A rule's
// constructor throws on fields it rejects, so this can fail for a half-typed template; the buttons
// reach it through run().
QList<text::TextRule> ReplaceTextInBookDialog::selected_pairs() const {
    QList<text::TextRule> rules;
    if (tabs->currentIndex() == SYMBOLS_TAB) {
        for (qsizetype i = 0; i < symbol_pairs.size(); ++i)
            if (symbol_pairs[i]->isChecked()) {
                // Fields not set here keep the defaults of TextRuleFields.
                text::TextRuleFields fields;
                fields.source = generator::LEGACY_TEXT_SYMBOL_PAIRS[i].first;
                fields.replacement = generator::LEGACY_TEXT_SYMBOL_PAIRS[i].second;
                rules << text::TextRule(fields);
            }
        return rules;
    }
    // This tab has no text rules; transform, has_match and has_work ask style_panel instead.
    if (tabs->currentIndex() == PARAGRAPH_STYLES_TAB) return rules;
    // This tab yields a rule even when the text is empty, which selects paragraphs by style alone.
    // For that reason has_work is true whenever this tab is current.
    if (tabs->currentIndex() == TEXT_STYLES_TAB) {
        text::TextRuleFields fields;
        fields.source = style_text->text();
        fields.mode = style_search_mode->currentText();
        fields.whole_word = style_whole_word->isChecked();
        fields.case_sensitive = style_case_sensitive->isChecked();
        fields.find_style = style_paragraph->currentText();
        if (style_kind->currentText() == QLatin1String("Paragraph style")) {
            fields.action = QStringLiteral("Replace style");
            fields.replacement_style = paragraph_style_to->currentText();
            // A paragraph change ignores the word list in the disabled frame, so the filter is set
            // to "Any" here and not taken from that list.
            fields.find_word_style = QStringLiteral("Any");
        } else {
            fields.action = QStringLiteral("Replace word style");
            fields.find_word_style = word_style_from->currentText();
            fields.replacement_word_style = word_style_to->currentText();
        }
        rules << text::TextRule(fields);
        return rules;
    }
    // Ticked rows come first, in the order they were added, and the rule still in the entry
    // controls runs last.
    for (const CustomRule &custom : custom_rules_)
        if (custom.tick->isChecked()) rules << custom.rule;
    // The entry controls count only with a search text or a narrowed style. Without this test,
    // controls left at their starting values would add a rule with nothing to search for.
    if (!find_text->currentText().isEmpty() || find_style->currentText() != QLatin1String("Any") ||
        find_word_style->currentText() != QLatin1String("Any")) {
        text::TextRuleFields fields;
        fields.source = find_text->currentText();
        fields.replacement = replace_text->currentText();
        fields.mode = search_mode->currentText();
        fields.action = match_action->currentText();
        fields.find_style = find_style->currentText();
        fields.replacement_style = replacement_style->currentText();
        fields.find_word_style = find_word_style->currentText();
        fields.whole_word = whole_word->isChecked();
        fields.case_sensitive = case_sensitive->isChecked();
        rules << text::TextRule(fields);
    }
    return rules;
}

// The style to clean up after, or nothing when the cleanup is off or another tab is current. A
// tick left on the Symbols tab therefore has no effect on the other tabs.
std::optional<QString> ReplaceTextInBookDialog::cleanup_in_force() const {
    if (tabs->currentIndex() == SYMBOLS_TAB && smart_cleanup->isChecked()) return cleanup_style->currentText();
    return std::nullopt;
}

// Guards the searches and writes. Cleanup alone is enough, and so is a style mapping on the
// paragraph tab, although neither appears in selected_pairs.
bool ReplaceTextInBookDialog::has_work() const {
    return !selected_pairs().isEmpty() || cleanup_in_force() ||
           (tabs->currentIndex() == PARAGRAPH_STYLES_TAB && !style_panel->replacements().isEmpty());
}

// Puts the options that shape a result into one string: tab, rules, style mapping, cleanup, scope,
// page fields and language. Changing the last page from "10" to "12" after a preview gives another
// string, so apply refuses and navigate_match searches again. The text itself and the database are
// not part of it; apply checks those by other means.
QString ReplaceTextInBookDialog::search_signature() const {
    QStringList parts{QString::number(tabs->currentIndex())};
    for (const text::TextRule &rule : selected_pairs()) parts << rule_text(rule);
    if (tabs->currentIndex() == PARAGRAPH_STYLES_TAB) {
        // QMap runs in key order, so the same mapping gives the same string however it was
        // entered.
        const QMap<QString, QString> mapping = style_panel->replacements();
        for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) parts << it.key() + u'>' + it.value();
        parts << (style_panel->clear->isChecked() ? QStringLiteral("clear") : QString());
    }
    parts << cleanup_in_force().value_or(QString()) << scope->currentText() << from_page->text() << to_page->text()
          << language->currentText();
    return parts.join(QChar(0x1e));
}

// Applies the rules one after another, each to the output of the one before: with "a" to "b"
// followed by "b" to "c", the text "a" ends as "c". Cleanup comes last, so it sees the finished
// lines.
QString ReplaceTextInBookDialog::transform(const QString &text) const {
    QString out = text;
    for (const text::TextRule &rule : selected_pairs()) out = rule.apply(out);
    if (tabs->currentIndex() == PARAGRAPH_STYLES_TAB) out = style_panel->transform(out);
    if (const auto style = cleanup_in_force())
        out = editor::pdf_text_structure::remove_blank_lines_after_style(out, *style);
    return out;
}

// Tells whether Find should list a text. On the paragraph tab one non-blank line whose style is a
// key of the mapping is enough; elsewhere one matching rule is. Smart cleanup is not a rule and
// has no matches to show, so its effect appears in Preview.
bool ReplaceTextInBookDialog::has_match(const QString &text) const {
    if (tabs->currentIndex() == PARAGRAPH_STYLES_TAB) {
        const QMap<QString, QString> mapping = style_panel->replacements();
        for (const QString &line : text.split(u'\n'))
            if (!line.trimmed().isEmpty() && mapping.contains(book_text_styles::paragraph_style(line.trimmed()).style))
                return true;
        return false;
    }
    const QList<text::TextRule> rules = selected_pairs();
    return std::any_of(rules.begin(), rules.end(), [&](const text::TextRule &rule) { return rule.matches(text); });
}

// True for the two scopes that work on an open editor. Both leave the stored translations alone,
// and both use row id -1.
bool ReplaceTextInBookDialog::editor_scope() const {
    return scope->currentText() == QLatin1String("Current editor") ||
           scope->currentText() == QLatin1String("Selected text");
}

// Gives the editor to work on or throws, so callers need no null test. A dialog opened for a page
// editor stays with that one; otherwise the active editor is asked for at each call and may differ
// from the last.
QPlainTextEdit *ReplaceTextInBookDialog::scope_editor() const {
    if (context.editor) {
        if (!context.editor->editor) throw core::ValueError(QStringLiteral("The page editor is closed."));
        return context.editor->editor;
    }
    QPlainTextEdit *editor = context.active_editor ? context.active_editor() : nullptr;
    if (!editor) throw core::ValueError(QStringLiteral("Open the text editor and select text first."));
    return editor;
}

// Returns the text to change with its position in the document. A selection is widened to whole
// lines, because paragraph styles are read from the line as a whole. In "ab", "cd", "ef" on three
// lines, selecting from "d" up to the start of "ef" (4 to 6) gives 3 to 5, the line "cd".
ReplaceTextInBookDialog::EditorRange ReplaceTextInBookDialog::read_editor() const {
    QPlainTextEdit *editor = scope_editor();
    const QString all = editor->toPlainText();
    if (scope->currentText() == QLatin1String("Current editor")) return {editor, 0, int(all.size()), all};
    const QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection()) throw core::ValueError(QStringLiteral("Select text in the open book text editor."));
    const int first = cursor.selectionStart();
    int last = cursor.selectionEnd();
    if (last > first && all.at(last - 1) == u'\n') --last; // ends at a line's start: not that line
    // The test for 0 is needed: lastIndexOf takes -1 as the last character and would look from the
    // end of the text. In the first line it finds no break, and -1 + 1 gives 0.
    const int start = first > 0 ? int(all.lastIndexOf(u'\n', first - 1) + 1) : 0;
    qsizetype end = all.indexOf(u'\n', std::max(last, start));
    // The last line has no break after it, so the range runs to the end of the text.
    if (end < 0) end = all.size();
    return {editor, start, int(end), all.mid(start, end - start)};
}

// The search behind Find, Preview and Apply. With matching_only the rows are texts that contain a
// match, and their new text stays empty; without it they are texts that the rules really change.
// It also refreshes state used later: row_languages_, and editor_read_ or source_database_
// depending on the scope.
QList<generator::ReplacementRow> ReplaceTextInBookDialog::find_changes(bool matching_only) {
    if (!has_work()) return {};
    if (editor_scope()) {
        const EditorRange range = read_editor();
        // apply needs this exact range and text to check the editor and to write back. Key -1
        // stands for the editor text, which has no translation id.
        editor_read_ = range;
        row_languages_[-1] = language->currentText();
        const QString after = transform(range.text);
        // The two tests can differ: replacing a word with itself is a match for Find but no change
        // for Preview.
        const bool keep = matching_only ? has_match(range.text) : after != range.text;
        if (!keep) return {};
        const int page = context.editor ? context.editor->page : context.current_page();
        // The new text comes before the old one in the row, here and in the rows below.
        return {generator::ReplacementRow{-1, page, matching_only ? QString() : after, range.text}};
    }
    generator::PageTextQuery query;
    query.book_id = context.book_id;
    query.language = language->currentText();
    if (scope->currentText() == QLatin1String("Page range")) {
        const auto [from, to] = editor::pdf_text_structure::page_range(QStringLiteral("Page range"), from_page->text(),
                                                                       to_page->text());
        query.from = from;
        query.to = to;
    }
    // The database id is read over the same connection as the texts, so it names the database they
    // came from. apply compares it with the previewed one and hands it to write_changes.
    const auto [database, texts] = on_books_connection(context.open_connection, [&](BooksConnection &books) {
        return std::pair(database_identity(books.config).id, generator::read_page_texts(books, query));
    });
    source_database_ = database;
    QList<generator::ReplacementRow> rows;
    for (const generator::StoredPageText &stored : texts) {
        // Recorded for each text read, including those that give no row; the lists and headings
        // look the language up by translation id.
        row_languages_[stored.translation_id] = stored.language;
        if (matching_only) {
            if (has_match(stored.text))
                rows << generator::ReplacementRow{stored.translation_id, stored.page, {}, stored.text};
            continue;
        }
        const QString after = transform(stored.text);
        if (after != stored.text)
            rows << generator::ReplacementRow{stored.translation_id, stored.page, after, stored.text};
    }
    return rows;
}

// Writes the matching lines with their numbers into the preview pane and notes where each match
// lies in that pane. It searches the text as it stands, without applying the rules.
void ReplaceTextInBookDialog::find_matches() {
    const QList<generator::ReplacementRow> found = find_changes(true);
    matches_.clear();
    match_index_ = -1;
    // navigate_match compares this with the current options to learn whether the list still fits
    // them.
    matches_signature_ = search_signature();
    const QList<text::TextRule> rules = selected_pairs();
    QString shown;
    for (const generator::ReplacementRow &row : found) {
        const QString lang = row_languages_.value(row.page_translation_id);
        shown += QStringLiteral("Page %1 [%2]\n").arg(row.page_number).arg(lang);
        const QStringList lines = row.before.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QList<std::pair<qsizetype, qsizetype>> spans;
            if (tabs->currentIndex() == PARAGRAPH_STYLES_TAB) {
                // A style mapping concerns the paragraph as a whole, so the whole line is marked.
                if (has_match(lines[i])) spans.append({0, lines[i].size()});
            } else {
                // Each rule is tried on the original line, while transform chains them. Spans of
                // different rules may overlap, and each counts as a match of its own.
                for (const text::TextRule &rule : rules) spans += rule.match_spans(lines[i]);
            }
            if (spans.isEmpty()) continue;
            // Spans were gathered rule by rule; sorting makes Next move from left to right within
            // the line.
            std::sort(spans.begin(), spans.end());
            const QString head = QStringLiteral("%1: ").arg(i + 1);
            // Positions are computed before the line is added, when shown ends exactly where the
            // line will start. After "Page 3 [ru]" and its break (12 characters) and "1: " (3), a
            // match at 4 to 6 in the line lies at 19 to 21. The line number refers to the page
            // text, not to the pane.
            for (const auto &[start, end] : spans)
                matches_ << Match{row.page_number, lang, int(i + 1), int(shown.size() + head.size() + start),
                                  int(shown.size() + head.size() + end)};
            shown += head + lines[i] + u'\n';
        }
        shown += u'\n';
    }
    preview->setPlainText(shown);
    set_status(QStringLiteral("Found %1 matches in %2 page translations. Use Previous / Next to navigate.")
                   .arg(matches_.size())
                   .arg(found.size()));
}

// Moves to the next or previous match, running the search first when there is none or the options
// have changed. This is why Next works without pressing Find.
void ReplaceTextInBookDialog::navigate_match(int step) {
    if (matches_.isEmpty() || matches_signature_ != search_signature()) find_matches();
    if (matches_.isEmpty()) return;
    const int n = int(matches_.size());
    // After a fresh search the index is -1, so Next begins at the first match and Previous at the
    // last. Later steps wrap round: with 3 matches, index 0 and step -1, (-1 % 3 + 3) % 3 gives 2.
    // Adding n is needed because % keeps the minus sign in C++.
    if (match_index_ < 0) match_index_ = step > 0 ? 0 : n - 1;
    else match_index_ = ((match_index_ + step) % n + n) % n;
    const Match &m = matches_[match_index_];
    // The mark is drawn over the text without changing the document, and setting the list below
    // replaces the mark of the previous match.
    QTextEdit::ExtraSelection highlight;
    highlight.cursor = QTextCursor(preview->document());
    highlight.cursor.setPosition(m.start);
    highlight.cursor.setPosition(m.end, QTextCursor::KeepAnchor);
    highlight.format.setBackground(QColor(QStringLiteral("#ffe99b")));
    preview->setExtraSelections({highlight});
    // The caret is moved separately and without a selection; ensureCursorVisible scrolls to the
    // caret, not to the mark.
    QTextCursor at(preview->document());
    at.setPosition(m.start);
    preview->setTextCursor(at);
    preview->ensureCursorVisible();
    if (context.turn_to_page && !context.editor) context.turn_to_page(m.page);
    set_status(QStringLiteral("Match %1/%2: page %3 [%4], line %5")
                   .arg(match_index_ + 1)
                   .arg(n)
                   .arg(m.page)
                   .arg(m.language)
                   .arg(m.line));
}

// Call it directly after find_changes with the result of that call: it records the current
// database id and options as those the rows belong to.
void ReplaceTextInBookDialog::show_review(const QList<generator::ReplacementRow> &changes) {
    review_.preview(changes);
    review_database_ = source_database_;
    review_signature_ = search_signature();
    replacement_results->clear();
    for (const generator::ReplacementRow &row : changes) {
        // Rows start with a tick; afterwards sync_review_marks draws the marks from
        // review_.checked.
        auto *item = new QTreeWidgetItem(replacement_results,
                                         {TICKED, QString::number(row.page_number),
                                          row_languages_.value(row.page_translation_id), change_summary(row)});
        // The translation id ties the row to review_. Clicks, the space bar and the check buttons
        // find their page by it, so the order of the rows does not matter.
        item->setData(0, Qt::UserRole, row.page_translation_id);
    }
}

// Shows what Apply would do, as a line diff for each changed text, and fills the list in which
// pages can be left out. Nothing is written.
void ReplaceTextInBookDialog::preview_changes() {
    if (!has_work()) {
        set_status(NO_WORK);
        return;
    }
    const QList<generator::ReplacementRow> changes = find_changes(false);
    show_review(changes);
    // The pane is about to show diffs, and match positions in its former text would point to the
    // wrong places. With the list empty, Next starts a new search.
    matches_.clear();
    match_index_ = -1;
    preview->setExtraSelections({});
    QString shown;
    QStringList pages;
    for (const generator::ReplacementRow &row : changes) {
        shown +=
            QStringLiteral("Page %1 [%2]\n").arg(row.page_number).arg(row_languages_.value(row.page_translation_id));
        shown += text::unified_line_diff(row.before, row.after, QStringLiteral("Before"), QStringLiteral("After"));
        shown += u'\n';
        // The message names at most 14 pages: with 20 changed texts it shows 14 numbers and "...".
        // The rows are translations, so a page changed in two languages is named twice.
        if (pages.size() < 14) pages << QString::number(row.page_number);
    }
    preview->setPlainText(shown);
    QString message = QStringLiteral("Will update %1 page translations. Uncheck pages to exclude them.")
                          .arg(changes.size());
    if (!changes.isEmpty())
        message += QStringLiteral(" Pages: ") + pages.join(QStringLiteral(", ")) +
                   (changes.size() > 14 ? QStringLiteral("...") : QString());
    set_status(message);
}

// Writes the changes. After a preview only the checked pages are taken, and only if the options
// and the database are still the same; without one all changes are taken. The editor scopes write
// into the open document, the others into the database after a question.
void ReplaceTextInBookDialog::apply() {
    if (!has_work()) {
        set_status(NO_WORK);
        return;
    }
    // Computed again even after a preview, so the rows come from the text as it is now. This must
    // come before the checks below, because it refreshes source_database_.
    const QList<generator::ReplacementRow> current = find_changes(false);
    QList<generator::ReplacementRow> rows;
    if (review_.ready) {
        if (source_database_ != review_database_ || search_signature() != review_signature_)
            throw core::ValueError(QStringLiteral(
                "Search options or active database changed. Preview again before applying checked pages."));
        rows = review_.selected(current);
    } else {
        // With no preview the list is filled here, so the user sees the affected pages while
        // answering the question below.
        show_review(current);
        rows = current;
    }
    if (rows.isEmpty()) {
        set_status(QStringLiteral("No changed preview pages are checked."));
        return;
    }
    if (editor_scope()) {
        // Filled by the find_changes call above: reaching this point means there was work, and an
        // editor scope stores its range there.
        const EditorRange range = *editor_read_;
        QPlainTextEdit *editor = range.editor;
        if (!editor) throw core::ValueError(QStringLiteral("The page editor is closed."));
        // The positions hold only for the text the replacement was made from, so they are used
        // only if that text is still at the same place.
        if (editor->toPlainText().mid(range.start, range.end - range.start) != range.text)
            throw core::ValueError(QStringLiteral("Selected text changed. Preview again."));
        // An editor scope gives a single row, so the first one holds the whole new text.
        const QString after = rows.first().after;
        // One edit block: the editor's own undo takes the replacement back in one step.
        QTextCursor cursor(editor->document());
        cursor.beginEditBlock();
        cursor.setPosition(range.start);
        cursor.setPosition(range.end, QTextCursor::KeepAnchor);
        cursor.insertText(after);
        cursor.endEditBlock();
        // Selects the new text. With the scope "Selected text" a further replacement then works on
        // the same lines without a new selection.
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + int(after.size()), QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        // The range ends after the new text, whose length may differ from the old: a start of 10
        // and 7 new characters give 10 to 17.
        editor_undo_ = EditorUndo{editor, range.start, range.start + int(after.size()), range.text, after};
        show_applied(context.editor ? QStringLiteral("Updated editor text. Save the page to keep changes.")
                                    : QStringLiteral("Updated selected text. You can continue searching."));
        return;
    }
    if (!toolkit::dialogs().ask_yes_no(
            this, TITLE, QStringLiteral("Update %1 page(s) in book %2?").arg(rows.size()).arg(context.book_id)))
        return;
    // Gets the id of the database the rows were read from. The result tells whether the book needs
    // its PDF rebuilt.
    const bool problem_book = generator::write_changes(context.open_connection, context.book_id, rows, source_database_,
                                                       context.history_folder);
    // From here the stored replacement is the latest one. An older editor entry would otherwise be
    // undone first.
    editor_undo_.reset();
    if (context.refresh_text_window) {
        // The texts are already stored, so a failed refresh is only logged. Passed on, it would
        // suppress the success message and skip the rebuild.
        try {
            context.refresh_text_window();
        } catch (const std::exception &e) {
            log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to refresh Book Text: %1").arg(e.what()));
        }
    }
    const int count = int(rows.size());
    show_applied(QStringLiteral("Updated %1 page(s). You can continue searching.").arg(count));
    if (problem_book && context.rebuild_problem_book) {
        // The rebuild reports back later, when this dialog may be closed. Hence the guarded
        // pointer for the status line, while a failure is shown over the parent window.
        QPointer<ReplaceTextInBookDialog> self(this);
        QWidget *owner = parentWidget();
        context.rebuild_problem_book([self, owner, count](const QString &error) {
            if (!error.isEmpty()) {
                toolkit::dialogs().show_warning(
                    owner, TITLE,
                    QStringLiteral("Updated %1 page(s), but the PDF rebuild failed:\n%2").arg(count).arg(error));
                return;
            }
            if (self) self->set_status(QStringLiteral("Updated %1 page(s) and rebuilt the PDF.").arg(count));
        });
    }
}

// Takes back the last replacement. An editor replacement on record comes first, and only one is
// kept; otherwise the stored history of the book is used.
void ReplaceTextInBookDialog::undo_last() {
    if (editor_undo_) {
        const EditorUndo undo = *editor_undo_;
        QPlainTextEdit *editor = undo.editor;
        // The new text must still be where it was put. Typing earlier in the document shifts it
        // and leads to this error, and the record stays, so undo can be tried again once the text
        // is back in place.
        if (!editor || editor->toPlainText().mid(undo.start, undo.end - undo.start) != undo.new_text)
            throw core::ValueError(QStringLiteral("Selected text changed after replacement. Undo was not applied."));
        QTextCursor cursor(editor->document());
        // One edit block again, so the editor's own undo history sees this as a single step.
        cursor.beginEditBlock();
        cursor.setPosition(undo.start);
        cursor.setPosition(undo.end, QTextCursor::KeepAnchor);
        cursor.insertText(undo.old_text);
        cursor.endEditBlock();
        editor_undo_.reset();
        show_applied(QStringLiteral("Last replacement in selected text was undone."));
        return;
    }
    // A dialog opened for a page editor has no part in the stored replacements, so it stops here
    // and does not undo one made elsewhere.
    if (context.editor) {
        set_status(QStringLiteral("No replacement to undo in this editor session."));
        return;
    }
    const generator::UndoResult undone = generator::undo_last_replacement(context.open_connection, context.book_id,
                                                                          context.history_folder);
    if (context.refresh_text_window) {
        // The old texts are back in the database by now, so a failed refresh is logged and the
        // report still follows.
        try {
            context.refresh_text_window();
        } catch (const std::exception &e) {
            log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to refresh Book Text: %1").arg(e.what()));
        }
    }
    show_applied(QStringLiteral("Last replacement undone in %1 page translations.").arg(undone.rows));
    if (undone.problem_book && context.rebuild_problem_book) {
        QWidget *owner = parentWidget();
        // The callback uses only the parent window, so it works after the dialog is closed.
        // Success is not reported again.
        context.rebuild_problem_book([owner](const QString &error) {
            if (!error.isEmpty())
                toolkit::dialogs().show_warning(owner, QStringLiteral("Undo replacement"),
                                                QStringLiteral("Text restored, but PDF rebuild failed:\n") + error);
        });
    }
}

// Ends a replacement or an undo. The review is dropped because its rows describe the text before
// the change; the next Apply or Find reads the new state.
void ReplaceTextInBookDialog::show_applied(const QString &message) {
    reset_review();
    preview->setPlainText(message);
    set_status(message);
}

// Turns the entry controls into a ticked row of their own, so several rules can run together. The
// first test matches the one in selected_pairs: what would not count there cannot be added here.
void ReplaceTextInBookDialog::add_rule() {
    if (find_text->currentText().isEmpty() && find_style->currentText() == QLatin1String("Any") &&
        find_word_style->currentText() == QLatin1String("Any")) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("The Find field cannot be empty."));
        return;
    }
    text::TextRuleFields fields;
    fields.source = find_text->currentText();
    fields.replacement = replace_text->currentText();
    fields.mode = search_mode->currentText();
    fields.action = match_action->currentText();
    fields.find_style = find_style->currentText();
    fields.replacement_style = replacement_style->currentText();
    fields.find_word_style = find_word_style->currentText();
    fields.whole_word = whole_word->isChecked();
    fields.case_sensitive = case_sensitive->isChecked();
    // Optional, because the rule has to be built inside the try block and used after it.
    std::optional<text::TextRule> rule;
    try {
        rule.emplace(fields);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_warning(this, TITLE, e.message());
        return;
    }
    // What the label shows behind the arrow: the new text, the new paragraph style, or for the
    // formatting actions the action itself, as in "[Literal; Any; Any; partial match] x  ->
    // Bold".
    const QString target = fields.action == QLatin1String("Replace text")    ? fields.replacement
                           : fields.action == QLatin1String("Replace style") ? fields.replacement_style
                                                                             : fields.action;
    // All six texts go in with one arg() call, so a "%1" typed by the user stays as it is; chained
    // calls would fill it with a later value.
    const QString label = QStringLiteral("[%1; %2; %3; %4] %5  ->  %6")
                              .arg(fields.mode, fields.find_style, fields.find_word_style,
                                   fields.whole_word ? QStringLiteral("whole word") : QStringLiteral("partial match"),
                                   fields.source.isEmpty() ? QStringLiteral("(all matching text)") : fields.source,
                                   target);
    auto *row = new QWidget(rules_column_->parentWidget());
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *tick = new QCheckBox(label, row);
    tick->setChecked(true);
    auto *remove = new QPushButton(QStringLiteral("Remove"), row);
    line->addWidget(tick, 1);
    line->addWidget(remove);
    rules_column_->addWidget(row);
    // The entry points to the row's tick box, which selected_pairs reads, so entry and widget have
    // to disappear together.
    custom_rules_.append(CustomRule{*rule, tick, row});
    // The entry is removed first, so that no rule points to a dying tick box. The widget goes by
    // deleteLater, because the button whose click is being handled belongs to it.
    connect(remove, &QPushButton::clicked, this, [this, row] {
        custom_rules_.removeIf([row](const CustomRule &custom) { return custom.row == row; });
        row->deleteLater();
    });
    // Emptied so that selected_pairs does not deliver the same rule twice, once from the row and
    // once from the controls. Search mode, action and the two tick boxes keep their values for the
    // next rule.
    find_text->setCurrentText(QString());
    replace_text->setCurrentText(QString());
    find_style->setCurrentText(QStringLiteral("Any"));
    find_word_style->setCurrentText(QStringLiteral("Any"));
}

// Forgets preview and matches together, after a tab switch as well as after a write. The text in
// the pane is left to the caller, which clears or replaces it.
void ReplaceTextInBookDialog::reset_review() {
    review_.reset();
    replacement_results->clear();
    matches_.clear();
    match_index_ = -1;
    matches_signature_.clear();
    preview->setExtraSelections({});
}

void ReplaceTextInBookDialog::set_status(const QString &text) { status->setText(text); }

// Redraws the marks from review_.checked, which is what apply goes by. The tree is only its
// display, so code that changes the set must call this afterwards.
void ReplaceTextInBookDialog::sync_review_marks() {
    for (int i = 0; i < replacement_results->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = replacement_results->topLevelItem(i);
        item->setText(0, review_.checked.contains(item->data(0, Qt::UserRole).toLongLong()) ? TICKED : UNTICKED);
    }
}

// Serves all four check buttons: it changes the set for every row, or with selected_only just for
// the highlighted ones, and redraws once at the end.
void ReplaceTextInBookDialog::set_checked(bool on, bool selected_only) {
    for (int i = 0; i < replacement_results->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = replacement_results->topLevelItem(i);
        if (selected_only && !item->isSelected()) continue;
        const qint64 key = item->data(0, Qt::UserRole).toLongLong();
        if (on) review_.checked.insert(key);
        else review_.checked.remove(key);
    }
    sync_review_marks();
}

} // namespace eklo::book
