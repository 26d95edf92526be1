/*
 * Lets the user measure, correct and save which part of the board each placed diagram shows.
 * Loaded placements become rows in items_; order_ maps table rows to item indices, and source_
 * keeps the link id of the diagram on show, which stays valid when rows are sorted. A selection
 * change leads to _select, which fills the fields and draws the crop. Measuring, corner clicks,
 * position crops and typed counts put a result and a proposal into the row, and the save methods
 * pass views to the host callbacks, then bring the rows up to date. Loading, previewing and saving
 * refuse while running_ is set.
 */
#include "eklo_book/editor/recognition/board_geometry_dialog.h"

#include "eklo_book/data/board_sizes.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_recognition/board_geometry.h"
#include "eklo_recognition/geometry_calibration.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <opencv2/imgproc.hpp>

#include <set>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.board_geometry"));
    return logger;
}

const QString BOX_TITLE = QStringLiteral("Board geometry");
const QString NO_SGF = QStringLiteral("This placement has no SGF.");
// The board a placement without SGF is measured on (the table shows it as "19").
const QString EMPTY_BOARD = QStringLiteral("(;GM[1]FF[4]SZ[19])");

// The order is shared with HEADINGS and with the widths in build_ui, both sized by COLUMN_COUNT. A
// new column goes before COLUMN_COUNT and needs an entry at the same place in both lists and a
// case in cell_text.
enum Column { PAGE, POSITION, BOARD, STORED, SIZE, PROPOSED, STATUS, COLUMN_COUNT };
const char *const HEADINGS[COLUMN_COUNT] = {
    "Page", "#", "Board size", "Stored range", "Visible grid", "Proposed range", "Result / reason"};

// An unknown end becomes an empty field, the form in which view_from_fields passes it back to
// BoardView.
QString end_text(const BoardView::End &end) { return end ? QString::number(*end) : QString(); }

// Serves measuring only. Code that edits or crops by position tests placement.sgf itself, because
// the substitute board is not the placement's own data.
QString board_sgf(const Placement &p) { return p.sgf.isEmpty() ? EMPTY_BOARD : p.sgf; }

// Counts lines with both ends included: 5 to 14 gives 10. A missing end or a reversed pair gives
// no value, and show_fields then falls back on the measured size.
std::optional<int> span(const BoardView::End &from, const BoardView::End &to) {
    if (!from || !to) return std::nullopt;
    const int n = *to - *from + 1;
    return n > 0 ? std::optional<int>(n) : std::nullopt;
}

// Each side is converted by itself and an unset side stays unset. Callers that need the full
// rectangle ask has_box first.
std::array<std::optional<double>, 4> box_of(const Placement &p) {
    std::array<std::optional<double>, 4> box;
    for (int i = 0; i < 4; ++i)
        if (p.box[i]) box[i] = double(*p.box[i]);
    return box;
}

bool has_box(const Placement &p) { return p.box[0] && p.box[1] && p.box[2] && p.box[3]; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Canvas

GeometryCanvas::GeometryCanvas(QWidget *parent) : QWidget(parent) {
    setMinimumHeight(360);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#333333")));
    setPalette(palette);
}

void GeometryCanvas::set_picture(const QImage &picture) {
    picture_ = picture;
    update();
}

void GeometryCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#333333")));
    // Drawn at the origin without scaling, because _draw composes the picture at the size of the
    // canvas. Widget coordinates and picture coordinates are therefore the same.
    if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
}

void GeometryCanvas::mousePressEvent(QMouseEvent *event) {
    // The position is passed on in canvas coordinates; _grid_click converts it to pixels of the
    // crop.
    if (on_click) on_click(event->position());
}

void GeometryCanvas::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The picture was composed for the old size, so the owner has to compose it again after a
    // resize.
    if (on_resize) on_resize();
}

// ---------------------------------------------------------------------------------------------
// Window

BoardGeometryDialog::BoardGeometryDialog(BoardGeometryHost host, QWidget *owner)
    : TopWindow(owner), host_(std::move(host)) {
    // The callbacks below capture a copy of the id and not the dialog. A missing book is reported
    // only when a default callback is used, so the window can open without one.
    const std::optional<qint64> book_id = host_.book_id;
    const auto need_book = [book_id] {
        if (!book_id) throw core::ValueError(QStringLiteral("No current book is selected."));
        return *book_id;
    };
    // A callback supplied by the caller is kept; only the empty ones get the functions that work
    // on the book's stored data.
    if (!host_.load_placements)
        host_.load_placements = [need_book](int first, int last) { return load_placements(need_book(), first, last); };
    if (!host_.save_placements)
        host_.save_placements = [need_book](const QList<PlacementChange> &changes) {
            return save_placements(need_book(), changes);
        };
    if (!host_.save_board_sizes)
        host_.save_board_sizes = [need_book](const QList<Placement> &records, int size) {
            return save_board_sizes(need_book(), records, size);
        };
    if (!host_.page_count) host_.page_count = [] { return 0; };
    if (!host_.current_page) host_.current_page = [] { return 1; };

    std::vector<double> diameters;
    if (!host_.profile_path.isEmpty()) {
        try {
            diameters = recognition::load_profile(host_.profile_path);
            // Diameters and grid steps count as one profile. If the steps cannot be read, the
            // handlers below also drop the diameters that were already loaded, and the window
            // opens as if there were no profile. Exceptions of other types pass through to the
            // caller.
            grid_steps_ = recognition::load_grid_steps(host_.profile_path);
        } catch (const core::ValueError &) {
            diameters.clear();
            grid_steps_.clear();
        } catch (const core::OSError &) {
            diameters.clear();
            grid_steps_.clear();
        } catch (const core::KeyError &) {
            diameters.clear();
            grid_steps_.clear();
        }
    }

    setWindowTitle(TITLE);
    resize(1150, 780);
    // Has to run before the lines that follow: they write to widgets created here, and
    // take_quick_state reads the count fields and the anchor box.
    build_ui();
    diameters_edit->setText(stone_diameters_text(diameters));
    grid_scale_label->setText(_grid_scale_text());
    take_quick_state();
    // Closing the window also ends a run that is under way: running_ is cleared and the run number
    // moves on before the window is destroyed.
    on_close_request([this] {
        if (running_) {
            running_ = false;
            ++run_generation_;
        }
        destroy_window();
    });
}

BoardGeometryDialog::~BoardGeometryDialog() {
    // Repeats what the close handler does, because the window can also be destroyed by its owner
    // with no close request.
    running_ = false;
    ++run_generation_;
}

