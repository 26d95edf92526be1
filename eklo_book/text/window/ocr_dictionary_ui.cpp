/*
 * Builds the Qt windows for correcting OCR text: a form for one rule, a review of the places where
 * the rules match a text, and a table of the rules that apply to one book. The table loads the
 * dictionary, opens the other two and reloads after its own changes. In the review, a scan turns
 * text and rules into hits, the user's choices are kept as indexes into those hits, and accepting
 * a place rebuilds the text and passes it to a write callback. With no callback the review is
 * view-only. Accepted changes produce a journal, from which edits can be undone, and an undo
 * starts a new scan.
 */
#include "eklo_book/text/window/ocr_dictionary_ui.h"

#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/window/go_symbol_keyboard.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

using namespace ocr_dictionary;

// The label is what the user sees; the stored value travels as item data, which choose and chosen
// work with. Items keep the order of CHOICES, so the first entry of a field is also its fallback
// in choose.
QComboBox *choice_list(QWidget *parent, const char *field) {
    auto *combo = new QComboBox(parent);
    combo->setEditable(false);
    for (const RuleChoice &c : CHOICES())
        if (qstrcmp(c.field, field) == 0) combo->addItem(QString::fromUtf8(c.label), QString::fromLatin1(c.value));
    return combo;
}

// A value that is missing from the list selects entry 0, so a rule with an empty or unknown
// "action" opens as "ask", and one without a "mode" as "exact".
void choose(QComboBox *combo, const QString &value) {
    const int i = combo->findData(value);
    combo->setCurrentIndex(i < 0 ? 0 : i);
}

QString chosen(const QComboBox *combo) { return combo->currentData().toString(); }

// The parent is also the context object of the connection, so the callback is dropped when the
// parent is destroyed. The button is returned for callers that need to disable it or keep a
// pointer to it.
QPushButton *push(QWidget *parent, QLayout *row, const QString &caption, std::function<void()> fn) {
    auto *b = new QPushButton(caption, parent);
    QObject::connect(b, &QPushButton::clicked, parent, std::move(fn));
    row->addWidget(b);
    return b;
}

} // namespace

// Each entry is field, stored value, label. The values are written into rules and compared as
// literals throughout the dialogs, so changing one means changing those comparisons too, while a
// label can be reworded freely. Within a field the order matters, because the first entry is what
// choose falls back to.
const QList<RuleChoice> &CHOICES() {
    static const QList<RuleChoice> choices{{"mode", "exact", "Точное совпадение"},
                                           {"mode", "word", "Слово / фраза"},
                                           {"mode", "template", "Шаблон"},
                                           {"action", "ask", "Подтверждать"},
                                           {"action", "auto", "Автоматически"},
                                           {"action", "ignore", "Не считать ошибкой"},
                                           {"scope", "book", "Эта книга"},
                                           {"scope", "language", "Все книги языка"},
                                           {"context", "all", "Весь текст"},
                                           {"context", "body", "Обычный текст"},
                                           {"context", "caption", "Подписи"},
                                           {"context", "move", "Обозначения ходов"},
                                           {"target", "text", "Текст"},
                                           {"target", "black", "Чёрный камень с номером"},
                                           {"target", "white", "Белый камень с номером"}};
    return choices;
}

// An unknown value comes back unchanged, so a table cell shows the raw stored word instead of
// staying blank.
QString choice_label(const QString &field, const QString &value) {
    for (const RuleChoice &c : CHOICES())
        if (field == QLatin1String(c.field) && value == QLatin1String(c.value)) return QString::fromUtf8(c.label);
    return value;
}

// Runs an operation and turns an exception derived from std::exception into an error box and a
// false result. Qt does not support exceptions leaving a slot, so handlers whose work can throw go
// through here. True means that the operation returned normally, which includes an early return
// that did nothing.
bool guarded(QWidget *parent, const std::function<void()> &operation) {
    try {
        operation();
        return true;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(parent, OCR_DICTIONARY_TITLE, core::error_text(e));
        return false;
    }
}

// ---- the rule dialog ----

