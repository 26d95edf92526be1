#pragma once
// Panes side by side (or stacked) with weights, minimum sizes and a handler for the release of a
// sash the user dragged (where windows store pane widths). Moving a sash from the program never
// runs the handlers.
#include <QPointer>
#include <QSplitter>
#include <functional>
#include <vector>

namespace eklo::toolkit {

class SplitPane : public QSplitter {
    Q_OBJECT
public:
    explicit SplitPane(Qt::Orientation orientation, QWidget *parent = nullptr);
    // weight: share of extra space (3 and 1 give 3:1); min_size in pixels along the orientation.
    void add(QWidget *pane, int weight = 1, int min_size = 0);
    // Position of sash i (between pane i and i + 1), from the start of the pane area.
    int sash_position(int index) const;
    void set_sash_position(int index, int position);
    void on_sash_released(QObject *owner, std::function<void()> fn);

protected:
    QSplitterHandle *createHandle() override;

private:
    void released();
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> handlers_;
};

} // namespace eklo::toolkit
