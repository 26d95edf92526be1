#pragma once
// The visual match window: hand-picked DGR files compared with one PDF frame of the book, each
// with its similarity, stone and detail scores and the cells that differ, beside the frame with
// its grid laid over it. The frame's geometry can be corrected on the spot (grid detection, typed
// line ranges, two corners clicked on the image, the stone diameter ratio) and its line ranges
// saved to the book; nothing else is written.
#include "eklo_book/data/placements.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/variable.h"
#include "eklo_recognition/dgr_visual_match.h"

#include <opencv2/core.hpp>

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace eklo::book::editor {

class MappingCanvas;

// What the window needs of the book editor main window.
struct VisualMatchViewer {
    QWidget *window = nullptr;
    qint64 book_id = 0;
    int page_count = 0;
    int current_page = 1; // 1-based
    // A page rendered at scale 3.0 as a BGR image.
    std::function<cv::Mat(int page)> render_page_bgr;
    // The page's placements, without schema preparation.
    std::function<QList<Placement>(int page)> placements;
    std::function<void(int page)> goto_page;
    // The PDF name the book's geometry calibration profile is kept under.
    std::function<QString()> pdf_source_name;
    // Saves a placement's line ranges (by default save_placement of the book).
    std::function<void(Placement &record, const BoardView &view)> save_placement;
};

struct VisualMatchArgs {
    std::optional<int> page;
    std::optional<int> position;
    QStringList candidate_paths;
    std::function<void(const QString &path, int page, int position, double score)> on_confirm;
    std::function<void(int page, int position)> on_skip;
    QStringList reserve_paths;
    QString confirmation_text;
    std::optional<QStringList> range_candidate_paths;
    std::optional<QStringList> all_candidate_paths;
};

class DgrVisualMatchDialog : public toolkit::TopWindow {
public:
    struct Result {
        QString path;
        std::optional<recognition::CompareResult> result;
        std::optional<QPoint> shift;
        QString error;
    };
    // The geometry of the last comparison started.
    struct ActiveGrid {
        recognition::BoardRanges ranges;
        double diameter = 0.9;
        cv::Mat normalized;
        std::array<double, 4> corners{}; // left, top, right, bottom
        QSize size;
        cv::Mat crop;
        std::shared_ptr<const recognition::ReferenceData> reference; // the frame read once
    };

    DgrVisualMatchDialog(VisualMatchViewer viewer, VisualMatchArgs args = {}, QWidget *owner = nullptr);
    ~DgrVisualMatchDialog() override;

    std::optional<ActiveGrid> active_grid;

    toolkit::TreeTable &table() { return *table_; }
    toolkit::StringVar &status() { return status_; }
    const std::vector<Result> &results() const { return results_; }
    const QStringList &candidates() const { return candidates_; }
    const QStringList &reserve() const { return reserve_; }
    bool running() const { return running_; }
    QPushButton *button(const QString &label) const;
    QImage book_picture() const;
    QImage candidate_picture() const;

protected:
    void load();
    void select_diagram();
    void detect(bool replace);
    bool save_line_ranges();
    void choose();
    void add_reserve();
    void scope_changed();
    void filter_arbitrary_paths(const std::optional<BoardView> &view = std::nullopt);
    void settings_changed();
    void invalidate();
    void begin_corners();
    void corner_click(const QPointF &point);
    void start();
    void next();
    void select_result();
    void confirm();
    void skip();
    void draw();
    void stop();
    void close_window();

    VisualMatchViewer viewer_;
    VisualMatchArgs args_;
    QSpinBox *page_box_ = nullptr;
    QComboBox *diagram_list_ = nullptr;
    QCheckBox *scope_box_ = nullptr;
    QCheckBox *overlay_box_ = nullptr;
    QCheckBox *update_db_box_ = nullptr;
    std::array<QLineEdit *, 4> range_entries_{};
    std::array<QLineEdit *, 4> corner_entries_{};
    QLineEdit *ratio_entry_ = nullptr;
    MappingCanvas *book_canvas_ = nullptr;
    MappingCanvas *candidate_canvas_ = nullptr;
    // The book image's place on its canvas: crop pixel = (click - offset) / scale.
    double display_scale_ = 0;
    QPointF display_offset_;

private:
    void build();
    QPushButton *add_button(QWidget *parent, const QString &label, const std::function<void()> &fn);
    void list_stale();
    std::vector<double> diameters() const;
    void show_row(std::size_t index);

    toolkit::StringVar status_;
    toolkit::TreeTable *table_ = nullptr;
    QMap<QString, QPushButton *> buttons_;

    QStringList candidates_, reserve_, range_scope_, all_scope_;
    std::optional<int> initial_position_;
    QList<Placement> page_placements_;
    std::optional<Placement> item_;
    cv::Mat crop_;
    QSize board_size_{19, 19};
    std::array<std::optional<int>, 4> saved_ranges_{};
    std::vector<Result> results_;
    QImage candidate_image_;
    std::vector<QPointF> corner_clicks_;
    bool picking_ = false;
    std::optional<toolkit::TimerId> pending_;
    bool running_ = false;
    bool filling_ = false;
};

// The window of the main window's Tools menu: the one kept in `slot` when it still exists (raised),
// else a new one over the viewer, kept there.
DgrVisualMatchDialog *open_dgr_visual_match(const VisualMatchViewer &viewer, QPointer<QWidget> &slot);

} // namespace eklo::book::editor