void BoardGeometryDialog::build_ui() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    // A page count of 0, which the default callback returns, is raised to 1. Otherwise std::clamp
    // would get an upper bound below its lower one, which is undefined.
    const int pages = std::max(1, host_.page_count());
    const int current = std::clamp(host_.current_page(), 1, pages);

    auto *range_bar = new QHBoxLayout();
    range_bar->addWidget(new QLabel(QStringLiteral("Pages"), central));
    start = new QSpinBox(central);
    end = new QSpinBox(central);
    for (QSpinBox *spin : {start, end}) {
        // The range comes first: a spin box starts with an upper limit of 99 and would cut page
        // 150 down to that.
        spin->setRange(1, pages);
        spin->setValue(current);
        range_bar->addWidget(spin);
    }
    auto *whole_book = new QPushButton(QStringLiteral("Whole book"), central);
    auto *go = new QPushButton(QStringLiteral("Go"), central);
    auto_save_check = new QCheckBox(QStringLiteral("Save confident results automatically"), central);
    auto *analyse = new QPushButton(QStringLiteral("Analyse"), central);
    auto *sizes_from_db = new QPushButton(QStringLiteral("Sizes from DB"), central);
    auto *stop = new QPushButton(QStringLiteral("Stop"), central);
    auto *next = new QPushButton(QStringLiteral("Next"), central);
    next->setToolTip(QStringLiteral("Next diagram with unsaved or incomplete geometry"));
    auto *edit_frames = new QPushButton(QStringLiteral("Manual Edit Page Frames…"), central);
    for (QWidget *w : std::initializer_list<QWidget *>{whole_book, go, auto_save_check, analyse, sizes_from_db, stop,
                                                       next, edit_frames})
        range_bar->addWidget(w);
    range_bar->addStretch();
    layout->addLayout(range_bar);

    auto *options_bar = new QHBoxLayout();
    follow_page_check = new QCheckBox(QStringLiteral("Show selected diagram page in PDF"), central);
    protect_saved_check = new QCheckBox(QStringLiteral("Do not redefine saved geometry"), central);
    protect_saved_check->setChecked(true);
    auto *analyse_selected = new QPushButton(QStringLiteral("Analyse selected"), central);
    options_bar->addWidget(follow_page_check);
    options_bar->addWidget(protect_saved_check);
    options_bar->addWidget(analyse_selected);
    options_bar->addStretch();
    layout->addLayout(options_bar);

    auto *profile_bar = new QHBoxLayout();
    profile_label = new QLabel(QStringLiteral("Book %1 profile — diameters (px at 3×):")
                                   .arg(host_.book_id ? QString::number(*host_.book_id) : QString()),
                               central);
    diameters_edit = new QLineEdit(central);
    diameters_edit->setMaximumWidth(160);
    auto *calibrate = new QPushButton(QStringLiteral("Calibrate book"), central);
    auto *save_profile = new QPushButton(QStringLiteral("Save profile"), central);
    auto *grid_lab = new QPushButton(QStringLiteral("Grid Lab…"), central);
    profile_bar->addWidget(profile_label);
    profile_bar->addWidget(diameters_edit);
    profile_bar->addWidget(calibrate);
    profile_bar->addWidget(save_profile);
    profile_bar->addWidget(grid_lab);
    profile_bar->addWidget(new QLabel(QStringLiteral("1–3 sizes; grid only, existing SGF preserved"), central));
    profile_bar->addStretch();
    layout->addLayout(profile_bar);
    grid_scale_label = new QLabel(central);
    layout->addWidget(grid_scale_label);
    status_ = new QLabel(QStringLiteral("Sizes from DB: list book diagrams without analysis. Board size writes SZ to "
                                        "the stored SGF."),
                         central);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    table_ = new QTableWidget(0, COLUMN_COUNT, central);
    QStringList headings;
    for (const char *h : HEADINGS) headings << QString::fromUtf8(h);
    table_->setHorizontalHeaderLabels(headings);
    const int widths[COLUMN_COUNT] = {60, 40, 80, 150, 90, 170, 420};
    for (int c = 0; c < COLUMN_COUNT; ++c) table_->setColumnWidth(c, widths[c]);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Room for the header, nine rows and a frame of 4 pixels; further rows scroll, and spare
    // height goes to the canvas, the one widget added with a stretch factor.
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() +
                           9 * table_->verticalHeader()->defaultSectionSize() + 4);
    layout->addWidget(table_);

    auto *size_bar = new QHBoxLayout();
    size_bar->addWidget(new QLabel(QStringLiteral("Board size (SGF SZ)"), central));
    board_size_spin = new QSpinBox(central);
    // SGF names board points with the letters a to z and A to Z, which ends at 52 lines.
    board_size_spin->setRange(2, 52);
    board_size_spin->setValue(19);
    auto *save_size = new QPushButton(QStringLiteral("Save board size to selected"), central);
    size_bar->addWidget(board_size_spin);
    size_bar->addWidget(save_size);
    size_bar->addWidget(new QLabel(
        QStringLiteral("Ctrl/Shift: select rows. Stone coordinates stay; linked ranges adapt to the new size."),
        central));
    size_bar->addStretch();
    layout->addLayout(size_bar);

    auto *manual_bar = new QHBoxLayout();
    manual_bar->addWidget(new QLabel(QStringLiteral("Visible lines: columns × rows"), central));
    columns_edit = new QLineEdit(central);
    rows_edit = new QLineEdit(central);
    for (QLineEdit *e : {columns_edit, rows_edit}) {
        e->setMaximumWidth(50);
        manual_bar->addWidget(e);
    }
    anchor_box = new QComboBox(central);
    for (QStringView anchor : ANCHORS) anchor_box->addItem(anchor.toString());
    anchor_box->setCurrentText(QStringLiteral("Internal"));
    manual_bar->addWidget(anchor_box);
    auto *preview = new QPushButton(QStringLiteral("Preview range"), central);
    auto *mark = new QPushButton(QStringLiteral("Mark grid corners"), central);
    auto *save_next = new QPushButton(QStringLiteral("Save and next"), central);
    manual_bar->addWidget(preview);
    manual_bar->addWidget(mark);
    manual_bar->addWidget(save_next);
    manual_bar->addWidget(new QLabel(QStringLiteral("V margin"), central));
    v_margin_edit = new QLineEdit(QStringLiteral("1"), central);
    manual_bar->addWidget(v_margin_edit);
    manual_bar->addWidget(new QLabel(QStringLiteral("H margin"), central));
    h_margin_edit = new QLineEdit(QStringLiteral("1"), central);
    manual_bar->addWidget(h_margin_edit);
    for (QLineEdit *e : {v_margin_edit, h_margin_edit}) e->setMaximumWidth(40);
    crop_button = new QPushButton(QStringLiteral("Crop to position"), central);
    crop_button->setToolTip(QStringLiteral("Grid steps; selected frame only. Preview, then Accept / Save selected."));
    // Stays disabled until update_crop_button finds a shown diagram with SGF and no run under way.
    crop_button->setEnabled(false);
    manual_bar->addWidget(crop_button);
    manual_bar->addStretch();
    layout->addLayout(manual_bar);

    auto *range_fields = new QHBoxLayout();
    const auto field = [&](const QString &label) {
        range_fields->addWidget(new QLabel(label, central));
        auto *e = new QLineEdit(central);
        e->setMaximumWidth(50);
        range_fields->addWidget(e);
        return e;
    };
    col_from_edit = field(QStringLiteral("Column from"));
    col_to_edit = field(QStringLiteral("to"));
    row_from_edit = field(QStringLiteral("Row from"));
    row_to_edit = field(QStringLiteral("to"));
    arbitrary_check = new QCheckBox(QStringLiteral("Arbitrary"), central);
    auto *save = new QPushButton(QStringLiteral("Accept / Save selected"), central);
    auto *accept_all = new QPushButton(QStringLiteral("Accept All"), central);
    auto *fill_selected = new QPushButton(QStringLiteral("Apply same values to selected"), central);
    range_fields->addWidget(arbitrary_check);
    range_fields->addWidget(save);
    range_fields->addWidget(accept_all);
    range_fields->addWidget(fill_selected);
    range_fields->addStretch();
    layout->addLayout(range_fields);
    layout->addWidget(new QLabel(
        QStringLiteral("Ctrl/Shift: select rows. Enter ranges and Arbitrary above, then apply to selected."), central));
    layout->addWidget(new QLabel(QStringLiteral("Lines: left → right, bottom → top. Blank pairs mean unknown. "
                                                "Side/Center: centered on line 10; even sizes shift left/down. "
                                                "Arbitrary preset: 5–14 × 5–14."),
                                 central));

    canvas_ = new GeometryCanvas(central);
    layout->addWidget(canvas_, 1);
    setCentralWidget(central);

    connect(whole_book, &QPushButton::clicked, this, [this] {
        start->setValue(1);
        end->setValue(end->maximum());
    });
    connect(go, &QPushButton::clicked, this, [this] { _load_range(); });
    connect(analyse, &QPushButton::clicked, this, [this] { _start(); });
    connect(sizes_from_db, &QPushButton::clicked, this, [this] { _load_book(); });
    connect(stop, &QPushButton::clicked, this, [this] { _stop(); });
    connect(next, &QPushButton::clicked, this, [this] { _next_unknown(); });
    connect(edit_frames, &QPushButton::clicked, this, [this] { _edit_page_frames(); });
    // Analyse, Analyse selected and Calibrate book all go through _start and differ only in the
    // two flags they pass.
    connect(analyse_selected, &QPushButton::clicked, this, [this] { _start(false, true); });
    connect(calibrate, &QPushButton::clicked, this, [this] { _start(true); });
    connect(save_profile, &QPushButton::clicked, this, [this] { _save_profile(); });
    connect(grid_lab, &QPushButton::clicked, this, [this] { _open_lab(); });
    connect(save_size, &QPushButton::clicked, this, [this] { _save_board_size(); });
    // The activated signal comes from a choice by the user, not from setCurrentText. Filling the
    // box from a row in show_fields therefore does not record a manual anchor.
    connect(anchor_box, &QComboBox::activated, this, [this] { _remember_anchor(); });
    connect(preview, &QPushButton::clicked, this, [this] { _quick_preview(); });
    connect(mark, &QPushButton::clicked, this, [this] { _begin_grid_marks(); });
    connect(save_next, &QPushButton::clicked, this, [this] { _save_and_next(); });
    connect(crop_button, &QPushButton::clicked, this, [this] { _crop_to_position(); });
    // The clicked signal is not sent by setChecked, so showing a row that is already arbitrary
    // does not overwrite its ranges with the preset.
    connect(arbitrary_check, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) _preset();
    });
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    connect(accept_all, &QPushButton::clicked, this, [this] { _accept_all(); });
    connect(fill_selected, &QPushButton::clicked, this, [this] { _fill_selected(); });
    // While filling_ is set, the table is being rebuilt or reselected by code, and reacting to
    // each step would load fields and draw crops for rows in passing.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!filling_) _select();
    });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { _sort_by(c); });
    auto *save_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(save_shortcut, &QShortcut::activated, this, [this] { _save_and_next(); });
    canvas_->on_click = [this](const QPointF &p) { _grid_click(p); };
    canvas_->on_resize = [this] {
        if (source_) _draw();
    };
}

