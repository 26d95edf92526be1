/*
 * Walks a reviewer through the doubtful move numbers, symbols and words of one page, changing the
 * editor's text directly. review_move_numbers first runs the automatic corrections, then opens the
 * window and starts the search. find_next is the hub: it repaints the highlights, picks the next
 * candidate from the search position and fills the fields, and apply and show_previous change the
 * text, move that position and call it again. Candidates are offsets into the current text, so
 * they are searched anew after each step. Edits made outside the steps refresh the highlights
 * alone, once the program is idle.
 */
#include "eklo_book/text/window/move_review_window.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/move_review_terms.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/ocr_dictionary_integration.h"
#include "eklo_book/text/ocr_dictionary_scan.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/spellcheck.h"
#include "eklo_book/text/terminology.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/go_symbol_keyboard.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"
#include "eklo_book/text/window/ocr_editor_adapters.h"
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

using namespace move_review;

const QString GEOMETRY_KEY = QStringLiteral("book_text_move_review_geometry");
const QString KEYBOARD_GEOMETRY_KEY = QStringLiteral("book_text_move_keyboard_geometry");
const QString TERM_CARD_KEY = QStringLiteral("book_text_review_open_term_card");
const QString NOTHING_LEFT = QStringLiteral("Больше сомнительных номеров и символов на этой странице нет.");

// Null when there is no dialog or the dialog has no text window; the window then works without
// stored settings.
BookEditorSettings *settings_of(BookTextEditDialog *dialog) {
    return dialog && dialog->text_window() ? dialog->text_window()->viewer.settings_manager : nullptr;
}

// Only the end is cut, so offsets in the shortened text are valid positions in the document too.
QString without_trailing_breaks(QString text) {
    while (text.endsWith(u'\n')) text.chop(1);
    return text;
}

// An extra selection is drawn over the text without changing the document, so highlighting adds no
// undo step and does not mark the text as modified.
QTextEdit::ExtraSelection selection(QPlainTextEdit *editor, int start, int end, const QTextCharFormat &format) {
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(editor->document());
    s.cursor.setPosition(start);
    s.cursor.setPosition(end, QTextCursor::KeepAnchor);
    s.format = format;
    return s;
}

} // namespace

// The current place gets an underline and no colours, so the colour of its own kind still shows
// beneath it. An unknown tag gives an empty format.
QTextCharFormat review_tag_format(const QString &tag) {
    QTextCharFormat f;
    if (tag == QStringLiteral("ocr_review_artifact")) {
        f.setBackground(QColor(QStringLiteral("#ffc7ce")));
        f.setForeground(QColor(QStringLiteral("#9c0006")));
    } else if (tag == QStringLiteral("ocr_review_move")) {
        f.setBackground(QColor(QStringLiteral("#d9eaf7")));
        f.setForeground(QColor(QStringLiteral("#1f4e78")));
    } else if (tag == QStringLiteral("ocr_review_current")) {
        f.setFontUnderline(true);
    }
    return f;
}

namespace {

// Ties the widest size of the wrapped labels to the width of the window. It becomes a child of
// that window, which is why the constructor's plain new needs no owner.
class WrappingLabels : public QObject {
public:
    WrappingLabels(QWidget *window, QList<QLabel *> labels) : QObject(window), labels_(std::move(labels)) {
        for (QLabel *l : labels_) l->setMaximumWidth(760);
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Resize && watched == parent()) {
            // Leaves 50 pixels beside the labels: a window 820 wide gives them 770.
            const int width = std::max(420, static_cast<QResizeEvent *>(e)->size().width() - 50);
            for (QLabel *l : labels_) l->setMaximumWidth(width);
        }
        // Lets the event go on, as the window still has to handle its own resize.
        return false;
    }

private:
    QList<QLabel *> labels_;
};

} // namespace

