/*
 * Shows an editable form for one problem record and passes its texts to the caller's save
 * callback, which decides whether the dialog closes. Save, and Return in a field, lead to the same
 * method; a failure there is shown in the status line and leaves the form open for another try.
 * Picking a source may fetch a new number for the record. Shortly after opening, list fields that
 * turned up empty are filled again from the opening values kept in the context.
 */
#include "eklo_problems/input_problems/ui/corner_save_dialog.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/host_hooks.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace eklo::problems::input {

namespace {

// The fields are set again this long after opening, so that nothing the window system does while
// the dialog appears leaves them empty.
constexpr int REFILL_DELAY_MS = 30;

// The text is set last because adding items to an empty list selects the first one. It need not be
// among the items, and NoInsert keeps typed texts from being added to the list.
QComboBox *editable_list(QWidget *parent, const QStringList &items, const QString &text) {
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->setCurrentText(text);
    return box;
}

} // namespace

// One shared opener, created on first use and returned by reference so that start-up code can
// assign it. Until then it is empty and tests as false.
CornerSourcesWindowOpener &corner_sources_window_opener() {
    static CornerSourcesWindowOpener opener;
    return opener;
}

CornerSaveDialog::CornerSaveDialog(QWidget *parent, CornerSaveDialogContext context)
    : QDialog(parent), context_(std::move(context)) {
    setWindowTitle(QStringLiteral("Save Problem"));
    setModal(true);
    const CornerSaveTexts &initial = context_.opening.initial;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    int row = 0;
    // Adds one labelled line and moves the shared row counter on, so the order of the calls below
    // is the order on screen. The fixed label width is measured in characters of the label's font.
    const auto add_row = [&](const QString &label, QWidget *field, QWidget *extra = nullptr) {
        auto *l = new QLabel(label, this);
        l->setFixedWidth(toolkit::width_in_chars(l->font(), 10));
        grid->addWidget(l, row, 0);
        if (extra) {
            auto *line = new QHBoxLayout;
            line->addWidget(field, 1);
            line->addWidget(extra);
            grid->addLayout(line, row, 1);
        } else {
            grid->addWidget(field, row, 1);
        }
        ++row;
    };
    question = editable_list(this, CORNER_QUESTIONS, initial.question);
    level = editable_list(this, CORNER_LEVELS, initial.level);
    type = editable_list(this, context_.opening.type_choices, initial.type);
    source = editable_list(this, context_.opening.source_names, initial.source);
    sources_button = new QPushButton(QStringLiteral("..."), this);
    // The condition is a function, so it reads the shared opener when it is asked and not as it
    // stood when the dialog was built.
    toolkit::mark_host_hook(sources_button, QStringLiteral("Save to Problem DB... sources"),
                            [] { return bool(corner_sources_window_opener()); });
    // Push buttons in a dialog are auto-default: with the focus here, Return would open the
    // sources instead of saving. Cancel is switched off below for the same reason.
    sources_button->setAutoDefault(false);
    page = new QLineEdit(initial.page, this);
    tags = new QLineEdit(initial.tags, this);
    n_prob = new QLineEdit(initial.n_prob, this);
    n_prob->setFixedWidth(toolkit::width_in_chars(n_prob->font(), 8) + 12);
    add_row(QStringLiteral("Question"), question);
    add_row(QStringLiteral("Level"), level);
    add_row(QStringLiteral("Type"), type);
    add_row(QStringLiteral("Source"), source, sources_button);
    add_row(QStringLiteral("Page"), page);
    add_row(QStringLiteral("Tags"), tags);
    // The wrapper and its stretch keep the short number field at the left of a full-width column.
    auto *number_line = new QWidget(this);
    auto *number_layout = new QHBoxLayout(number_line);
    number_layout->setContentsMargins(0, 0, 0, 0);
    number_layout->addWidget(n_prob);
    number_layout->addStretch(1);
    add_row(QStringLiteral("N_Prob"), number_line);

    status = new QLabel(this);
    status->setTextFormat(Qt::PlainText);
    status->setStyleSheet(QStringLiteral("color: red"));
    outer->addWidget(status);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_button = new QPushButton(QStringLiteral("Save"), this);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    // Return saves from every field: the dialog's default button.
    save_button->setDefault(true);
    cancel_button->setAutoDefault(false);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    outer->addLayout(buttons);

    connect(save_button, &QPushButton::clicked, this, &CornerSaveDialog::save);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(sources_button, &QPushButton::clicked, this, &CornerSaveDialog::open_sources);
    // activated comes from a user's choice and not from setCurrentText(), so restoring a source
    // below does not replace the number.
    connect(source, &QComboBox::activated, this, &CornerSaveDialog::source_picked);
    // An editable list keeps Return for itself; here it saves, as in the entries.
    for (QComboBox *box : {question, level, type, source}) box->lineEdit()->installEventFilter(this);
    question->setFocus();
    toolkit::scheduler().after(this, REFILL_DELAY_MS, [this] { restore_empty_fields(); });
}

// Watches the line edits inside the four lists, where the key presses arrive. Returning true ends
// the event there, so the default button does not save a second time; other events pass on as
// usual.
bool CornerSaveDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            save();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The order must match the fields of CornerSaveTexts: they are all texts, so a swapped pair would
// still compile. Nothing is trimmed or checked, and the number too is passed on as typed.
CornerSaveTexts CornerSaveDialog::texts() const {
    return {question->currentText(), level->currentText(), type->currentText(),
            source->currentText(),   page->text(),         tags->text(),
            n_prob->text()};
}

void CornerSaveDialog::save() {
    try {
        // Without a callback, or when it returns false, the dialog just stays open. A callback
        // that returns false should have told the user why, since no message is set here.
        if (context_.save && context_.save(this, texts())) accept();
    } catch (const std::exception &e) {
        status->setText(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
}

void CornerSaveDialog::source_picked() {
    // A record that keeps its number must not be renumbered by a change of source.
    if (context_.opening.number_kept) return;
    const auto next = context_.next_number ? context_.next_number(source->currentText()) : std::nullopt;
    // An empty answer clears the field, so the number of the source chosen before does not linger.
    n_prob->setText(next ? QString::number(*next) : QString());
}

void CornerSaveDialog::open_sources() {
    try {
        // Thrown inside the try block, so a missing callback ends in the same message box as an
        // opener that fails.
        if (!context_.open_sources) throw std::runtime_error("The sources window is not available");
        context_.open_sources(this);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Sources"), QString::fromUtf8(e.what()));
    }
}

// Fills empty lists alone, so text typed before the delay runs out survives. Page, tags and number
// are not touched, and a list whose opening value is empty stays empty.
void CornerSaveDialog::restore_empty_fields() {
    const CornerSaveTexts &initial = context_.opening.initial;
    for (const auto &[box, text] : {std::pair{question, initial.question}, std::pair{level, initial.level},
                                    std::pair{type, initial.type}, std::pair{source, initial.source}})
        if (box->currentText().isEmpty()) box->setCurrentText(text);
}

} // namespace eklo::problems::input