void BoardGeometryDialog::keyPressEvent(QKeyEvent *event) {
    // Escape is taken here even when no marking is under way, so the base class does not get to
    // act on it.
    if (event->key() == Qt::Key_Escape) {
        _cancel_grid_marks();
        return;
    }
    TopWindow::keyPressEvent(event);
}

QString BoardGeometryDialog::status() const { return status_->text(); }

void BoardGeometryDialog::set_status(const QString &text) { status_->setText(text); }

void BoardGeometryDialog::show_error_box(const QString &title, const QString &text, QWidget *parent) {
    toolkit::dialogs().show_error(parent ? parent : this, title, text);
}

// ---------------------------------------------------------------------------------------------
// Table

QString BoardGeometryDialog::cell_text(const GeometryRow &row, int column) const {
    // The one source of cell text: fill_table both shows these strings and sorts by them, so a
    // change of wording here can change the sort order too.
    const Placement &p = row.placement;
    switch (column) {
    case PAGE: return QString::number(p.page);
    case POSITION: return p.position ? QString::number(*p.position) : QString();
    case BOARD: return board_size_cell(p.sgf.isEmpty() ? std::nullopt : std::optional<QString>(p.sgf));
    case STORED: return format_board_range(p.stored);
    case SIZE:
        return visible_grid_cell(p.stored, row.result ? std::optional<int>(row.result->width) : std::nullopt,
                                 row.result ? std::optional<int>(row.result->height) : std::nullopt);
    case PROPOSED: return format_board_range(row.proposal());
    case STATUS: return row.message;
    default: return {};
    }
}

QString BoardGeometryDialog::row_cell(int item, int column) const { return cell_text(items_.at(item), column); }

// Items are looked up by link id because indices change with each load. Gives -1 for an id that is
// not loaded; with duplicates the first wins.
int BoardGeometryDialog::index_of_link(qint64 link_id) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].placement.link_id == link_id) return i;
    return -1;
}

// Gives -1 when order_ does not hold the index, which refresh_row and select_items take as "not in
// the table".
int BoardGeometryDialog::table_row_of(int index) const { return int(order_.indexOf(index)); }

void BoardGeometryDialog::fill_table() {
    // The selection has to be read before order_ is cleared, since selected_items translates table
    // rows through it. It is kept as link ids, because row numbers mean something else after
    // sorting.
    const QList<int> keep = selected_items();
    QList<qint64> links;
    for (int i : keep) links.append(items_[i].placement.link_id);
    order_.clear();
    for (int i = 0; i < items_.size(); ++i) order_.append(i);
    if (sort_column_) {
        std::vector<SortableRow> cells;
        cells.reserve(items_.size());
        for (const GeometryRow &row : items_) cells.push_back({cell_text(row, *sort_column_), cell_text(row, PAGE)});
        const int c = *sort_column_;
        // These columns are compared as numbers, so page 9 comes before page 10; the others are
        // compared as text. The page text goes along as the second value of each row.
        const bool numeric = c == PAGE || c == POSITION || c == BOARD || c == SIZE;
        const std::vector<int> sorted = sorted_rows(cells, numeric, sort_descending_);
        order_ = QList<int>(sorted.begin(), sorted.end());
    }
    filling_ = true;
    table_->setUpdatesEnabled(false);
    table_->clearSelection();
    table_->setRowCount(int(order_.size()));
    for (int r = 0; r < order_.size(); ++r) {
        const GeometryRow &row = items_[order_[r]];
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            auto *item = new QTableWidgetItem(cell_text(row, c));
            item->setData(Qt::UserRole, QString::number(row.placement.link_id));
            table_->setItem(r, c, item);
        }
    }
    table_->setUpdatesEnabled(true);
    filling_ = false;
    // Puts the former selection back and keeps the shown diagram. With nothing selected before,
    // _select is not called from here.
    if (!links.isEmpty()) reselect(links, source_);
}

