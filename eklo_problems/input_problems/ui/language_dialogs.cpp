/*
 * Holds three modal dialogs that edit texts per language, choose the languages shown in the
 * toolbar, and pick one language for export. Each builds its widgets in the order of a language
 * list and later reads them back by position, so list and widgets must stay in step. The dialogs
 * store nothing themselves: the caller runs one, checks that it was accepted and then asks for
 * edits() or chosen().
 */
#include "eklo_problems/input_problems/ui/language_dialogs.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace eklo::problems::input {

// An owner at x 100 with a width of 1000 and a dialog 600 wide give x = 100 + 400 / 2 = 300. A
// dialog larger than its owner gets a negative offset and sticks out evenly on both sides. The
// owner should be a top-level window, since the geometry of a child widget is relative to its
// parent and not to the screen. Without an owner just the size is set.
void centre_on_owner(QWidget *dialog, const QWidget *owner, int width, int height) {
    dialog->resize(width, height);
    if (!owner) return;
    const QRect g = owner->geometry();
    dialog->move(g.x() + (g.width() - width) / 2, g.y() + (g.height() - height) / 2);
}

EditAllLanguagesDialog::EditAllLanguagesDialog(QWidget *owner, const QList<LanguageEdit> &texts) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Edit All Languages"));
    setModal(true);
    centre_on_owner(this, owner, 600, 500);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    for (const LanguageEdit &t : texts) {
        // One pass adds one entry to codes_, titles and comments alike. Skipping a language
        // halfway through the loop would shift the later texts to the wrong code in edits().
        codes_ << t.code;
        auto *frame = new QGroupBox(language_edit_name(t.code), inner);
        auto *fv = new QVBoxLayout(frame);
        auto *title_row = new QHBoxLayout;
        auto *title_label = new QLabel(QStringLiteral("Title:"), frame);
        // A fixed width of eight letters lines up the title fields; with an x of 7 pixels that is
        // 56.
        title_label->setFixedWidth(title_label->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 8);
        auto *title = new QLineEdit(t.title, frame);
        title_row->addWidget(title_label);
        title_row->addWidget(title, 1);
        fv->addLayout(title_row);
        fv->addWidget(new QLabel(QStringLiteral("Comment:"), frame));
        auto *comment = new QPlainTextEdit(frame);
        // Set as plain text, so characters that look like markup stay as they were typed.
        comment->setPlainText(t.comment);
        comment->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Room for four lines, the frame's two edges and 8 spare pixels: a line spacing of 16 and
        // a frame of 1 give 64 + 2 + 8 = 74. Longer comments scroll inside the field.
        comment->setFixedHeight(comment->fontMetrics().lineSpacing() * 4 + 2 * comment->frameWidth() + 8);
        fv->addWidget(comment);
        v->addWidget(frame);
        titles << title;
        comments << comment;
    }
    // Takes up spare height, so that a few languages stay at the top instead of spreading out.
    v->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    ok_button = new QPushButton(QStringLiteral("OK"), this);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    clear_button = new QPushButton(QStringLiteral("Clear All"), this);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    buttons->addStretch(1);
    buttons->addWidget(clear_button);
    outer->addLayout(buttons);
    ok_button->setAutoDefault(false);
    connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(clear_button, &QPushButton::clicked, this, [this] { clear_all(); });
}

// Returns an entry for each language that was passed in, including unchanged and emptied ones, so
// the caller must treat an empty text as a possible edit. It reads the live fields and does not
// show whether the dialog was accepted.
QList<LanguageEdit> EditAllLanguagesDialog::edits() const {
    QList<LanguageEdit> out;
    for (qsizetype i = 0; i < codes_.size(); ++i)
        out << LanguageEdit{codes_[i], titles[i]->text(), comments[i]->toPlainText()};
    return out;
}

// Clears the widgets but not codes_, so edits() afterwards still names each language, now with
// empty texts. Cancel after clearing discards the change, because the caller's texts were not
// touched.
void EditAllLanguagesDialog::clear_all() {
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Clear All"),
                                       QStringLiteral("Clear all comments and titles in all languages?")))
        return;
    for (QLineEdit *t : titles) t->clear();
    for (QPlainTextEdit *c : comments) c->clear();
}

