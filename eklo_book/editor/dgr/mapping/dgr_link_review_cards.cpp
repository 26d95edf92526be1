/*
 * Narrows the candidates for the paused frame, shows the best as cards and turns a click into a
 * link. candidate_cards draws the top-scored files that are still offered; a card's button closes
 * the prompt, and confirm_card accepts the file and schedules the next frame. The history table
 * grows from the sequence's history, with shown_history marking how far it has been copied.
 * show_summary puts the final report in its place, and retry_unlinked empties the table and fills
 * it again from the first entry.
 */
#include "eklo_book/editor/dgr/mapping/dgr_link_review_cards.h"

#include "eklo_book/editor/dgr/planning/dgr_task_blocks.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/diagram_frame.h"
#include "eklo_recognition/dgr_visual_match.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace eklo::book::editor {

namespace {

constexpr int CARD_IMAGE = 155;
constexpr int CAPTION_WIDTH = 170;

// Never enlarges: 100 x 40 stays as it is, while 310 x 62 becomes 155 x 31.
QImage shrunk(const QImage &image) {
    if (image.width() <= CARD_IMAGE && image.height() <= CARD_IMAGE) return image;
    return image.scaled(CARD_IMAGE, CARD_IMAGE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Takes three-channel BGR or one-channel grey; another channel count gives a null image, which a
// card shows as "Preview unavailable".
QImage rgb_image(const cv::Mat &bgr) {
    cv::Mat rgb;
    if (bgr.channels() == 3) cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    else if (bgr.channels() == 1) cv::cvtColor(bgr, rgb, cv::COLOR_GRAY2RGB);
    else return {};
    // The QImage only wraps the matrix's memory, which is freed when rgb goes out of scope, so
    // copy() is needed to give the result pixels of its own. The step is passed because rows may
    // be padded.
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

// The pair [3, 2] becomes "p3 / #2"; a value that is not a two-element array, such as null in a
// step without a frame, becomes a dash.
QString frame_text(const QJsonValue &frame) {
    const QJsonArray pair = frame.toArray();
    if (pair.size() != 2) return QStringLiteral("—");
    return QStringLiteral("p%1 / #%2").arg(pair[0].toInt()).arg(pair[1].toInt());
}

bool offers(const dgr::CandidatePaths &paths, const QString &key) {
    return std::any_of(paths.begin(), paths.end(), [&](const auto &e) { return e.first == key; });
}

} // namespace

// A failure to read or draw the file ends as a null image, so one bad file costs its own picture
// and not the whole row of cards.
QImage card_preview(const QString &path) {
    try {
        const problems::dgr::Frame grid = problems::dgr::frame(path);
        if (grid.width < 1 || grid.height < 1) return {};
        // The ranges start at 1 and include their ends, so this asks for the full grid.
        const recognition::VisibleCells cells = recognition::read_visible(path, {1, grid.width, 1, grid.height},
                                                                          QSize(grid.width, grid.height));
        return shrunk(rgb_image(recognition::render_cells(cells)));
    } catch (const std::exception &) {
        return {};
    }
}

// Outside the "tasks" mode, or with the cursor on no frame, the list is returned unfiltered.
// Otherwise it is cut down to the files whose publisher names task_candidates keeps for this
// frame.
dgr::CandidatePaths LinkReview::candidate_paths() {
    dgr::WorkingSequence &s = sequence();
    dgr::CandidatePaths paths = dgr::candidates(s, include_done(), &candidate_cache);
    dgr_workflows::DgrWorkflowHost &host = owner();
    const auto &frames = s.context.frames;
    if (dgr_workflows::mode_kind(host.mode()) != QLatin1String("tasks") || s.cursor < 0 ||
        std::size_t(s.cursor) >= frames.size())
        return paths;
    const dgr::Slot at = frames[std::size_t(s.cursor)];
    // Page and position alone serve as the target when the host lists none for this slot; a listed
    // one replaces the whole record.
    BookTarget frame;
    frame.page = at.first;
    frame.position = at.second;
    for (const BookTarget &t : host.targets())
        if (t.page == at.first && t.position == at.second) frame = t;
    // Publisher name -> itself: the task's names come back, and the keys follow them.
    const dgr::OriginSource origin = dgr::origin_source(s);
    QMap<QString, QString> names;
    std::vector<QString> name_of;
    for (const auto &[key, path] : paths) {
        // name_of runs parallel to paths. Names can repeat, for instance for "x.dgr" and
        // "Done/x.dgr", and names then holds one entry for both.
        name_of.push_back(dgr::original_name(origin, key, &candidate_cache));
        names.insert(name_of.back(), name_of.back());
    }
    const QMap<QString, QString> kept = dgr_task_blocks::task_candidates(
        names, host.sources(), frame, host.values().value(QStringLiteral("pattern")));
    // Walks paths rather than the map, which keeps the priority order and every key whose name was
    // kept.
    dgr::CandidatePaths out;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (kept.contains(name_of[i])) out.push_back(paths[i]);
    return out;
}

QString LinkReview::accept_candidate(const QString &key, double score) {
    // A list held for the review takes precedence over a fresh one, as in candidate_cards, so a
    // key is checked against the same offer the cards were drawn from.
    const dgr::CandidatePaths offered = review_candidate_paths ? *review_candidate_paths : candidate_paths();
    // Worked out before the match, which changes the sequence. Without a file hint any key counts
    // as inside.
    const bool inside = !has_file_hint() || offers(hinted_paths(offered), key);
    const QString matched = dgr::accept_candidate(sequence(), offered, key, score);
    // Reached only if the match went through; when it raises, the hint and the history table stay
    // as they were.
    finish_file_hint(inside);
    add_history();
    return matched;
}

// The paths argument comes first, then the list held for the review, then a fresh one. Widgets
// hang below row, so deleting row removes the cards and their buttons.
QWidget *LinkReview::candidate_cards(QWidget *parent, std::optional<dgr::CandidatePaths> paths) {
    const dgr::CandidatePaths offered = paths                    ? *paths
                                        : review_candidate_paths ? *review_candidate_paths
                                                                 : candidate_paths();
    card_images.clear();
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("candidate_cards"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    const auto card = [&](const QString &caption, const QImage &image) {
        auto *frame = new QFrame(row);
        frame->setFrameShape(QFrame::StyledPanel);
        auto *column = new QVBoxLayout(frame);
        column->setAlignment(Qt::AlignTop);
        auto *title = new QLabel(caption, frame);
        title->setWordWrap(true);
        title->setMaximumWidth(CAPTION_WIDTH);
        column->addWidget(title);
        auto *picture = new QLabel(frame);
        picture->setObjectName(QStringLiteral("card_picture"));
        if (image.isNull()) {
            picture->setText(QStringLiteral("Preview unavailable"));
        } else {
            // Null previews are not stored, so positions in card_images need not match those of
            // the cards.
            card_images.push_back(image);
            picture->setPixmap(QPixmap::fromImage(image));
        }
        column->addWidget(picture);
        layout->addWidget(frame);
        return frame;
    };
    if (!current_crop.empty()) card(QStringLiteral("PDF frame"), shrunk(rgb_image(current_crop)));
    for (const QString &key : dgr::top_candidates(review_scores)) {
        const auto found = std::find_if(offered.begin(), offered.end(), [&](const auto &e) { return e.first == key; });
        // Scores may include a key that is no longer offered; it gets no card, and the next best
        // does not move up.
        if (found == offered.end()) continue;
        // top_candidates returns only keys whose record has a score, so the optional is filled.
        const double score = *review_scores.value(key).score;
        QFrame *frame = card(key + QLatin1Char('\n') + QString::number(score, 'f', 1) + QLatin1Char('%'),
                             card_preview(found->second));
        auto *use = new QPushButton(QStringLiteral("Use this DGR"), frame);
        use->setProperty("candidate", key);
        // The card is the connection's context object, so the connection ends when the card is
        // destroyed.
        QObject::connect(use, &QPushButton::clicked, frame, [this, key, score] {
            // Copies: closing the prompt destroys this card.
            const QString chosen = key;
            const double chosen_score = score;
            dismiss_pause_prompt();
            guard([this, chosen, chosen_score] { confirm_card(chosen, chosen_score); });
        });
        frame->layout()->addWidget(use);
    }
    layout->addStretch(1);
    return row;
}

// If accepting raises, the lines after it do not run: the pause is not lifted here and no further
// frame is scheduled.
void LinkReview::confirm_card(const QString &key, double score) {
    pause();
    accept_candidate(key, score);
    paused = false;
    schedule_next_frame(1);
}

// Copies only the entries from shown_history onward, so repeated calls do not double rows. With
// nothing new, last stays empty and the table does not scroll.
void LinkReview::add_history() {
    toolkit::TreeTable &table = history_table();
    const QJsonArray &history = sequence().history;
    QString last;
    for (; shown_history < history.size(); ++shown_history) {
        const QJsonObject row = history[shown_history].toObject();
        const QString key = row.value(QStringLiteral("original")).toString();
        const QJsonValue score = row.value(QStringLiteral("score"));
        last = table.insert(QString(), -1, QString(), QString(),
                            {frame_text(row.value(QStringLiteral("frame"))), key.isEmpty() ? QStringLiteral("—") : key,
                             score.isDouble() ? QString::number(score.toDouble(), 'f', 1) : QStringLiteral("—"),
                             row.value(QStringLiteral("action")).toString()});
    }
    if (!last.isEmpty()) table.see(last);
}

void LinkReview::show_summary() {
    toolkit::TreeTable &table = history_table();
    // shown_history is left alone, so a later add_history appends just the entries not yet copied;
    // retry_unlinked resets it to bring the full log back.
    table.clear_rows();
    for (const QStringList &values : dgr::summary_rows(sequence()))
        table.insert(QString(), -1, QString(), QString(), values);
    set_status(dgr::summary_status(sequence(), cache_hits));
}

void LinkReview::retry_unlinked() {
    // Checked before anything changes, so a refused retry leaves the review as it is.
    if (running || visual_match_open())
        throw core::ValueError(QStringLiteral("Pause the search and close Visual Match first."));
    pause();
    dismiss_pause_prompt();
    // Raises when all frames are linked; coming before the clearing below, it then leaves the
    // table, page images and scores in place.
    dgr::retry_unlinked(sequence());
    history_table().clear_rows();
    // Has to go with clear_rows: without the reset, add_history would skip the entries whose rows
    // were just removed.
    shown_history = 0;
    add_history();
    clear_page_images();
    // The scores belong to the frame reviewed before; left in place, they would pick the cards for
    // another frame.
    review_scores.clear();
    paused = false;
    schedule_next_frame(1);
}

} // namespace eklo::book::editor
