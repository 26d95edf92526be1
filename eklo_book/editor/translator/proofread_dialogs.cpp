// The proofreading window's small windows: the book rules and their editor, a batch's page range,
// and teaching applied corrections to the OCR dictionary and the terminology.
#include "eklo_book/editor/translator/proofread_dialog.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace eklo::book::translator {

namespace {

// The maximum width gives word wrap something to work against, so a long explanation breaks into
// lines instead of stretching the window.
QLabel *wrapped(const QString &text, int width, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setMaximumWidth(width);
    return label;
}

// The parent is also the context object of the connection, so Qt drops the connection when the
// parent is destroyed. The lambdas passed in capture their window, whose central widget is the
// parent, so none of them can run after that widget is gone.
QPushButton *button(const QString &text, QWidget *parent, std::function<void()> action) {
    auto *b = new QPushButton(text, parent);
    QObject::connect(b, &QPushButton::clicked, parent, std::move(action));
    return b;
}

} // namespace

// ---- rules ----

RulesDialog::RulesDialog(QWidget *parent, RuleStore &store, int book_id)
    : toolkit::TopWindow(parent), _store(store), _book_id(book_id), _working(store.selected_ids(book_id)) {
    // Qt deletes the window once it is closed, so it has to be created with new, and no member may
    // be touched after destroy_window().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Proofreading rules — book %1").arg(book_id));
    resize(860, 460);
    // The editor is reached through this replaceable function, and add_rule() and edit_focused()
    // rely just on its contract: a filled rule, or nullopt to change nothing. The default blocks
    // until the editor closes.
    edit_rule = [](QWidget *owner, const RuleInput &start) {
        auto *editor = new RuleEditor(owner, start);
        editor->show_modal();
        editor->wait_closed();
        std::optional<RuleInput> out = editor->result();
        // The result is copied out before the deletion is queued. deleteLater() waits for the
        // event loop, so events of the closing editor that are still being handled find it alive.
        editor->deleteLater();
        return out;
    };
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(wrapped(
        QStringLiteral("The rule list is shared by all books. Checked rules are used for this book. Format rules guide "
                       "the Format mode; Proofread rules are added to Proofread. A rule with a language applies only "
                       "to text in that language. Write rules in plain language; double-click to check or uncheck."),
        820, central));
    list = new QTreeWidget(central);
    list->setHeaderLabels(
        {QStringLiteral("Book"), QStringLiteral("Mode"), QStringLiteral("Language"), QStringLiteral("Rule")});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setColumnWidth(0, 50);
    list->setColumnWidth(1, 90);
    list->setColumnWidth(2, 70);
    list->setColumnWidth(3, 600);
    list->header()->setStretchLastSection(true);
    // The item that Qt passes is not needed: the double click has already made it the current one,
    // and that is what toggle_focused() reads.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { toggle_focused(); });
    layout->addWidget(list, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button(QStringLiteral("Add…"), central, [this] { add_rule(); }));
    buttons->addWidget(button(QStringLiteral("Edit…"), central, [this] { edit_focused(); }));
    buttons->addWidget(button(QStringLiteral("Delete"), central, [this] { delete_focused(); }));
    buttons->addWidget(button(QStringLiteral("Use / skip for this book"), central, [this] { toggle_focused(); }));
    buttons->addStretch(1);
    buttons->addWidget(button(QStringLiteral("Save"), central, [this] { save(); }));
    buttons->addWidget(button(QStringLiteral("Cancel"), central, [this] { destroy_window(); }));
    layout->addLayout(buttons);
    redraw();
    show();
}