// Rewrites the texts in place and does not sort again, so a row keeps its position even if its new
// text belongs elsewhere. That keeps rows from jumping away while the user works through them.
void BoardGeometryDialog::refresh_row(int index) {
    const int r = table_row_of(index);
    if (r < 0) return;
    for (int c = 0; c < COLUMN_COUNT; ++c)
        if (QTableWidgetItem *item = table_->item(r, c)) item->setText(cell_text(items_[index], c));
}

void BoardGeometryDialog::select_items(const QList<int> &indices) {
    // Holds back the selection handler while the selection is cleared and built up again, so that
    // one call of _select at the end does the work.
    filling_ = true;
    table_->clearSelection();
    QItemSelection selection;
    for (int i : indices) {
        const int r = table_row_of(i);
        if (r < 0) continue;
        selection.select(table_->model()->index(r, 0), table_->model()->index(r, COLUMN_COUNT - 1));
    }
    table_->selectionModel()->select(selection, QItemSelectionModel::Select);
    if (!indices.isEmpty()) {
        const int r = table_row_of(indices.front());
        if (r >= 0) {
            // The first index given becomes the current row and is scrolled into view. NoUpdate
            // moves the current cell without touching the selection just made.
            table_->selectionModel()->setCurrentIndex(table_->model()->index(r, 0), QItemSelectionModel::NoUpdate);
            table_->scrollToItem(table_->item(r, 0));
        }
    }
    filling_ = false;
    _select();
}

QList<int> BoardGeometryDialog::selected_items() const {
    // Whole rows are selected, so each comes back as seven cells; the set reduces them to one and
    // sorts by table row. The result holds item indices in table order: with order_ {4, 0, 2} and
    // rows 0 and 2 selected it is {4, 2}.
    std::set<int> rows;
    for (const QModelIndex &index : table_->selectionModel()->selectedIndexes()) rows.insert(index.row());
    QList<int> out;
    for (int r : rows)
        if (r < order_.size()) out.append(order_[r]);
    return out;
}

void BoardGeometryDialog::reselect(const QList<qint64> &link_ids, std::optional<qint64> keep_source) {
    QList<int> indices;
    // Link ids that are no longer loaded drop out silently.
    for (qint64 id : link_ids)
        if (const int i = index_of_link(id); i >= 0) indices.append(i);
    const bool keep = keep_source && link_ids.contains(*keep_source) && index_of_link(*keep_source) >= 0;
    if (keep) {
        const int first = index_of_link(*keep_source);
        indices.removeAll(first);
        // The kept diagram moves to the front because select_items makes the first index the
        // current row.
        indices.prepend(first);
    }
    filling_ = true;
    // Set before select_items, so that the _select at its end finds the same diagram on show and
    // returns early. Fields the user has edited but not saved thus survive a sort.
    if (keep) source_ = keep_source;
    filling_ = false;
    select_items(indices);
}

void BoardGeometryDialog::_sort_by(int column) {
    // A second click on the same column turns the direction round; another column starts
    // ascending.
    if (sort_column_ == column) sort_descending_ = !sort_descending_;
    else {
        sort_column_ = column;
        sort_descending_ = false;
    }
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        QString heading = QString::fromUtf8(HEADINGS[c]);
        if (c == column) heading += sort_descending_ ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
        table_->horizontalHeaderItem(c)->setText(heading);
    }
    fill_table();
    const QList<int> selected = selected_items();
    if (!selected.isEmpty()) {
        int first = int(order_.size());
        // Looks for the topmost selected row, starting from one past the last row so that any real
        // row is smaller.
        for (int i : selected) first = std::min(first, table_row_of(i));
        table_->scrollToItem(table_->item(first, 0));
    }
}

// ---------------------------------------------------------------------------------------------
// Loading and showing

bool BoardGeometryDialog::_load_range() {
    if (running_) {
        set_status(QStringLiteral("Stop analysis before changing the range."));
        return false;
    }
    int first = 0, last = 0;
    QList<Placement> records;
    try {
        // The range check and the loading can both throw. Since items_ is replaced only after both
        // have succeeded, a failure leaves the present rows and the picture as they were.
        std::tie(first, last) = board_geometry_page_range(start->value(), end->value(), host_.page_count());
        records = host_.load_placements(first, last);
    } catch (const std::exception &e) {
        show_error_box(BOX_TITLE, core::error_text(e));
        return false;
    }
    items_.clear();
    for (const Placement &p : records) items_.append(GeometryRow{p, std::nullopt, std::nullopt, QString()});
    ++load_generation_;
    source_.reset();
    // Dropping the cached page makes crop_of render again, so pages are drawn as they are at the
    // time of the reload.
    cached_page_.reset();
    cached_image_ = cv::Mat();
    transform_.reset();
    marking_ = false;
    first_corner_.reset();
    canvas_->unsetCursor();
    canvas_->set_picture(QImage());
    // Measured candidates and position crops go with the old rows. manual_anchors_ is kept, so a
    // board part chosen by hand applies again when the same link id is loaded later.
    candidates_.clear();
    position_shown_.clear();
    columns_edit->clear();
    rows_edit->clear();
    anchor_box->setCurrentText(QStringLiteral("Internal"));
    for (QLineEdit *e : {col_from_edit, col_to_edit, row_from_edit, row_to_edit}) e->clear();
    arbitrary_check->setChecked(false);
    // Taken after the fields were emptied; otherwise the blanks would count as an edit made by the
    // user.
    take_quick_state();
    filling_ = true;
    // The old selection must go before fill_table, which would translate old rows through the old
    // order_ into indices of the new list. After 200 rows are replaced by 10, a selected row 150
    // would point past the end of items_.
    table_->clearSelection();
    filling_ = false;
    fill_table();
    update_crop_button();
    set_status(QStringLiteral("Pages %1–%2: %3 diagrams loaded.").arg(first).arg(last).arg(items_.size()));
    return true;
}

void BoardGeometryDialog::_load_book() {
    // Tested here as well as in _load_range, so that a refusal leaves the page fields untouched.
    if (running_) {
        set_status(QStringLiteral("Stop analysis before changing the range."));
        return;
    }
    start->setValue(1);
    end->setValue(end->maximum());
    _load_range();
}

std::optional<int> BoardGeometryDialog::_selected() const {
    const QList<int> selected = selected_items();
    // The diagram on show has priority as long as it is selected, so adding rows with Ctrl or
    // Shift does not switch the picture. Otherwise the topmost selected row is chosen.
    if (source_) {
        const int i = index_of_link(*source_);
        if (i >= 0 && selected.contains(i)) return i;
    }
    if (selected.isEmpty()) return std::nullopt;
    // The first selected in table order.
    int best = selected.front();
    for (int i : selected)
        if (table_row_of(i) < table_row_of(best)) best = i;
    return best;
}

// Depends on source_ alone and not on the selection, unlike _selected. The index holds only until
// items_ is replaced.
std::optional<int> BoardGeometryDialog::shown_index() const {
    if (!source_) return std::nullopt;
    const int i = index_of_link(*source_);
    return i >= 0 ? std::optional<int>(i) : std::nullopt;
}