RuleDialog::RuleDialog(QWidget *parent, const Rule &rule_, const QString &path)
    : TopWindow(parent), rule(rule_), path_(path) {
    setWindowTitle(QStringLiteral("Правило OCR"));
    set_min_size(640, 610);
    resize(680, 640);
    auto *body = new QWidget(this);
    setCentralWidget(body);
    auto *column = new QVBoxLayout(body);
    auto *grid = new QGridLayout;
    column->addLayout(grid);
    find_field = new QLineEdit(body);
    replacement_field = new QLineEdit(body);
    mode_choice = choice_list(body, "mode");
    target_choice = choice_list(body, "target");
    action_choice = choice_list(body, "action");
    scope_choice = choice_list(body, "scope");
    language_field = new QLineEdit(body);
    context_choice = choice_list(body, "context");
    comment_field = new QLineEdit(body);
    const QList<std::pair<QString, QWidget *>> rows{
        {"Искать", find_field},       {"Заменить на", replacement_field}, {"Поиск", mode_choice},
        {"Результат", target_choice}, {"Действие", action_choice},        {"Область", scope_choice},
        {"Язык", language_field},     {"Контекст", context_choice},       {"Комментарий", comment_field}};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(new QLabel(rows[r].first, body), r, 0);
        grid->addWidget(rows[r].second, r, 1);
    }
    auto *flags = new QHBoxLayout;
    enabled_box = new QCheckBox(QStringLiteral("Включено"), body);
    case_box = new QCheckBox(QStringLiteral("Учитывать регистр"), body);
    whole_word_box = new QCheckBox(QStringLiteral("Только целое слово"), body);
    for (QCheckBox *b : {enabled_box, case_box, whole_word_box}) flags->addWidget(b);
    flags->addStretch(1);
    column->addLayout(flags);

    auto *buttons = new QHBoxLayout;
    // The placeholder goes to whichever of the two text fields had the focus last, because
    // clicking the button may itself take the focus. The mode switches to "template" along with
    // it, so that the choice matches a rule containing a placeholder.
    for (const QString &placeholder : {NUMBER_PLACEHOLDER, LETTER_PLACEHOLDER})
        push(body, buttons, placeholder, [this, placeholder] {
            insert_into(last_field, placeholder);
            choose(mode_choice, QStringLiteral("template"));
        });
    push(body, buttons, QStringLiteral("Го → искать"), [this] { open_symbol_keyboard(false); });
    replacement_keyboard = push(body, buttons, QStringLiteral("Го → заменить"), [this] { open_symbol_keyboard(true); });
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto *hint = new QLabel(QStringLiteral("Пример: 6.{число} → б.{число}. Новые правила требуют подтверждения.\n"
                                           "Подстановка вставляется в поле поиска или замены с курсором."),
                            body);
    hint->setWordWrap(true);
    hint->setMaximumWidth(620);
    column->addWidget(hint);
    column->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    push(body, bottom, QStringLiteral("Сохранить правило"), [this] { save(); });
    column->addLayout(bottom);

    // Until a field has received focus, placeholders go to the search field.
    last_field = find_field;
    find_field->installEventFilter(this);
    replacement_field->installEventFilter(this);
    connect(action_choice, &QComboBox::currentIndexChanged, this, [this] { update_states(); });
    connect(target_choice, &QComboBox::currentIndexChanged, this, [this] { update_states(); });
    // Must come after all widgets and connections exist: filling ends in update_states, which
    // touches both the choices and the replacement keyboard button.
    fill(rule);
    find_field->setFocus();
}

// The constructor installs this filter on the two line edits, and the static_cast depends on that.
// Watching an object of another type would need a check of watched first. The event is passed on,
// so normal focus handling still takes place.
bool RuleDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn) last_field = static_cast<QLineEdit *>(watched);
    return TopWindow::eventFilter(watched, event);
}

// Loads a rule into the form and also makes it the base that save starts from. Calling it with a
// different rule therefore changes which id the next save carries, not just the visible values.
void RuleDialog::fill(const Rule &from) {
    rule = from;
    find_field->setText(text_field(from, "find"));
    replacement_field->setText(text_field(from, "replacement"));
    choose(mode_choice, text_field(from, "mode"));
    choose(target_choice, text_field(from, "target"));
    choose(action_choice, text_field(from, "action"));
    choose(scope_choice, text_field(from, "scope"));
    language_field->setText(text_field(from, "language"));
    choose(context_choice, text_field(from, "context"));
    comment_field->setText(text_field(from, "comment"));
    enabled_box->setChecked(rule_enabled(from));
    // When the keys are absent, case is ignored and whole words are required.
    case_box->setChecked(from.value(QStringLiteral("case_sensitive")).toBool(false));
    whole_word_box->setChecked(from.value(QStringLiteral("whole_word")).toBool(true));
    // Called directly because a combo box sends no change signal when the chosen index was already
    // current, for example when a rule with action "ask" and target "text" is loaded into a new
    // form.
    update_states();
}

