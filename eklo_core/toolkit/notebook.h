#pragma once
// Tabs whose labels show verbatim (an "&" stays an "&"), with a tab-change handler.
#include <QPointer>
#include <QTabWidget>
#include <functional>
#include <vector>

namespace eklo::toolkit {

class Notebook : public QTabWidget {
    Q_OBJECT
public:
    explicit Notebook(QWidget *parent = nullptr);
    int add(QWidget *page, const QString &label);
    void select(int index) { setCurrentIndex(index); }
    int current_index() const { return currentIndex(); }
    void set_tab_label(int index, const QString &label);
    QString tab_label(int index) const;
    // Runs on every change of the current tab, the program's included.
    void on_tab_changed(QObject *owner, std::function<void(int)> fn);

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void(int)>>> handlers_;
};

} // namespace eklo::toolkit
