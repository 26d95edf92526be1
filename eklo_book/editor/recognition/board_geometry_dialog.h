#pragma once
// The board geometry window: the placements of a page range in a table, their board size and
// visible range measured from the PDF's vector lines or a 3× render, corrected by hand (line counts
// and an anchor, two marked corners, the frame's stones, the Lab's grid) and saved one at a time or
// in batches. Runs over many placements and the book's calibration are timer chains on the window,
// so Stop and closing take effect at the next step.
#include "eklo_book/editor/recognition/board_geometry_review.h"
#include "eklo_book/editor/recognition/board_geometry_rows.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_core/toolkit/top_window.h"

#include <QImage>
#include <QMap>
#include <QPointer>

#include <functional>
#include <opencv2/core.hpp>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace eklo::recognition {
class RecognitionLab;
}

namespace eklo::book {

class GeometryCanvas;

// What the window reads of the editor it belongs to. Empty store functions use the active books
// database; an empty `vector_geometry` means the document is not read through MuPDF.
struct BoardGeometryHost {
    QWidget *main_window = nullptr;
    std::optional<qint64> book_id;
    std::function<int()> page_count;
    std::function<int()> current_page; // 1-based
    std::function<void(int page)> goto_page;
    // The page rendered at BOARD_GEOMETRY_SCALE, BGR.
    std::function<cv::Mat(int page)> render_page_bgr;
    // The box's vector grid in the 3× crop's pixels; nothing for a page without one. ValueError for
    // a vector grid that cannot be used.
    std::function<std::optional<recognition::GeometryResult>(int page, const QRectF &box, const QString &sgf)>
        vector_geometry;
    // Moves to the page and runs the manual diagram selection until it closes.
    std::function<void(int page)> open_markup_editor_at_page;
    // Opens the Lab on these diagrams and returns it.
    std::function<recognition::RecognitionLab *(const QList<RecognitionItem> &items)> open_lab;
    // The book geometry profile file; empty: no profile is read or written.
    QString profile_path;

    std::function<QList<Placement>(int first, int last)> load_placements;
    std::function<int(const QList<PlacementChange> &changes)> save_placements;
    std::function<int(const QList<Placement> &records, int size)> save_board_sizes;
};

class BoardGeometryDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    static inline const QString TITLE = QStringLiteral("Board geometry — sizes and visible ranges");

    explicit BoardGeometryDialog(BoardGeometryHost host, QWidget *owner = nullptr);
    ~BoardGeometryDialog() override;

    // The page fields and the load other windows use.
    QSpinBox *start = nullptr;
    QSpinBox *end = nullptr;
    bool _load_range();

    // What tests and other windows read.
    const QList<GeometryRow> &items() const { return items_; }
    bool running() const { return running_; }
    QString status() const;
    const GridSteps &grid_steps() const { return grid_steps_; }
    std::optional<int> cached_page() const { return cached_page_; }
    QTableWidget *table() const { return table_; }
    GeometryCanvas *canvas() const { return canvas_; }
    // Table rows (as shown) of the given items selected, the first one current.
    void select_items(const QList<int> &indices);
    QList<int> selected_items() const; // in table order
    // The text of one cell of an item's row (columns as the table shows them).
    QString row_cell(int item, int column) const;
    // Canvas pixel of a crop pixel under the current preview transform, when a crop is shown.
    std::optional<QPointF> canvas_point(const QPointF &crop_point) const;
    // The samples calibration takes from `count` placements: at most 36, evenly spread.
    static QList<int> calibration_samples(int count);

    QCheckBox *auto_save_check = nullptr;
    QCheckBox *follow_page_check = nullptr;
    QCheckBox *protect_saved_check = nullptr;
    QLineEdit *diameters_edit = nullptr;
    QLabel *profile_label = nullptr;
    QLabel *grid_scale_label = nullptr;
    QSpinBox *board_size_spin = nullptr;
    QLineEdit *columns_edit = nullptr;
    QLineEdit *rows_edit = nullptr;
    QComboBox *anchor_box = nullptr;
    QLineEdit *v_margin_edit = nullptr;
    QLineEdit *h_margin_edit = nullptr;
    QPushButton *crop_button = nullptr;
    QLineEdit *col_from_edit = nullptr;
    QLineEdit *col_to_edit = nullptr;
    QLineEdit *row_from_edit = nullptr;
    QLineEdit *row_to_edit = nullptr;
    QCheckBox *arbitrary_check = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend struct BoardGeometryDialogTestPeer;
    void _load_book();
    void _select(bool force = false);
    std::optional<int> _selected() const; // index into items()
    bool _quick_preview(const std::optional<GridCorners> &corners = std::nullopt);
    void _remember_anchor();
    void _begin_grid_marks();
    void _grid_click(const QPointF &canvas_point);
    void _cancel_grid_marks();
    void _crop_to_position();
    void _preset();
    bool _save();
    void _save_and_next();
    void _fill_selected();
    void _accept_all();
    void _save_board_size();
    void _next_unknown();
    void _edit_page_frames();
    void _sort_by(int column);
    void _draw();

