#pragma once
// A row of widgets that wraps onto further lines when its width is less than the whole row's:
// every widget keeps its natural width and order, so nothing is cut and every one stays reachable.
// Group widgets that belong together (a label and its field, a run of tool buttons) in one child
// widget so they wrap as one. Spacer items are skipped; put gaps inside the groups.
#include <QLayout>
#include <QList>

namespace eklo::toolkit {

class FlowRow : public QLayout {
public:
    enum LastItem { LastKeepsItsWidth, LastFillsItsLine };
    explicit FlowRow(QWidget *parent, int spacing = 6, LastItem last = LastKeepsItsWidth);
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
    LastItem last_;
};

} // namespace eklo::toolkit
