// The "Import Structured DGR" window's series profiles on a SQLite file and a PostgreSQL schema:
// the range limits the series plan before the question, the import writes the chosen records'
// links and SGF files into "SGF_Chapters" inside the DGR folder, and a plan with errors opens the
// preview even when Import was pressed, asking nothing and writing nothing.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/planning/tests/structured_series_checks.h"
#include "eklo_book/editor/dgr/workflow/dgr_import_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_series_profiles.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

namespace fx = eklo::book::testing;
using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// Runs series imports from the pressed button through to links, diagrams and SGF files, once per
// database back end. The fixture hides the back end behind a shelf with a connect function, fills
// it with one book and writes the matching DGR files; a test picks a profile and range, presses
// Import and reads the links back over a new connection. Questions go through scripted dialogs,
// while the preview is a separate top-level window found by its title. The first test's ranges
// build on each other, since later ones see what earlier ones wrote.
const QString POSITIONS = QString::fromUtf8("Chapters 1\u20132: positions (dynamic)");
// The labels have to match the entries of the profile box letter for letter, because choose()
// selects by text.
const QString TASKS = QStringLiteral("Chapter 3: problems (tree)");
const QString GAMES = QStringLiteral("Chapter 4: games / figures");
const QString PREVIEW_TITLE = QStringLiteral("Structured DGR Mapping Preview");

// The parameter picks the back end: false for SQLite, true for PostgreSQL.
class SeriesProfileImport : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        if (GetParam()) {
            pg.emplace();
            // Skipping leaves SetUp early, before a window exists. TearDown still runs, which is
            // fine because it looks only at the application's open windows.
            if (!pg->ok()) GTEST_SKIP() << "no PostgreSQL test server";
            shelf = fx::SeriesShelf{[this] { return pg->connect(); }, pg->config(), pg->schema()};
        } else {
            const QString path = dir.filePath("shelf.sqlite");
            // Creates the empty database file once; the connect function below opens it without
            // the create flag.
            Connection::open_sqlite(path, {.create = true})->close();
            shelf = fx::SeriesShelf{[path] { return Connection::open_sqlite(path); },
                                    DatabaseConfig::create_sqlite(path), QString()};
        }
        book = fx::fill_series_book(shelf);
        fx::write_series_files(folder);
        settings = std::make_unique<BookEditorSettings>(dir.filePath("editor.json"));
        WorkflowViewer viewer;
        viewer.book_id = book.id;
        viewer.settings_manager = settings.get();
        window = std::make_unique<StructuredDgrImportWindow>(viewer);
        // Replaces the window's way of opening the bookshelf, so the import writes to the same
        // shelf the test reads.
        window->open_connection = [this] { return BooksConnection{shelf.connect(), nullptr, shelf.config}; };
        window->folder->setText(folder);
    }
    void TearDown() override { close_previews(); }

    void choose(const QString &label, bool chapters, const QString &first, const QString &last) {
        window->profile->setCurrentText(label);
        // Qt sends activated only for a choice made by the user, not for setCurrentText(), so the
        // signal is sent by hand to make the window load the profile.
        emit window->profile->activated(window->profile->currentIndex());
        // Loading a profile fills in that profile's own folder, so the test folder has to be
        // entered again afterwards.
        window->folder->setText(folder);
        (chapters ? window->chapters : window->pages)->setChecked(true);
        window->first->setText(first);
        window->last->setText(last);
    }
    QString table(const char *name) const { return _dgr_table_name(shelf.config, QString::fromLatin1(name)); }
    // "<diagram name>|<type>|<variant>" of the diagram the link of (page, position) shows.
    QString shown_at(int page, int position) const {
        ConnectionPtr c = shelf.connect();
        const Row r = c->execute("SELECT d.dia_name, d.diagram_type, l.n_var FROM " + table("page_diagram_links") +
                                     " l JOIN " + table("book_diagrams") +
                                     " d ON d.diagram_id = l.diagram_id WHERE l.link_id = ?",
                                 {book.links.value({page, position})})
                          .fetchone()
                          .value();
        c->close();
        return r[0].toString() + "|" + r[1].toString() + "|" + r[2].toString();
    }
    // A snapshot of the links for comparing before and after. The left join keeps links without a
    // diagram, the SGF text reveals changed content, and the fixed order makes the lists
    // comparable.
    QStringList rows() const {
        ConnectionPtr c = shelf.connect();
        QStringList out;
        for (const Row &r : c->execute("SELECT l.link_id, l.diagram_id, l.n_var, d.sgf FROM " +
                                       table("page_diagram_links") + " l LEFT JOIN " + table("book_diagrams") +
                                       " d ON d.diagram_id = l.diagram_id ORDER BY l.link_id")
                                .fetchall())
            out << r[0].toString() + "|" + r[1].toString() + "|" + r[2].toString() + "|" + r[3].toString();
        c->close();
        return out;
    }
    // Visibility is checked as well as the title, because a closed window can stay in Qt's list of
    // top-level widgets.
    static bool preview_shown() {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->windowTitle() == PREVIEW_TITLE && top->isVisible()) return true;
        return false;
    }
    static void close_previews() {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->windowTitle() == PREVIEW_TITLE) top->close();
    }

    // Declared first and so destroyed last, after the window and settings that use files in it.
    QTemporaryDir dir;
    QString folder;
    std::optional<fx::PgTestSchema> pg;
    fx::SeriesShelf shelf;
    fx::SeriesBook book;
    std::unique_ptr<BookEditorSettings> settings;
    // Holds a plain pointer to the settings, so it is declared after them and destroyed before
    // them.
    std::unique_ptr<StructuredDgrImportWindow> window;
};

