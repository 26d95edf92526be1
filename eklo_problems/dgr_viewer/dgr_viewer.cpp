/*
 * Runs a window with a list of DGR files beside a canvas and, given a callback, hands the selected
 * file to it. The constructor reads the saved settings, builds the widgets and only then wires the
 * events, since the handlers use those widgets. load_list replaces paths_ and the rows together,
 * and a row's id is its index in paths_, which is how a selection is turned back into a file.
 * close_viewer saves the folder and geometry while the widgets still exist, then destroys the
 * window.
 */
#include "eklo_problems/dgr_viewer/dgr_viewer.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/dgr_viewer/dgr_file_list.h"
#include "eklo_problems/dgr_viewer/dgr_viewer_settings.h"
#include "eklo_problems/dgr_viewer/preview_canvas.h"
#include "eklo_problems/dgr_viewer/viewer_texts.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace eklo::problems::dgr_viewer {

namespace {

// Object name by which open_dgr_viewer finds its viewer again; one constructed directly doesn't
// get it and so isn't reused.
const QString KEPT_VIEWER_NAME = QStringLiteral("_dgr_quick_viewer");
constexpr int LIST_WIDTH = 290;
constexpr int CAPTION_WRAP = 950;

DgrViewerSettings saved_settings() {
    try {
        return read_dgr_viewer_settings(dgr_viewer_settings_path());
    } catch (const core::Error &) {
        return {}; // no data folder: nothing saved
    }
}

} // namespace

DgrViewer::DgrViewer(QWidget *parent, Assign on_assign, const QString &target_label,
                     const std::optional<QString> &folder)
    : toolkit::TopWindow(parent), on_assign_(std::move(on_assign)) {
    const DgrViewerSettings saved = saved_settings();
    setWindowTitle(WINDOW_TITLE);
    set_min_size(720, 480);
    // The size is settled before build_layout, which divides the current width between list and
    // canvas. A missing or rejected geometry falls back to 1000 x 720.
    if (saved.geometry.isEmpty() || !set_geometry_string(saved.geometry)) resize(1000, 720);
    build_layout(target_label);
    // A given folder wins even when it is an empty string; only nullopt falls back to the saved
    // one.
    folder_entry_->setText(folder ? *folder : saved.folder);
    caption_->setText(OPENING_CAPTION);

    // The debouncer has to exist before the canvas gets its resize callback, which dereferences
    // it.
    resize_wait_ = std::make_unique<toolkit::Debouncer>(this, RESIZE_DELAY_MS, [this] { redraw(); });
    canvas_->on_resize([this] { resize_wait_->trigger(); });
    // Without tracking, Qt reports mouse moves only while a button is held, so pointing at a row
    // would go unnoticed. The filter sits on the viewport because that is the widget receiving an
    // item view's mouse events.
    files_->viewport()->setMouseTracking(true);
    files_->viewport()->installEventFilter(this);
    files_->on_select(this, [this] { show_selected(); });
    on_close_request([this] { close_viewer(); });

    // A saved folder that has since gone leaves the opening caption in place instead of showing an
    // error at once.
    if (!folder_entry_->text().isEmpty() && QFileInfo(folder_entry_->text()).isDir()) load_list();
    if (on_assign_) {
        files_->on_double_click(this, [this](const QString &, const QString &) { assign_selected(); });
        // Taken before this window turns modal, so it names the dialog that was modal until now,
        // or null if there was none.
        grab_holder_ = QApplication::activeModalWidget();
        setWindowModality(Qt::ApplicationModal);
    }
}

DgrViewer::~DgrViewer() = default;

void DgrViewer::build_layout(const QString &target_label) {
    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 8);
    grid->setRowStretch(1, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    bar->addWidget(new QLabel(QStringLiteral("DGR folder:"), central));
    folder_entry_ = new QLineEdit(central);
    bar->addWidget(folder_entry_, 1);
    auto *browse_button = new QPushButton(QString::fromUtf8("Browse\u2026"), central);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), central);
    bar->addWidget(browse_button);
    bar->addWidget(refresh);
    connect(folder_entry_, &QLineEdit::returnPressed, this, [this] { load_list(); });
    connect(browse_button, &QPushButton::clicked, this, [this] { browse(); });
    connect(refresh, &QPushButton::clicked, this, [this] { load_list(); });
    // Without a callback assign_ stays null, and so does what assign_button() returns.
    if (on_assign_) {
        assign_ = new QPushButton(QStringLiteral("Assign to ") + target_label, central);
        bar->addWidget(assign_);
        connect(assign_, &QPushButton::clicked, this, [this] { assign_selected(); });
    }
    grid->addLayout(bar, 0, 0);

    panes_ = new toolkit::SplitPane(Qt::Horizontal, central);
    files_ = new toolkit::TreeTable({{"name", QString(), LIST_WIDTH, 20, true}}, false, panes_);
    files_->header()->hide();
    files_->set_select_mode(toolkit::SelectMode::Browse);
    files_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    canvas_ = new PreviewCanvas(panes_);
    panes_->add(files_, 1);
    panes_->add(canvas_, 2);
    // 16 is the left and right margin of 8 around the panes. At width 1000 with a handle of 4, 980
    // remain: 290 for the list and 690 for the canvas. The lower bound keeps at least 1 pixel for
    // the canvas in a narrow window.
    const int inside = std::max(width() - 16 - panes_->handleWidth(), LIST_WIDTH + 1);
    panes_->setSizes({LIST_WIDTH, inside - LIST_WIDTH});
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(8, 0, 8, 0);
    middle->addWidget(panes_);
    grid->addLayout(middle, 1, 0);

    caption_ = new QLabel(central);
    caption_->setWordWrap(true);
    caption_->setMaximumWidth(CAPTION_WRAP);
    caption_->setContentsMargins(8, 0, 8, 0);
    grid->addWidget(caption_, 2, 0, Qt::AlignLeft);
    setCentralWidget(central);
}

