#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/recognition/recognition_send_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/data_dirs.h"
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

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

class SendViewer : public BookViewer {
public:
    using BookViewer::_recognition_links_window;
    using BookViewer::_send_diagram_to_recognition;
    using BookViewer::BookViewer;
};

QAction *menu_action(QMainWindow &window, const QString &menu, const QString &text) {
    for (QAction *top : window.menuBar()->actions())
        if (top->text() == menu && top->menu())
            for (QAction *a : top->menu()->actions())
                if (a->text() == text) return a;
    return nullptr;
}

// Answers the next send dialog: the target, every diagram of the page, then Send.
void answer_send_dialog(const QString &target) {
    QTimer::singleShot(0, [target] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<RecognitionSendDialog *>(w); d && !d->finished()) {
                d->set_target(target);
                d->selection("all")->setChecked(true);
                d->on_ok();
            }
    });
}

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
        BookViewer::recognition_openers() = {};
        BookViewer::recognition_openers().env_file = dir.filePath(".env");
    }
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

    // The model batches are not built yet: they say so in the error box, after the frames were cut
    // (with the stored frame-size minimums, which the page's small frames pass).
    viewer.settings_manager->set("recognition_launch_min_pixel_width", 1);
    viewer.settings_manager->set("recognition_launch_min_pixel_height", 1);
    for (const auto &[target, name] : {std::pair{"llm", "OpenRouter"}, std::pair{"codex", "Codex"}}) {
        ScriptedDialogs errors;
        errors.expect(DialogCall::Error, "Error");
        answer_send_dialog(target);
        viewer._send_diagram_to_recognition();
        ASSERT_EQ(errors.calls().size(), 1u);
        EXPECT_EQ(errors.calls()[0].message,
                  QString("Ошибка отправки диаграммы:\nLLM recognition (%1): not built yet.").arg(name));
    }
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
