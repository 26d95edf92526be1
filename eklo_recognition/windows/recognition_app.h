#pragma once
// The single recognition window: steps through a list of diagram crops one by one, recognises the
// one shown with its preset settings (or all of them in turn) and shows the grid, the stones, the
// labels and the recognised board. A crop can be turned a quarter and restored from its original.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace eklo::recognition {

class RecognitionApp : public toolkit::TopWindow {
    Q_OBJECT
public:
    inline static const QString TITLE = QStringLiteral("Recognize Single Diagram / Process Multiple Diagrams");

    // The package's defaults overlaid with `preset_settings`.
    explicit RecognitionApp(QWidget *master = nullptr, const QVariantMap &preset_settings = {});

    QVariantMap settings;
    cv::Mat current_image;
    QString current_image_path;       // a file's path, or "<name>" for a crop handed over
    QList<cv::Mat> diagrams;          // as worked on (turned)
    QList<cv::Mat> original_diagrams; // as received
    QStringList diagram_names;
    int current_diagram_idx = 0;
    std::optional<GridInfo> grid_info;
    PointTexts stones;
    PointTexts markups;
    QString markup_warning;
    QStringList recognized_board; // empty until the shown diagram is recognised

    // Shows diagrams[current_diagram_idx] with what was recognised on it.
    void display_current_diagram();
    // The position line and the Previous / Next buttons.
    void update_diagram_navigation();
    void show_diagram(int index);
    // Recognises the shown diagram; false (and the reason in the status line) when it fails.
    bool recognize_current();
    // Every diagram in turn: one line each, "<n>. <name>: <result>". Ends on the last one.
    QStringList process_all();
    void rotate_current();
    void restore_current();
    // Replaces the list with image files; those that do not read are named in the status line.
    void open_image_files(const QStringList &paths);

    QString status_text() const;
    QString results_text() const;

private:
    void build_ui();
    void clear_results();
    void set_status(const QString &text);

    QLabel *image_ = nullptr, *navigation_ = nullptr, *status_ = nullptr;
    QPlainTextEdit *results_ = nullptr;
    QPushButton *previous_ = nullptr, *next_ = nullptr;
};

} // namespace eklo::recognition
