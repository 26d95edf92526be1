/*
 * Builds the "Engine settings" window from a table of field descriptions and reads the edited
 * values back through the same table. The constructor creates one control per field number, stores
 * it in field_widgets and places it in a titled frame on a scrolling page. The number is the link
 * between the parts: the layout code, the enabling of the region bounds and the reading of values
 * find a control by it. Save collects the values into a map, hands it to on_save and closes unless
 * that refuses; Cancel closes without calling it.
 */
#include "eklo_problems/input_problems/ui/engine_settings_dialog.h"

#include "eklo_problems/input_problems/engine/engine_settings_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace eklo::problems::input {

namespace {

QLabel *small_note(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(8);
    label->setFont(f);
    return label;
}

// Field numbers start at 1 while the table starts at 0, so field(1) reads entry 0 and field(42)
// entry 41. The table must therefore be ordered by number without gaps. There is no range check,
// and a number of 0 would turn into a huge index.
const EngineSettingsField &field(int number) { return engine_settings_fields()[static_cast<size_t>(number - 1)]; }

} // namespace

// The settings map supplies the starting text of each control and the board size feeds the limits
// of the number fields. Neither is kept after construction, so a later change to the map or the
// board does not reach an open dialog.
EngineSettingsDialog::EngineSettingsDialog(QWidget *owner, const QVariantMap &engine_settings, int board_width,
                                           int board_height)
    : TopWindow(owner) {
    setWindowTitle(QStringLiteral("Engine settings"));
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(8, 8, 8, 8);
    auto *notebook = new QTabWidget(central);
    // Some 1180 pixels of fields: they scroll on a smaller screen, so that Save and Cancel stay in
    // reach.
    auto *scroll = new QScrollArea(notebook);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    notebook->addTab(scroll, QStringLiteral("KataGo"));
    auto *page_grid = new QGridLayout(page);
    column->addWidget(notebook, 1);

    // Creates the control for one field, fills it from the settings and registers it under its
    // number. Registration happens here and not in put, so controls placed by hand further down
    // are also found by values().
    const auto make = [&](int number, QWidget *parent) -> QWidget * {
        const EngineSettingsField &f = field(number);
        const QString initial = field_initial_text(f, engine_settings);
        QWidget *w = nullptr;
        switch (f.control) {
        case FieldControl::Check: {
            auto *box = new QCheckBox(f.label, parent);
            // The settings arrive as text, and just the exact word "true" ticks the box; an empty
            // text or "1" leaves it clear.
            box->setChecked(initial == "true");
            w = box;
            break;
        }
        case FieldControl::Choice: {
            auto *box = new QComboBox(parent);
            box->addItems(f.choices);
            // A stored value that is not among the choices is added as an extra entry. Without it
            // setCurrentText would find no match, the box would stay on its first choice, and Save
            // would silently replace the stored value.
            if (!f.choices.contains(initial)) box->addItem(initial);
            box->setCurrentText(initial);
            w = box;
            break;
        }
        case FieldControl::Text: {
            auto *edit = new QLineEdit(initial, parent);
            // The field's width counts characters: with a width of 10 and a zero 7 pixels wide,
            // the edit is at least 70 pixels wide.
            edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance('0') * f.width);
            w = edit;
            break;
        }
        case FieldControl::WholeSpin:
        case FieldControl::DecimalSpin: {
            // The limits depend on the board size as well as on the field. The last argument of
            // the spin is 0 for a whole number, 1 for a decimal field with a step of 0.5 and 2 for
            // one with a step of 0.05, so that a small step stays visible.
            const auto [lo, hi] = field_range(f, board_width, board_height);
            auto *spin = new FreeSpin(parent, lo, hi, f.step,
                                      f.control == FieldControl::DecimalSpin ? (f.step < 0.1 ? 2 : 1) : 0);
            spin->set_value_text(initial);
            w = spin;
            break;
        }
        }
        field_widgets[number] = w;
        return w;
    };
    // Label and control into a grid.
    const auto put = [&](QGridLayout *grid, int number, int row, int col, QWidget *parent) {
        // A check box carries its own label and spans two columns; other controls put a label in
        // col and themselves in col + 1. Either way a field takes two columns, so a second field
        // in the same row starts at column 2. An empty label leaves its cell free and the control
        // stays aligned.
        const EngineSettingsField &f = field(number);
        QWidget *w = make(number, parent);
        if (f.control == FieldControl::Check) {
            grid->addWidget(w, row, col, 1, 2);
        } else {
            if (!f.label.isEmpty()) grid->addWidget(new QLabel(f.label, parent), row, col);
            grid->addWidget(w, row, col + 1);
        }
    };
    // Adds a titled box across both columns of the page and returns it with its grid. The fields
    // inside need the box as their parent, not the page.
    const auto frame = [&](const QString &title, int row) {
        auto *box = new QGroupBox(title, page);
        auto *grid = new QGridLayout(box);
        page_grid->addWidget(box, row, 0, 1, 2);
        return std::make_pair(box, grid);
    };

    put(page_grid, 1, 0, 0, page);
    put(page_grid, 2, 1, 0, page);
    {
        auto [box, grid] = frame(QStringLiteral("Local engine"), 2);
        for (int n = 3, r = 0; n <= 5; ++n, ++r) put(grid, n, r, 0, box);
    }
    {
        auto [box, grid] = frame(QStringLiteral("Proxy"), 3);
        for (int n = 6, r = 0; n <= 10; ++n, ++r) put(grid, n, r, 0, box);
    }
    {
        auto [box, grid] = frame(QStringLiteral("Control"), 4);
        // The two notes take rows 2 and 4 of this grid, so the row numbers run ahead of the field
        // order: field 13 sits in row 3 and field 14 in row 5.
        put(grid, 11, 0, 0, box);
        put(grid, 12, 1, 0, box);
        grid->addWidget(small_note(QStringLiteral("(auto: stones bbox, manual: set bounds, full: whole board)"), box),
                        2, 1);
        put(grid, 13, 3, 0, box);
        grid->addWidget(small_note(QStringLiteral("(uncheck if stones can escape outside region)"), box), 4, 0, 1, 2);
        put(grid, 14, 5, 0, box);
        put(grid, 15, 6, 0, box);
    }
    {
        auto [box, grid] = frame(QStringLiteral("Variants tree (KataGo)"), 6);
        put(grid, 16, 0, 0, box);
        put(grid, 17, 0, 2, box);
        put(grid, 18, 2, 0, box);
        put(grid, 19, 2, 2, box);
        put(grid, 20, 3, 0, box);
        put(grid, 21, 3, 2, box);
        put(grid, 22, 4, 0, box);
        put(grid, 23, 4, 2, box);
        put(grid, 24, 5, 0, box);
        put(grid, 25, 5, 2, box);
        // Fields 26 and 27 share one row and the label of 26, so they bypass put and call make
        // directly. Fields 30 and 31 do the same with a label two columns wide, and 33 and 34
        // stand without a label beside field 32.
        grid->addWidget(new QLabel(field(26).label, box), 6, 0);
        grid->addWidget(make(26, box), 6, 1);
        grid->addWidget(make(27, box), 6, 2);
        put(grid, 28, 7, 0, box);
        put(grid, 29, 7, 2, box);
        grid->addWidget(new QLabel(field(30).label, box), 8, 0, 1, 2);
        grid->addWidget(make(30, box), 8, 2);
        grid->addWidget(make(31, box), 8, 3);
        put(grid, 32, 9, 0, box);
        grid->addWidget(make(33, box), 9, 2);
        grid->addWidget(make(34, box), 9, 3);
        for (int n = 35, r = 10; n <= 38; ++n, ++r) put(grid, n, r, 0, box);
    }
    {
        auto [box, grid] = frame(QStringLiteral("Manual Region Bounds"), 7);
        put(grid, 39, 0, 0, box);
        put(grid, 40, 0, 2, box);
        put(grid, 41, 1, 0, box);
        put(grid, 42, 1, 2, box);
        grid->addWidget(small_note(QStringLiteral("(1,1 = top-left corner)"), box), 2, 0, 1, 4);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    save_button = new QPushButton(QStringLiteral("Save"), central);
    buttons->addWidget(cancel_button);
    buttons->addSpacing(8);
    buttons->addWidget(save_button);
    column->addLayout(buttons);
    // The page goes in after its grid is filled, so that the size hint taken next counts every
    // frame.
    scroll->setWidget(page);
    // A scroll area's own size hint is capped, so the window adds the height that is missing. With
    // a page of 1180 pixels and a hint of 400, the resize below adds 780; a page shorter than the
    // hint adds 0.
    const QSize content = page->sizeHint();
    // The horizontal scroll bar is off, so the page's full width plus the vertical bar has to fit.
    // With less, the right-hand columns would be cut off and out of reach.
    scroll->setMinimumWidth(content.width() + scroll->verticalScrollBar()->sizeHint().width());
    setCentralWidget(central);
    // All fields when the screen has room (the screen fitting takes off what it has not).
    resize(sizeHint().width(), sizeHint().height() + std::max(0, content.height() - scroll->sizeHint().height()));

    // Field 12 must stay a Choice field, since the cast is unchecked. The handler touches fields
    // 39 to 42, so it is connected after they exist; the direct call below sets the first state,
    // for which no signal comes.
    auto *region_mode = static_cast<QComboBox *>(field_widgets.at(12));
    connect(region_mode, &QComboBox::currentTextChanged, this, [this] { update_manual_frame_state(); });
    update_manual_frame_state();
    connect(save_button, &QPushButton::clicked, this, [this] { _apply_and_close(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
}

// Compares with the exact choice text "manual", so renaming that choice in the table would leave
// the bounds disabled. Disabled bounds keep their numbers, and values() still returns them.
void EngineSettingsDialog::update_manual_frame_state() {
    const bool manual = static_cast<QComboBox *>(field_widgets.at(12))->currentText() == "manual";
    for (int n = 39; n <= 42; ++n) field_widgets.at(n)->setEnabled(manual);
}

// Walks the whole table, so each field in it needs a control: a field added to the table but not
// to the layout makes at() throw. The casts follow the same control kinds that make used, and the
// two must change together. Number fields come back as typed text, which leaves conversion and
// rejection to on_save.
QVariantMap EngineSettingsDialog::values() const {
    QVariantMap out;
    for (const EngineSettingsField &f : engine_settings_fields()) {
        QWidget *w = field_widgets.at(f.number);
        switch (f.control) {
        case FieldControl::Check: out.insert(f.engine_key, static_cast<QCheckBox *>(w)->isChecked()); break;
        case FieldControl::Choice: out.insert(f.engine_key, static_cast<QComboBox *>(w)->currentText()); break;
        case FieldControl::Text: out.insert(f.engine_key, static_cast<QLineEdit *>(w)->text()); break;
        case FieldControl::WholeSpin:
        case FieldControl::DecimalSpin: out.insert(f.engine_key, static_cast<FreeSpin *>(w)->value_text()); break;
        }
    }
    return out;
}

// Without a handler the window just closes. When the handler returns false the window stays with
// the user's entries untouched, ready for a correction.
void EngineSettingsDialog::_apply_and_close() {
    if (on_save && !on_save(values())) return;
    destroy_window();
}

} // namespace eklo::problems::input