// Keeps the inputs in step with action and target. An "ignore" rule replaces nothing, so
// everything about the replacement is disabled. For a numbered stone the replacement text is
// disabled but its keyboard button stays on, since open_symbol_keyboard switches the target back
// to "text".
void RuleDialog::update_states() {
    const bool ignore = chosen(action_choice) == QStringLiteral("ignore");
    replacement_field->setEnabled(!ignore && chosen(target_choice) == QStringLiteral("text"));
    target_choice->setEnabled(!ignore);
    replacement_keyboard->setEnabled(!ignore);
}

// Does nothing for a null or disabled field, so text cannot get into a replacement that the
// current action or target has switched off.
void RuleDialog::insert_into(QLineEdit *field, const QString &text) {
    if (!field || !field->isEnabled()) return;
    field->insert(text); // replaces the selection when there is one
}

void RuleDialog::open_symbol_keyboard(bool into_replacement) {
    if (into_replacement) {
        if (chosen(action_choice) == QStringLiteral("ignore")) return;
        // Has to happen before any symbol arrives: the change of target runs update_states, which
        // enables the replacement field. With a stone still chosen, insert_into would drop the
        // symbol.
        choose(target_choice, QStringLiteral("text"));
    }
    QLineEdit *field = into_replacement ? replacement_field : find_field;
    // The keyboard calls back later, when this dialog may be gone. The field is a child widget of
    // the dialog, so checking the dialog pointer covers the raw field pointer as well.
    QPointer<RuleDialog> self(this);
    open_keyboard(this, [self, field](const QString &text) {
        if (self) self->insert_into(field, text);
    });
}

// Collects the form into a rule, validates it and looks for a stored duplicate. Returns true and
// closes the window when the rule is accepted; otherwise the dialog stays open. The dictionary is
// not written here: the accepted rule is left in result_, and the code that ran the dialog passes
// it to save_rule.
bool RuleDialog::save() {
    // Starts from the loaded rule, not an empty one, so that keys without an input here, such as
    // the id and the book id, survive the edit.
    Rule edited = rule;
    edited.insert(QStringLiteral("find"), find_field->text());
    edited.insert(QStringLiteral("replacement"), replacement_field->text());
    edited.insert(QStringLiteral("mode"), chosen(mode_choice));
    edited.insert(QStringLiteral("target"), chosen(target_choice));
    edited.insert(QStringLiteral("action"), chosen(action_choice));
    edited.insert(QStringLiteral("scope"), chosen(scope_choice));
    edited.insert(QStringLiteral("language"), language_field->text().trimmed());
    edited.insert(QStringLiteral("context"), chosen(context_choice));
    edited.insert(QStringLiteral("comment"), comment_field->text());
    edited.insert(QStringLiteral("enabled"), enabled_box->isChecked());
    edited.insert(QStringLiteral("case_sensitive"), case_box->isChecked());
    edited.insert(QStringLiteral("whole_word"), whole_word_box->isChecked());
    // Text typed before the action was changed to "ignore" is still in the disabled field, so it
    // is cleared here and not stored with the rule.
    if (chosen(action_choice) == QStringLiteral("ignore")) edited.insert(QStringLiteral("replacement"), QString());
    bool taken_over = false;
    const bool valid = guarded(this, [&] {
        validate_rule(edited);
        // Without a dictionary path there is nothing to search for duplicates, so validation alone
        // decides.
        if (path_.isEmpty()) return;
        const std::optional<Rule> existing = existing_rule(path_, edited);
        // Finding the rule itself is normal when a stored rule is edited, so only a different id
        // counts as a duplicate.
        if (existing && text_field(*existing, "id") != text_field(edited, "id")) {
            toolkit::dialogs().show_info(
                this, OCR_DICTIONARY_TITLE,
                QStringLiteral("Такое правило уже есть. Открыты его настройки; проверьте их и сохраните изменения."));
            // The form now shows the stored rule and takes over its id, in place of what was
            // typed. The user has to save a second time; if the search then finds the same rule
            // again, the ids match and the save goes through as a change to that rule.
            fill(*existing);
            taken_over = true;
        }
    });
    if (!valid || taken_over) return false;
    // Set before the window is destroyed, so the result is already there when the dialog closes.
    result_ = edited;
    destroy_window();
    return true;
}

