#pragma once
// Two-way links between a Var and a widget. The widget shows the value at once and after every
// set(); a user edit sets the Var (and so runs its traces). The link ends when the widget is
// destroyed. The binders keep a copy of the Var, so the Var's own object may go first.
#include "eklo_core/toolkit/variable.h"

class QAbstractButton;
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace eklo::toolkit {

void bind(StringVar var, QLineEdit *edit);
void bind(StringVar var, QLabel *label);
// An editable combo box follows its text; a read-only one follows the chosen item's text.
void bind(StringVar var, QComboBox *combo);
void bind(BoolVar var, QAbstractButton *check); // check boxes and checkable buttons
void bind(BoolVar var, QAction *check);         // check menu entries
void bind(IntVar var, QSpinBox *spin);
void bind(DoubleVar var, QDoubleSpinBox *spin);
// A spin box whose entered text is kept as typed (windows that read it with try_int()).
void bind(StringVar var, QSpinBox *spin);
// Radio buttons and radio menu entries: checked while the Var holds value; choosing one sets it.
void bind_radio(StringVar var, QAbstractButton *radio, const QString &value);
void bind_radio(StringVar var, QAction *radio, const QString &value);

} // namespace eklo::toolkit
