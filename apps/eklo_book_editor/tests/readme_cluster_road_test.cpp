// The README's road over PostgreSQL, offscreen: a fresh database on the test server and the
// profile file the README writes for it (no schema named), the problem editor's "Open from Problems
// DB..." with Yes to "Create Database Structure", a batch of SGF files imported, "Create and open in"
// the book editor, which opens the new book, and its Tools > "Problem Book Layout..." on to the
// layout designer. Nothing is edited by hand on the way.
#include "eklo_book/db/postgres_pool.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/problem_book_layout_dialog.h"
#include "eklo_book/layouts/widgets/book_structure_editor.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/shell/launcher.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"
#include "eklo_problems/unified_editor/import_dialogs.h"
#include "eklo_problems/unified_editor/problem_book_actions.h"
#include "eklo_problems/unified_editor/problem_editor_browser.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

using namespace eklo;
using toolkit::testing::DialogCall;

namespace {

// The test server's connection, as scripts/pg-cluster.sh exports it.
book::PostgresParams test_server(const QString &database) {
    book::PostgresParams p;
    p.host = qEnvironmentVariable("EKLO_TEST_PG_HOST");
    p.port = qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT");
    p.user = qEnvironmentVariable("EKLO_TEST_PG_USER");
    p.password = qEnvironmentVariable("EKLO_TEST_PG_PASSWORD");
    p.database = database;
    return p;
}

// A database of its own on the test server, as a new cluster has it: empty.
class FreshDatabase {
public:
    FreshDatabase()
        : name_(
              QStringLiteral("readme_road_%1").arg(QRandomGenerator::securelySeeded().generate(), 8, 16, QChar(u'0'))) {
        admin(QStringLiteral("CREATE DATABASE ") + name_);
    }
    ~FreshDatabase() {
        try {
            admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
    const QString &name() const { return name_; }

private:
    static void admin(const QString &statement) {
        book::ConnectionPtr c = book::open_postgresql(test_server(qEnvironmentVariable("EKLO_TEST_PG_DATABASE")));
        c->set_autocommit(true);
        c->run(statement);
        c->close();
    }
    QString name_;
};

template <class W>
W *shown_window() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<W *>(w); found && found->isVisible()) return found;
    return nullptr;
}

QAction *menu_entry(QMenuBar *bar, const QString &menu, const QString &entry) {
    for (QAction *top : bar->actions()) {
        if (top->text().remove(u'&') != menu || !top->menu()) continue;
        for (QAction *a : top->menu()->actions())
            if (a->text() == entry) return a;
    }
    return nullptr;
}

} // namespace

