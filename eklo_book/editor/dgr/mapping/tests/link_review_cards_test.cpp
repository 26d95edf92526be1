// The link review inside a small window offscreen: the cards of a paused frame and what their
// buttons do, the task restriction of the candidates, acceptance with a file hint, the final
// report and the retry of unlinked frames.
#include "eklo_book/editor/dgr/mapping/dgr_link_review_cards.h"
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_test_host.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include "test_support.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace eklo::book::editor {
namespace {

using dgr::testing::error_of;
using problems::dgr::testing::DgrBuilder;

// A DGR file of a 19 x 19 board with a black stone at `point`.
QByteArray board_with(const QString &point) { return DgrBuilder(19, 19).corners(19, 19).stone(point, 'B').bytes(); }

// Host for LinkReview without the real window. Its overrides record what the review asks for in
// calls, scheduled, errors, status and hint_finished, so a test can check the requests and their
// order, while the links themselves are made in a real WorkingSequence. The flags with_done and
// match_window and the hinted list answer the questions that the review puts to its window.
class ReviewWindow : public QWidget, public LinkReview {
public:
    dgr_workflows::testing::TestWorkflowHost workflow;
    // Empty until start() fills it. sequence() dereferences it without a check, so start() must
    // come before any call into the review.
    std::optional<dgr::WorkingSequence> run;
    toolkit::TreeTable *table = nullptr;
    QPointer<QWidget> prompt;
    QStringList calls, errors;
    QString status;
    std::vector<int> scheduled;
    bool with_done = false, match_window = false;
    // nullopt means that no hint is set, while an empty list is a hint that admits nothing.
    // hinted_paths() dereferences it, so has_file_hint() must be true first.
    std::optional<QStringList> hinted; // keys the file hint admits
    std::vector<bool> hint_finished;

    ReviewWindow() {
        table = new toolkit::TreeTable({{"frame", "PDF frame", 120},
                                        {"file", "Original DGR", 400},
                                        {"score", "Match %", 90},
                                        {"action", "Action", 300}},
                                       false, this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(table);
    }

    dgr::WorkingSequence &sequence() override { return *run; }
    dgr_workflows::DgrWorkflowHost &owner() override { return workflow; }
    bool include_done() const override { return with_done; }
    // Turns a core::Error into an entry of errors, so a test can go on and inspect the state that
    // a refused action left. Other exceptions pass through.
    void guard(const std::function<void()> &action) override {
        try {
            action();
        } catch (const core::Error &e) {
            errors << e.message();
        }
    }
    // Sets the flag as well as the log entry. Nothing in this class clears it, so a test that
    // later finds paused false knows that the review did.
    void pause() override {
        calls << "pause";
        paused = true;
    }
    void dismiss_pause_prompt() override {
        calls << "dismiss";
        // The call can come from a click on a button inside the prompt, and that button must
        // outlive its own click. deleteLater() puts the deletion off until posted events are
        // handled.
        if (prompt) prompt->deleteLater();
        prompt = nullptr;
    }
    void next_frame() override { calls << "next"; }
    // The delay is noted and no timer starts, so the search for the next frame can't run in the
    // middle of a test.
    void schedule_next_frame(int msec) override { scheduled.push_back(msec); }
    toolkit::TreeTable &history_table() override { return *table; }
    void set_status(const QString &text) override { status = text; }
    bool visual_match_open() const override { return match_window; }
    void clear_page_images() override { calls << "clear images"; }
    bool has_file_hint() const override { return hinted.has_value(); }
    dgr::CandidatePaths hinted_paths(const dgr::CandidatePaths &paths) override {
        dgr::CandidatePaths out;
        for (const auto &entry : paths)
            if (hinted->contains(entry.first)) out.push_back(entry);
        return out;
    }
    void finish_file_hint(bool inside) override { hint_finished.push_back(inside); }

    // One string for each row, its column values joined, so a single comparison checks texts, row
    // count and order.
    QStringList rows() const {
        QStringList out;
        for (const QString &iid : table->children()) out << table->values(iid).join(" | ");
        return out;
    }
};

// The member order matters: folder is built from root, so root must be declared first, and window
// is destroyed before root removes the directory.
class LinkReviewWindow : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString folder = root.filePath("dgr");
    ReviewWindow window;

