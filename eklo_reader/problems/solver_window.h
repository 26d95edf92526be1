#pragma once
// The problem solver: the question position on a board, the reader plays one colour and the
// window answers each of the book's moves with the next one; wrong moves cost tries, and when they
// are gone the book's answer is shown. Stones are captured as the moves are played. In a training
// it works through a set of problems.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_reader/diagrams/diagram_viewer_behavior.h"
#include "eklo_reader/problems/catalog.h"

#include <QMap>
#include <QPointer>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace eklo::shared {
class SceneBoardCanvas;
}
namespace eklo::toolkit {
class TagCanvas;
}

namespace eklo::reader {

class ProblemController;
class ProblemHost;

inline const QMap<QString, QString> COLOR_NAMES{{QStringLiteral("B"), QStringLiteral("Black")},
                                                {QStringLiteral("W"), QStringLiteral("White")}};
inline const QMap<QString, QString> STATUS_TEXT{
    {QStringLiteral("solved"), QStringLiteral("solved")},
    {QStringLiteral("solved_after_mistakes"), QStringLiteral("solved with mistakes")},
    {QStringLiteral("failed"), QStringLiteral("not solved")},
    {QStringLiteral("shown"), QStringLiteral("answer shown")}};
inline constexpr int REPLY_DELAY_MS = 450;

class ProblemSolverWindow : public toolkit::TopWindow, public DiagramViewerBehavior {
    Q_OBJECT
public:
    // problem: nothing shows the training's first problem, else the book's first. Raises
    // "Diagram {id} not found" when the diagram cannot be read.
    ProblemSolverWindow(ProblemHost &parent, ProblemController &controller,
                        std::shared_ptr<const BookProblems> problems, std::optional<Problem> problem = std::nullopt,
                        std::optional<QList<Problem>> training = std::nullopt);
    ~ProblemSolverWindow() override;

    void show_set(std::shared_ptr<const BookProblems> problems, std::optional<Problem> problem,
                  std::optional<QList<Problem>> training);

    ProblemController &controller;
    std::shared_ptr<const BookProblems> problems;
    std::optional<QList<Problem>> training;
    QMap<QString, QString> training_results;
    Problem problem;
    QList<ReplayMove> solution;
    QString to_play = QStringLiteral("B");
    int mistakes = 0;
    std::optional<QString> finished;
    std::optional<QPoint> wrong_point;
    quint64 waiting_reply = 0;
    QString feedback;

protected:
    friend class ProblemSolverTestPeer;

    void _load_problem(const Problem &problem);
    void _on_click(const QPointF &pos);
    void _reply();
    void _finish(const QString &status);
    void _retry();
    void _show_answer();
    void _review(int step);
    void _go(int step);
    void _open_answer_page();
    void _training_done();
    void _on_close();

    void _load_diagram_from_db() override;
    void _configure_viewport() override;
    void _select_sequence() override;
    void _build_layout(bool preserve_window = false) override;
    void _draw() override;
    void _update_status() override;
    void _update_comment() override {}

    shared::BoardCanvas *board_canvas() override;
    QSize canvas_size() const override;
    void _show_status(const QString &text) override;
    quint64 _after(int ms, std::function<void()> fn) override;
    void _cancel_after(quint64 id) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    toolkit::TagCanvas *canvas = nullptr;
    QLabel *status_label = nullptr;
    QLabel *feedback_label = nullptr;
    QList<QPushButton *> review_buttons;

private:
    class Source;
    void _reset_try();
    void _cancel_reply();
    // The problem's record with its view-0 board range; raises "Diagram {id} not found".
    book::Diagram _read_problem_record(const Problem &problem);
    // The end of an action that loads another problem or set (a button, a key, the training's
    // end): a failure leaves the window as it was, is logged and shown in an error box.
    void _report_failed_action(const std::exception &error);
    bool _played_out() const { return current_move >= solution.size(); }
    // The end of a try whose last move was the book's: solved, with or without mistakes.
    void _solved();
    QList<Problem> _sequence() const;
    // After a resize settles: the spacing that fits the canvas, drawn but not saved.
    void _fit_board_to_window();

    ProblemHost &host_;
    std::unique_ptr<Source> source_;
    std::unique_ptr<shared::SceneBoardCanvas> scene_;
    QWidget *board_area_ = nullptr;
    QVBoxLayout *board_layout_ = nullptr;
    QVBoxLayout *diagram_row_ = nullptr;
    QHBoxLayout *controls_row_ = nullptr;
    quint64 training_end_job_ = 0;
    quint64 fit_job_ = 0;
    bool building_ = false;
};

} // namespace eklo::reader
