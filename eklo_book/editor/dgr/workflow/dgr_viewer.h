#pragma once
// The DGR Quick Viewer as quick assignment uses it: the ".dgr" files of a folder in natural order,
// "Assign to <target>" and a double-click hand the selected file to the assignment callback; a
// refusal is shown in "Assign DGR" and the window stays open, success closes it. The full viewer
// with its previews and stored size belongs to the problem tools.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QLabel>
#include <QPushButton>

#include <functional>

namespace eklo::book::editor {

class DgrViewer : public toolkit::TopWindow {
public:
    using Assign = std::function<void(const QString &path)>;
    DgrViewer(QWidget *parent, Assign on_assign = {}, const QString &target_label = QString(),
              const QString &folder = QString());

    void show_folder(const QString &folder);
    // The assign button and the double-click: the selected file to the callback.
    void assign_selected();

    const QString &folder() const { return folder_; }
    toolkit::TreeTable *files() const { return files_; }
    QPushButton *assign_button() const { return assign_; }
    QLabel *caption() const { return caption_; }

private:
    Assign on_assign_;
    QString folder_;
    toolkit::TreeTable *files_ = nullptr;
    QPushButton *assign_ = nullptr;
    QLabel *caption_ = nullptr;
};

} // namespace eklo::book::editor