// Returns a reference to one shared function, so assigning to it replaces how rule dialogs are run
// both in add_rule and in the rules table. The default blocks in a modal dialog; an empty result
// means that nothing is to be saved.
RuleDialogRunner &rule_dialog_runner() {
    static RuleDialogRunner runner = [](RuleDialog *dialog) { return toolkit::ask_modal(dialog); };
    return runner;
}

std::optional<Rule> add_rule(QWidget *parent, const QString &path, const QString &book_id, const QString &language,
                             const QString &find, const QString &replacement, const QString &action) {
    // The new rule is a draft at this point: it serves to look up an existing rule and to prefill
    // the form, and nothing is stored unless the dialog returns a result.
    Rule rule = new_rule(book_id, language, {{"find", find}, {"replacement", replacement}, {"action", action}});
    std::optional<Rule> existing;
    // An empty search text, as when a rule is added with nothing selected, has nothing to match,
    // so the lookup is skipped.
    if (!find.isEmpty()) existing = existing_rule(path, rule);
    // When a stored rule is found, the form opens with that rule's own values, and the replacement
    // and action passed by the caller are not used. Its id is kept, so saving edits the stored
    // rule.
    auto *dialog = new RuleDialog(parent, existing ? *existing : rule, path);
    if (existing) dialog->setWindowTitle(QStringLiteral("Правило OCR — существующее правило"));
    const std::optional<Rule> result = rule_dialog_runner()(dialog);
    if (!result) return std::nullopt;
    return save_rule(path, *result);
}

// ---- the review ----

ReviewDialog::ReviewDialog(QWidget *parent, const QString &path, const QString &book_id, const QString &language,
                           const QString &source_, std::function<QString()> read,
                           std::function<void(const QString &)> write, int page, const QString &journal_path)
    : TopWindow(parent), source(source_), expected(source_), path_(path), book_id_(book_id), language_(language),
      journal_path_(journal_path), page_(page), read_(std::move(read)), write_(std::move(write)) {
    setWindowTitle(QStringLiteral("OCR — просмотр, Review и журнал"));
    resize(1000, 720);
    auto *body = new QWidget(this);
    setCentralWidget(body);
    auto *column = new QVBoxLayout(body);
    places = new toolkit::TreeTable(
        {{"page", "Стр.", 50}, {"before", "До", 290}, {"after", "После", 290}, {"action", "Действие", 180}}, false,
        body);
    places->set_select_mode(toolkit::SelectMode::Browse);
    places->setMinimumHeight(places->fontMetrics().lineSpacing() * 12);
    places->on_select(this, [this] { show_place(); });
    column->addWidget(places, 2);
    context_text = new QPlainTextEdit(body);
    context_text->setReadOnly(true);
    context_text->setFixedHeight(context_text->fontMetrics().lineSpacing() * 5 + 12);
    column->addWidget(context_text);
    auto *choice_row = new QHBoxLayout;
    choice_row->addWidget(new QLabel(QStringLiteral("Замена:"), body));
    replacement_choice = new QComboBox(body);
    replacement_choice->setEditable(true);
    choice_row->addWidget(replacement_choice, 1);
    column->addLayout(choice_row);
    auto *actions = new QHBoxLayout;
    // An empty write callback makes the review view-only: the replacing buttons are disabled, the
    // undo row is left out, and commit and undo_with return at once. Skipping places and adding
    // rules still work.
    const bool writes = bool(write_);
    push(body, actions, QStringLiteral("Заменить"), [this] {
        guarded(this, [this] { replace_selected(); });
    })->setEnabled(writes);
    push(body, actions, QStringLiteral("Пропустить сейчас"), [this] { guarded(this, [this] { skip_selected(); }); });
    push(body, actions, QStringLiteral("Добавить правило"),
         [this] { guarded(this, [this] { add_rule_for_selected(); }); });
    push(body, actions, QStringLiteral("Не считать ошибкой"), [this] { guarded(this, [this] { ignore_selected(); }); });
    push(body, actions, QStringLiteral("Все этого правила"), [this] {
        guarded(this, [this] { accept_all_of_rule(); });
    })->setEnabled(writes);
    push(body, actions, QStringLiteral("Автоматические"), [this] {
        guarded(this, [this] { accept_automatic(); });
    })->setEnabled(writes);
    actions->addStretch(1);
    column->addLayout(actions);
    journal_table = new toolkit::TreeTable({{"was", "Журнал: было", 400}, {"now", "Стало", 400}}, false, body);
    journal_table->set_select_mode(toolkit::SelectMode::Browse);
    journal_table->setMinimumHeight(journal_table->fontMetrics().lineSpacing() * 5);
    column->addWidget(journal_table, 1);
    if (writes) {
        auto *undo_row = new QHBoxLayout;
        push(body, undo_row, QStringLiteral("Отменить выбранную замену"),
             [this] { guarded(this, [this] { undo_selected(); }); });
        push(body, undo_row, QStringLiteral("Отменить весь запуск"), [this] { guarded(this, [this] { undo_all(); }); });
        push(body, undo_row, QStringLiteral("Открыть последний журнал"),
             [this] { guarded(this, [this] { open_last_journal(); }); });
        undo_row->addStretch(1);
        column->addLayout(undo_row);
    }
    status = new QLabel(body);
    column->addWidget(status);
    // The table is filled from hits, so the scan comes first. An exception from loading the rules
    // or from the scan leaves the constructor, which is why the rules table opens this dialog
    // inside guarded.
    scan_source();
    refresh();
}