    // Files on frames (1, 1), (2, 1), ... in order; a name with "broken" holds no DGR.
    void start(const QStringList &names) {
        QDir().mkpath(folder);
        std::vector<dgr::SequenceSource> sources;
        std::vector<dgr::Slot> frames;
        // Different points give boards with different bytes, which keeps the files apart where
        // repeated contents are offered once. The index wraps round, so a sixth file would equal
        // the first (5 % 5 = 0).
        const QStringList points{"cc", "dd", "ee", "ff", "gg"};
        for (int i = 0; i < names.size(); ++i) {
            const QString path = QDir(folder).filePath(names[i]);
            dgr::testing::write(path, names[i].contains("broken") ? QByteArray("not a diagram")
                                                                  : board_with(points[i % points.size()]));
            sources.push_back({path, {}});
            frames.push_back({i + 1, 1});
        }
        window.run.emplace(folder, dgr::linking_context(sources, frames, {}), QJsonObject{});
        // In this mode the candidates are not narrowed to a task; the task test changes the label
        // after start().
        window.workflow.mode_label = dgr_workflows::SEQUENTIAL_FRAMES;
    }
    // Leaves out the labels that hold pictures. Otherwise the text shown in place of an unreadable
    // board would mix with the captions.
    static QStringList captions(QWidget *cards) {
        QStringList out;
        for (QLabel *label : cards->findChildren<QLabel *>())
            if (label->objectName() != "card_picture") out << label->text();
        return out;
    }
};

TEST_F(LinkReviewWindow, CardsShowTheCropAndTheBestCandidatesAndUseOneToGoOn) {
    start({"d-1.dgr", "d-2.dgr", "broken-3.dgr", "d-4.dgr"});
    // cv::Mat takes rows before columns, so this crop is 310 wide and 200 high. Fitting the width
    // into 155 halves both sides, which gives the 155 x 100 checked below.
    window.current_crop = cv::Mat(200, 310, CV_8UC3, cv::Scalar(255, 0, 0)); // blue, in blue-green-red order
    // Sorted, the scores run gone 99, d-2 96.54, broken-3 90, d-1 80, and d-4 has none. The best
    // three are picked before availability is considered, so the place of gone.dgr stays empty and
    // d-1.dgr does not move up.
    window.review_scores = {{"d-1.dgr", {80.0, {}}},
                            {"d-2.dgr", {96.54, {}}},
                            {"broken-3.dgr", {90.0, {}}},
                            {"d-4.dgr", {std::nullopt, QString("unreadable")}},
                            {"gone.dgr", {99.0, {}}}};
    window.prompt = new QWidget;
    QWidget *cards = window.candidate_cards(window.prompt);
    EXPECT_EQ(cards->layout()->contentsMargins(), QMargins(0, 8, 0, 8));
    // The three best scores are gone.dgr, d-2 and broken-3; gone.dgr is no longer offered.
    EXPECT_EQ(captions(cards), (QStringList{"PDF frame", "d-2.dgr\n96.5%", "broken-3.dgr\n90.0%"}));
    const QList<QLabel *> pictures = cards->findChildren<QLabel *>("card_picture");
    ASSERT_EQ(pictures.size(), 3);
    const QImage crop = pictures[0]->pixmap().toImage();
    EXPECT_EQ(crop.size(), QSize(155, 100)) << "shrunk to fit, its proportions kept";
    EXPECT_EQ(QColor(crop.pixel(50, 50)), QColor(0, 0, 255)) << "shown in red-green-blue order";
    const QImage board = pictures[1]->pixmap().toImage();
    EXPECT_FALSE(board.isNull());
    EXPECT_LE(std::max(board.width(), board.height()), 155);
    EXPECT_EQ(pictures[2]->text(), "Preview unavailable");
    EXPECT_EQ(window.card_images.size(), 2u) << "the pictures shown are held";
    const QList<QPushButton *> buttons = cards->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 2) << "an unreadable file keeps its button";

