/*
 * Checks which book the launcher opens, where its PDF comes from and what it remembers for the
 * next start. The fixture replaces the global book chooser with a function that records the id
 * offered for preselection and returns choice_, so no selector window appears. Its four books
 * stand for a PDF beside the shelf, a path without a file, a PDF stored in the row, and neither.
 * Viewers are closed with destroy_window and deleted later, so tests flush the deferred deletes
 * themselves before they end.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/shell/launcher.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// A one-page PDF written by hand.
QByteArray tiny_pdf() {
    QByteArray pdf = "%PDF-1.4\n";
    // Collects the byte offset of each object as it is appended, because the cross-reference table
    // must point at them. The header takes 9 bytes, so the first entry becomes 0000000009.
    QList<qsizetype> at;
    const QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << >> >>"};
    // Objects are numbered from 1 in list order, and their texts refer to each other as "2 0 R"
    // and "3 0 R", so reordering the list breaks the links.
    for (int k = 0; k < objects.size(); ++k) {
        at.append(pdf.size());
        pdf += QByteArray::number(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The 4 counts the three objects plus the free entry 0, and must agree with /Size in the
    // trailer.
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    // A table entry is exactly 20 bytes long: 10 digits, a space, 5 digits, a space, the letter, a
    // space and the line feed. The space before the line feed is therefore needed.
    for (qsizetype a : at) pdf += QByteArray::number(a).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_config_ = book_editor_config_path();
        book_editor_config_path() = dir_.filePath("book_editor_config.json");
        old_chooser_ = book_chooser();
        // The lambda holds this, so TearDown must restore the old chooser before the fixture is
        // destroyed.
        book_chooser() = [this](QWidget *, std::optional<qint64> initial) {
            chooser_calls_.append(initial);
            return choice_;
        };
        const QString shelf = home_.path("shelf.sqlite");
        // Lies in the same folder as the shelf because row 1 stores the bare name "one.pdf", which
        // the launcher resolves against that folder.
        QFile pdf(home_.path("one.pdf"));
        pdf.open(QIODevice::WriteOnly);
        pdf.write(tiny_pdf());
        pdf.close();
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, pdf_path) VALUES (1, 'one.pdf'), (2, 'gone.pdf')");
        c->execute(
            "INSERT INTO books (book_id, pdf_path, password, pdf) VALUES (3, '', 'row-pw', ?), (4, '', NULL, NULL)",
            {tiny_pdf()});
        c->execute("INSERT INTO book_translations (book_id, language, title, author) VALUES (1, 'en', 'One', 'A'), "
                   "(2, 'en', 'Gone', 'B'), (3, 'en', 'Kept', 'C'), (4, 'en', 'Nothing', 'D')");
        c->commit();
        c->close();
        QJsonObject profiles{{"t", QJsonObject::fromVariantMap(DatabaseConfig::create_sqlite(shelf).to_dict())}};
        home_.write_config_file("db_profiles.json",
                                QJsonDocument(QJsonObject{{"active_profile", "t"}, {"profiles", profiles}}).toJson());
    }
    void TearDown() override {
        book_chooser() = old_chooser_;
        book_editor_config_path() = old_config_;
    }
    void remember(const QJsonValue &id) { BookEditorSettings().set("last_book_id", id); }
    // deleteLater() needs an event loop to take effect, and most tests here run none; sending the
    // DeferredDelete events directly carries out the deletions at once.
    static void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    eklo::toolkit::VirtualScheduler clock_;
    fx::TemporaryDataHome home_;
    QTemporaryDir dir_;
    // Given a master, launch_book_editor returns the viewer straight away; given nullptr, it runs
    // until the last window has closed and returns null.
    QWidget master_;
    QString old_config_;
    BookChooser old_chooser_;
    // Left empty, it plays a user who closes the selector without choosing.
    std::optional<BookEntry> choice_;
    QList<std::optional<qint64>> chooser_calls_;
};

} // namespace

TEST_F(LauncherTest, TheLastBookReopensWithoutTheSelector) {
    ScriptedDialogs boxes;
    remember(1);
    BookViewer *viewer = launch_book_editor(&master_);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->book_id, 1);
    EXPECT_TRUE(QFileInfo(viewer->pdf_path).isAbsolute()) << "resolved beside the shelf";
    EXPECT_TRUE(chooser_calls_.isEmpty());
    viewer->destroy_window();
    flush_deletes();
}

TEST_F(LauncherTest, WithoutAUsableLastBookTheSelectorIsShown) {
    // Covers nothing stored, a value that is not a number, and a number no book has. The 77 is
    // still offered to the chooser as the initial book, while the other two offer none.
    for (const QJsonValue &last : {QJsonValue(), QJsonValue("abc"), QJsonValue(77)}) {
        ScriptedDialogs boxes;
        chooser_calls_.clear();
        remember(last);
        EXPECT_EQ(launch_book_editor(&master_), nullptr);
        ASSERT_EQ(chooser_calls_.size(), 1);
        EXPECT_EQ(chooser_calls_[0], last.isDouble() ? std::optional<qint64>(77) : std::nullopt);
    }
}

TEST_F(LauncherTest, AMissingPdfIsReportedBeforeTheSelector) {
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Missing PDF");
    remember(2);
    // Chosen after the error: book 2 is tried first, its file is missing, and the chooser then
    // leads to book 1.
    choice_ = _get_book_tuple_by_id(1);
    BookViewer *viewer = launch_book_editor(&master_);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->book_id, 1);
    EXPECT_TRUE(boxes.calls()[0].message.startsWith("The PDF for 'Gone' was not found at path:\n"));
    EXPECT_TRUE(boxes.calls()[0].message.endsWith(QDir(home_.path()).filePath("gone.pdf")));
    viewer->destroy_window();
    flush_deletes();
}

TEST_F(LauncherTest, APdfKeptInTheDatabaseOpensFromAPrivateFileRemovedWithTheWindow) {
    ScriptedDialogs boxes;
    BookViewer *viewer = _open_book_tuple(&master_, _get_book_tuple_by_id(3));
    ASSERT_TRUE(viewer);
    // Copied out because the viewer can no longer be read once flush_deletes has run, while the
    // removal of the file is checked after that.
    const QString temp = viewer->pdf_path;
    EXPECT_TRUE(temp.endsWith(".pdf"));
    EXPECT_TRUE(QFile::exists(temp));
    EXPECT_EQ(viewer->password, QStringLiteral("row-pw")) << "the row's password, as the entry had none";
    viewer->destroy_window();
    flush_deletes();
    EXPECT_FALSE(QFile::exists(temp));

    boxes.expect(DialogCall::Error, "Missing PDF");
    EXPECT_EQ(_open_book_tuple(&master_, _get_book_tuple_by_id(4)), nullptr);
    EXPECT_EQ(boxes.calls().back().message,
              QStringLiteral("The book 'Nothing' has no PDF file (neither path nor embedded BLOB)."));
    EXPECT_EQ(_open_book_tuple(&master_, std::nullopt), nullptr);
}

TEST_F(LauncherTest, OpenBookFromTheWindowReplacesIt) {
    ScriptedDialogs boxes;
    remember(1);
    BookViewer *first = launch_book_editor(&master_);
    ASSERT_TRUE(first);
    choice_ = _get_book_tuple_by_id(3);
    QPushButton *open_book = nullptr;
    for (QPushButton *b : first->findChildren<QPushButton *>())
        open_book = b->text() == QStringLiteral("Open Book") ? b : open_book;
    ASSERT_TRUE(open_book);
    open_book->click();
    // The old viewer can still be asked here because its deletion is deferred; flushing before
    // this line would leave first dangling.
    EXPECT_TRUE(first->is_destroyed());
    ASSERT_EQ(chooser_calls_.size(), 1);
    EXPECT_EQ(chooser_calls_[0], 1);
    EXPECT_EQ(BookEditorSettings().get("last_book_id").toInt(), 3) << "the new book is the remembered one";
    flush_deletes();
}

namespace {

QPushButton *open_book_button(BookViewer *viewer) {
    for (QPushButton *b : viewer->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Open Book")) return b;
    return nullptr;
}

// Skips viewers already marked as destroyed, since they stay among the top-level widgets until
// their deferred deletion runs. A null result thus means that no open window shows the book.
BookViewer *open_viewer_of(qint64 book_id) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<BookViewer *>(w); v && !v->is_destroyed() && v->book_id == book_id) return v;
    return nullptr;
}

} // namespace

TEST_F(LauncherTest, WithoutAMasterTheEditorRunsUntilItsLastWindowHasClosed) {
    ScriptedDialogs boxes;
    remember(1);
    choice_ = _get_book_tuple_by_id(3);
    QObject steps; // ends the steps with the test, whatever happened
    bool still_running_after_open_book = false;
    // The launch call below blocks, so the steps are queued beforehand and run once its event loop
    // turns.
    QTimer::singleShot(0, &steps, [&] {
        BookViewer *first = open_viewer_of(1);
        ASSERT_TRUE(first);
        open_book_button(first)->click();
        // The second step waits for a later turn of the loop. If closing the first window had
        // ended the loop, this step would not run during the launch and the flag would stay false.
        QTimer::singleShot(0, &steps, [&] {
            BookViewer *second = open_viewer_of(3);
            still_running_after_open_book = second != nullptr;
            // Closing the last window is what lets the blocked launch call return.
            if (second) second->destroy_window();
        });
    });
    EXPECT_EQ(launch_book_editor(nullptr), nullptr);
    EXPECT_TRUE(still_running_after_open_book) << "the new book's window kept the editor running";
    EXPECT_FALSE(open_viewer_of(3));
    flush_deletes();
}

TEST_F(LauncherTest, TheBookTextWindowOpensWhenAskedAtStart) {
    ScriptedDialogs boxes;
    remember(1);
    BookViewer *viewer = launch_book_editor(&master_, true);
    ASSERT_TRUE(viewer);
    // The cast yields null for a missing window as well as for one of another class, so one check
    // covers both.
    EXPECT_TRUE(qobject_cast<BookTextWindow *>(viewer->book_text_window.data()));
    EXPECT_TRUE(BookEditorSettings().get("text_window_visible").toBool());
    viewer->destroy_window();
    flush_deletes();
}
