/*
 * Edits one card, or composes a new one, and looks up similar cards in the owner's list while the
 * user types. Focus, key, mouse and text events all lead to queue_lookup(), which delays
 * run_lookup() so that quick typing causes one search. Saving builds a candidate card: without
 * conflicts it goes into `result` for the caller to store, and with conflicts it goes to the
 * owner's merge window. Cards are addressed by index into the owner's list, so indices have to be
 * found again after another editor may have changed that list.
 */
#include "eklo_book/thesaurus/thesaurus_entry_dialog.h"

#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_book/thesaurus/thesaurus_definitions_dialog.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTextBlock>
#include <QVBoxLayout>

#include <utility>

namespace eklo::book::thesaurus {

namespace {

const QString PROMPT = QStringLiteral("Введите термин или синоним для проверки.");
// Languages with a synonym box; synonyms in other languages are carried over from the edited card
// on saving.
const QStringList SYNONYM_LANGUAGES = {QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("uk")};

void size_box(QPlainTextEdit *box, int lines, int chars) {
    const QFontMetrics metrics(box->font());
    box->setFixedHeight(metrics.lineSpacing() * lines + 2 * box->frameWidth() + 8);
    box->setMinimumWidth(metrics.averageCharWidth() * chars);
}

} // namespace

// Takes an index into the owner's cards, or nothing for a new card. Widgets are filled before
// their change signals are connected, so opening the dialog does not queue a lookup through those
// signals.
EntryDialog::EntryDialog(SixLanguageThesaurusDialog *owner, std::optional<qsizetype> original_index)
    : QDialog(owner), owner_(owner), original_index_(original_index) {
    if (original_index_ && *original_index_ >= 0 && *original_index_ < owner_->entries.size()) {
        original = owner_->entries.at(*original_index_);
        definitions = original->definitions; // a QJsonObject copy is a deep copy on write
    } else {
        // An index outside the list is treated like none, so the later code can use a present
        // index without checking its range again.
        original_index_.reset();
    }
    setWindowTitle(QStringLiteral("Термин тезауруса"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    int row = 0;
    for (const auto &[code, label] : LANGUAGES()) {
        auto *edit = new QLineEdit(original ? term_of(original->terms, code) : QString(), this);
        edit->setMinimumWidth(QFontMetrics(edit->font()).averageCharWidth() * 55);
        edit->installEventFilter(this);
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(edit, row, 1);
        term_edits.insert(code, edit);
        // The handlers outlive this loop iteration, so they capture their own copy of the code.
        const QString language = code;
        connect(edit, &QLineEdit::textChanged, this,
                [this, language](const QString &text) { queue_lookup(language, text); });
        if (SYNONYM_LANGUAGES.contains(code)) {
            grid->addWidget(new QLabel(code.toUpper() + QStringLiteral(" — синонимы\nпо одному на строку"), this), row,
                            2);
            auto *box = new QPlainTextEdit(this);
            size_box(box, 3, 32);
            if (original)
                for (const auto &[alias_code, list] : original->aliases)
                    if (alias_code == code) box->setPlainText(list.join(u'\n'));
            // Clears the flag before the handler below is connected, so that the first real edit
            // flips it and is noticed.
            box->document()->setModified(false);
            box->installEventFilter(this);
            box->viewport()->installEventFilter(this);
            // The signal fires when the flag flips, not on each edit. Clearing the flag at once
            // re-arms it for the next edit; the clearing itself signals "not modified", which the
            // first line ignores.
            connect(box, &QPlainTextEdit::modificationChanged, this, [this, box, language](bool modified) {
                if (!modified) return;
                box->document()->setModified(false);
                queue_alias_lookup(language);
            });
            alias_boxes.insert(code, box);
            grid->addWidget(box, row, 3);
        }
        ++row;
    }
    layout->addLayout(grid);
    auto *note_row = new QHBoxLayout;
    note_row->addWidget(new QLabel(QStringLiteral("Примечание"), this), 0, Qt::AlignTop);
    note_box = new QPlainTextEdit(original ? original->note : QString(), this);
    size_box(note_box, 3, 55);
    note_row->addWidget(note_box, 1);
    layout->addLayout(note_row);

    auto *frame = new QGroupBox(QStringLiteral("Проверка вводимого термина / синонима"), this);
    auto *frame_layout = new QVBoxLayout(frame);
    lookup_status = new QLabel(PROMPT, frame);
    frame_layout->addWidget(lookup_status);
    matches_list = new toolkit::TreeTable({{QStringLiteral("kind"), QStringLiteral("Совпадение"), 120},
                                           {QStringLiteral("form"), QStringLiteral("Найденный вариант"), 220, 20, true},
                                           {QStringLiteral("card"), QStringLiteral("Карточка"), 220, 20, true}},
                                          false, frame);
    matches_list->set_select_mode(toolkit::SelectMode::Browse);
    matches_list->setFixedHeight(QFontMetrics(matches_list->font()).lineSpacing() * 6 + 8);
    frame_layout->addWidget(matches_list);
    open_match_button = new QPushButton(QStringLiteral("Открыть карточку для редактирования"), frame);
    open_match_button->setEnabled(false);
    frame_layout->addWidget(open_match_button, 0, Qt::AlignLeft);
    layout->addWidget(frame);
    matches_list->on_select(this, [this] { open_match_button->setEnabled(!matches_list->selection().isEmpty()); });
    // A double click that hits no row arrives with an empty row id and is ignored.
    matches_list->on_double_click(this, [this](const QString &iid, const QString &) {
        if (!iid.isEmpty()) open_match();
    });
    connect(open_match_button, &QPushButton::clicked, this, &EntryDialog::open_match);

    auto *buttons = new QHBoxLayout;
    definitions_button = new QPushButton(QStringLiteral("Definitions (EN / UK / RU)…"), this);
    save_button = new QPushButton(QStringLiteral("Сохранить"), this);
    cancel_button = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(definitions_button);
    buttons->addStretch(1);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    auto *hint = new QLabel(QStringLiteral("Compound terms: use hyphens in the preferred form (e.g. нидан-банэ).\n"
                                           "Spaced and joined spellings are recognized automatically."),
                            this);
    hint->setStyleSheet(QStringLiteral("color: grey"));
    layout->addWidget(hint);
    // Push buttons in a QDialog are auto-default, so Enter in a term field could otherwise press
    // one of these two.
    save_button->setAutoDefault(false);
    cancel_button->setAutoDefault(false);
    connect(definitions_button, &QPushButton::clicked, this, &EntryDialog::edit_definitions);
    connect(save_button, &QPushButton::clicked, this, &EntryDialog::save_card);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// The scheduled callback captures `this`, so it must not outlive the dialog.
EntryDialog::~EntryDialog() {
    if (pending_) toolkit::scheduler().cancel(*pending_);
}

// Returning to a field repeats its lookup even though its text did not change. Events are observed
// here and passed on, not consumed.
bool EntryDialog::eventFilter(QObject *watched, QEvent *event) {
    for (auto it = term_edits.begin(); it != term_edits.end(); ++it)
        if (watched == it.value() && event->type() == QEvent::FocusIn) queue_lookup(it.key(), it.value()->text());
    for (auto it = alias_boxes.begin(); it != alias_boxes.end(); ++it) {
        QPlainTextEdit *box = it.value();
        // Mouse events of a text edit arrive at its viewport, while focus and key events arrive at
        // the box, so both are watched.
        const bool on_box = watched == box || watched == box->viewport();
        if (!on_box) continue;
        const bool left_release = event->type() == QEvent::MouseButtonRelease &&
                                  static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        // Arrow keys and clicks can move the cursor to another line without changing the text, and
        // the lookup follows the cursor's line.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyRelease || left_release)
            queue_alias_lookup(it.key());
    }
    return QDialog::eventFilter(watched, event);
}

void EntryDialog::queue_alias_lookup(const QString &language) {
    QPlainTextEdit *box = alias_boxes.value(language);
    // A block of the plain text edit is one line, that is, one synonym: with "a" and "b" on two
    // lines and the cursor on the second, "b" is looked up.
    queue_lookup(language, box->textCursor().block().text());
}

// Each call replaces the waiting lookup and starts the delay of 250 afresh, so just the last text
// and language are searched.
void EntryDialog::queue_lookup(const QString &language, const QString &text) {
    lookup_language_ = language;
    lookup_text_ = text;
    if (pending_) toolkit::scheduler().cancel(*pending_);
    pending_ = toolkit::scheduler().after(this, 250, [this] { run_lookup(); });
}

// Also called directly by open_match(), so a lookup still waiting is cancelled first to avoid
// running it twice.
void EntryDialog::run_lookup() {
    if (pending_) toolkit::scheduler().cancel(*pending_);
    pending_.reset();
    // Read-only access keeps the list from detaching; the pointers in the matches are later turned
    // into indices by subtracting the start of this same storage.
    const QList<ThesaurusEntry> &entries = std::as_const(owner_->entries);
    const ThesaurusEntry *edited = original_index_ ? entries.constData() + *original_index_ : nullptr;
    const QList<TermMatch> matches = find_term_matches(lookup_text_, lookup_language_, entries, edited);
    matches_list->clear_rows();
    shown_matches_.clear();
    open_match_button->setEnabled(false);
    const QString code = lookup_language_.toUpper();
    qsizetype exact = 0;
    for (const TermMatch &match : matches)
        if (match.kind == 0) ++exact;
    // Matches of kind 0 take precedence in the status line: with one of those and two others it
    // reports one, while the list below shows all three.
    if (lookup_text_.trimmed().isEmpty()) lookup_status->setText(PROMPT);
    else if (exact > 0) lookup_status->setText(QStringLiteral("%1: уже есть (%2)").arg(code).arg(exact));
    else if (!matches.isEmpty())
        lookup_status->setText(QStringLiteral("%1: похожие варианты (%2)").arg(code).arg(matches.size()));
    else lookup_status->setText(QStringLiteral("%1: совпадений нет").arg(code));
    for (const TermMatch &match : matches) {
        QString card = term_of(match.entry->terms, lookup_language_);
        // A card without a term in the looked-up language is shown by the first term it stores.
        if (card.isEmpty() && !match.entry->terms.isEmpty()) card = match.entry->terms.first().second;
        matches_list->insert(
            QString(), -1, QString::number(shown_matches_.size()), QString(),
            {match.kind == 0 ? QStringLiteral("Уже есть") : QStringLiteral("Похожий вариант"), match.form, card});
        // The row id is the position in this list, which holds the card's index: if the first
        // match is card 41, row "0" maps to 41.
        shown_matches_ << (match.entry - entries.constData());
    }
}

// Opens a second editor on the chosen card, stores its result in the owner's list and then brings
// this dialog's own index and match list up to date.
void EntryDialog::open_match() {
    const QStringList selected = matches_list->selection();
    if (selected.isEmpty()) return;
    const qsizetype shown = selected.first().toLongLong();
    if (shown < 0 || shown >= shown_matches_.size()) return;
    const qsizetype index = shown_matches_[shown];
    // Remembered before the other editor runs, since indices may shift while the id still
    // identifies the card.
    const QString edited_id = original ? original->entry_id : QString();
    {
        EntryDialog other(owner_, index);
        other.exec();
        // The other editor can open further editors and merges, so the list may have become
        // shorter by now. A merge finished there ends in reject(), with no result to store.
        if (other.result && index < owner_->entries.size()) {
            owner_->entries[index] = *other.result;
            owner_->save_or_report();
        }
    }
    // A merge in the other editor may have moved the card edited here.
    if (original_index_ && !edited_id.isEmpty()) {
        // If no card carries the id any more, the index stays empty and later checks leave no card
        // out.
        original_index_.reset();
        for (qsizetype i = 0; i < owner_->entries.size(); ++i)
            if (owner_->entries.at(i).entry_id == edited_id) original_index_ = i;
    }
    // The shown rows hold indices from before the other editor ran, so the list is rebuilt.
    run_lookup();
}

// Changes stay in this dialog's copy and reach the card through save_card(); cancelling the entry
// dialog drops them.
void EntryDialog::edit_definitions() {
    DefinitionsDialog window(this, definitions, false, owner_->open_definition_source);
    window.exec();
    if (window.result) definitions = *window.result;
}

// Finds which cards clash by testing the candidate against each one alone, because
// conflicting_forms() returns strings and not cards. The edited card is left out, as it would
// clash with its own earlier forms.
QList<qsizetype> EntryDialog::conflicting_cards(const ThesaurusEntry &candidate) const {
    QList<qsizetype> cards;
    const QList<ThesaurusEntry> &entries = std::as_const(owner_->entries);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (original_index_ && i == *original_index_) continue;
        if (!conflicting_forms(candidate, QList<ThesaurusEntry>{entries[i]}).isEmpty()) cards << i;
    }
    return cards;
}

// Builds the candidate from the widgets, then either merges it with the clashing cards or hands it
// to the caller. At least one language needs a term that is not blank; otherwise the dialog stays
// open with the input intact.
void EntryDialog::save_card() {
    Terms terms;
    bool any = false;
    for (const QString &code : language_codes()) {
        const QString text = term_edits.value(code)->text().trimmed();
        // Languages left blank are stored too, with an empty term, so the order follows
        // language_codes().
        terms.append({code, text});
        any = any || !text.isEmpty();
    }
    if (!any) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Тезаурус"),
                                        QStringLiteral("Введите термин хотя бы на одном языке."));
        return;
    }
    // Starting from the stored synonyms preserves those of languages without a box here; the boxes
    // then replace their own languages' lists.
    QList<QPair<QString, QStringList>> aliases = original ? original->aliases : QList<QPair<QString, QStringList>>{};
    for (const QString &code : SYNONYM_LANGUAGES) {
        // An empty box still yields one empty line, and an existing list is replaced by it, so
        // clearing a box is passed on as a change.
        const QStringList lines = alias_boxes.value(code)->toPlainText().split(u'\n');
        bool replaced = false;
        for (auto &[alias_code, list] : aliases)
            if (alias_code == code) {
                list = lines;
                replaced = true;
            }
        if (!replaced) aliases.append({code, lines});
    }
    ThesaurusEntry candidate;
    candidate.terms = terms;
    candidate.note = note_box->toPlainText().trimmed();
    // Keeping the id lets open_match() find the card again after an edit; a new card goes out with
    // an empty one.
    candidate.entry_id = original ? original->entry_id : QString();
    candidate.aliases = normalize_aliases(terms, aliases);
    candidate.definitions = definitions;

    const QList<ThesaurusEntry> &entries = std::as_const(owner_->entries);
    const ThesaurusEntry *edited = original_index_ ? entries.constData() + *original_index_ : nullptr;
    const QStringList conflicts = conflicting_forms(candidate, entries, edited);
    if (!conflicts.isEmpty()) {
        const QList<qsizetype> cards = conflicting_cards(candidate);
        // The two lists differ in the edited card: `originals` names its place in the list,
        // `candidates` holds its new content. Editing card 2 with clashes at 4 and 9 gives
        // originals 4, 9, 2 and candidates card 4, card 9 and the unsaved candidate.
        QList<qsizetype> originals = cards;
        QList<ThesaurusEntry> candidates;
        for (qsizetype index : cards) candidates << entries[index];
        if (original_index_) originals << *original_index_;
        candidates << candidate;
        // The merge has already saved the card, so rejecting leaves `result` empty and the caller
        // does not store the candidate as well. If the merge was not saved, the dialog stays open
        // with its input.
        if (owner_->_merge_cards(originals, candidates)) reject();
        return;
    }
    // The dialog does not write to the list itself here; whoever ran it stores the result, as
    // open_match() does.
    result = candidate;
    accept();
}

// QDialog's accept() and reject() both pass through here, so a waiting lookup is dropped however
// the dialog ends. Resetting the handle keeps the destructor from cancelling it a second time.
void EntryDialog::done(int r) {
    if (pending_) toolkit::scheduler().cancel(*pending_);
    pending_.reset();
    QDialog::done(r);
}

} // namespace eklo::book::thesaurus