void BoardGeometryDialog::update_crop_button() {
    const std::optional<int> shown = shown_index();
    crop_button->setEnabled(shown && !items_[*shown].placement.sgf.isEmpty() && !running_);
}

void BoardGeometryDialog::_select(bool force) {
    const std::optional<int> shown = _selected();
    if (!shown) {
        source_.reset();
        update_crop_button();
        return;
    }
    const GeometryRow &row = items_[*shown];
    // If the diagram is already on show, the fields are left alone, so widening the selection does
    // not discard typed values. The force flag skips this shortcut.
    if (source_ == row.placement.link_id && !force) {
        update_crop_button();
        return;
    }
    source_ = row.placement.link_id;
    update_crop_button();
    // A corner already clicked is in pixels of the previous crop and means nothing on the next
    // one.
    marking_ = false;
    first_corner_.reset();
    canvas_->unsetCursor();
    const QString board = cell_text(row, BOARD);
    // The first number before a colon is used, so "13:9" sets 13 and "19" sets 19. Texts starting
    // with "?" hold no usable size and leave the spin box as it is.
    if (!board.startsWith(u'?')) board_size_spin->setValue(board.section(u':', 0, 0).toInt());
    show_fields(row.proposal(), row);
    // Follows show_fields, so the values that came from the row are the baseline and only later
    // changes count as edits.
    take_quick_state();
    set_status(row.message);
    if (follow_page_check->isChecked() && host_.goto_page) host_.goto_page(row.placement.page);
    _draw();
}

void BoardGeometryDialog::show_fields(const BoardView &view, const GeometryRow &row) {
    col_from_edit->setText(end_text(view.col_from()));
    col_to_edit->setText(end_text(view.col_to()));
    row_from_edit->setText(end_text(view.row_from()));
    row_to_edit->setText(end_text(view.row_to()));
    arbitrary_check->setChecked(view.is_arbitrary());
    // The counts follow from the range when both ends are known; if not, a measured size above
    // zero stands in. Columns and rows are decided separately, so one can come from the range and
    // the other from the measurement.
    std::optional<int> columns = span(view.col_from(), view.col_to());
    std::optional<int> rows = span(view.row_from(), view.row_to());
    if (!columns && row.result && row.result->width > 0) columns = row.result->width;
    if (!rows && row.result && row.result->height > 0) rows = row.result->height;
    columns_edit->setText(columns ? QString::number(*columns) : QString());
    rows_edit->setText(rows ? QString::number(*rows) : QString());
    // A board part chosen by hand comes first, then the one that follows from the view and the
    // SGF, and "Internal" when neither gives a name.
    QString anchor = manual_anchors_.value(row.placement.link_id);
    if (anchor.isEmpty())
        anchor = derived_anchor(view,
                                row.placement.sgf.isEmpty() ? std::nullopt : std::optional<QString>(row.placement.sgf));
    anchor_box->setCurrentText(anchor.isEmpty() ? QStringLiteral("Internal") : anchor);
}

BoardGeometryDialog::QuickState BoardGeometryDialog::fields_state() const {
    // Covers the two counts and the anchor, not the four range ends or the Arbitrary box. Ranges
    // typed directly are therefore saved as typed, while a changed count or anchor makes the save
    // methods run a preview first. Trimming keeps stray spaces from counting as a change.
    return {columns_edit->text().trimmed(), rows_edit->text().trimmed(), anchor_box->currentText()};
}

void BoardGeometryDialog::take_quick_state() { quick_ = fields_state(); }

bool BoardGeometryDialog::edited_since_quick_state() const { return fields_state() != quick_; }

BoardView BoardGeometryDialog::view_from_fields() const {
    // Text that BoardView does not accept can raise an exception, so the callers run this inside a
    // try block and report the error before saving.
    return BoardView::from_values(col_from_edit->text().trimmed(), col_to_edit->text().trimmed(),
                                  row_from_edit->text().trimmed(), row_to_edit->text().trimmed(),
                                  arbitrary_check->isChecked());
}

// ---------------------------------------------------------------------------------------------
// Measuring and the preview

cv::Mat BoardGeometryDialog::crop_of(const Placement &placement) {
    if (!has_box(placement)) throw core::ValueError(QStringLiteral("No saved diagram rectangle"));
    // One page is cached, so diagrams of the same page that are handled in a row share a single
    // rendering.
    if (cached_page_ != placement.page) {
        if (!host_.render_page_bgr) throw core::RuntimeError(QStringLiteral("No page renderer is available."));
        // Rendered into a local first. If that throws, cached_page_ and cached_image_ still belong
        // together.
        cv::Mat image = host_.render_page_bgr(placement.page);
        cached_image_ = image;
        cached_page_ = placement.page;
    }
    const QRect r = board_geometry_crop_rect(box_of(placement), QSize(cached_image_.cols, cached_image_.rows));
    // A rectangle of a cv::Mat shares its pixels with the whole image. The clone gives the caller
    // a crop of its own, which can be changed without spoiling the cached page.
    return cached_image_(cv::Rect(r.x(), r.y(), r.width(), r.height())).clone();
}

