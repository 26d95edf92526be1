#pragma once
// A spin box whose arrows keep to its range while typed text is taken as it stands: a value typed
// outside the range, or text that is no number at all, stays in the field for its owner to judge.
#include <QAbstractSpinBox>
#include <QLineEdit>

namespace eklo::toolkit {

class FreeSpin : public QAbstractSpinBox {
public:
    FreeSpin(QWidget *parent, double min, double max, double step, int decimals);
    QString value_text() const;
    void set_value_text(const QString &text);
    // The field itself (its textChanged follows typing and the arrows alike).
    QLineEdit *line_edit() const { return lineEdit(); }
    // From text that is no number the arrows start at the minimum.
    void stepBy(int steps) override;
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }
    double minimum() const { return min_; }
    double maximum() const { return max_; }
    // Wide enough for the range's longest number and the text it holds (the base class knows no
    // range of its own and would leave room for a space only).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    QString number_text(double v) const;
    int text_room() const;

    double min_, max_, step_;
    int decimals_;
};

} // namespace eklo::toolkit
