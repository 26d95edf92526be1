/*
 * Runs a window that steps through a list of diagram images, recognises the shown one or all in
 * turn, and displays the crop, its overlay and the result text. The lists diagrams,
 * original_diagrams and diagram_names share one index, current_diagram_idx. show_diagram copies
 * the chosen entry into current_image and drops the old results; recognize_current works on that
 * copy and fills the result fields, from which display_current_diagram redraws. Rotating and
 * restoring change the list entry and go through show_diagram again, so results for the earlier
 * orientation are dropped too.
 */
#include "eklo_recognition/windows/recognition_app.h"

#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/recognition_step.h"
#include "eklo_recognition/windows/lab_overlay.h"
#include "eklo_recognition/windows/window_parts.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace eklo::recognition {

namespace {
// Side, in pixels, of the square box the drawn crop is fitted into.
constexpr int MAX_SHOWN = 640;
}

RecognitionApp::RecognitionApp(QWidget *master, const QVariantMap &preset_settings)
    : TopWindow(master), settings(RecognitionSettings::DEFAULTS) {
    // Presets replace defaults of the same key, and keys without a default are added.
    for (auto it = preset_settings.begin(); it != preset_settings.end(); ++it) settings.insert(it.key(), it.value());
    setWindowTitle(TITLE);
    resize(980, 720);
    // The widgets must exist before the two calls below, which write to image_, results_,
    // navigation_ and the step buttons.
    build_ui();
    display_current_diagram();
    update_diagram_navigation();
}