std::optional<recognition::GeometryResult> BoardGeometryDialog::vector_result(const Placement &placement) {
    // An empty result means "measure on the image instead", and it is also the answer when there
    // is no vector callback or no full rectangle.
    if (!host_.vector_geometry || !has_box(placement)) return std::nullopt;
    const QRectF box(QPointF(*placement.box[0], *placement.box[1]), QPointF(*placement.box[2], *placement.box[3]));
    try {
        return host_.vector_geometry(placement.page, box, board_sgf(placement));
    } catch (const core::ValueError &) {
        // A ValueError goes on to the caller and stops the measurement. Other failures are logged
        // and lead to the image measurement.
        throw;
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Vector board geometry failed on page %1: %2")
                          .arg(placement.page)
                          .arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

recognition::GeometryResult BoardGeometryDialog::_measure_geometry(GeometryRow &row,
                                                                   const std::vector<double> &diameters,
                                                                   const std::optional<PositionCrop> &position) {
    const Placement &p = row.placement;
    const QString sgf = board_sgf(p);
    // Vector geometry is tried first; only without it is the page rendered and the grid searched
    // in the pixels, with the profile's diameters and steps.
    std::optional<recognition::GeometryResult> result = vector_result(p);
    if (!result) result = recognition::detect_board_geometry(crop_of(p), sgf, diameters, grid_steps_);
    // A position passed by the caller goes before the candidate remembered for this link. The hint
    // works on the view of a grid that has already been measured.
    std::optional<PositionCrop> hint = position;
    if (!hint && candidates_.contains(p.link_id)) hint = candidates_.value(p.link_id);
    if (hint) image_view_with_sgf_hint(*result, *hint, sgf);
    const QString anchor = manual_anchors_.value(p.link_id);
    if (!anchor.isEmpty()) {
        // A board part chosen by hand has the last word on the view, after any hint. The measured
        // number of lines stays, but their place on the board now rests on the user's choice, so
        // auto_safe is cleared and the reason is added to the message.
        result->view = view_from_size(sgf, result->width, result->height, anchor, p.stored);
        result->auto_safe = false;
        result->reasons.append(
            QStringLiteral("Manual board part: %1. Verify the measured grid and confirm the range.").arg(anchor));
    }
    return *result;
}

std::vector<double> BoardGeometryDialog::_read_sizes() const { return read_stone_diameters(diameters_edit->text()); }

std::optional<QPointF> BoardGeometryDialog::canvas_point(const QPointF &crop_point) const {
    // The reverse of the conversion in _grid_click. There is no answer while no crop is drawn.
    if (!transform_) return std::nullopt;
    return QPointF(transform_->offset_x + crop_point.x() * transform_->scale_x,
                   transform_->offset_y + crop_point.y() * transform_->scale_y);
}

void BoardGeometryDialog::_draw() {
    try {
        const std::optional<int> shown = shown_index();
        // Cleared first and set again only once a crop is on the canvas. _grid_click ignores
        // clicks without it, so corners cannot be marked on a position picture, whose pixels are
        // not those of the page.
        transform_.reset();
        if (!shown) {
            canvas_->set_picture(QImage());
            return;
        }
        const GeometryRow &row = items_[*shown];
        QImage image;
        bool is_crop = false;
        // The drawn position is shown only while the row's result still comes from it. After a new
        // measurement the method differs and the crop from the page returns, though the entry in
        // position_shown_ remains.
        if (row.result && row.result->method == u"position" && position_shown_.contains(row.placement.link_id)) {
            image = position_preview(position_shown_.value(row.placement.link_id));
        } else {
            const cv::Mat crop = crop_of(row.placement);
            cv::Mat rgb;
            cv::cvtColor(crop, rgb, cv::COLOR_BGR2RGB);
            // This QImage constructor only refers to the pixels of rgb, which is gone at the end
            // of the block; copy() makes the image own its data.
            image = QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
            is_crop = true;
        }
        const int width = std::max(1, canvas_->width());
        const int height = std::max(1, canvas_->height());
        // Shrinks to fit but does not enlarge beyond 1. A crop of 1200 × 600 on a canvas of 600 ×
        // 400 gets min(1, 0.5, 0.667) = 0.5, is shown as 600 × 300 and starts 50 pixels from the
        // top.
        const double scale = std::min({1.0, double(width) / image.width(), double(height) / image.height()});
        const double shown_width = image.width() * scale, shown_height = image.height() * scale;
        const PreviewTransform t{
            (width - shown_width) / 2, (height - shown_height) / 2, scale, scale, image.width(), image.height()};
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(QColor(QStringLiteral("#333333")));
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(t.offset_x, t.offset_y, shown_width, shown_height), image);
        const auto at = [&t](double x, double y) {
            return QPointF(t.offset_x + x * t.scale_x, t.offset_y + y * t.scale_y);
        };
        if (row.result && !row.result->columns.empty() && !row.result->rows.empty()) {
            painter.setPen(QPen(QColor(QStringLiteral("#00a0ff")), 1));
            // Each line runs between the outermost lines of the other direction, so a missing or
            // surplus line shows up against the printed grid. The positions are pixels of the
            // image chosen above and go through the same transform.
            const auto &cs = row.result->columns;
            const auto &rs = row.result->rows;
            for (double x : cs) painter.drawLine(at(x, rs.front()), at(x, rs.back()));
            for (double y : rs) painter.drawLine(at(cs.front(), y), at(cs.back(), y));
        }
        if (is_crop) transform_ = t;
        if (first_corner_ && is_crop) {
            painter.setPen(QPen(QColor(QStringLiteral("#ffb000")), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at(first_corner_->x(), first_corner_->y()), 5, 5);
        }
        // The painter has to finish before the picture is handed on, since it is still bound to
        // that image.
        painter.end();
        canvas_->set_picture(picture);
    } catch (const std::exception &e) {
        // A failed crop, such as a placement without a rectangle, leaves an empty canvas that
        // takes no clicks, with the reason in the status line.
        transform_.reset();
        canvas_->set_picture(QImage());
        set_status(core::error_text(e));
    }
}

// Gives the shown row a new result and proposal in one of two ways: by measuring the lines on the
// page, or by working out the range from counts, anchor and corners. Nothing is stored in the
// book. The return value tells the save methods and _grid_click whether they may go on.
bool BoardGeometryDialog::_quick_preview(const std::optional<GridCorners> &corners) {
    const std::optional<int> shown = shown_index();
    if (!shown || running_) {
        set_status(QStringLiteral("Stop analysis and select a diagram before editing geometry."));
        return false;
    }
    GeometryRow &row = items_[*shown];
    const Placement &p = row.placement;
    const QString anchor = anchor_box->currentText();
    const bool counts_blank = columns_edit->text().trimmed().isEmpty() && rows_edit->text().trimmed().isEmpty();
    // Measures when both counts are blank, or when nothing was edited and the present result was
    // not made by hand. Pressing Preview right after selecting a row measures it; after typing 10
    // as columns the manual way is taken, and a second press then stays with it. Clicked corners
    // also mean the manual way.
    const bool measuring = !corners && !p.sgf.isEmpty() &&
                           (counts_blank ||
                            ((!row.result || row.result->method != u"manual") && fields_state() == quick_));
    if (measuring) {
        try {
            std::optional<PositionCrop> position;
            try {
                const auto [v, h] = position_margins(v_margin_edit->text(), h_margin_edit->text());
                position = crop_position(p.sgf, p.n_var, v, h);
            } catch (const core::ValueError &) {
                // Unusable margins or a position that cannot be cropped cost only the hint; the
                // lines are still measured.
                position.reset();
            }
            const std::vector<double> diameters = _read_sizes();
            recognition::GeometryResult r = _measure_geometry(row, diameters, position);
            // Applies the anchor now in the box, which need not be recorded in manual_anchors_.
            // "Internal" and "Arbitrary" name no edge or corner to count from, so they leave the
            // measured view as it is.
            if (anchor != u"Internal" && anchor != u"Arbitrary") {
                r.view = view_from_size(p.sgf, r.width, r.height, anchor, p.stored);
                r.auto_safe = false;
            }
            row.result = r;
            row.proposed = r.view;
            row.message = QStringLiteral("Measured lines on the PDF. ") + r.reasons.join(u' ');
            refresh_row(*shown);
            show_fields(r.view, row);
            // Without this, the counts just filled in would look like an edit, and the next save
            // would run another preview over the measurement.
            take_quick_state();
            set_status(row.message);
            _draw();
            return true;
        } catch (const std::exception &e) {
            set_status(QStringLiteral("Could not measure PDF lines: %1").arg(core::error_text(e)));
            return false;
        }
    }
    if (p.sgf.isEmpty()) {
        set_status(NO_SGF);
        return false;
    }
    try {
        ManualFields fields{anchor,
                            columns_edit->text(),
                            rows_edit->text(),
                            col_from_edit->text().trimmed(),
                            col_to_edit->text().trimmed(),
                            row_from_edit->text().trimmed(),
                            row_to_edit->text().trimmed(),
                            corners};
        // Works everything out before the row is touched, so an exception leaves result, proposal
        // and anchor unchanged.
        const ManualPreview preview = manual_preview(p.sgf, fields, row.result);
        row.result = preview.result;
        row.proposed = preview.view;
        // Remembered for this link, so later measurements of the diagram place their lines by the
        // same anchor.
        manual_anchors_.insert(p.link_id, anchor);
        // The counts are written back as the preview resolved them and may differ from what was
        // typed or left blank.
        columns_edit->setText(QString::number(preview.columns));
        rows_edit->setText(QString::number(preview.rows));
        col_from_edit->setText(end_text(preview.view.col_from()));
        col_to_edit->setText(end_text(preview.view.col_to()));
        row_from_edit->setText(end_text(preview.view.row_from()));
        row_to_edit->setText(end_text(preview.view.row_to()));
        arbitrary_check->setChecked(preview.view.is_arbitrary());
        take_quick_state();
        row.message = preview.message;
        refresh_row(*shown);
        set_status(preview.message);
        _draw();
        return true;
    } catch (const std::exception &e) {
        set_status(core::error_text(e));
        return false;
    }
}

void BoardGeometryDialog::remember_anchor_for(int index, const QString &anchor) {
    const Placement &p = items_[index].placement;
    if (p.sgf.isEmpty()) {
        set_status(NO_SGF);
        return;
    }
    try {
        // Reading the dimensions comes first, so that an SGF without a usable size does not leave
        // an anchor behind.
        const auto [w, h] = shared::sgf_dimensions(p.sgf);
        manual_anchors_.insert(p.link_id, anchor);
        // A part along the top or bottom takes in the full width, one along the left or right the
        // full height. On a board 19 wide and 13 high, "Top Side" sets 19 columns and "Left Side"
        // sets 13 rows. The baseline is not renewed, so saving after a change runs the preview
        // first.
        if (anchor == u"Top Side" || anchor == u"Bottom Side") columns_edit->setText(QString::number(w));
        if (anchor == u"Left Side" || anchor == u"Right Side") rows_edit->setText(QString::number(h));
    } catch (const std::exception &e) {
        set_status(core::error_text(e));
    }
}

void BoardGeometryDialog::_remember_anchor() {
    if (const std::optional<int> shown = shown_index()) remember_anchor_for(*shown, anchor_box->currentText());
}

void BoardGeometryDialog::_begin_grid_marks() {
    if (!shown_index() || running_) {
        set_status(QStringLiteral("Stop analysis and select a diagram first."));
        return;
    }
    marking_ = true;
    first_corner_.reset();
    canvas_->setCursor(Qt::CrossCursor);
    set_status(QStringLiteral("Click the top-left visible grid intersection, then the bottom-right. Count lines, not "
                              "cells. Esc cancels."));
}

void BoardGeometryDialog::_grid_click(const QPointF &canvas_point) {
    if (!marking_ || running_ || !transform_) return;
    const PreviewTransform &t = *transform_;
    // Undoes the drawing transform. With an offset of (50, 40) and a scale of 0.5, a click at
    // (150, 90) is the point (200, 100) of the crop.
    const QPointF p((canvas_point.x() - t.offset_x) / t.scale_x, (canvas_point.y() - t.offset_y) / t.scale_y);
    // Clicks on the margin around the picture are ignored and marking goes on.
    if (p.x() < 0 || p.y() < 0 || p.x() >= t.width || p.y() >= t.height) return;
    if (!first_corner_) {
        first_corner_ = p;
        _draw();
        set_status(QStringLiteral("Now click the bottom-right visible grid intersection. Esc cancels."));
        return;
    }
    const GridCorners corners{first_corner_->x(), first_corner_->y(), p.x(), p.y()};
    // If the preview fails, the first corner and the marking mode stay, so the user can correct
    // the counts and click the second corner again.
    if (_quick_preview(corners)) {
        marking_ = false;
        first_corner_.reset();
        canvas_->unsetCursor();
        // The preview drew the picture while the first corner was still set; drawing again removes
        // its circle.
        _draw();
    }
}

void BoardGeometryDialog::_cancel_grid_marks() {
    const bool had_corner = first_corner_.has_value();
    marking_ = false;
    first_corner_.reset();
    canvas_->unsetCursor();
    // Only a corner already clicked leaves a mark on the picture, so without one there is nothing
    // to redraw.
    if (had_corner) _draw();
}

void BoardGeometryDialog::_crop_to_position() {
    const std::optional<int> shown = shown_index();
    if (running_ || !shown || items_[*shown].placement.sgf.isEmpty()) {
        set_status(QStringLiteral("Stop analysis and select a frame with SGF first."));
        return;
    }
    GeometryRow &row = items_[*shown];
    try {
        const auto [v, h] = position_margins(v_margin_edit->text(), h_margin_edit->text());
        // Can throw for this SGF or these margins, and does so before the row is changed. The
        // outcome is only a proposal until the user saves it.
        const PositionCrop crop = crop_position(row.placement.sgf, row.placement.n_var, v, h);
        row.result = crop.geometry;
        row.proposed = crop.geometry.view;
        // An anchor chosen earlier would win in show_fields and in later measurements; without it
        // the board part follows from the cropped view.
        manual_anchors_.remove(row.placement.link_id);
        // Must be stored before _draw, which looks here for the position picture.
        position_shown_.insert(row.placement.link_id, crop);
        row.message = crop_preview_message(crop, row.placement.n_var);
        refresh_row(*shown);
        show_fields(crop.geometry.view, row);
        take_quick_state();
        set_status(row.message);
        _draw();
    } catch (const std::exception &e) {
        show_error_box(QStringLiteral("Crop to position"), core::error_text(e));
    }
}

void BoardGeometryDialog::_preset() {
    const std::optional<int> shown = shown_index();
    if (!shown) {
        // The click has already ticked the box, so it is unticked again when there is no diagram
        // to apply the preset to.
        arbitrary_check->setChecked(false);
        set_status(QStringLiteral("Select a placement first"));
        return;
    }
    try {
        const BoardView view = BoardView::arbitrary(items_[*shown].placement.sgf);
        col_from_edit->setText(end_text(view.col_from()));
        col_to_edit->setText(end_text(view.col_to()));
        row_from_edit->setText(end_text(view.row_from()));
        row_to_edit->setText(end_text(view.row_to()));
        columns_edit->setText(QStringLiteral("10"));
        rows_edit->setText(QStringLiteral("10"));
        anchor_box->setCurrentText(QStringLiteral("Arbitrary"));
        manual_anchors_.insert(items_[*shown].placement.link_id, QStringLiteral("Arbitrary"));
        // Makes the preset the new baseline, so that _save takes the four range fields as they
        // stand and runs no preview over them. The row itself changes only with the save.
        take_quick_state();
    } catch (const std::exception &e) {
        arbitrary_check->setChecked(false);
        set_status(core::error_text(e));
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

bool BoardGeometryDialog::_save() {
    if (running_) {
        set_status(QStringLiteral("Stop analysis before editing saved ranges."));
        return false;
    }
    const std::optional<int> shown = shown_index();
    if (!shown) return false;
    // Changed counts or a changed anchor are first turned into ranges by the preview; if that
    // fails, nothing is saved, as the range fields would not match them.
    if (edited_since_quick_state() && !_quick_preview()) return false;
    GeometryRow &row = items_[*shown];
    try {
        const BoardView view = view_from_fields();
        // The row takes over the view and the "Saved" message only after this call has returned;
        // on an exception it keeps its former proposal.
        host_.save_placements({{&row.placement, view}});
        row.proposed = view;
        row.message = QStringLiteral("Saved");
        refresh_row(*shown);
        set_status(QStringLiteral("Saved range and Arbitrary flag. SGF and Markup are unchanged."));
        return true;
    } catch (const std::exception &e) {
        show_error_box(BOX_TITLE, core::error_text(e));
        return false;
    }
}

void BoardGeometryDialog::_save_and_next() {
    if (running_) {
        set_status(QStringLiteral("Stop analysis before editing saved ranges."));
        return;
    }
    if (!shown_index()) return;
    if (edited_since_quick_state() && !_quick_preview()) return;
    // Stricter than _save, which passes blank ends on as unknown: an incomplete range would be
    // left behind unnoticed when the selection moves on.
    for (QLineEdit *e : {col_from_edit, col_to_edit, row_from_edit, row_to_edit})
        if (e->text().trimmed().isEmpty()) {
            set_status(QStringLiteral("Complete both absolute ranges before saving and moving on."));
            return;
        }
    if (_save()) _next_unknown();
}

void BoardGeometryDialog::_fill_selected() {
    if (running_) {
        set_status(QStringLiteral("Stop analysis before editing saved ranges."));
        return;
    }
    const QList<int> selected = selected_items();
    if (selected.isEmpty()) {
        set_status(QStringLiteral("Select rows with Ctrl/Shift first."));
        return;
    }
    // The preview works on the diagram on show; its view is then given to every selected row.
    if (edited_since_quick_state() && !_quick_preview()) return;
    BoardView view;
    try {
        view = view_from_fields();
    } catch (const std::exception &e) {
        show_error_box(BOX_TITLE, core::error_text(e));
        return;
    }
    QList<PlacementChange> changes;
    // The changes point into items_, and save_batch recognises its rows by those addresses. The
    // list must not be reloaded or resized in between.
    for (int i : selected) changes.append({&items_[i].placement, view});
    save_batch(changes, QString());
}

void BoardGeometryDialog::_accept_all() {
    if (running_) {
        set_status(QStringLiteral("Stop analysis before accepting results."));
        return;
    }
    const AcceptAllBatch batch = accept_all_batch(items_);
    const QString suffix = batch.incomplete ? QStringLiteral(" Incomplete results skipped: %1.").arg(batch.incomplete)
                                            : QString();
    save_batch(batch.changes, suffix);
}

// Sends all changes in one call and updates the rows only when it has returned. The suffix is
// added to both status messages, so skipped rows are mentioned even when there is nothing to save.
bool BoardGeometryDialog::save_batch(const QList<PlacementChange> &changes, const QString &suffix) {
    if (changes.isEmpty()) {
        set_status(QStringLiteral("No new ranges to save.") + suffix);
        return false;
    }
    int count = 0;
    try {
        count = host_.save_placements(changes);
    } catch (const std::exception &e) {
        show_error_box(BOX_TITLE, QStringLiteral("No rows were saved.\n") + core::error_text(e));
        return false;
    }
    for (const PlacementChange &change : changes) {
        for (int i = 0; i < items_.size(); ++i) {
            // Compared by address and not by link id, so exactly the row that the change was built
            // from is marked.
            if (&items_[i].placement != change.first) continue;
            items_[i].proposed = change.second;
            items_[i].message = QStringLiteral("Saved");
            refresh_row(i);
        }
    }
    set_status(QStringLiteral("Saved %1 placement(s).").arg(count) + suffix);
    return true;
}

void BoardGeometryDialog::_save_board_size() {
    if (running_) {
        set_status(QStringLiteral("Stop analysis before editing board sizes."));
        return;
    }
    const QList<int> selected = selected_items();
    if (selected.isEmpty()) {
        set_status(QStringLiteral("Select one or more diagrams first."));
        return;
    }
    // The old SGF of each row, under the same index as in items_. It is collected before anything
    // changes, because converting a range needs the text from before as well as after.
    QList<QString> noted;
    for (const GeometryRow &row : items_) noted.append(row.placement.sgf);
    // These are copies, so the rows in memory have to be brought up to date by hand below.
    QList<Placement> records;
    for (int i : selected) records.append(items_[i].placement);
    const int size = board_size_spin->value();
    int count = 0;
    try {
        count = host_.save_board_sizes(records, size);
        // The store committed; the records follow what it wrote.
        for (int i : selected) {
            Placement &p = items_[i].placement;
            const QString new_sgf = sgf_with_board_size(noted[i], size);
            // Starts from the noted old text, so the stored range is fitted from the former board
            // size to the new one.
            p.stored = resized_view(p.stored, noted[i], new_sgf);
            p.sgf = new_sgf;
        }
    } catch (const std::exception &e) {
        show_error_box(QStringLiteral("Board size"), core::error_text(e));
        return;
    }
    follow_board_size(items_, selected, noted);
    // All rows are refreshed, not just the selected ones, since follow_board_size is given the
    // whole list to adjust.
    for (int i = 0; i < items_.size(); ++i) refresh_row(i);
    if (const std::optional<int> shown = shown_index()) {
        const BoardView &stored = items_[*shown].placement.stored;
        col_from_edit->setText(end_text(stored.col_from()));
        col_to_edit->setText(end_text(stored.col_to()));
        row_from_edit->setText(end_text(stored.row_from()));
        row_to_edit->setText(end_text(stored.row_to()));
        arbitrary_check->setChecked(stored.is_arbitrary());
    }
    set_status(QStringLiteral("Saved board size to %1 SGF diagrams and updated all linked ranges. Out-of-bounds "
                              "crops show the full board.")
                   .arg(count));
}

void BoardGeometryDialog::_next_unknown() {
    if (items_.isEmpty()) {
        set_status(QStringLiteral("Click Go to load the selected page range first."));
        return;
    }
    // Searched in the order the table shows.
    QList<GeometryRow> shown_order;
    for (int i : order_) shown_order.append(items_[i]);
    std::optional<int> shown;
    // The search runs on positions in the table, so the item index of the shown diagram is
    // converted first. The position found is turned back through order_: with order_ {4, 0, 2},
    // position 1 is item 0.
    if (const std::optional<int> s = shown_index()) shown = table_row_of(*s);
    const std::optional<int> found = next_unknown_row(shown_order, shown);
    if (!found) {
        set_status(QStringLiteral("No other diagrams with unsaved or incomplete geometry in this range."));
        return;
    }
    select_items({order_[*found]});
    // With the focus in the table, the arrow keys move on from the row just selected.
    table_->setFocus();
}

void BoardGeometryDialog::_edit_page_frames() {
    const std::optional<int> shown = shown_index();
    // Read before the reload, which clears source_ and with it the shown row. Without a shown
    // diagram the host's current page is used.
    const int page = shown ? items_[*shown].placement.page : host_.current_page();
    _stop();
    try {
        if (host_.open_markup_editor_at_page) host_.open_markup_editor_at_page(page);
        // _load_range clears the cache too, but not when it fails early. Doing it here keeps a
        // page rendered before the frames were edited from being used after such a failure.
        cached_page_.reset();
        cached_image_ = cv::Mat();
        _load_range();
    } catch (const std::exception &e) {
        show_error_box(QStringLiteral("Manual Edit Page Frames"), core::error_text(e));
    }
}

} // namespace eklo::book
