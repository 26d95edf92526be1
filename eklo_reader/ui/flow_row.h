#pragma once
// A row of tool widgets that wraps onto further lines when the window is narrower than the row:
// every widget keeps its natural width, and the last one (the diagram list with "Auto First")
// stretches to the end of its line.
#include <QLayout>
#include <QList>

namespace eklo::reader {

class FlowRow : public QLayout {
public:
    explicit FlowRow(QWidget *parent, int spacing = 6);
    ~FlowRow() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in rect (only measures when place is false); gives the height used.
    int arrange(const QRect &rect, bool place) const;

    QList<QLayoutItem *> items_;
};

} // namespace eklo::reader