    buttons[0]->click(); // d-2: closes the prompt, links the card and goes on
    // No event loop runs here, so the deletion posted by dismiss_pause_prompt() has to be
    // delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.prompt.isNull());
    EXPECT_EQ(window.calls, (QStringList{"dismiss", "pause"}));
    EXPECT_TRUE(window.errors.isEmpty()) << window.errors.join("; ").toStdString();
    EXPECT_EQ(window.run->confirmed.at("d-2.dgr"), (dgr::Slot{1, 1}));
    EXPECT_EQ(window.run->pending.front(), "d-1.dgr") << "the head stays pending";
    EXPECT_FALSE(window.paused);
    EXPECT_EQ(window.scheduled, std::vector<int>{1});
    // One click leaves two history rows: d-2.dgr is first moved to the head, a step without a
    // score, and then matched there. 96.54 is shown with one decimal.
    EXPECT_EQ(window.rows(), (QStringList{"p1 / #1 | d-2.dgr | — | insert", "p1 / #1 | d-2.dgr | 96.5 | match"}));
    EXPECT_EQ(window.hint_finished, std::vector<bool>{true}) << "without a hint every key counts as inside";
}

TEST_F(LinkReviewWindow, AcceptanceUsesTheCandidatesFixedAtThePauseAndTellsTheHintWhereTheKeyLay) {
    start({"d-1.dgr", "d-2.dgr", "d-3.dgr"});
    // d-2.dgr is still pending in the run but missing from this list, so its refusal shows that
    // acceptance goes by the list set here and not by a fresh look at the queue.
    window.review_candidate_paths = dgr::CandidatePaths{{"d-1.dgr", window.run->path("d-1.dgr")},
                                                        {"d-3.dgr", window.run->path("d-3.dgr")}};
    window.hinted = QStringList{"d-3.dgr"};
    const QJsonArray before = window.run->history;
    window.guard([&] { window.confirm_card("d-2.dgr", 95); });
    EXPECT_EQ(window.errors, QStringList{"Candidate is no longer available."});
    EXPECT_EQ(window.run->history, before) << "a refused card moves nothing";
    EXPECT_TRUE(window.paused) << "a failed card leaves the window paused";
    EXPECT_TRUE(window.scheduled.empty());

    // The hint admits d-3.dgr alone, yet d-1.dgr is linked too: the hint does not restrict
    // acceptance, it is told whether the key lay inside, first false and then true.
    EXPECT_EQ(window.accept_candidate("d-1.dgr", 91), "d-1.dgr");
    EXPECT_EQ(window.accept_candidate("d-3.dgr", 92), "d-3.dgr");
    EXPECT_EQ(window.hint_finished, (std::vector<bool>{false, true}));
    // d-1.dgr was already the head and needs one row. d-3.dgr stood behind d-2.dgr, so an insert
    // comes before its match.
    EXPECT_EQ(window.rows(), (QStringList{"p1 / #1 | d-1.dgr | 91.0 | match", "p2 / #1 | d-3.dgr | — | insert",
                                          "p2 / #1 | d-3.dgr | 92.0 | match"}));
}

TEST_F(LinkReviewWindow, ATaskWorkflowOffersOnlyTheFilesOfTheFramesTask) {
    start({"t1-1.dgr", "t2-1.dgr", "t2-2.dgr", "loose.dgr"});
    BookTarget first, second;
    first.page = 1;
    first.position = 1;
    // The second frame gets no task number, which leads to the error case below.
    first.extra.insert("task", 2);
    second.page = 2;
    second.position = 1;
    window.workflow.frames = {first, second};
    // The group part of a name is compared with the frame's task: t2-1.dgr and t2-2.dgr belong to
    // task 2, t1-1.dgr to task 1, and loose.dgr does not fit the pattern.
    window.workflow.form.insert("pattern", "t(?<group>\\d+)-(?<number>\\d+)\\.dgr");
    const auto keys = [&] {
        QStringList out;
        for (const auto &[key, path] : window.candidate_paths()) out << key;
        out.sort(); // the order is the name priority's
        return out;
    };
    EXPECT_EQ(keys(), (QStringList{"loose.dgr", "t1-1.dgr", "t2-1.dgr", "t2-2.dgr"}));

    struct Case {
        int cursor;
        QStringList keys;
        QString error;
    };
    window.workflow.mode_label = "Tasks and answers";
    // Cursor 0 stands on the frame of task 2 and gets the two t2 files. Cursor 1 has no task, so
    // the lookup fails instead of offering everything. Cursor 4 is past the run's four frames,
    // indexes 0 to 3, and no restriction applies.
    for (const Case &c : {Case{0, {"t2-1.dgr", "t2-2.dgr"}, ""},
                          Case{1, {}, QString::fromUtf8("Analyze: номер задачи для рамки не определён.")},
                          Case{4, {"loose.dgr", "t1-1.dgr", "t2-1.dgr", "t2-2.dgr"}, ""}}) {
        window.run->cursor = c.cursor;
        QStringList got;
        // When keys() throws, the assignment does not take place and got stays empty, as the
        // second case expects.
        EXPECT_EQ(error_of([&] { got = keys(); }), c.error) << c.cursor;
        EXPECT_EQ(got, c.keys) << c.cursor;
    }
}

