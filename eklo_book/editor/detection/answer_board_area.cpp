/*
 * Works out whether an answer variation fits a chosen board area, and runs the dialog where the
 * user picks both. The fields hold the current choice: _values() reads them anew and passes them
 * to answer_area_values(), and refreshing, expanding and saving all start from its result. Spin
 * boxes refresh through a short timer, while the area list, Enter in the variation field and
 * "Expand to fit" refresh at once. Saving sets `result` and accepts; opening the editor rejects
 * first and calls back later.
 */
#include "eklo_book/editor/detection/answer_board_area.h"

#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/problem_book_dialog/draft_settings.h"
#include "eklo_shared/preview/render_sgf_preview.h"
#include "eklo_shared/sgf/normalize.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book {

namespace {

const problems::problem_book::LabelTable &area_labels() { return problems::problem_book::AREA_LABELS(); }

} // namespace

// The dialog's spin range and the lookup in answer_area_values() both use this list, so the
// numbers offered and the paths found agree.
QList<problem_book::VariationPath> answer_variation_paths(const QString &sgf) {
    return shared::enumerate_variation_paths(sgf, 51);
}

AnswerAreaValues answer_area_values(const QString &sgf, int number, const QString &area, int width, int height) {
    const QList<problem_book::VariationPath> paths = answer_variation_paths(sgf);
    AnswerAreaValues v;
    // The upper bound is at least 1 even for an empty list, since std::clamp needs low <= high.
    // With 3 paths a number of 9 becomes 3 and reads index 2; with none, value(0) gives a default
    // path instead of reading out of range.
    v.number = std::clamp(number, 1, int(std::max<qsizetype>(1, paths.size())));
    v.area = area;
    v.width = width;
    v.height = height;
    v.path = paths.value(v.number - 1);
    problem_book::ProblemBookOptions options;
    options.solution_diagram_area = area;
    options.solution_diagram_width = width;
    options.solution_diagram_height = height;
    v.viewport = problem_book::diagram_viewport(sgf, options, QStringLiteral("solutions"));
    v.board_sgf = area == QLatin1String("corner") ? shared::normalize_sgf_to_lower_left_19(sgf) : sgf;
    std::tie(v.required_width, v.required_height) = problem_book::required_bottom_left_size(
        v.board_sgf, v.path, area == QLatin1String("side"));
    // Without a viewport there is no edge to cross, and overflow stays false.
    if (v.viewport) {
        const problem_book::Viewport &r = *v.viewport;
        // The right and bottom edges are exclusive: with x 0 and width 9, columns 0 to 8 are
        // inside and column 9 overflows.
        for (const QPoint &p : shared::sgf_variation_points(v.board_sgf, v.path).points)
            if (p.x() < r.x || p.x() >= r.x + r.width || p.y() < r.y || p.y() >= r.y + r.height) v.overflow = true;
    }
    return v;
}

QString answer_area_status(const AnswerAreaValues &v) {
    return QStringLiteral("Answer Var %1. Required: %2×%3. ")
               .arg(v.number)
               .arg(v.required_width)
               .arg(v.required_height) +
           (v.overflow ? QStringLiteral("Warning: answer is outside the selected area.")
                       : QStringLiteral("Fits selected area."));
}

AnswerBoardAreaDialog::AnswerBoardAreaDialog(QWidget *parent, const QString &sgf, int n_var, const QString &board_part,
                                             int width, int height, std::function<void(int)> on_open_editor)
    : QDialog(parent), sgf_(sgf), on_open_editor_(std::move(on_open_editor)) {
    paths_ = int(std::max<qsizetype>(1, answer_variation_paths(sgf).size())); // "Invalid SGF" stops here
    setWindowTitle(QStringLiteral("Answer / Board Area"));
    setModal(true);
    resize(900, 590);
    refresh_timer_ = new QTimer(this);
    refresh_timer_->setSingleShot(true);
    refresh_timer_->setInterval(120);
    connect(refresh_timer_, &QTimer::timeout, this, &AnswerBoardAreaDialog::_refresh);

    auto *column = new QVBoxLayout(this);
    auto *fields = new QHBoxLayout;
    // The value is set before the signal is connected, so filling in the start values schedules no
    // refresh.
    const auto spin = [this](int lo, int hi, int value) {
        auto *s = new QSpinBox(this);
        s->setRange(lo, hi);
        s->setValue(std::clamp(value, lo, hi));
        connect(s, &QSpinBox::valueChanged, this, [this] { _schedule_refresh(); });
        return s;
    };
    fields->addWidget(new QLabel(QStringLiteral("SGF answer:"), this));
    variation_field = spin(1, paths_, n_var);
    connect(variation_field->findChild<QLineEdit *>(), &QLineEdit::returnPressed, this,
            &AnswerBoardAreaDialog::_refresh);
    fields->addWidget(variation_field);
    fields->addWidget(new QLabel(QStringLiteral("Area:"), this));
    area_field = new QComboBox(this);
    for (const auto &[label, code] : area_labels()) area_field->addItem(label, code);
    const QString start_area = problem_book::area_for_db_board_part(board_part.trimmed().toLower());
    // findData() gives -1 for an area that is not in the list, and max() turns that into the first
    // entry.
    area_field->setCurrentIndex(std::max(0, area_field->findData(start_area)));
    connect(area_field, &QComboBox::activated, this, [this](int) { _refresh(); });
    fields->addWidget(area_field);
    fields->addWidget(new QLabel(QStringLiteral("W:"), this));
    width_field = spin(2, 52, std::max(2, width));
    fields->addWidget(width_field);
    fields->addWidget(new QLabel(QStringLiteral("H:"), this));
    height_field = spin(2, 52, std::max(2, height));
    fields->addWidget(height_field);
    fields->addStretch(1);
    column->addLayout(fields);

    auto *previews = new QHBoxLayout;
    // Each pair carries the address of a member pointer, so the loop body creates the label and
    // stores it in the dialog.
    for (const auto &[title, label] :
         {std::pair{"Problem", &problem_preview}, std::pair{"Selected answer", &answer_preview}}) {
        auto *box = new QVBoxLayout;
        box->addWidget(new QLabel(QString::fromLatin1(title), this));
        *label = new QLabel(this);
        (*label)->setFixedSize(340, 340);
        (*label)->setAlignment(Qt::AlignCenter);
        (*label)->setWordWrap(true);
        box->addWidget(*label);
        previews->addLayout(box);
    }
    column->addLayout(previews, 1);
    status_line = new QLabel(this);
    column->addWidget(status_line);

    auto *buttons = new QHBoxLayout;
    auto *expand = new QPushButton(QStringLiteral("Expand to fit"), this);
    connect(expand, &QPushButton::clicked, this, &AnswerBoardAreaDialog::_expand);
    buttons->addWidget(expand);
    // The button exists only with a callback, so a click on it cannot call an empty function.
    if (on_open_editor_) {
        auto *open = new QPushButton(QStringLiteral("InputDiagrams"), this);
        connect(open, &QPushButton::clicked, this, &AnswerBoardAreaDialog::_open_editor);
        buttons->addWidget(open);
    }
    buttons->addStretch(1);
    auto *save = new QPushButton(QStringLiteral("Save"), this);
    connect(save, &QPushButton::clicked, this, &AnswerBoardAreaDialog::_save);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    // Runs last, because it reads all four fields and writes to both previews and the status line.
    _refresh();
}