void RecognitionApp::build_ui() {
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    auto *row = new QHBoxLayout();
    outer->addLayout(row, 1);
    auto *scroll = new QScrollArea(central);
    image_ = new QLabel(scroll);
    image_->setAlignment(Qt::AlignCenter);
    scroll->setWidget(image_);
    // Lets the label fill the viewport, so a crop smaller than the area is centred; a larger one
    // still scrolls.
    scroll->setWidgetResizable(true);
    row->addWidget(scroll, 3);
    auto *panel = new QVBoxLayout();
    row->addLayout(panel, 2);
    navigation_ = new QLabel(central);
    panel->addWidget(navigation_);
    auto *nav = new QHBoxLayout();
    previous_ = new QPushButton(QStringLiteral("◀ Previous"), central);
    next_ = new QPushButton(QStringLiteral("Next ▶"), central);
    nav->addWidget(previous_);
    nav->addWidget(next_);
    panel->addLayout(nav);
    auto *actions = new QHBoxLayout();
    auto *open = new QPushButton(QStringLiteral("Open Images..."), central);
    auto *rotate = new QPushButton(QStringLiteral("Rotate 90°"), central);
    auto *restore = new QPushButton(QStringLiteral("Restore Original"), central);
    actions->addWidget(open);
    actions->addWidget(rotate);
    actions->addWidget(restore);
    panel->addLayout(actions);
    auto *runs = new QHBoxLayout();
    auto *recognize = new QPushButton(QStringLiteral("Recognize"), central);
    auto *all = new QPushButton(QStringLiteral("Process All"), central);
    runs->addWidget(recognize);
    runs->addWidget(all);
    panel->addLayout(runs);
    results_ = results_view(central);
    panel->addWidget(results_, 1);
    status_ = new QLabel(central);
    status_->setWordWrap(true);
    outer->addWidget(status_);
    setCentralWidget(central);

    connect(previous_, &QPushButton::clicked, this, [this] { show_diagram(current_diagram_idx - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { show_diagram(current_diagram_idx + 1); });
    connect(rotate, &QPushButton::clicked, this, [this] { rotate_current(); });
    connect(restore, &QPushButton::clicked, this, [this] { restore_current(); });
    connect(recognize, &QPushButton::clicked, this, [this] { recognize_current(); });
    // process_all runs first and leaves the last diagram's result in the view; its list of lines
    // then replaces that text.
    connect(all, &QPushButton::clicked, this, [this] { results_->setPlainText(process_all().join(u'\n')); });
    connect(open, &QPushButton::clicked, this, [this] {
        const QStringList paths = ask_diagram_images(this);
        if (!paths.isEmpty()) open_image_files(paths);
    });
}

void RecognitionApp::clear_results() {
    grid_info.reset();
    stones.clear();
    markups.clear();
    markup_warning.clear();
    recognized_board.clear();
}

void RecognitionApp::set_status(const QString &text) { status_->setText(text); }
QString RecognitionApp::status_text() const { return status_->text(); }

void RecognitionApp::display_current_diagram() {
    if (current_image.empty()) {
        image_->setPixmap({});
        image_->setText(QStringLiteral("No diagram"));
    } else {
        QImage shown = recognition_overlay(current_image, grid_info, stones, markups);
        shown = fitted(shown, MAX_SHOWN, MAX_SHOWN);
        // setPixmap comes last because a QLabel holds either text or a pixmap, and setting one
        // clears the other.
        image_->setText({});
        image_->setPixmap(QPixmap::fromImage(shown));
    }
    results_->setPlainText(results_text());
}

QString RecognitionApp::results_text() const {
    if (!grid_info) return {};
    QStringList lines = recognition_summary(*grid_info, stones, markups);
    if (!markup_warning.isEmpty()) lines << QStringLiteral("Marks: %1").arg(markup_warning);
    if (!recognized_board.isEmpty()) lines << QString() << recognized_board;
    return lines.join(u'\n');
}

void RecognitionApp::update_diagram_navigation() {
    const int n = int(diagrams.size());
    const bool shown = n > 0 && current_diagram_idx >= 0 && current_diagram_idx < n;
    navigation_->setText(shown
                             ? QStringLiteral("Diagram %1 / %2: %3")
                                   .arg(current_diagram_idx + 1)
                                   .arg(n)
                                   .arg(current_diagram_idx < diagram_names.size() ? diagram_names[current_diagram_idx]
                                                                                   : current_image_path)
                             : QStringLiteral("No diagrams"));
    // The index counts from 0 but is shown from 1: index 0 of 3 reads "Diagram 1 / 3", with
    // Previous disabled and Next enabled.
    previous_->setEnabled(shown && current_diagram_idx > 0);
    next_->setEnabled(shown && current_diagram_idx + 1 < n);
}

void RecognitionApp::show_diagram(int index) {
    if (index < 0 || index >= diagrams.size()) return;
    current_diagram_idx = index;
    // Assigning a cv::Mat shares its pixels, so the clone keeps work on current_image from
    // changing the list entry.
    current_image = diagrams[index].clone();
    if (index < diagram_names.size()) current_image_path = diagram_names[index];
    clear_results();
    display_current_diagram();
    update_diagram_navigation();
}

bool RecognitionApp::recognize_current() {
    if (current_image.empty()) {
        set_status(QStringLiteral("No diagram to recognize."));
        return false;
    }
    // Cleared before the run, so a failure leaves the bare crop and an empty results view instead
    // of the previous grid.
    clear_results();
    const CropRecognition r = recognize_crop(current_image, settings);
    if (r.ok) {
        grid_info = r.grid_info;
        stones = r.stones;
        markups = r.markups;
        markup_warning = r.markup_warning;
        recognized_board = recognized_board_rows(r.grid_info, r.stones, r.markups);
        set_status(QStringLiteral("Recognized: %1×%2, %3 stones, %4 labels")
                       .arg(r.grid_info.columns())
                       .arg(r.grid_info.rows())
                       .arg(r.stones.size())
                       .arg(r.markups.size()));
    } else {
        set_status(QStringLiteral("Recognition failed: %1").arg(r.error));
    }
    display_current_diagram();
    return r.ok;
}

// Each step overwrites the result fields and the status, so earlier outcomes survive only in the
// returned lines; the last diagram stays on display.
QStringList RecognitionApp::process_all() {
    QStringList lines;
    int recognised = 0;
    for (int i = 0; i < diagrams.size(); ++i) {
        show_diagram(i);
        const bool ok = recognize_current();
        recognised += ok ? 1 : 0;
        const QString name = i < diagram_names.size() ? diagram_names[i] : QStringLiteral("diagram");
        // section() keeps what follows the first colon: "Recognized: 7×5, 7 stones, 2 labels"
        // becomes "7×5, 7 stones, 2 labels", while a failure keeps its whole text. The
        // two-argument arg() fills both places at once, so a "%3" in a file name is left alone.
        lines << QStringLiteral("%1. %2: %3")
                     .arg(i + 1)
                     .arg(name, ok ? status_text().section(u':', 1).trimmed() : status_text());
    }
    set_status(QStringLiteral("Processed %1 diagram(s), %2 recognized.").arg(diagrams.size()).arg(recognised));
    return lines;
}

void RecognitionApp::rotate_current() {
    if (current_diagram_idx < 0 || current_diagram_idx >= diagrams.size()) return;
    cv::Mat turned;
    cv::rotate(diagrams[current_diagram_idx], turned, cv::ROTATE_90_CLOCKWISE);
    // Turns add up, since each starts from the list entry: a 400×300 crop becomes 300×400, then
    // 400×300 upside down.
    diagrams[current_diagram_idx] = turned;
    show_diagram(current_diagram_idx);
}

void RecognitionApp::restore_current() {
    if (current_diagram_idx < 0 || current_diagram_idx >= original_diagrams.size()) return;
    // The clone keeps the stored original separate from the list entry, so restoring works again
    // after further turns.
    diagrams[current_diagram_idx] = original_diagrams[current_diagram_idx].clone();
    show_diagram(current_diagram_idx);
}

void RecognitionApp::open_image_files(const QStringList &paths) {
    QList<cv::Mat> images;
    QStringList names, unreadable;
    for (const QString &path : paths) {
        // IMREAD_COLOR gives three-channel BGR even for a grey file, and imread returns an empty
        // Mat for a file it cannot decode.
        cv::Mat image = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_COLOR);
        if (image.empty()) unreadable << QFileInfo(path).fileName();
        else {
            images << image;
            names << path;
        }
    }
    if (!images.isEmpty()) {
        // One readable image is enough to replace the whole set, and the lists are refilled
        // together so that one index fits all three; with none, the present set stays.
        diagrams = images;
        original_diagrams.clear();
        for (const cv::Mat &m : images) original_diagrams << m.clone();
        diagram_names = names;
        show_diagram(0);
    }
    if (!unreadable.isEmpty())
        set_status(QStringLiteral("Not an image: %1").arg(unreadable.join(QStringLiteral(", "))));
}

} // namespace eklo::recognition