// Only builds the window and connects it; the first candidate appears when find_next is called
// from outside.
MoveReviewWindow::MoveReviewWindow(BookTextEditDialog *dialog, QPlainTextEdit *editor, int page,
                                   std::optional<Colour> first_colour)
    : TopWindow(dialog), page_first_colour(first_colour), dialog_(dialog), editor_(editor), page_(page) {
    setWindowTitle(QStringLiteral("Move symbols — page %1").arg(page));
    set_resizable(true, true);
    set_min_size(760, 420);
    BookEditorSettings *settings = settings_of(dialog);
    close_geometry_ = restore_window_geometry(this, settings, GEOMETRY_KEY, QStringLiteral("820x470"));

    auto *body = new QWidget(this);
    setCentralWidget(body);
    auto *column = new QVBoxLayout(body);
    auto *instruction = new QLabel(QStringLiteral("Сомнительный номер хода или символ OCR. Проверьте его по открытой "
                                                  "странице PDF и выберите замену."),
                                   body);
    auto *legend = new QLabel(QStringLiteral("Подсветка: красная — OCR-артефакт или всё, что не прошло проверку "
                                             "орфографии; голубая — номер хода или метка."),
                              body);
    legend->setStyleSheet(QStringLiteral("color: #666666;"));
    result = new QLabel(body);
    for (QLabel *l : {instruction, legend, result}) {
        l->setWordWrap(true);
        column->addWidget(l);
    }
    new WrappingLabels(this, {instruction, legend, result});

    // Makes a button that runs fn on a click and returns it, so that those whose state changes
    // later can be kept in members.
    const auto push = [this](QWidget *parent, QBoxLayout *row, const QString &caption, std::function<void()> fn) {
        auto *b = new QPushButton(caption, parent);
        connect(b, &QPushButton::clicked, this, std::move(fn));
        row->addWidget(b);
        return b;
    };
    auto *proposal_row = new QHBoxLayout;
    proposal_row->addWidget(new QLabel(QStringLiteral("Заменить на:"), body));
    proposal = new QLineEdit(body);
    proposal->setMinimumWidth(proposal->fontMetrics().horizontalAdvance(u'0') * 18 + 12);
    proposal_row->addWidget(proposal);
    proposal_row->addWidget(new QLabel(QStringLiteral("Предложение:"), body));
    suggestion = push(body, proposal_row, QStringLiteral("—"), [this] { take_suggestion(); });
    suggestion->setEnabled(false);
    push(body, proposal_row, QStringLiteral("Go Keyboard…"), [this] { open_proposal_keyboard(); });
    proposal_row->addStretch(1);
    column->addLayout(proposal_row);
    auto *rule_row = new QHBoxLayout;
    push(body, rule_row, QStringLiteral("Добавить правило OCR из текущего исправления…"),
         [this] { add_rule_from_current(); });
    rule_row->addStretch(1);
    column->addLayout(rule_row);
    auto *ocr_row = new QHBoxLayout;
    push(body, ocr_row, QStringLiteral("Review по словарю OCR / журнал…"), [this] { open_ocr_review(); });
    ocr_row->addStretch(1);
    column->addLayout(ocr_row);
    open_term_card = new QCheckBox(QStringLiteral("Открывать карточку словаря после добавления"), body);
    open_term_card->setChecked(settings && settings_flag(settings->get(TERM_CARD_KEY, false)));
    connect(open_term_card, &QCheckBox::toggled, this, [settings](bool on) {
        if (settings) settings->set(TERM_CARD_KEY, on);
    });
    column->addWidget(open_term_card);
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    black = push(body, buttons, QStringLiteral("Black"), [this] { set_colour(Colour::black); });
    white = push(body, buttons, QStringLiteral("White"), [this] { set_colour(Colour::white); });
    // The field is read at the moment of the click, so Apply uses what the user has typed and not
    // the original proposal.
    apply_button = push(body, buttons, QStringLiteral("Apply"), [this] { apply(proposal->text()); });
    // An empty string deletes the candidate, while Skip below passes no value at all; apply tells
    // the two apart.
    delete_button = push(body, buttons, QStringLiteral("Delete"), [this] { apply(QString()); });
    terms = push(body, buttons, QStringLiteral("Add to Terms"), [this] { add_current_word_to_terms(); });
    previous = push(body, buttons, QStringLiteral("Previous"), [this] { show_previous(); });
    skip = push(body, buttons, QStringLiteral("Skip"), [this] { apply(std::nullopt); });
    push(body, buttons, QStringLiteral("Thesaurus"), [this] { open_thesaurus(); });
    buttons->addStretch(1);
    push(body, buttons, QStringLiteral("Close"), [this] { close_review_and_unbind(); });
    column->addLayout(buttons);
    // The window's own close request takes the same path as the Close button, so the geometry is
    // stored and the signal cut either way.
    on_close_request([this] { close_review_and_unbind(); });

    // Loads the thesaurus at each call, so a word added a moment ago can be found. The first entry
    // that matches in the active language is shown; without a match nothing opens.
    show_card = [this](const QString &word) {
        const QString lang = language();
        for (const thesaurus::ThesaurusEntry &e : thesaurus::load_thesaurus(THESAURUS_PATH()))
            if (e.matches(word, lang)) {
                thesaurus::show_term_card(this, e);
                return;
            }
    };
    // The modified flag serves here as a sign of an edit not yet seen by
    // refresh_highlights_after_edit. It starts out cleared and is cleared again after each edit,
    // so other code cannot use it on this document while the window is open.
    editor_->document()->setModified(false);
    modification_ = connect(editor_->document(), &QTextDocument::contentsChanged, this,
                            [this] { refresh_highlights_after_edit(); });
}