// Reads the rules afresh and replaces hits. The sets accepted and skipped hold indexes into hits,
// so they must be empty when this runs; undo_with clears them first.
void ReviewDialog::scan_source() { hits = scan(source, load_rules(path_), book_id_, language_, page_); }

// Rebuilds both tables and the status from the current state, then selects the first open place,
// which lets the user work down the list by repeating one button.
void ReviewDialog::refresh() {
    places->clear_rows();
    int shown = 0;
    for (int i = 0; i < hits.size(); ++i) {
        if (accepted.contains(i) || skipped.contains(i)) continue;
        const Hit &h = hits[i];
        // The row id is the index in hits, not the row position. With place 0 accepted, the first
        // visible row has id "1", and selected_place still finds the right hit.
        places->insert({}, -1, QString::number(i), {},
                       {QString::number(h.page), h.original, h.replacement,
                        h.conflict ? QStringLiteral("Конфликт — выбрать") : choice_label("action", h.action)});
        ++shown;
    }
    journal_table->clear_rows();
    // Undone edits are left out, but the others keep their index in the journal: with edit 1 of
    // three undone, the rows are "0" and "2", and undo_selected passes on exactly those numbers.
    if (journal)
        for (int i = 0; i < journal->edits.size(); ++i)
            if (!journal->undone.contains(i))
                journal_table->insert({}, -1, QString::number(i), {},
                                      {journal->edits[i].original, journal->edits[i].replacement});
    status->setText(write_ ? QStringLiteral("Совпадений: %1. Применено: %2. Текст книги сохраняется штатной кнопкой "
                                            "редактора.")
                                 .arg(shown)
                                 .arg(accepted.size())
                           : QStringLiteral("Совпадений в книге: %1. Только просмотр.").arg(shown));
    // With no rows left, show_place is called directly to clear the context and the replacement of
    // the last place.
    const QStringList rows = places->children();
    if (!rows.isEmpty()) places->selection_set({rows.front()});
    else show_place();
}

std::optional<int> ReviewDialog::selected_place() const {
    const QStringList selected = places->selection();
    if (selected.isEmpty()) return std::nullopt;
    return selected.front().toInt();
}

// Offers the alternatives of the selected hit and puts its proposed replacement into the editable
// box, where the user can overwrite it. The box is cleared first, so no choices remain from the
// previous place.
void ReviewDialog::show_place() {
    replacement_choice->clear();
    const std::optional<int> index = selected_place();
    if (!index) {
        context_text->clear();
        return;
    }
    const Hit &h = hits[*index];
    replacement_choice->addItems(h.alternatives);
    replacement_choice->setCurrentText(h.replacement);
    // Shows up to 100 characters on each side, cut at the ends of the text. A hit at 30 to 34 in a
    // text of 90 characters gives from = 0 and a length of min(90, 134) - 0 = 90. The offsets
    // belong to source, not to the text already changed.
    const int from = std::max(0, h.start - 100);
    context_text->setPlainText(source.mid(from, std::min<qsizetype>(source.size(), h.end + 100) - from));
}