// A code in enabled that editor_languages() does not know gets no box, and chosen() then leaves it
// out.
LanguageSettingsDialog::LanguageSettingsDialog(QWidget *owner, const QStringList &enabled) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Language Settings"));
    setModal(true);
    centre_on_owner(this, owner, 400, 350);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    auto *heading = new QLabel(QStringLiteral("Select which languages to show in the toolbar:"), this);
    QFont bold = heading->font();
    bold.setPointSize(10);
    bold.setBold(true);
    heading->setFont(bold);
    v->addWidget(heading);
    // Box i stands for entry i of editor_languages(), and chosen() relies on this pairing.
    // Filtering the list here would need the same filter there.
    for (const EditorLanguage &l : editor_languages()) {
        auto *box = new QCheckBox(l.settings_name, this);
        box->setChecked(enabled.contains(l.code));
        v->addWidget(box);
        boxes << box;
    }
    auto *note = new QLabel(QStringLiteral("Note: At least one language must be enabled."), this);
    QFont small = note->font();
    small.setPointSize(8);
    note->setFont(small);
    note->setStyleSheet(QStringLiteral("color: gray;"));
    v->addWidget(note);
    v->addStretch(1);
    auto *buttons = new QHBoxLayout;
    apply_button = new QPushButton(QStringLiteral("Apply"), this);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(apply_button);
    buttons->addWidget(cancel_button);
    buttons->addStretch(1);
    v->addLayout(buttons);
    connect(apply_button, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// The order comes from editor_languages(), not from the enabled list or the order of clicks: with
// boxes 0 and 2 ticked, the result is the codes of entries 0 and 2.
QStringList LanguageSettingsDialog::chosen() const {
    QStringList out;
    for (qsizetype i = 0; i < boxes.size(); ++i)
        if (boxes[i]->isChecked()) out << editor_languages()[i].code;
    return out;
}

// Accepting goes through this check, so a caller that sees Accepted can count on at least one code
// from chosen(). After the warning the dialog stays open.
void LanguageSettingsDialog::apply() {
    if (chosen().isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Language Settings"),
                                        QStringLiteral("Please enable at least one language."));
        return;
    }
    accept();
}

// The codes are kept in codes_ beside the radio buttons, because the buttons show just display
// names.
ExportLanguageDialog::ExportLanguageDialog(QWidget *owner, const QStringList &languages)
    : QDialog(owner), codes_(languages) {
    setWindowTitle(QStringLiteral("Select Language for Export"));
    setModal(true);
    resize(300, 200);
    // This dialog is centred on the owner's screen, not on the owner. It falls back to the primary
    // screen and then to an assumed area of 1280 by 800. On a 1920 by 1080 screen at the origin it
    // lands at 810, 440.
    const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    move(area.x() + (area.width() - 300) / 2, area.y() + (area.height() - 200) / 2);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Select language for SGF export:"), this));
    // Radio buttons with the same parent exclude one another by default, so no button group is
    // needed.
    for (const QString &code : languages) {
        auto *choice = new QRadioButton(export_language_name(code), this);
        v->addWidget(choice);
        choices << choice;
    }
    // With a first choice set, Export has a language to return as soon as one is offered. The test
    // is needed because front() must not be called on an empty list.
    if (!choices.isEmpty()) choices.front()->setChecked(true);
    v->addStretch(1);
    auto *buttons = new QHBoxLayout;
    export_button = new QPushButton(QStringLiteral("Export"), this);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton *b : {export_button, cancel_button}) {
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 10);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    connect(export_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// Empty when no language was offered. After Cancel it still returns the selected code, so the
// dialog's result has to be checked first.
QString ExportLanguageDialog::chosen() const {
    for (qsizetype i = 0; i < choices.size(); ++i)
        if (choices[i]->isChecked()) return codes_[i];
    return {};
}

} // namespace eklo::problems::input
