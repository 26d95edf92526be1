/*
 * Ties variables to widgets. Each binding first shows the variable's current value, then sets a
 * trace that carries later changes to the widget; except for the label, a signal connection
 * carries the widget's changes back. The initial value is set before connecting, so it isn't
 * written back through that connection. Comparing before writing keeps the two directions from
 * answering each other endlessly.
 */
#include "eklo_core/toolkit/var_binders.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace eklo::toolkit {

void bind(StringVar var, QLineEdit *edit) {
    edit->setText(var.get());
    var.trace(edit, [edit](const QString &v) {
        if (edit->text() != v) edit->setText(v);
    });
    // textEdited comes only from the user's editing, not from setText(), so the trace above
    // doesn't trigger it.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [var](const QString &t) mutable {
        if (var.get() != t) var.set(t);
    });
}

void bind(StringVar var, QLabel *label) {
    label->setText(var.get());
    var.trace(label, [label](const QString &v) { label->setText(v); });
}

void bind(StringVar var, QComboBox *combo) {
    auto show = [combo](const QString &v) {
        if (combo->isEditable()) {
            if (combo->currentText() != v) combo->setEditText(v);
            return;
        }
        const int i = combo->findText(v);
        // A text not in the list gives index -1, which clears the display. With signals blocked,
        // that empty text isn't written to var: with entries A and B, a var set to C stays C.
        QSignalBlocker block(combo);
        combo->setCurrentIndex(i);
    };
    show(var.get());
    var.trace(combo, show);
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [var](const QString &t) mutable {
        if (var.get() != t) var.set(t);
    });
}

void bind(BoolVar var, QAbstractButton *check) {
    check->setCheckable(true);
    check->setChecked(var.get());
    var.trace(check, [check](const bool &v) {
        if (check->isChecked() != v) check->setChecked(v);
    });
    QObject::connect(check, &QAbstractButton::toggled, check, [var](bool on) mutable {
        if (var.get() != on) var.set(on);
    });
}

void bind(BoolVar var, QAction *check) {
    check->setCheckable(true);
    check->setChecked(var.get());
    var.trace(check, [check](const bool &v) {
        if (check->isChecked() != v) check->setChecked(v);
    });
    QObject::connect(check, &QAction::toggled, check, [var](bool on) mutable {
        if (var.get() != on) var.set(on);
    });
}

void bind(IntVar var, QSpinBox *spin) {
    spin->setValue(var.get());
    // The spin box clamps to its range, and the clamped value comes back: at 5 with a range of 0
    // to 99, setting var to 150 shows 99 and then sets var to 99.
    var.trace(spin, [spin](const int &v) {
        if (spin->value() != v) spin->setValue(v);
    });
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [var](int v) mutable {
        if (var.get() != v) var.set(v);
    });
}

void bind(DoubleVar var, QDoubleSpinBox *spin) {
    spin->setValue(var.get());
    var.trace(spin, [spin](const double &v) {
        if (spin->value() != v) spin->setValue(v);
    });
    QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [var](double v) mutable {
        if (var.get() != v) var.set(v);
    });
}

void bind(StringVar var, QSpinBox *spin) {
    auto show = [spin](const QString &v) {
        // When try_int() yields no number, the spin box keeps its value.
        if (auto n = try_int(v); n && spin->value() != *n) spin->setValue(int(*n));
    };
    show(var.get());
    var.trace(spin, show);
    QObject::connect(spin, &QSpinBox::textChanged, spin, [var, spin](const QString &) mutable {
        // cleanText() leaves out prefix and suffix: "12 px" with the suffix " px" gives "12".
        const QString t = spin->cleanText();
        if (var.get() != t) var.set(t);
    });
}

void bind_radio(StringVar var, QAbstractButton *radio, const QString &value) {
    radio->setCheckable(true);
    radio->setChecked(var.get() == value);
    var.trace(radio, [radio, value](const QString &v) {
        if (radio->isChecked() == (v == value)) return;
        // A checked auto-exclusive radio button refuses to be unchecked on its own.
        const bool exclusive = radio->autoExclusive();
        radio->setAutoExclusive(false);
        radio->setChecked(v == value);
        radio->setAutoExclusive(exclusive);
    });
    QObject::connect(radio, &QAbstractButton::toggled, radio, [var, value](bool on) mutable {
        // Only the button being switched on writes; the one going off stays silent, so it can't
        // overwrite the new choice.
        if (on && var.get() != value) var.set(value);
    });
}

void bind_radio(StringVar var, QAction *radio, const QString &value) {
    radio->setCheckable(true);
    radio->setChecked(var.get() == value);
    var.trace(radio, [radio, value](const QString &v) {
        if (radio->isChecked() != (v == value)) radio->setChecked(v == value);
    });
    QObject::connect(radio, &QAction::toggled, radio, [radio, var, value](bool on) mutable {
        if (on && var.get() != value) var.set(value);
        // Choosing the entry that is already chosen keeps it chosen.
        if (!on && var.get() == value) radio->setChecked(true);
    });
}

} // namespace eklo::toolkit