// Accepts the given hits together with those accepted earlier and applies the whole set to source
// again, instead of patching the current text. Offsets thus stay valid: with "ab" at 0 becoming
// "xyz" and "cd" at 3 becoming "q", "ab cd" is first written as "xyz cd", and the second commit
// still finds "cd" at 3 and writes "xyz q". The map supplies replacements typed by the user, by
// hit index.
void ReviewDialog::commit(const QList<int> &indexes, const QMap<int, QString> &replacements) {
    if (!write_ || indexes.isEmpty()) return;
    // Because the new text is built from source, writing it would wipe out edits made elsewhere
    // since the last write. This also requires that read_ returns exactly the string last given to
    // write_.
    if (read_() != expected)
        throw core::ValueError(QStringLiteral("Текст изменился вне Review. Закройте и откройте просмотр заново."));
    // Works on a copy, so that an exception from apply_changes or write_ leaves the accepted
    // places as they were.
    QMap<int, Hit> next = accepted;
    for (int i : indexes) {
        // The hit is copied before its replacement is changed; the entry in hits keeps the
        // proposal from the scan.
        Hit h = hits[i];
        if (replacements.contains(i)) h.replacement = replacements.value(i);
        next.insert(i, h);
    }
    auto [text, new_journal] = apply_changes(source, next.values());
    // The text first: a refused write leaves the journal of the last real change in place.
    write_(text);
    if (!journal_path_.isEmpty()) write_journal(journal_path_, new_journal);
    // From here on the written text is what read_ is compared with, while source stays at the
    // scanned text that the hit offsets refer to.
    expected = text;
    accepted = next;
    journal = new_journal;
    refresh();
}

// Uses the text in the editable box, so this is also the way to settle a conflict. Places with
// action "ignore" are listed but cannot be replaced.
void ReviewDialog::replace_selected() {
    const std::optional<int> index = selected_place();
    if (!index || hits[*index].action == QStringLiteral("ignore")) return;
    commit({*index}, {{*index, replacement_choice->currentText()}});
}

// Hides the place in this window without storing anything. After an undo it can appear again,
// because the skipped set is cleared.
void ReviewDialog::skip_selected() {
    const std::optional<int> index = selected_place();
    if (!index) return;
    skipped.insert(*index);
    refresh();
}

// The list is not scanned again, so the indexes in accepted and skipped stay valid; the saved rule
// takes part from the next scan on.
void ReviewDialog::add_rule_for_selected() {
    const std::optional<int> index = selected_place();
    if (!index) return;
    add_rule(this, path_, book_id_, language_, hits[*index].original, replacement_choice->currentText());
}

void ReviewDialog::ignore_selected() {
    const std::optional<int> index = selected_place();
    if (!index) return;
    // The place is hidden only if a rule was saved. After a cancelled dialog it stays in the list.
    if (add_rule(this, path_, book_id_, language_, hits[*index].original, {}, QStringLiteral("ignore")))
        skip_selected();
}

// Accepts the open places that were produced by exactly the same list of rules as the selected
// one. Each keeps its own proposed replacement; text typed in the box is not used here, since with
// a template such as 6.{число} the right text differs from place to place.
void ReviewDialog::accept_all_of_rule() {
    const std::optional<int> index = selected_place();
    if (!index) return;
    // The exception reaches the user as a message box through guarded in the button handler.
    if (hits[*index].conflict)
        throw core::ValueError(QStringLiteral("Конфликтующие совпадения подтверждаются отдельно"));
    QList<int> same;
    for (int i = 0; i < hits.size(); ++i)
        if (!accepted.contains(i) && !skipped.contains(i) && !hits[i].conflict &&
            hits[i].action != QStringLiteral("ignore") && hits[i].rule_ids == hits[*index].rule_ids)
            same.append(i);
    commit(same);
}

// Leaves places with action "ask" or "ignore" for the user. When nothing qualifies, commit gets an
// empty list and returns without writing.
void ReviewDialog::accept_automatic() {
    QList<int> automatic;
    for (int i = 0; i < hits.size(); ++i)
        if (!accepted.contains(i) && !skipped.contains(i) && hits[i].action == QStringLiteral("auto"))
            automatic.append(i);
    commit(automatic);
}