TEST(ReadmeClusterRoad, AProblemBookMadeOnTheReadmesClusterOpensInTheLayoutDesigner) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("EKLO_TEST_PG_PORT")) << "no PostgreSQL test server";
    const FreshDatabase database;
    book::testing::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString old_config = book::book_editor_config_path();
    book::book_editor_config_path() = dir.filePath("book_editor_config.json");
    // The README's profile file, byte for byte as its printf writes it.
    const book::PostgresParams server = test_server(database.name());
    home.write_config_file(
        "db_profiles.json",
        QStringLiteral(R"({"active_profile": "test", "profiles": {"test": {"db_type": "postgresql", )"
                       R"("pg_host": "%1", "pg_port": %2, "pg_database": "%3", "pg_user": "%4", )"
                       R"("pg_password": "%5"}}})")
            .arg(server.host)
            .arg(server.port)
            .arg(server.database, server.user, server.password)
            .toUtf8());
    for (int i = 0; i < 3; ++i) {
        QFile sgf(dir.filePath(QStringLiteral("problems/p%1.sgf").arg(i)));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("problems")) && sgf.open(QIODevice::WriteOnly));
        sgf.write(QStringLiteral("(;SZ[19]AB[cq][dq][eq][%1r]AW[cp][dp][ep](;B[bp]C[Correct];W[bo])(;B[ar]))")
                      .arg(QChar(u'f' + i))
                      .toUtf8());
    }

    toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    problems::install_problem_editor_browser();

    // The problem editor, and File > "Open from Problems DB..." on the README's profile.
    QWidget owner;
    auto *editor = new problems::input::VedavAdaredidWindow(
        &owner, QVariantMap{{"confirm_game_save", false}},
        problems::input::SettingsLocation{dir.filePath("editor"), dir.filePath("work")});
    boxes.expect(DialogCall::YesNo, "Create Database Structure").answer_with(true);
    auto *browser = qobject_cast<problems::UnifiedProblemsEditor *>(editor->open_from_problems_db());
    ASSERT_TRUE(browser) << (boxes.calls().empty() ? std::string() : boxes.calls().back().message.toStdString());
    EXPECT_EQ(browser->repository().schemas().books, book::DEFAULT_PG_SCHEMA);

    // File > "Batch SGF Import..." of the folder.
    QTimer::singleShot(0, [&dir] {
        auto *d = qobject_cast<problems::BatchImportDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(d) << "no batch import dialog";
        d->folder()->setText(dir.filePath("problems"));
        d->accept();
    });
    boxes.expect(DialogCall::Info, "Batch SGF Import");
    browser->run_action("batch_sgf", "");
    ASSERT_EQ(browser->total(), 3) << boxes.calls().back().message.toStdString();

    // Every problem selected, "Create Book...", and "Create and open in" the book editor, which
    // the program starts with --book: the book editor's start on that book follows here.
    QList<qint64> ids;
    for (const QVariantList &row :
         browser->repository().conn().run("SELECT problem_id FROM problems.problem ORDER BY 1").rows)
        ids << row[0].toLongLong();
    browser->repository().conn().rollback();
    browser->table()->selection_set(ids);
    problems::create_problem_book(*browser);
    auto *dialog = shown_window<problems::problem_book::ProblemBookDialog>();
    ASSERT_TRUE(dialog);
    static_cast<QLineEdit *>(dialog->control("output_dir"))->setText(dir.filePath("books"));
    static_cast<QLineEdit *>(dialog->control("title"))->setText("Readme road");
    std::optional<qint64> opened;
    problems::problem_book::set_problem_book_opener(
        [&opened](QWidget *, const QString &, qint64 book_id) { opened = book_id; });
    // The book's language is not the problems' English, and this machine has no translation
    // service: the dialog offers the English texts, and a new user takes them.
    boxes.expect(DialogCall::YesNo, "Incomplete Translation").answer_with(true);
    dialog->button("Create and open in Zada Du Dava")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 60000));
    problems::problem_book::set_problem_book_opener({});
    ASSERT_TRUE(opened) << (boxes.calls().empty() ? std::string() : boxes.calls().back().message.toStdString());

    book::BookEditorSettings().set("last_book_id", double(*opened));
    QWidget master;
    book::BookViewer *viewer = book::launch_book_editor(&master);
    ASSERT_TRUE(viewer) << (boxes.calls().empty() ? std::string() : boxes.calls().back().message.toStdString());
    EXPECT_EQ(viewer->book_id, *opened);
    EXPECT_TRUE(viewer->opened()) << viewer->pdf_path.toStdString();

    // Tools > "Problem Book Layout...", then "Edit Chapters and Sections...": the layout designer.
    QAction *layout = menu_entry(viewer->menuBar(), "Tools", "Problem Book Layout...");
    ASSERT_TRUE(layout);
    layout->trigger();
    auto *layout_dialog = viewer->findChild<book::ProblemBookLayoutDialog *>();
    ASSERT_TRUE(layout_dialog) << (boxes.calls().empty() ? std::string() : boxes.calls().back().message.toStdString());
    layout_dialog->edit_chapters->click();
    auto *designer = shown_window<book::layouts::BookStructureEditor>();
    ASSERT_TRUE(designer) << (boxes.calls().empty() ? std::string() : boxes.calls().back().message.toStdString());
    for (const auto &call : boxes.calls())
        EXPECT_NE(call.kind, DialogCall::Error) << call.title.toStdString() << ": " << call.message.toStdString();
    // What the road showed, for the report of a walk: every box on the way.
    for (const auto &call : boxes.calls())
        std::printf("[road] %s \"%s\": %s\n", eklo::toolkit::testing::dialog_call_name(call.kind),
                    qPrintable(call.title), qPrintable(QString(call.message).replace(u'\n', u' ')));
    std::printf("[road] designer \"%s\"\n", qPrintable(designer->windowTitle()));
    if (const QString folder = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !folder.isEmpty()) {
        QApplication::processEvents();
        designer->grab().save(QDir(folder).filePath(QStringLiteral("readme_road_designer.png")));
        viewer->grab().save(QDir(folder).filePath(QStringLiteral("readme_road_book.png")));
    }

    designer->destroy_window();
    layout_dialog->destroy_window();
    viewer->destroy_window();
    browser->close_window();
    delete editor;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    book::book_editor_config_path() = old_config;
}
