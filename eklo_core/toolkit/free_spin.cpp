#include "eklo_core/toolkit/free_spin.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace eklo::toolkit {

FreeSpin::FreeSpin(QWidget *parent, double min, double max, double step, int decimals)
    : QAbstractSpinBox(parent), min_(min), max_(max), step_(step), decimals_(decimals) {}

QString FreeSpin::value_text() const { return lineEdit()->text(); }

void FreeSpin::set_value_text(const QString &text) { lineEdit()->setText(text); }

void FreeSpin::stepBy(int steps) {
    bool ok = false;
    double v = value_text().trimmed().toDouble(&ok);
    if (!ok) v = min_;
    v = std::clamp(v + steps * step_, min_, max_);
    set_value_text(decimals_ > 0 ? QString::number(v, 'f', decimals_) : QString::number(std::lround(v)));
}

} // namespace eklo::toolkit