// Takes back one journal edit, or the whole run when index is empty. It works on the current text,
// and the result becomes the new baseline for hits and for the outside-change check. Replacements
// that were not undone are now part of source, so the applied count in the status starts again at
// 0.
void ReviewDialog::undo_with(std::optional<int> index) {
    if (!journal || !write_) return;
    auto [text, new_journal] = undo(read_(), *journal, index);
    write_(text);
    if (!journal_path_.isEmpty()) write_journal(journal_path_, new_journal);
    journal = new_journal;
    source = expected = text;
    // Both sets refer to the old hits; after the new scan the same numbers would point to other
    // places.
    accepted.clear();
    skipped.clear();
    scan_source();
    refresh();
}

// The row id is the index in the journal's edits, as set by refresh.
void ReviewDialog::undo_selected() {
    const QStringList selected = journal_table->selection();
    if (!journal || selected.isEmpty()) return;
    undo_with(selected.front().toInt());
}

void ReviewDialog::undo_all() { undo_with(std::nullopt); }

// Brings back a stored journal so that its edits can be undone, for instance after the window was
// closed and opened again. It changes neither the text nor the accepted places.
void ReviewDialog::open_last_journal() {
    const std::optional<Journal> stored = journal_path_.isEmpty() ? std::nullopt : read_journal(journal_path_);
    if (!stored) throw core::ValueError(QStringLiteral("Сохранённого журнала для этого текста нет"));
    // The journal fits only the text its run produced, so the current text must equal the stored
    // result exactly; a single later edit is enough to refuse it.
    if (stored->after != read_()) throw core::ValueError(QStringLiteral("Журнал относится к другой версии текста"));
    journal = stored;
    refresh();
}

// ---- the rules frame ----

RulesFrame::RulesFrame(QWidget *parent, const QString &path, const OcrContext &context)
    : QWidget(parent), path_(path), context_(context) {
    auto *column = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("Книга ") + context.book_id + QStringLiteral(", язык ") + context.language +
                                 QStringLiteral(". Общие правила языка и правила книги. Изменения словаря сохраняются "
                                                "сразу."),
                             this);
    intro->setWordWrap(true);
    intro->setMaximumWidth(850);
    column->addWidget(intro);
    table = new toolkit::TreeTable({{"find", "Искать", 160},
                                    {"replacement", "Замена", 150},
                                    {"action", "Действие", 135},
                                    {"scope", "Область", 110},
                                    {"context", "Контекст", 100},
                                    {"enabled", "Вкл.", 45}},
                                   false, this);
    table->set_select_mode(toolkit::SelectMode::Browse);
    table->setMinimumHeight(table->fontMetrics().lineSpacing() * 10);
    table->on_double_click(this, [this](const QString &, const QString &) { guarded(this, [this] { edit(); }); });
    column->addWidget(table, 1);
    auto *buttons = new QHBoxLayout;
    push(this, buttons, QStringLiteral("Добавить"), [this] { guarded(this, [this] { add(); }); });
    push(this, buttons, QStringLiteral("Изменить"), [this] { guarded(this, [this] { edit(); }); });
    push(this, buttons, QStringLiteral("Вкл./выкл."), [this] { guarded(this, [this] { toggle(); }); });
    push(this, buttons, QStringLiteral("Удалить"), [this] { guarded(this, [this] { remove(); }); });
    push(this, buttons, QStringLiteral("Импорт"), [this] { guarded(this, [this] { import_rules(); }); });
    push(this, buttons, QStringLiteral("Экспорт"), [this] { guarded(this, [this] { export_rules(); }); });
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The review buttons exist only when their text source is set. This is what
    // review_current_text and check_whole_book rely on, as calling an empty std::function throws.
    if (context_.source || context_.book_source) {
        auto *reviews = new QHBoxLayout;
        if (context_.source)
            push(this, reviews, QStringLiteral("Просмотр / Review текущего текста"),
                 [this] { guarded(this, [this] { review_current_text(); }); });
        if (context_.book_source)
            push(this, reviews, QStringLiteral("Проверить всю книгу"),
                 [this] { guarded(this, [this] { check_whole_book(); }); });
        reviews->addStretch(1);
        column->addLayout(reviews);
    }
    // A dictionary that cannot be loaded gives an error box and an empty table, and the frame is
    // still created.
    guarded(this, [this] { reload(); });
}