QString DgrViewer::folder() const { return folder_entry_->text(); }

// A pending hover is dropped first, as its row number could mean another file in the new list. If
// listing fails, the old rows, paths and picture stay and only the caption changes.
void DgrViewer::load_list() {
    cancel_hover();
    hovered_row_.clear();
    QStringList listed;
    try {
        listed = list_dgr_files(folder());
    } catch (const core::Error &error) {
        caption_->setText(error.message());
        return;
    }
    // paths_ is emptied before the rows go and refilled before new ones arrive, so a selection
    // callback fired in between can't pick a path from the wrong list. Clearing current_path_ and
    // the cache lets the same file be read and drawn again after a refresh.
    paths_.clear();
    current_path_.clear();
    picture_ = QImage();
    canvas_->clear();
    cache_.clear();
    files_->clear_rows();
    QList<toolkit::TreeTable::NewRow> rows;
    rows.reserve(listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const QString name = QFileInfo(listed[i]).fileName();
        // The id is the position in the list: the third file gets "2", which assign_selected
        // parses back into an index.
        rows.append({QString::number(i), QString(), {name}, {}});
    }
    paths_ = listed;
    files_->insert_rows(QString(), -1, rows);
    caption_->setText(listed_caption(int(paths_.size()), bool(on_assign_)));
}

void DgrViewer::show_folder(const QString &folder) {
    folder_entry_->setText(folder);
    load_list();
}

void DgrViewer::browse() {
    const QString initial = QFileInfo(folder()).isDir() ? folder() : QString();
    const QString chosen = toolkit::dialogs().ask_directory(this, QStringLiteral("Choose DGR folder"), initial);
    // An empty answer leaves the entry and the list as they were.
    if (!chosen.isEmpty()) show_folder(chosen);
}

void DgrViewer::assign_selected() {
    if (!on_assign_) return;
    const QStringList selected = files_->selection();
    // ok stays false when nothing is selected, so that case ends in the same caption as a bad
    // index. With three paths, "2" passes and "3" does not.
    bool ok = false;
    const int index = selected.isEmpty() ? -1 : selected.front().toInt(&ok);
    if (!ok || index < 0 || index >= paths_.size()) {
        caption_->setText(SELECT_FIRST_CAPTION);
        return;
    }
    try {
        on_assign_(paths_[index]);
    } catch (const core::Error &error) {
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Error, ASSIGN_ERROR_TITLE, error.message());
        return;
    }
    // Reached only when the callback returned normally.
    close_viewer();
}

void DgrViewer::close_viewer() {
    if (closing_ || is_destroyed()) return;
    // Set before anything else so that a repeated or nested call returns at once and the settings
    // are written a single time.
    closing_ = true;
    cancel_hover();
    resize_wait_->cancel();
    try {
        write_dgr_viewer_settings(dgr_viewer_settings_path(), {folder(), geometry_string()});
    } catch (const core::Error &) {
        // The settings only spare retyping the folder: a viewer always closes.
    }
    // A local copy, because members shouldn't be relied on once the window is destroyed. QPointer
    // turns null if the holder itself has been deleted.
    const QPointer<QWidget> holder = grab_holder_;
    destroy_window();
    if (holder && holder->isVisible()) {
        holder->raise();
        holder->activateWindow();
    }
}

DgrViewer *open_dgr_viewer(QWidget *parent) {
    if (parent)
        for (DgrViewer *kept : parent->findChildren<DgrViewer *>(KEPT_VIEWER_NAME, Qt::FindDirectChildrenOnly))
            if (!kept->is_destroyed()) {
                // Clears just the minimized bit, so a maximized viewer comes back maximized.
                kept->setWindowState(kept->windowState() & ~Qt::WindowMinimized);
                kept->show();
                kept->raise();
                kept->activateWindow();
                return kept;
            }
    auto *viewer = new DgrViewer(parent);
    viewer->setObjectName(KEPT_VIEWER_NAME);
    viewer->show();
    return viewer;
}

} // namespace eklo::problems::dgr_viewer
