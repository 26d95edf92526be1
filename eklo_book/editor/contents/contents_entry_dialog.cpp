/*
 * Shows an entry's title, page and level in a small form and turns the edited text back into entry
 * fields. The constructor fills the widgets and connects the buttons. OK runs confirm(), which
 * stores the checked fields in result_ and then closes the window; Cancel closes it and leaves
 * result_ empty, so an empty result means no change was accepted.
 */
#include "eklo_book/editor/contents/contents_entry_dialog.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace eklo::book::editor {

namespace {

// The width is an estimate from the font's average character: at 7 pixels each, 12 characters give
// 7 * 12 + 12 = 96 pixels.
void set_width_in_characters(QLineEdit *entry, int characters) {
    entry->setFixedWidth(QFontMetrics(entry->font()).averageCharWidth() * characters + 12);
}

} // namespace

ContentsEntryDialog::ContentsEntryDialog(QWidget *master, const QString &title,
                                         const contents_store::EntryFields &initial)
    : toolkit::TopWindow(master) {
    setWindowTitle(title);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    auto *grid = new QGridLayout;
    title_entry = new QLineEdit(initial.title, central);
    set_width_in_characters(title_entry, 56);
    // The test is for a page being present, not for its value, so page 0 shows as "0" and only a
    // missing page leaves the field empty.
    page_entry = new QLineEdit(initial.page ? QString::number(*initial.page) : QString(), central);
    set_width_in_characters(page_entry, 12);
    level_spin = new QSpinBox(central);
    // A level above 5 (set with the level bar) is shown as it is and held to 5 on OK.
    level_spin->setRange(1, std::max(5, initial.level));
    // Level 0 shows as 1; level 7 widens the range to 1 to 7 and shows as 7, but OK stores 5.
    level_spin->setValue(std::max(1, initial.level));
    grid->addWidget(new QLabel(QStringLiteral("Title:"), central), 0, 0);
    grid->addWidget(title_entry, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Page:"), central), 1, 0);
    grid->addWidget(page_entry, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Level:"), central), 2, 0);
    grid->addWidget(level_spin, 2, 1, Qt::AlignLeft);
    column->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ok_button = new QPushButton(QStringLiteral("OK"), central);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    column->addLayout(buttons);
    setCentralWidget(central);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok_button, &QPushButton::clicked, this, [this] { confirm(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
}

void ContentsEntryDialog::confirm() {
    const QString title = title_entry->text().trimmed();
    if (title.isEmpty()) {
        toolkit::dialogs().show_warning(this, windowTitle(), QStringLiteral("Title is required."));
        return;
    }
    contents_store::EntryFields fields;
    fields.title = title;
    const QString page = page_entry->text().trimmed();
    if (!page.isEmpty()) {
        bool whole = false;
        // "12" gives 12, while "4.5" and a number too large for int both leave the flag false and
        // get the warning.
        const int number = page.toInt(&whole);
        if (!whole) {
            toolkit::dialogs().show_warning(this, windowTitle(), QStringLiteral("Page must be a number."));
            return;
        }
        fields.page = number;
    }
    fields.level = std::clamp(level_spin->value(), 1, 5);
    // Set only after both checks have passed, so a refused OK leaves no half-filled result behind.
    result_ = fields;
    destroy_window();
}

} // namespace eklo::book::editor
