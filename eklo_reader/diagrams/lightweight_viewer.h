#pragma once
// The reader's diagram windows over the viewer logic: LightweightDiagramViewerWindow, a top-level
// window showing one diagram link (reused for the next one the reader opens), and
// InlineDiagramViewer, the small board set into page text.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_reader/diagrams/diagram_viewer_behavior.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace eklo::shared {
class SceneBoardCanvas;
}
namespace eklo::toolkit {
class TagCanvas;
}

namespace eklo::reader {

class ConfigManager;

class LightweightDiagramViewerWindow : public toolkit::TopWindow, public DiagramViewerBehavior {
    Q_OBJECT
public:
    // parent owns the window; source is what the viewer reads of its opener (often the same
    // window). Raises the errors of reading the record (the opener shows them).
    LightweightDiagramViewerWindow(QWidget *parent, DiagramViewerSource *source, int dia_id, int n_var = 0,
                                   const QString &diagram_name = QString());
    ~LightweightDiagramViewerWindow() override;

    void reload_diagram(int dia_id, int n_var, const QString &diagram_name = QString());
    void set_full_board(bool value);

    toolkit::TagCanvas *canvas = nullptr;
    QTextEdit *comment_text = nullptr;
    QLabel *status_label = nullptr;
    QCheckBox *full_board_check = nullptr;
    QCheckBox *coordinates_check = nullptr;

protected:
    friend class DiagramViewerTestPeer;

    void _navigate_diagram(int direction);
    void _report_error();
    void _on_close();
    // Ctrl with the mouse wheel: two pixels more or less between the lines.
    void _on_zoom(int wheel_delta);
    // A change of the window's size or place: the board is fitted to it 80 ms after the last one.
    void _on_configure();

    void _build_shell() override;
    void _build_layout(bool preserve_window = false) override;

    QPushButton *_auto_btn = nullptr;
    QPushButton *_guess_btn = nullptr;
    shared::BoardCanvas *board_canvas() override;
    QSize canvas_size() const override;
    void _show_status(const QString &text) override;
    bool _has_comment_box() const override { return comment_text != nullptr; }
    void _show_comment(const QString &text) override;
    quint64 _after(int ms, std::function<void()> fn) override;
    void _cancel_after(quint64 id) override;
    void _show_auto_label(const QString &text) override;
    void _show_guess_label(const QString &text) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

private:
    struct Shown;
    quint64 fit_job_ = 0;
    void _show_menu(const QPoint &global_pos);

    QWidget *board_area_ = nullptr;
    QVBoxLayout *board_layout_ = nullptr;
    QHBoxLayout *diagram_row_ = nullptr;
    QHBoxLayout *controls_row_ = nullptr;
    std::unique_ptr<shared::SceneBoardCanvas> scene_;
    bool geometry_restored_ = false;
    bool building_ = false;
    bool closed_ = false;
};

// The class the openers build, whatever the configured viewer mode says.
using DiagramViewerFactory =
    std::function<LightweightDiagramViewerWindow *(QWidget *, DiagramViewerSource *, int, int, const QString &)>;
DiagramViewerFactory get_diagram_viewer_class(const ConfigManager *config = nullptr);

class InlineDiagramViewer : public QFrame, public DiagramViewerBehavior {
    Q_OBJECT
public:
    // source lends its configuration, settings and full-board option (it is not the owner);
    // data is the diagram record with its board range. Raises when the record cannot be read.
    InlineDiagramViewer(QWidget *master, DiagramViewerSource *source, const QVariantMap &data, int dia_id,
                        int n_var = 0, const QString &diagram_name = QString(),
                        const QString &language = QStringLiteral("en"), std::function<void()> on_open = {});
    ~InlineDiagramViewer() override;

    void fit_width(int width);
    // Coordinates on or off, the board fitted to its width again.
    void set_coordinates(bool value);
    void stop_auto() { _stop_auto(); }

    toolkit::TagCanvas *canvas = nullptr;
    QTextEdit *comment_text = nullptr;
    QLabel *status_label = nullptr;

protected:
    friend class DiagramViewerTestPeer;

    QPushButton *_auto_btn = nullptr;
    QPushButton *_guess_btn = nullptr;
    shared::BoardCanvas *board_canvas() override;
    QSize canvas_size() const override;
    void _show_status(const QString &text) override;
    bool _has_comment_box() const override { return comment_text != nullptr; }
    void _show_comment(const QString &text) override;
    quint64 _after(int ms, std::function<void()> fn) override;
    void _cancel_after(quint64 id) override;
    void _show_auto_label(const QString &text) override;
    void _show_guess_label(const QString &text) override;

private:
    class Source;
    std::unique_ptr<Source> own_source_;
    std::unique_ptr<shared::SceneBoardCanvas> scene_;
    std::function<void()> on_open_;
    int width_ = 340;
};

} // namespace eklo::reader