// Cuts the editor's signal before the members it works on are destroyed.
MoveReviewWindow::~MoveReviewWindow() { disconnect(modification_); }

QString MoveReviewWindow::language() const { return dialog_ ? dialog_->active_language() : QStringLiteral("ru"); }

QString MoveReviewWindow::text() const { return editor_ ? without_trailing_breaks(editor_->toPlainText()) : QString(); }

// Finding the spans means reading the rules file, and one step asks for them several times, so the
// last result is kept. It is valid for one combination of language, dictionary file state and
// text.
QList<std::pair<int, int>> MoveReviewWindow::ignored_spans_for(const QString &text) const {
    const QString path = dictionary_path(dialog_ ? dialog_->text_window() : nullptr);
    const QFileInfo info(path);
    // The size is added to the time so that a rewrite within the same time stamp is still noticed
    // if the length differs. A missing file gives an empty stamp.
    const QString stamp = info.exists() ? QString::number(info.lastModified().toMSecsSinceEpoch()) + u':' +
                                              QString::number(info.size())
                                        : QString();
    // The separator 0x1f keeps the parts from running into one another.
    const QString key = language() + QChar(0x1f) + stamp + QChar(0x1f) + text;
    if (key != cache_key_) {
        cache_spans_ = ocr_dictionary::ignored_spans(text, ocr_dictionary::load_rules(path),
                                                     viewer_book_id(dialog_ ? dialog_->text_window() : nullptr),
                                                     language());
        cache_key_ = key;
    }
    return cache_spans_;
}

// An empty key matches no real one, since a real key contains at least the two separators. The
// next request therefore computes the spans again.
void MoveReviewWindow::clear_ignore_cache() {
    cache_key_.clear();
    cache_spans_.clear();
}

// The ignored spans are offsets into the text of this moment, so a result must not be kept across
// an edit.
Lookups MoveReviewWindow::lookups() const {
    Lookups l;
    l.language = language();
    l.ignored = ignored_spans_for(text());
    return l;
}

// Setting extra selections replaces all earlier ones, so the colours and the underline are put
// together anew each time. The current place comes last and is drawn over its colour.
void MoveReviewWindow::paint(const QString &text) {
    QList<QTextEdit::ExtraSelection> selections;
    for (const auto &[start, end, move] : highlighted)
        selections.append(selection(
            editor_, start, end,
            review_tag_format(move ? QStringLiteral("ocr_review_move") : QStringLiteral("ocr_review_artifact"))));
    // The text may have become shorter since the place was found; a position past its end is not
    // drawn.
    if (current && current->end <= text.size())
        selections.append(
            selection(editor_, current->start, current->end, review_tag_format(QStringLiteral("ocr_review_current"))));
    editor_->setExtraSelections(selections);
}

