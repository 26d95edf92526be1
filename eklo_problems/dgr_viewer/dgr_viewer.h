#pragma once
// The DGR Quick Viewer: browses a folder of DGR diagram files without a database. The files are
// listed in natural order; pointing at one for 120 ms, or selecting it, shows its diagram drawn at
// 900 pixels and shrunk to the canvas. With an assign callback the viewer is modal and hands the
// chosen file to the callback ("Assign to <target>" or a double click); a refusal is shown in
// "Assign DGR" and the viewer stays open, success closes it. The last folder and the window
// geometry are kept in the settings file of the per-user data folder.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/dgr_viewer/preview_cache.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace eklo::toolkit {
class TreeTable;
class SplitPane;
} // namespace eklo::toolkit

namespace eklo::problems::dgr_viewer {

class PreviewCanvas;

inline constexpr int HOVER_DELAY_MS = 120;
inline constexpr int RESIZE_DELAY_MS = 70;

class DgrViewer : public toolkit::TopWindow {
    Q_OBJECT
public:
    // Takes the chosen path; may throw core::Error, whose message the viewer shows.
    using Assign = std::function<void(const QString &path)>;
    // `folder`, when given, replaces the saved folder.
    explicit DgrViewer(QWidget *parent, Assign on_assign = {}, const QString &target_label = QString(),
                       const std::optional<QString> &folder = std::nullopt);
    ~DgrViewer() override;

    // Refresh and Return in the folder entry: the folder of the entry listed again.
    void load_list();
    // A folder chosen with "Browse…": the entry takes it and the list is loaded.
    void show_folder(const QString &folder);
    void browse();
    // The assign button and the double click: the selected file to the callback.
    void assign_selected();
    // Cancels the timers, writes the settings, destroys the window and gives the input grab back.
    void close_viewer();

    QString folder() const;
    const QStringList &paths() const { return paths_; }
    const QString &current_path() const { return current_path_; }
    const QImage &picture() const { return picture_; }
    const PreviewCache &cache() const { return cache_; }
    bool hover_pending() const;

    toolkit::TreeTable *files() const { return files_; }
    QLineEdit *folder_entry() const { return folder_entry_; }
    QPushButton *assign_button() const { return assign_; }
    QLabel *caption() const { return caption_; }
    PreviewCanvas *canvas() const { return canvas_; }
    toolkit::SplitPane *panes() const { return panes_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build_layout(const QString &target_label);
    void pointer_at(const QString &row);
    void cancel_hover();
    // Shows the row (its index in the list, as text): a gone row or the current file does nothing.
    void show_row(const QString &row);
    void show_selected();
    void redraw();

    Assign on_assign_;
    QStringList paths_;
    PreviewCache cache_;
    QImage picture_;
    QString current_path_;
    QString hovered_row_;
    toolkit::TimerId hover_timer_ = 0;
    std::unique_ptr<toolkit::Debouncer> resize_wait_;
    QPointer<QWidget> grab_holder_;
    bool closing_ = false;

    QLineEdit *folder_entry_ = nullptr;
    QPushButton *assign_ = nullptr;
    toolkit::SplitPane *panes_ = nullptr;
    toolkit::TreeTable *files_ = nullptr;
    PreviewCanvas *canvas_ = nullptr;
    QLabel *caption_ = nullptr;
};

// The parent's viewer without callback, raised, when it still exists; otherwise a new one, kept on
// the parent (one per editor window) and shown.
DgrViewer *open_dgr_viewer(QWidget *parent);

} // namespace eklo::problems::dgr_viewer