TEST_F(LinkReviewWindow, TheReportReplacesTheHistoryAndARetryListsItAgain) {
    start({"d-1.dgr", "d-2.dgr", "d-3.dgr"});
    window.accept_candidate("d-1.dgr", 97.26);
    dgr::Decision gap;
    gap.action = "gap";
    // This step goes straight to the sequence, past the review, so its row has to be added with
    // add_history(); accept_candidate() adds its own.
    window.run->step(gap);
    window.add_history();
    ASSERT_EQ(window.rows().size(), 2);
    window.cache_hits = 4;
    window.show_summary();
    // Frame 2 was left as a gap and frame 3 was not reached, but both are listed as unlinked.
    EXPECT_EQ(window.rows(), (QStringList{"p1 / #1 | d-1.dgr | 97.3 | Linked", "p2 / #1 | — | — | Unlinked frame",
                                          "p3 / #1 | — | — | Unlinked frame", "— | d-2.dgr | — | Unused DGR",
                                          "— | d-3.dgr | — | Unused DGR"}));
    EXPECT_TRUE(window.status.startsWith("Completed: 1 links, 2 unlinked frames, 2 unused DGR, 0 already linked "
                                         "frames skipped. Cache hits: 4."))
        << window.status.toStdString();

    // Refused while a search runs or Visual Match is open, before anything changes.
    for (const auto &[running, match_open] : {std::pair{true, false}, std::pair{false, true}}) {
        // Either condition is enough for a refusal, so each is tried with the other off.
        window.running = running;
        window.match_window = match_open;
        window.guard([&] { window.retry_unlinked(); });
        EXPECT_EQ(window.errors.last(), "Pause the search and close Visual Match first.");
    }
    EXPECT_TRUE(window.calls.isEmpty());
    window.running = window.match_window = false;

    // Leftovers of an earlier search: the retry has to drop the scores and lift the pause before
    // the new pass.
    window.review_scores.insert("d-2.dgr", {88.0, {}});
    window.paused = true;
    window.retry_unlinked();
    EXPECT_EQ(window.calls, (QStringList{"pause", "dismiss", "clear images"}));
    // The table is filled again from the run's history, so the gap of the first pass returns and
    // the report rows disappear.
    EXPECT_EQ(window.rows(), (QStringList{"p1 / #1 | d-1.dgr | 97.3 | match", "p2 / #1 | — | — | gap"}));
    EXPECT_TRUE(window.run->gap_review);
    EXPECT_EQ(window.run->context.frames[std::size_t(window.run->cursor)], (dgr::Slot{2, 1}));
    EXPECT_TRUE(window.review_scores.isEmpty());
    EXPECT_FALSE(window.paused);
    EXPECT_EQ(window.scheduled, std::vector<int>{1});
}

TEST_F(LinkReviewWindow, ARetryWithEveryFrameLinkedIsRefused) {
    start({"d-1.dgr"});
    window.accept_candidate("d-1.dgr", 99);
    window.guard([&] { window.retry_unlinked(); });
    EXPECT_EQ(window.errors, QStringList{"All frames are linked."});
    EXPECT_TRUE(window.scheduled.empty());
}

} // namespace
} // namespace eklo::book::editor