// Chapter 1 by chapters, chapter 2 by its page once its extra file is gone: each import asks about
// the records of its range only and writes only their links.
TEST_P(SeriesProfileImport, ThePositionsOfTheRangeAreImportedIntoTheDgrFolder) {
    // Both questions carry this warning, even the one for page 2 alone: the range limits the
    // records, not the warnings.
    const QString duplicate = QStringLiteral("Chapter 1: ignored exact duplicate S-1-3.dgr (same as S-1-1.dgr).");
    const QString out = QDir(folder).filePath("SGF_Chapters");
    // With this file chapter 2 has one diagram more than it has slots, which is an error and would
    // open the preview instead of the question.
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath("S-2-3.dgr")));
    struct Case {
        bool chapters;
        QString first, last;
        QString question;
        QList<std::pair<int, int>> written, untouched; // (page, position)
    };
    const Case cases[] = {
        {true,
         "1",
         "1",
         "Write 2 SGFs and update 2 book links?\n\nWarnings: 1.\n" + duplicate,
         {{1, 1}, {1, 2}},
         {{2, 1}, {2, 2}}},
        {false,
         "2",
         "2",
         "Write 2 SGFs and update 2 book links?\n\nWarnings: 1.\n" + duplicate,
         {{2, 1}, {2, 2}},
         {{3, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.first + "-" + c.last).toStdString());
        choose(POSITIONS, c.chapters, c.first, c.last);
        // Taken anew for each range, since a slot left alone in one range may be written in
        // another: (2, 1) is untouched in the first and written in the second.
        QMap<std::pair<int, int>, QString> before;
        for (const auto &slot : c.untouched) before[slot] = shown_at(slot.first, slot.second);
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNo, "Import DGR").answer_with(true);
        boxes.expect(DialogCall::Info, "Import complete");
        window->buttons.value("Import")->click();
        // Stops here on a missing box, because the next lines index both calls.
        ASSERT_EQ(boxes.calls().size(), 2u) << boxes.calls().back().message.toStdString();
        EXPECT_EQ(boxes.calls()[0].message, c.question);
        EXPECT_TRUE(boxes.calls()[1].message.startsWith("Links updated: 2\nReport: " + out + "/"))
            << boxes.calls()[1].message.toStdString();
        for (const auto &[page, position] : c.written) {
            // In these slots the file's chapter and number equal the page and position, so (2, 1)
            // has to show S-2-1.
            const QString name = QStringLiteral("S-%1-%2").arg(page).arg(position);
            EXPECT_EQ(shown_at(page, position), name + "|dgr_dynamic|1");
            EXPECT_TRUE(QFile::exists(QDir(out).filePath(name + ".sgf"))) << name.toStdString();
        }
        for (const auto &slot : c.untouched) EXPECT_EQ(shown_at(slot.first, slot.second), before.value(slot));
        EXPECT_FALSE(preview_shown());
    }
    // The key holds the book id, and the import leaves its profile remembered under it.
    EXPECT_EQ(settings->get(QStringLiteral("structured_dgr_profiles_%1").arg(book.id)).toObject().value("profile"),
              POSITIONS);
}

TEST_P(SeriesProfileImport, APlanWithErrorsOpensThePreviewEvenOnImport) {
    struct Case {
        QString profile;
        bool chapters;
        QString first, last;
    };
    // Tasks 102 and 103 lack slots; the games' figure 5 has none; chapter 2 has a file too many.
    const Case cases[] = {{TASKS, true, "3", "3"}, {GAMES, false, "5", "6"}, {POSITIONS, false, "1", "2"}};
    // Taken once before the loop and compared once after it, so a write by any of the three cases
    // would show.
    const QStringList before = rows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile.toStdString());
        choose(c.profile, c.chapters, c.first, c.last);
        ScriptedDialogs boxes; // any question or message would be an unexpected box
        window->buttons.value("Import")->click();
        EXPECT_EQ(boxes.calls().size(), 0u);
        EXPECT_TRUE(preview_shown());
        // Otherwise the next case could find this preview and pass without opening its own.
        close_previews();
    }
    EXPECT_EQ(rows(), before);
    EXPECT_FALSE(QDir(folder).exists("SGF_Chapters"));
}

// Names the two runs after their back ends instead of numbering them.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, SeriesProfileImport, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("PostgreSQL") : std::string("SQLite");
                         });

} // namespace
} // namespace eklo::book::editor::dgr_workflows