// Rebuilds the whole list from the store, with check marks from _working. Clearing the list loses
// the current item, so a caller that wants to keep its place passes the rule's id; with no id,
// nothing is selected afterwards.
void RulesDialog::redraw(const QString &focus_id) {
    list->clear();
    for (const ProofreadRule &rule : _store.rules()) {
        auto *item = new QTreeWidgetItem(list,
                                         {_working.contains(rule.id) ? QStringLiteral("✓") : QString(), rule.mode,
                                          rule.language.isEmpty() ? QStringLiteral("all") : rule.language, rule.text});
        // The id travels with the row, hidden in column 0, because the visible texts need not be
        // unique. focused_id() reads it back from the same column and role.
        item->setData(0, Qt::UserRole, rule.id);
        if (rule.id == focus_id) {
            list->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

// topLevelItem() gives null for a row out of range, and the current row then stays as it was.
void RulesDialog::focus_rule(int row) {
    if (QTreeWidgetItem *item = list->topLevelItem(row)) list->setCurrentItem(item);
}

// Returns an empty id when no row is current; the callers take that as "nothing to do".
QString RulesDialog::focused_id() const {
    const QTreeWidgetItem *item = list->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

// remove() reports whether the id was there, so one call both unchecks a checked rule and detects
// an unchecked one. The change stays in _working until save() hands it to the store.
void RulesDialog::toggle_focused() {
    const QString id = focused_id();
    if (id.isEmpty()) return;
    if (!_working.remove(id)) _working.insert(id);
    redraw(id);
}

// The rule enters the store at once, since its id is needed for the check mark and for the
// selected row. A new rule starts checked for this book, but that mark waits in _working for
// save().
void RulesDialog::add_rule() {
    const std::optional<RuleInput> input = edit_rule(this, {QStringLiteral("Format"), QString(), QString()});
    if (!input) return;
    const ProofreadRule rule = _store.add(input->mode, input->text, input->language);
    _working.insert(rule.id);
    redraw(rule.id);
}

// Looks the rule up afresh in the store to start the editor with its current values. With no
// focused row the id is empty and the loop finds nothing to edit.
void RulesDialog::edit_focused() {
    const QString id = focused_id();
    for (const ProofreadRule &rule : _store.rules()) {
        if (rule.id != id) continue;
        const std::optional<RuleInput> input = edit_rule(this, {rule.mode, rule.text, rule.language});
        if (!input) return;
        _store.update(id, input->mode, input->text, input->language);
        redraw(id);
        // Leaving right after the update keeps the loop from walking on through a rule list that
        // the update may have changed.
        return;
    }
}

// Asks first because the rule list is shared by all books. The id is also taken out of _working,
// or save() would select a rule that has been removed.
void RulesDialog::delete_focused() {
    const QString id = focused_id();
    if (id.isEmpty()) return;
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Rules"),
                                       QStringLiteral("Delete this rule for all books?")))
        return;
    _store.remove(id);
    _working.remove(id);
    redraw();
}

// The selection goes into the store before the store is written, so that the file includes it.
// When writing fails the window stays open with _working unchanged, and Save can be pressed again.
void RulesDialog::save() {
    _store.select(_book_id, _working);
    try {
        _store.save();
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Rules"), e.message());
        return;
    }
    destroy_window();
}

RuleEditor::RuleEditor(QWidget *parent, const RulesDialog::RuleInput &start) : toolkit::TopWindow(parent) {
    // Unlike the other windows here, this one does not set WA_DeleteOnClose: the caller still
    // reads result() after the window has closed, then deletes it.
    setWindowTitle(QStringLiteral("Rule"));
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    auto *row = new QHBoxLayout;
    mode_box = new QComboBox(central);
    mode_box->addItems({QStringLiteral("Format"), QStringLiteral("Proofread")});
    // A combo box that is not editable ignores a text it has no entry for and stays on its first
    // one. A mode or language that rules may carry therefore has to be listed here too.
    mode_box->setCurrentText(start.mode);
    language_box = new QComboBox(central);
    language_box->addItems({QStringLiteral("all"), QStringLiteral("uk"), QStringLiteral("en"), QStringLiteral("ru")});
    // "all" exists just on screen; a rule for every language stores an empty string. ok()
    // translates it back.
    language_box->setCurrentText(start.language.isEmpty() ? QStringLiteral("all") : start.language);
    row->addWidget(new QLabel(QStringLiteral("Mode"), central));
    row->addWidget(mode_box);
    row->addWidget(new QLabel(QStringLiteral("Language"), central));
    row->addWidget(language_box);
    row->addStretch(1);
    layout->addLayout(row);
    text_box = new QTextEdit(central);
    // Text pasted from a formatted source is reduced to plain text, which is what ok() reads.
    text_box->setAcceptRichText(false);
    text_box->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    text_box->setLineWrapMode(QTextEdit::WidgetWidth);
    const QFontMetrics metrics(text_box->font());
    // Room for about 80 average characters by five lines, measured in the font set above, so the
    // font has to be set first.
    text_box->setMinimumSize(metrics.averageCharWidth() * 80, metrics.lineSpacing() * 5 + 12);
    text_box->setPlainText(start.text);
    layout->addWidget(text_box, 1);
    layout->addWidget(button(QStringLiteral("OK"), central, [this] { ok(); }), 0, Qt::AlignRight);
    text_box->setFocus();
}

// Blank text leaves _result unset, so OK on an empty box ends like closing the window: no rule is
// added or changed.
void RuleEditor::ok() {
    const QString text = text_box->toPlainText().trimmed();
    const QString language = language_box->currentText();
    if (!text.isEmpty())
        _result = RulesDialog::RuleInput{mode_box->currentText(), text,
                                         language == QLatin1String("all") ? QString() : language};
    destroy_window();
}

// ---- batch ----

BatchDialog::BatchDialog(ProofreadDialog &owner) : toolkit::TopWindow(&owner), _owner(owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Batch %1 — %2").arg(owner.mode(), owner.engine()));
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(wrapped(QStringLiteral("Run %1 on a page range and save the proposals for later review. Book "
                                             "text is not changed. Open each page with \"Next batch page\", then "
                                             "apply and save.")
                                  .arg(owner.mode()),
                              420, central));
    // The host may be absent, and it may know neither page nor page count. The range then falls
    // back to page 1, or to the current page alone.
    const std::shared_ptr<ProofreadHost> host = owner.host();
    const int current = host && host->page() ? *host->page() : 1;
    const std::optional<int> count = host ? host->page_count() : std::nullopt;
    auto *range = new QHBoxLayout;
    from_entry = new QLineEdit(QString::number(current), central);
    // A count of zero is treated like an unknown one. On page 12 of 240 the fields start as 12 and
    // 240; with no count they start as 12 and 12.
    to_entry = new QLineEdit(QString::number(count && *count ? *count : current), central);
    for (QLineEdit *entry : {from_entry, to_entry})
        entry->setMaximumWidth(entry->fontMetrics().averageCharWidth() * 6 + 12);
    range->addWidget(new QLabel(QStringLiteral("From page"), central));
    range->addWidget(from_entry);
    range->addWidget(new QLabel(QStringLiteral("to"), central));
    range->addWidget(to_entry);
    range->addStretch(1);
    layout->addLayout(range);
    skip_done = new QCheckBox(QStringLiteral("Skip pages that already have results for unchanged text"), central);
    skip_done->setChecked(true);
    layout->addWidget(skip_done);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button(QStringLiteral("Cancel"), central, [this] { destroy_window(); }));
    buttons->addWidget(button(QStringLiteral("Start"), central, [this] { start(); }));
    layout->addLayout(buttons);
    set_resizable(false, false);
    show();
}

// An empty or non-numeric field fails in toInt() and is refused with the same message as a bad
// range. From 7 to 7 is a valid single page, 7 to 5 is not. The upper end is not compared with the
// page count here.
void BatchDialog::start() {
    bool first_ok = false, last_ok = false;
    const int first = from_entry->text().trimmed().toInt(&first_ok);
    const int last = to_entry->text().trimmed().toInt(&last_ok);
    if (!first_ok || !last_ok || first < 1 || first > last) {
        toolkit::dialogs().show_error(this, QStringLiteral("Batch"),
                                      QStringLiteral("Enter pages with 1 <= From <= To."));
        return;
    }
    // Everything needed later is copied into locals, including the reference to the owner, because
    // closing may delete this window and its members with it. After destroy_window() only those
    // locals are used.
    const bool skip = skip_done->isChecked();
    ProofreadDialog &owner = _owner;
    destroy_window();
    owner.run_batch(first, last, skip);
}

// ---- teach ----

TeachDialog::TeachDialog(ProofreadDialog &owner, std::shared_ptr<ProofreadHost> host,
                         const QList<QPair<QString, QString>> &pairs)
    : toolkit::TopWindow(&owner), _host(std::move(host)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Teach dictionaries"));
    resize(640, 380);
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(wrapped(QStringLiteral("Corrections applied in this session. An OCR rule fixes the same error "
                                             "automatically on other pages; a terminology entry stops the spell "
                                             "checker from flagging a correct Go term."),
                              600, central));
    list = new QTreeWidget(central);
    list->setHeaderLabels({QStringLiteral("OCR text"), QStringLiteral("Correction")});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The same correction may have been applied several times in the session. Just its first
    // occurrence is listed, and the order of application is kept.
    QList<QPair<QString, QString>> seen;
    for (const auto &pair : pairs) {
        if (seen.contains(pair)) continue;
        seen << pair;
        // The item belongs to the list passed to its constructor, which deletes it.
        new QTreeWidgetItem(list, {pair.first, pair.second});
    }
    layout->addWidget(list, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(button(QStringLiteral("Add OCR rule…"), central, [this] { add_ocr_rule(); }));
    buttons->addWidget(
        button(QStringLiteral("Add correction to terminology"), central, [this] { add_to_terminology(); }));
    buttons->addStretch(1);
    buttons->addWidget(button(QStringLiteral("Close"), central, [this] { destroy_window(); }));
    layout->addLayout(buttons);
    status_label = new QLabel(central);
    layout->addWidget(status_label);
    show();
}

// Reads the pair back from the visible columns: 0 holds the OCR text, 1 the correction. Nothing is
// returned while no row is current.
std::optional<QPair<QString, QString>> TeachDialog::focused() const {
    const QTreeWidgetItem *item = list->currentItem();
    if (!item) return std::nullopt;
    return QPair<QString, QString>{item->text(0), item->text(1)};
}

// The rule itself is completed in the host's editor, opened over this window. Exceptions end here
// as a message, so that none escapes through Qt's signal handling.
void TeachDialog::add_ocr_rule() {
    const auto pair = focused();
    if (!pair || !_host) return;
    try {
        _host->add_ocr_rule(this, pair->first, pair->second);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), failure_message(e));
    }
}

// Teaches just the correction, not the faulty OCR text. The language is read once, so the entry
// and the status line name the same one, and the status shows the word in the form the host
// stored.
void TeachDialog::add_to_terminology() {
    const auto pair = focused();
    if (!pair || !_host) return;
    try {
        const QString language = _host->language();
        const QString word = _host->add_terminology_word(pair->second, language);
        status_label->setText(QStringLiteral("«%1» added to terminology (%2).").arg(word, language.toUpper()));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), failure_message(e));
    }
}

} // namespace eklo::book::translator