AnswerAreaValues AnswerBoardAreaDialog::_values() const {
    return answer_area_values(sgf_, variation_field->value(), area_field->currentData().toString(),
                              width_field->value(), height_field->value());
}

// start() on a running timer begins the wait again, so a burst of steps on a spin box is drawn
// once.
void AnswerBoardAreaDialog::_schedule_refresh() { refresh_timer_->start(); }

void AnswerBoardAreaDialog::_refresh() {
    // Drops a pending timed refresh, which would draw the same values again.
    refresh_timer_->stop();
    // The outer handler covers values that cannot be computed and marks both previews; the inner
    // ones keep one failed preview from blocking the other.
    try {
        const AnswerAreaValues v = _values();
        status_line->setText(answer_area_status(v));
        const std::optional<QRect> view = v.viewport ? std::optional(QRect(v.viewport->x, v.viewport->y,
                                                                           v.viewport->width, v.viewport->height))
                                                     : std::nullopt;
        try {
            answer_preview->setPixmap(
                QPixmap::fromImage(shared::render_sgf_preview(v.board_sgf, 340, false, v.path, view, true)));
        } catch (const std::exception &e) {
            answer_preview->setText(QStringLiteral("Cannot render:\n") + core::error_text(e));
        }
        try {
            // No path is passed here, so the position is drawn without the answer, in the same
            // window as the answer preview.
            problem_preview->setPixmap(
                QPixmap::fromImage(shared::render_sgf_preview(v.board_sgf, 340, false, std::nullopt, view, true)));
        } catch (const std::exception &e) {
            problem_preview->setText(QStringLiteral("Cannot render problem:\n") + core::error_text(e));
        }
    } catch (const std::exception &e) {
        answer_preview->setText(QStringLiteral("Cannot render:\n") + core::error_text(e));
        problem_preview->setText(QStringLiteral("Cannot render problem:\n") + core::error_text(e));
    }
}

void AnswerBoardAreaDialog::_expand() {
    const AnswerAreaValues v = _values();
    if (v.area != QLatin1String("full_board")) {
        // Sizes only grow: width 9 with 12 required becomes 12, while 15 stays. The spin boxes
        // still cap them at 52.
        width_field->setValue(std::max(v.width, v.required_width));
        height_field->setValue(std::max(v.height, v.required_height));
    }
    // The setValue() calls may have started the timer; refreshing now also stops it.
    _refresh();
}

void AnswerBoardAreaDialog::_save() {
    AnswerAreaValues v = _values();
    if (v.overflow) {
        // Declining keeps the dialog open and leaves `result` as it was.
        if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Answer Outside Area"),
                                           QStringLiteral("Expand this answer diagram to fit before saving?")))
            return;
        _expand();
        // v is a snapshot, so it has to be read again after the fields have grown.
        v = _values();
    }
    int w = v.width, h = v.height;
    // The W and H fields do not apply to a full board; its size comes from the SGF.
    if (v.area == QLatin1String("full_board")) std::tie(w, h) = shared::sgf_dimensions(sgf_);
    // Set before accept(), so that code reacting to the dialog's end finds the choice.
    result = AnswerAreaChoice{v.number, v.area, w, h};
    accept();
}

void AnswerBoardAreaDialog::_open_editor() {
    const int number = variation_field->value();
    reject();
    // The callback is copied and queued on the application, not on the dialog: it runs once
    // control is back in an event loop, and still works if the dialog has been deleted by then.
    const auto open = on_open_editor_;
    QTimer::singleShot(0, QCoreApplication::instance(), [open, number] { open(number); });
}

} // namespace eklo::book
