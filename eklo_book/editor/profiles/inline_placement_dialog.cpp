/*
 * Builds the modal window that sets diagram placements in batches. Its upper part holds one combo
 * box per D style and its lower part a scope with one placement; each has its own apply button.
 * Both apply paths hand the chosen values to the batch functions, then rebuild the owner's pages
 * and close the window. Exceptions from checking or storing are shown as an error and leave the
 * window open with the user's input.
 */
#include "eklo_book/editor/profiles/inline_placement_dialog.h"

#include "eklo_book/editor/profiles/inline_placement_batch.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::editor::inline_placements {

namespace {

const QString TITLE = QStringLiteral("Diagram placement");
const QString DEFAULT = QStringLiteral("Default");

// Blanks around the number are accepted. An empty field, other text or a number too large for int
// throws, which the caller's catch turns into an error message.
int whole_number(const QLineEdit *field) {
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("Enter a valid page range."));
    return value;
}

} // namespace

// The settings pointer inside owner is kept, not copied from, so the settings must outlive the
// dialog. It may be null: the window still opens, with every style on Default, and the apply
// methods then report an error.
PlacementDialog::PlacementDialog(QWidget *parent, PlacementOwner owner)
    : toolkit::TopWindow(parent), owner_(std::move(owner)) {
    setWindowTitle(TITLE);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *styles = new QGroupBox(QStringLiteral("Placement by style — whole book / all languages"), central);
    auto *grid = new QGridLayout(styles);
    const QMap<QString, QString> rules = owner_.settings_manager ? style_rules(*owner_.settings_manager, owner_.book_id)
                                                                 : QMap<QString, QString>();
    for (int d = 0; d < 4; ++d) {
        const QString style = QStringLiteral("D%1").arg(d);
        grid->addWidget(new QLabel(style, styles), d, 0);
        auto *choice = new QComboBox(styles);
        choice->addItems(QStringList{DEFAULT} + PLACEMENTS);
        // A style without a saved rule shows Default. That entry exists only in this combo box and
        // is never stored as a placement.
        choice->setCurrentText(rules.value(style, DEFAULT));
        grid->addWidget(choice, d, 1);
        // The index in this list is the style's digit; the preset and apply_style_rules rely on
        // that order.
        style_choices << choice;
    }
    // The note spans grid rows 0 and 1, which leaves rows 2 and 3 of the column to the two
    // buttons.
    grid->addWidget(new QLabel(QStringLiteral("Default — use the book placement.\nPage and individual diagram settings "
                                              "take priority."),
                               styles),
                    0, 2, 2, 1);
    auto *preset = new QPushButton(QStringLiteral("D1 Block / D2 Left"), styles);
    auto *apply_rules = new QPushButton(QStringLiteral("Apply style rules"), styles);
    grid->addWidget(preset, 2, 2);
    grid->addWidget(apply_rules, 3, 2);
    layout->addWidget(styles);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Scope"), central));
    scope_choice = new QComboBox(central);
    // apply() reads the scope by index, so the order of these entries must match the checks there.
    scope_choice->addItems(
        {QStringLiteral("Current page"), QStringLiteral("Page range"), QStringLiteral("Whole book")});
    row->addWidget(scope_choice);
    row->addWidget(new QLabel(QStringLiteral("Placement"), central));
    placement_choice = new QComboBox(central);
    placement_choice->addItems(PLACEMENTS);
    placement_choice->setCurrentText(QStringLiteral("Left"));
    row->addWidget(placement_choice);
    row->addWidget(new QLabel(QStringLiteral("From"), central));
    from_field = new QLineEdit(QString::number(owner_.current_page), central);
    row->addWidget(from_field);
    row->addWidget(new QLabel(QStringLiteral("To"), central));
    to_field = new QLineEdit(QString::number(owner_.current_page), central);
    row->addWidget(to_field);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("Applies to all languages in this scope.\nWhole book sets the default; "
                                                "style rules override that default.\nPage and individual placements "
                                                "override style rules."),
                                 central));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *apply_button = new QPushButton(QStringLiteral("Apply"), central);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(apply_button);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(preset, &QPushButton::clicked, this, [this] { preset_d1_block_d2_left(); });
    connect(apply_rules, &QPushButton::clicked, this, [this] { apply_style_rules(); });
    connect(apply_button, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel, &QPushButton::clicked, this, [this] { destroy_window(); });
}

// Only changes the two combo boxes; nothing is stored until the style rules are applied. D0 and D3
// keep their choice.
void PlacementDialog::preset_d1_block_d2_left() {
    style_choices[1]->setCurrentText(QStringLiteral("Block"));
    style_choices[2]->setCurrentText(QStringLiteral("Left"));
}

// Runs after the settings have been written. If the rebuild throws, the window stays open and
// shows the error, but the stored placements remain.
void PlacementDialog::applied() {
    if (owner_.rebuild_inline_pages) owner_.rebuild_inline_pages();
    destroy_window();
}

void PlacementDialog::apply_style_rules() {
    try {
        if (!owner_.settings_manager) throw core::RuntimeError(QStringLiteral("No editor settings."));
        QMap<QString, QString> rules;
        // Styles on Default are left out of the map. With all four on Default the map is empty,
        // and assign_styles then removes the book's rules.
        for (int d = 0; d < 4; ++d)
            if (style_choices[d]->currentText() != DEFAULT)
                rules.insert(QStringLiteral("D%1").arg(d), style_choices[d]->currentText());
        assign_styles(*owner_.settings_manager, owner_.book_id, rules);
        applied();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
    }
}

void PlacementDialog::apply() {
    try {
        if (!owner_.settings_manager) throw core::RuntimeError(QStringLiteral("No editor settings."));
        std::optional<int> first, last;
        // Only the page range scope reads the two fields. Whole book matches neither branch and
        // leaves first and last empty, which assign_group takes as the whole book.
        if (scope_choice->currentIndex() == 1) {
            first = whole_number(from_field);
            last = whole_number(to_field);
        } else if (scope_choice->currentIndex() == 0) {
            // The page is the one the owner had when the dialog was opened, even if the From and
            // To fields were edited.
            first = last = owner_.current_page;
        }
        assign_group(*owner_.settings_manager, owner_.book_id, placement_choice->currentText(), first, last);
        applied();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
    }
}

PlacementDialog *placement_dialog(QWidget *parent, PlacementOwner owner) {
    auto *dialog = new PlacementDialog(parent, std::move(owner));
    dialog->show_modal();
    return dialog;
}

} // namespace eklo::book::editor::inline_placements