// Marks the candidates of the whole page except those should_skip rules out, coloured by whether
// they are a move kind or not.
void MoveReviewWindow::highlight_candidates() {
    if (!editor_) return;
    ++highlight_passes;
    const QString t = text();
    const Lookups l = lookups();
    highlighted.clear();
    for (const Candidate &c : find_candidates(t))
        if (!should_skip(t, c, l)) highlighted.append({c.start, c.end, is_move_kind(c.kind)});
    paint(t);
}

void MoveReviewWindow::set_step_buttons(bool on) {
    for (QPushButton *b : {black, white, apply_button, delete_button, terms, previous, skip}) b->setEnabled(on);
}

// Expects the search position in cursor, and in forced a place to return to if there is one.
// Either it shows a new candidate or it clears current and disables the step buttons.
void MoveReviewWindow::find_next() {
    highlight_candidates();
    const QString t = text();
    current = next_candidate(t, cursor, forced, lookups());
    // Holds for one search only; if it stayed set, it would still be passed to the following
    // searches.
    forced.reset();
    if (!current) {
        result->setText(NOTHING_LEFT);
        suggestion->setText(QStringLiteral("—"));
        suggestion->setEnabled(false);
        set_step_buttons(false);
        // Going back stays possible at the end of the page, as long as a step has been taken.
        previous->setEnabled(!history.isEmpty());
        // highlight_candidates has painted with the old current place, so a second pass is needed
        // to remove its underline.
        paint(t);
        return;
    }
    const QString value = candidate_value(*current);
    // The earlier steps and the page's first colour both go into the guess, so the order in which
    // places are handled can influence it.
    const ColourGuess guess = suggested_colour(t, *current, history, page_first_colour);
    const Lookups l = lookups();
    const QString proposed = replacement(value, guess.colour, current->kind == QStringLiteral("letter"), l);
    // Shows up to 55 characters on either side, cut at the ends of the text: a place from 100 to
    // 102 gives 45 to 157, one that starts at 20 begins at 0.
    const int from = std::max(0, current->start - 55);
    const QString around = t.mid(from, std::min<qsizetype>(t.size(), current->end + 55) - from);
    // arg with three values fills the places in one pass, so a "%2" that happens to stand in the
    // page text is not taken for a place marker.
    QString description = QStringLiteral("Найдено: %1\n…%2…\n\nПредложение: %3").arg(value, around, proposed);
    if (!guess.reason.isEmpty()) description += QStringLiteral(" (%1)").arg(guess.reason);
    result->setText(description);
    // A word keeps its own spelling in the field, so Apply without further action changes nothing;
    // the proposal waits on its button, which stays disabled if it differs in case alone. For the
    // other kinds the replacement goes straight into the field.
    if (current->kind == QStringLiteral("word")) {
        proposal->setText(value);
        suggestion->setText(proposed);
        suggestion->setEnabled(proposed.toCaseFolded() != value.toCaseFolded());
    } else {
        proposal->setText(proposed);
        suggestion->setText(QStringLiteral("—"));
        suggestion->setEnabled(false);
    }
    set_step_buttons(true);
    previous->setEnabled(!history.isEmpty());
    // Comes after set_step_buttons(true), which has just enabled them all: terms accept words
    // only, and the colour buttons need a kind that has a colour.
    terms->setEnabled(current->kind == QStringLiteral("word"));
    black->setEnabled(is_colour_kind(current->kind));
    white->setEnabled(is_colour_kind(current->kind));

    QTextCursor c = editor_->textCursor();
    c.clearSelection();
    c.setPosition(current->end);
    editor_->setTextCursor(c);
    // The cursor visits the start of the candidate just to scroll it into view, then goes to its
    // end, where it stays.
    QTextCursor start(editor_->document());
    start.setPosition(current->start);
    editor_->setTextCursor(start);
    editor_->ensureCursorVisible();
    editor_->setTextCursor(c);
    paint(t);
}

