/*
 * Drives the path from a stored diagram frame to a recogniser: the send dialog, the hand-off to
 * the Lab, the model batches and the links window. Each test builds a Shelf, which sets up the
 * database, the PDF and a recognition profile, and then opens a viewer on it. The recognisers come
 * from BookViewer::recognition_openers(), process-wide state that the tests fill with fakes and
 * Shelf clears. The send dialog and the batch hold their caller while events run, so the tests
 * queue their answers with zero timers before the blocking call.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/recognition/recognition_send_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

class SendViewer : public BookViewer {
public:
    using BookViewer::_batch_recognize_diagrams_with_llm;
    using BookViewer::_recognition_links_window;
    using BookViewer::_send_diagram_to_recognition;
    using BookViewer::BookViewer;
};

// Matches both texts exactly and returns the first hit, or null when the menu or the entry is
// absent. Entries of nested submenus are not searched.
QAction *menu_action(QMainWindow &window, const QString &menu, const QString &text) {
    for (QAction *top : window.menuBar()->actions())
        if (top->text() == menu && top->menu())
            for (QAction *a : top->menu()->actions())
                if (a->text() == text) return a;
    return nullptr;
}

// Answers the next send dialog: the target, every diagram of the page, then Send.
void answer_send_dialog(const QString &target) {
    // Has to be called before the dialog opens: the zero timer fires once the dialog's own event
    // loop runs, and finds the dialog among the top-level widgets. A dialog that has finished but
    // still exists is passed over. When none is open, nothing is answered.
    QTimer::singleShot(0, [target] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<RecognitionSendDialog *>(w); d && !d->finished()) {
                d->set_target(target);
                d->selection("all")->setChecked(true);
                d->on_ok();
            }
    });
}

// Every diagram is an empty board to this model.
class AnsweringModel : public eklo::recognition::DiagramRecognizer {
public:
    using DiagramRecognizer::DiagramRecognizer;

protected:
    QString complete(const QString &, const QString &) override { return R"({"stones": []})"; }
};

// Holds its first answer until the test lets it go.
class HeldModel : public eklo::recognition::DiagramRecognizer {
public:
    using DiagramRecognizer::DiagramRecognizer;
    // Atomic because two threads share them: complete() spins on a worker thread while the test's
    // event loop reads started and sets go.
    std::shared_ptr<std::atomic<bool>> go = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);

protected:
    QString complete(const QString &, const QString &) override {
        // Counted before the wait, so a value of 1 tells the test that a call is in flight and not
        // yet answered.
        ++*started;
        while (!*go) std::this_thread::yield();
        return R"({"stones": []})";
    }
};

// Prepares the environment a viewer is opened in, so it must be constructed before the viewer and
// outlive it. The rows are committed before the connection closes, since the viewer reads them
// later through the activated profile.
struct Shelf {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    fx::BoxShelf shelf;
    QString pdf;
    Shelf() {
        const QString shelf_path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(shelf_path, {.create = true});
        shelf = fx::fill_box_shelf(c);
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
        pdf = dir.filePath("book.pdf");
        fx::write_pdf(pdf, QList<QSizeF>(4, QSizeF(600, 800)));
        const QString profiles = QDir(eklo::core::user_data_dir("eklo_recognition")).filePath("profiles");
        QDir().mkpath(profiles);
        QFile profile(QDir(profiles).filePath("Tesuji.json"));
        EXPECT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write(R"({"board_width": 19, "board_height": 19, "content_type": "full"})");
        // Clears the openers before setting the one field the tests share, so no fake from
        // elsewhere is carried in.
        BookViewer::recognition_openers() = {};
        BookViewer::recognition_openers().env_file = dir.filePath(".env");
    }
    // The fakes can capture locals of a test by reference, and these die with the test, so the
    // static openers must not keep them.
    ~Shelf() { BookViewer::recognition_openers() = {}; }
};

} // namespace

TEST(BookViewerRecognitionSend, EntriesAndHandOffToTheLab) {
    Shelf s;
    SendViewer viewer(nullptr, s.pdf, std::nullopt, s.shelf.book_id, s.dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());
    ASSERT_TRUE(menu_action(viewer, "Diagrams", "Send Diagrams to Recognition..."));
    QPushButton *recognize = nullptr;
    for (QPushButton *b : viewer.findChildren<QPushButton *>())
        if (b->text() == "Recognize") recognize = b;
    ASSERT_TRUE(recognize);
    EXPECT_TRUE(recognize->isEnabled());
    EXPECT_TRUE(viewer.generator_viewer().operations.contains("Send Diagrams to Recognition"));

    // The Lab gets page 2's stored frames with the profile's settings applied.
    QList<RecognitionItem> handed;
    RecognitionSendOptions options;
    BookViewer::recognition_openers().open_lab = [&](BookViewer &, QList<RecognitionItem> &items,
                                                     const RecognitionSendOptions &o) {
        handed = items;
        options = o;
    };
    // The index counts from 0, so 1 is page 2, the page the frames and options below are checked
    // against.
    viewer.current_page_index = 1;
    ScriptedDialogs boxes;
    answer_send_dialog("lab");
    recognize->click();
    EXPECT_EQ(boxes.calls().size(), 0u);
    ASSERT_EQ(handed.size(), 6);
    EXPECT_EQ(handed[0].page, 2);
    EXPECT_EQ(options.recognition_profile, "Tesuji");
    EXPECT_EQ(options.start_page, 2);
    EXPECT_EQ(viewer.settings_manager->get("recognition_launch_action").toString(), "lab");

    // The model batches run with the recogniser of the window's seam, after the frames were cut
    // (with the stored frame-size minimums, which the page's small frames pass).
    viewer.settings_manager->set("recognition_launch_min_pixel_width", 1);
    viewer.settings_manager->set("recognition_launch_min_pixel_height", 1);
    // Keeps the provider and fallback of each recogniser request. The three targets must ask once
    // each: llm maps to the provider openrouter, while codex and nvidia keep their own names.
    std::vector<std::pair<QString, QString>> made;
    BookViewer::recognition_openers().create_llm_recognizer = [&made](const QString &provider, const QString &model,
                                                                      const QString &fallback) {
        made.emplace_back(provider, fallback);
        return std::make_shared<AnsweringModel>(model);
    };
    for (const auto &[target, title] : {std::pair{"llm", "LLM Recognition"}, std::pair{"codex", "Codex Recognition"},
                                        std::pair{"nvidia", "NVIDIA Recognition"}}) {
        ScriptedDialogs done;
        done.expect(DialogCall::Info, title);
        answer_send_dialog(target);
        viewer._send_diagram_to_recognition();
        ASSERT_EQ(done.calls().size(), 1u) << target;
        EXPECT_TRUE(done.calls()[0].message.startsWith("Recognized: 6")) << done.calls()[0].message.toStdString();
    }
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].first, "openrouter");
    EXPECT_EQ(made[1].first, "codex");
    EXPECT_EQ(made[2].first, "nvidia");
}

TEST(BookViewerRecognitionSend, AModelBatchUnderWayRefusesASecondAndAsksToStopBeforeClosing) {
    Shelf s;
    SendViewer viewer(nullptr, s.pdf, std::nullopt, s.shelf.book_id, s.dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());
    auto model = std::make_shared<HeldModel>("vision/held");
    BookViewer::recognition_openers().create_llm_recognizer = [model](const QString &, const QString &,
                                                                      const QString &) { return model; };
    QList<RecognitionItem> items(2);
    for (int i = 0; i < 2; ++i) {
        items[i].image = cv::Mat(40, 40, CV_8UC3, cv::Scalar(255, 255, 255));
        items[i].page = 1;
        items[i].index = i + 1;
    }
    RecognitionSendOptions o;
    o.recognition_profile = "Tesuji";
    o.save_to_book_db = false;
    o.save_sgf_files = false;
    bool second_refused = false;
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "LLM Recognition").answer_with(true);
    // Declared apart from its assignment because the lambda has to name itself when it re-queues.
    std::function<void()> under_way;
    under_way = [&] {
        // Polls by re-queueing a zero timer instead of looping: a loop here would hold up the
        // event loop that the outer batch is running.
        if (*model->started == 0) {
            QTimer::singleShot(0, &viewer, [&] { under_way(); });
            return;
        }
        QList<RecognitionItem> more = items;
        // Caught here because an exception must not travel through Qt's event loop, which is what
        // called this lambda.
        try {
            viewer._batch_recognize_diagrams_with_llm(more, o, "", "openrouter", false);
        } catch (const eklo::core::RuntimeError &) {
            second_refused = true;
        }
        // Runs before go is set. The model is still holding the first answer, so the stop request
        // is in place before the batch can move on to the second diagram.
        viewer.close(); // asks, and stops the batch instead of closing under it
        *model->go = true;
    };
    QTimer::singleShot(0, &viewer, [&] { under_way(); });
    // Blocks until the batch ends but keeps events running, which is how under_way gets its turn.
    const RecognitionBatchSummary r = viewer._batch_recognize_diagrams_with_llm(items, o, "", "openrouter", false);
    EXPECT_TRUE(second_refused);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.recognized, 0);
    EXPECT_EQ(r.errors, 1); // the call in flight; the second diagram never started
    EXPECT_EQ(*model->started, 1);
    // The single box is the question asked on close; the refusal of the second batch came as an
    // exception.
    ASSERT_EQ(boxes.calls().size(), 1u);
}

TEST(BookViewerRecognitionSend, RecognitionLinksWindowOpensOnce) {
    Shelf s;
    SendViewer viewer(nullptr, s.pdf, std::nullopt, s.shelf.book_id, s.dir.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer.opened());
    QAction *links = menu_action(viewer, "Diagrams", "Recognition links: positions / variants, tasks / answers...");
    ASSERT_TRUE(links);
    links->trigger();
    ASSERT_TRUE(viewer._recognition_links_window);
    QWidget *first = viewer._recognition_links_window;
    links->trigger();
    EXPECT_EQ(viewer._recognition_links_window, first);
}