    // Runs and the book's measuring aids.
    void _start(bool calibrate = false, bool selected_only = false);
    void _stop();
    void _save_profile();
    void _open_lab();
    QString _grid_scale_text() const { return grid_scale_text(grid_steps_); }

    struct QuickState {
        QString columns, rows, anchor;
        bool operator==(const QuickState &) const = default;
    };
    struct RunState {
        QList<int> targets;
        int next = 0;
        bool auto_save = false;
        std::vector<double> diameters;
        QList<int> samples;
        int sample_index = 0;
        std::vector<double> collected;
        bool calibrate_only = false;
    };
    struct PreviewTransform {
        double offset_x = 0, offset_y = 0, scale_x = 1, scale_y = 1;
        int width = 0, height = 0;
    };
    struct LabReturn {
        qint64 link_id = 0;
        quint64 load = 0; // the load the placement came from
        QVariantMap record;
        QString name;
        cv::Mat image;
    };

    void build_ui();
    void set_status(const QString &text);
    void fill_table();
    void refresh_row(int index);
    void show_fields(const BoardView &view, const GeometryRow &row);
    QuickState fields_state() const;
    void take_quick_state();
    bool edited_since_quick_state() const;
    BoardView view_from_fields() const;
    void reselect(const QList<qint64> &link_ids, std::optional<qint64> keep_source);
    int index_of_link(qint64 link_id) const;
    int table_row_of(int index) const;
    QString cell_text(const GeometryRow &row, int column) const;

    cv::Mat crop_of(const Placement &placement);
    recognition::GeometryResult _measure_geometry(GeometryRow &row, const std::vector<double> &diameters,
                                                  const std::optional<PositionCrop> &position = std::nullopt);
    // The diameters field read (ValueError with its message).
    std::vector<double> _read_sizes() const;
    std::optional<recognition::GeometryResult> vector_result(const Placement &placement);
    void remember_anchor_for(int index, const QString &anchor);
    bool save_batch(const QList<PlacementChange> &changes, const QString &suffix);
    void show_error_box(const QString &title, const QString &text, QWidget *parent = nullptr);

    void begin_loop();
    void calibrate_next(quint64 generation);
    void next(quint64 generation);
    void finish_run(const QString &message);
    // The Lab's bar "Apply to Board Geometry" (replacing an earlier one), which hands the grid the
    // Lab detects back for this record while the Lab still shows the diagram and image it had now.
    void _install_geometry_return(recognition::RecognitionLab *lab, const GeometryRow &record);
    void apply_lab_return(recognition::RecognitionLab *lab, const LabReturn &kept);
    void update_crop_button();
    std::optional<int> shown_index() const;

    BoardGeometryHost host_;
    QList<GeometryRow> items_;
    QList<int> order_; // items_ indices in table order
    bool running_ = false;
    quint64 run_generation_ = 0;
    quint64 load_generation_ = 0;
    RunState run_;
    QMap<qint64, PositionCrop> candidates_;     // link id -> the run's position candidate
    QMap<qint64, PositionCrop> position_shown_; // link id -> the crop a "position" result came from
    std::optional<int> cached_page_;
    cv::Mat cached_image_;
    std::optional<qint64> source_;
    QMap<qint64, QString> manual_anchors_;
    QuickState quick_;
    GridSteps grid_steps_;
    std::optional<PreviewTransform> transform_;
    bool marking_ = false;
    std::optional<QPointF> first_corner_;
    std::optional<int> sort_column_;
    bool sort_descending_ = false;
    bool filling_ = false;

    QLabel *status_ = nullptr;
    QTableWidget *table_ = nullptr;
    GeometryCanvas *canvas_ = nullptr;
};

// The preview: an image shrunk to fit and centred, the measured lines and a pending corner drawn
// over it; clicks go to the window.
class GeometryCanvas : public QWidget {
    Q_OBJECT
public:
    explicit GeometryCanvas(QWidget *parent = nullptr);
    void set_picture(const QImage &picture);
    const QImage &picture() const { return picture_; }
    std::function<void(const QPointF &)> on_click;
    std::function<void()> on_resize;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage picture_;
};

} // namespace eklo::book