// No value means skip, an empty string means delete, and other text replaces the candidate. Each
// of the three is recorded in the history, so Previous can return to skipped places as well.
void MoveReviewWindow::apply(std::optional<QString> value) {
    if (!current || !editor_) return;
    // A copy, because find_next at the end overwrites current.
    const Candidate place = *current;
    const QString earlier = editor_->toPlainText().mid(place.start, place.end - place.start);
    if (value) {
        QTextCursor c(editor_->document());
        // The edit block joins removal and insertion into a single undo step.
        c.beginEditBlock();
        c.setPosition(place.start);
        c.setPosition(place.end, QTextCursor::KeepAnchor);
        c.insertText(*value);
        c.endEditBlock();
        // The search goes on behind the new text, so a replacement is not offered for review
        // again: "●12" put in at 40 moves the position to 43, a deletion leaves it at 40.
        cursor = place.start + int(value->size());
    } else {
        cursor = place.end;
    }
    const bool move_kind = place.kind == QStringLiteral("number") || place.kind == QStringLiteral("prefixed_ocr_move");
    // A skipped place stores the same text before and after. The last field is true when a move
    // was changed or deleted and false when it was skipped.
    history.append({place.start, earlier, value ? *value : earlier, value.has_value() && move_kind});
    find_next();
}

// Takes steps back in reverse order, so later replacements no longer shift the stored start. If
// "12" at 40 had become "●12", the range 40 to 43 is selected and "12" put back; for a deletion
// the range is empty and the old text is just inserted.
void MoveReviewWindow::show_previous() {
    if (history.isEmpty() || !editor_) return;
    const HistoryItem item = history.takeLast();
    QTextCursor c(editor_->document());
    c.beginEditBlock();
    c.setPosition(item.start);
    c.setPosition(item.start + int(item.after.size()), QTextCursor::KeepAnchor);
    c.insertText(item.before);
    c.endEditBlock();
    cursor = item.start;
    // Makes the search come back to this very place and not merely start from it.
    forced = item.start;
    find_next();
}

// Changes only the proposal field; the page text stays as it is until Apply.
void MoveReviewWindow::set_colour(Colour colour) {
    if (!current) return;
    proposal->setText(
        replacement(candidate_value(*current), colour, current->kind == QStringLiteral("letter"), lookups()));
}

void MoveReviewWindow::take_suggestion() {
    // The dash stands for "no suggestion" and must not land in the field. It has to match the text
    // that find_next sets.
    if (suggestion->text() == QStringLiteral("—")) return;
    proposal->setText(suggestion->text());
    proposal->setCursorPosition(int(proposal->text().size()));
    proposal->setFocus();
}

void MoveReviewWindow::add_current_word_to_terms() {
    if (!current || current->kind != QStringLiteral("word")) return;
    const QString word = candidate_value(*current);
    const QString lang = language();
    const QString stored = add_terminology_word(word, lang);
    // Must come before the search that apply starts, so that the new term already counts there.
    refresh_terminology();
    result->setText(QStringLiteral("Термин «%1» добавлен в словарь (%2).").arg(stored, lang.toUpper()));
    if (open_term_card->isChecked() && show_card) show_card(word);
    // Leaves the word unchanged in the text and moves on; the step enters the history like a
    // normal skip.
    apply(std::nullopt);
}

void MoveReviewWindow::add_rule_from_current() {
    if (!current) return;
    BookTextWindow *viewer = dialog_ ? dialog_->text_window() : nullptr;
    guarded(this, [&] {
        add_rule(this, dictionary_path(viewer), viewer_book_id(viewer), language(), current->text, proposal->text());
    });
    // Makes the next search work out the ignored spans with the new rule. The search position has
    // not moved, so the text from the same point on is examined again.
    clear_ignore_cache();
    find_next();
}

void MoveReviewWindow::open_ocr_review() {
    if (!editor_) return;
    // Changes made to the editor here arrive through its contentsChanged signal, so no refresh is
    // called.
    guarded(this, [&] {
        review_editor(this, dialog_ ? dialog_->text_window() : nullptr, editor_, language(), page_, false);
    });
}

