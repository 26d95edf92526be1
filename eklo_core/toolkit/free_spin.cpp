/*
 * Steps a number that is kept only as the text of the line edit: the arrows parse the text, add
 * the step, clamp and write it back, so there is no second value to keep in step with typing.
 */
#include "eklo_core/toolkit/free_spin.h"

#include <QFontMetrics>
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
    // Needs min_ <= max_. In a range of 0 to 10 with step 0.5, "9.8" goes up to 10, and a typed
    // "50" stepped down also lands on 10.
    v = std::clamp(v + steps * step_, min_, max_);
    set_value_text(number_text(v));
}

QString FreeSpin::number_text(double v) const {
    // Without decimals, halves round away from zero: 2.5 shows as 3.
    return decimals_ > 0 ? QString::number(v, 'f', decimals_) : QString::number(std::lround(v));
}

int FreeSpin::text_room() const {
    const QFontMetrics metrics = fontMetrics();
    int room = 0;
    for (const QString &text : {number_text(min_), number_text(max_), value_text()})
        room = std::max(room, metrics.horizontalAdvance(text));
    return room;
}

QSize FreeSpin::sizeHint() const { return QAbstractSpinBox::sizeHint() + QSize(text_room(), 0); }

QSize FreeSpin::minimumSizeHint() const { return QAbstractSpinBox::minimumSizeHint() + QSize(text_room(), 0); }

} // namespace eklo::toolkit