// Shows the rules of this language that are either shared by the language or belong to this book.
// The table and listed are filled in step, because the row id is the index in listed, not in the
// dictionary: if the first stored rule is filtered out, the second gets id "0".
void RulesFrame::reload() {
    table->clear_rows();
    listed.clear();
    for (const Rule &rule : load_rules(path_)) {
        if (text_field(rule, "language") != context_.language) continue;
        if (text_field(rule, "scope") != QStringLiteral("language") && text_field(rule, "book_id") != context_.book_id)
            continue;
        // For a numbered stone the column shows the name of the target, as the replacement text is
        // not what the rule produces.
        const QString target = text_field(rule, "target");
        table->insert(
            {}, -1, QString::number(listed.size()), {},
            {text_field(rule, "find"),
             target == QStringLiteral("text") ? text_field(rule, "replacement") : choice_label("target", target),
             choice_label("action", text_field(rule, "action")), choice_label("scope", text_field(rule, "scope")),
             choice_label("context", text_field(rule, "context")),
             rule_enabled(rule) ? QStringLiteral("✓") : QString()});
        listed.append(rule);
    }
}

// Returns a copy, so toggle can change it without touching listed; the table catches up at the
// next reload.
std::optional<Rule> RulesFrame::selected() const {
    const QStringList rows = table->selection();
    if (rows.isEmpty()) return std::nullopt;
    return listed.value(rows.front().toInt());
}

void RulesFrame::add() {
    // The selected text, when the context can supply one, prefills the search field. Otherwise it
    // is empty and add_rule skips its search for an existing rule.
    add_rule(this, path_, context_.book_id, context_.language, context_.selection ? context_.selection() : QString());
    reload();
}

void RulesFrame::edit() {
    const std::optional<Rule> rule = selected();
    if (!rule) return;
    // The dialog starts from the stored rule and keeps its id, so the duplicate check does not
    // stop on the rule being edited. Cancelling writes nothing.
    if (const std::optional<Rule> result = rule_dialog_runner()(new RuleDialog(this, *rule, path_)))
        save_rule(path_, *result);
    reload();
}

// Flips the state as rule_enabled reads it, so a rule without the key starts from the same default
// that the table shows, and saves it without opening the form.
void RulesFrame::toggle() {
    std::optional<Rule> rule = selected();
    if (!rule) return;
    rule->insert(QStringLiteral("enabled"), !rule_enabled(*rule));
    save_rule(path_, *rule);
    reload();
}

// Deletes by id and at once, with no question to the user.
void RulesFrame::remove() {
    const std::optional<Rule> rule = selected();
    if (!rule) return;
    delete_rule(path_, text_field(*rule, "id"));
    reload();
}

void RulesFrame::import_rules() {
    const QString file = toolkit::dialogs().ask_open_file(this, {QString(), {{"JSON", "*.json"}}, {}, {}, {}});
    if (file.isEmpty()) return;
    // The qualified name is needed: inside this method a plain import_rules would find the member
    // itself, which takes no arguments.
    ocr_dictionary::import_rules(path_, file);
    reload();
}

// Writes the rules now in the table, so those of other books or languages are left out, while
// disabled ones are included. An empty file name means that the user cancelled.
void RulesFrame::export_rules() {
    const QString file = toolkit::dialogs().ask_save_file(
        this, {QString(), {{"JSON", "*.json"}}, {}, {}, QStringLiteral(".json")});
    if (file.isEmpty()) return;
    QList<core::OrderedJson> items;
    for (const Rule &rule : listed) items.append(ordered_rule(rule));
    write_payload(
        file, core::OrderedJson::make_object({{QStringLiteral("version"), 2},
                                              {QStringLiteral("ocr_rules"), core::OrderedJson::make_array(items)}}));
}

// Passes the source function on as the reader, so the review can notice edits made in the editor
// while it is open; it is shown without blocking. If the context has no write function, the review
// is view-only. An unknown page counts as 1.
ReviewDialog *RulesFrame::review_current_text() {
    auto *review = new ReviewDialog(window(), path_, context_.book_id, context_.language, context_.source(),
                                    context_.source, context_.write, context_.page.value_or(1), context_.journal_path);
    review->show();
    return review;
}

ReviewDialog *RulesFrame::check_whole_book() {
    const QString text = context_.book_source();
    // The reader returns the captured copy, so the review sees a fixed snapshot of the book. The
    // empty write function makes it view-only, and with no journal path nothing is recorded.
    auto *review = new ReviewDialog(window(), path_, context_.book_id, context_.language, text, [text] { return text; },
                                    {}, context_.page.value_or(1), {});
    review->show();
    return review;
}

} // namespace eklo::book