void MoveReviewWindow::open_thesaurus() {
    guarded(this, [&] {
        auto *dialog = new SixLanguageThesaurusDialog(this, THESAURUS_PATH());
        dialog->show_modal();
        dialog->wait_closed();
    });
    // The entries may have been changed in the dialog, so the terminology is reloaded before the
    // words are judged again.
    refresh_terminology();
    find_next();
}

// Uses the palette of the text window with the same stored check boxes, but has a geometry of its
// own and inserts into this window's proposal field.
toolkit::TopWindow *MoveReviewWindow::open_proposal_keyboard() {
    auto *keyboard = new toolkit::TopWindow(this);
    keyboard->setWindowTitle(QStringLiteral("Go Symbols — proposal"));
    keyboard->set_resizable(true, true);
    keyboard->set_min_size(620, 380);
    const std::function<void()> close = restore_window_geometry(keyboard, settings_of(dialog_), KEYBOARD_GEOMETRY_KEY,
                                                                QStringLiteral("650x400"));
    auto *body = new QWidget(keyboard);
    keyboard->setCentralWidget(body);
    QPointer<MoveReviewWindow> self(this);
    populate_go_keyboard(
        body, settings_of(dialog_),
        [self](const QString &symbol) {
            if (!self) return;
            // Symbols are added at the end, wherever the cursor stands in the field.
            self->proposal->setText(self->proposal->text() + symbol);
            self->proposal->setFocus();
        },
        close);
    keyboard->show();
    return keyboard;
}

// Runs on each change of the document. Clearing the flag and cancelling the waiting pass means
// that a burst of edits leads to one highlighting pass, after the last of them.
void MoveReviewWindow::refresh_highlights_after_edit() {
    if (!editor_ || !editor_->document()->isModified()) return;
    editor_->document()->setModified(false);
    if (pending_) toolkit::scheduler().cancel(*pending_);
    QPointer<MoveReviewWindow> self(this);
    pending_ = after_idle([self] {
        if (!self) return;
        // The handle is spent once the task runs; kept any longer, the next edit would try to
        // cancel a finished task.
        self->pending_.reset();
        self->highlight_candidates();
    });
}

void MoveReviewWindow::close_review_and_unbind() {
    // A second call, for example a close request after the button, does nothing.
    if (is_destroyed()) return;
    if (pending_) toolkit::scheduler().cancel(*pending_);
    // The waiting pass and the signal are both ended before the window goes, so no refresh starts
    // during the closing.
    pending_.reset();
    disconnect(modification_);
    close_geometry_(); // stores the geometry and destroys the window
}

// Returns null without opening a window when there is no active editor or when the automatic
// corrections fail, after an error box in the second case.
MoveReviewWindow *review_move_numbers(BookTextEditDialog *dialog) {
    QPlainTextEdit *editor = dialog ? dialog->active_editor() : nullptr;
    if (!editor) return nullptr;
    BookTextWindow *viewer = dialog->text_window();
    const QString language = dialog->active_language();
    const int page = viewer && viewer->current_page ? *viewer->current_page : 1;
    QString source = without_trailing_breaks(editor->toPlainText());
    try {
        const QString changed = automatic(source, dictionary_path(viewer), viewer_book_id(viewer), language,
                                          journal_path(viewer, page, language), page);
        // The editor is written only when something has changed, and source follows it, so the
        // first colour is worked out from the corrected text.
        if (changed != source) {
            replace_editor(editor, changed);
            source = changed;
        }
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(dialog, OCR_DICTIONARY_TITLE, core::error_text(e));
        return nullptr;
    }
    const std::optional<qint64> book = viewer ? viewer->book_id : std::nullopt;
    const std::optional<int> known_page = viewer ? viewer->current_page : std::nullopt;
    const std::optional<Colour> first = page_first_colour(
        source, book ? known_page : std::nullopt,
        [book, language](int p) { return fetch_page_text_and_diagrams(*book, p, language).first; });
    auto *review = new MoveReviewWindow(dialog, editor, page, first);
    review->show_modal();
    // The constructor does not search, so this call brings up the first candidate.
    review->find_next();
    return review;
}

} // namespace eklo::book
