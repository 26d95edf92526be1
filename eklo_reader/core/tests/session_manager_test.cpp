/*
 * Checks the saved session by writing with one SessionManager and reading with another, so that
 * values have to pass through session.json. The cases are a folder without a session, a full round
 * trip, and a file that can't be parsed. The fixture gives each test its own empty state folder.
 */
#include "eklo_reader/core/session_manager.h"

#include "eklo_core/stored_files.h"
#include "state_dir_fixture.h"

#include <QJsonArray>

using namespace eklo::reader;
using eklo::reader::test_support::StateDirTest;

class SessionManagerTest : public StateDirTest {};

TEST_F(SessionManagerTest, EmptySession) {
    SessionManager session;
    EXPECT_EQ(session.session_path(), state_path("session.json"));
    // The database path and the book id come as a pair, and each can be missing on its own.
    const auto [db, book] = session.get_current_book();
    EXPECT_FALSE(db);
    EXPECT_FALSE(book);
    EXPECT_FALSE(session.get_current_page());
    EXPECT_FALSE(session.was_pdf_open());
    EXPECT_FALSE(session.get_window_geometry());
    EXPECT_TRUE(session.get_bookmarks().isEmpty());
    EXPECT_FALSE(session.get_user_session());
}

TEST_F(SessionManagerTest, RoundTripOfEveryPart) {
    {
        // The writer lives in its own block, so the reader below can't share state with it.
        SessionManager session;
        session.set_current_book("/shelves/книги.db", 4); // saves at once
        session.set_current_page(17);
        session.save_window_geometry("1200x800+10+20");
        session.add_bookmark(4, 17, "Ladder");
        session.add_bookmark(4, 17, "Ladder again"); // same book and page: replaced
        session.add_bookmark(5, 2, "Other");
        // The page, geometry and bookmarks set above reach the file at this point at the latest,
        // so the order of these calls matters.
        session.set_pdf_open(true); // saves everything so far
        session.save_user_session(42, "anna", "full", QVariantList{1, 3}, QVariantMap{{"reader", QVariantMap{}}});
    }
    SessionManager session;
    const auto [db, book] = session.get_current_book();
    EXPECT_EQ(db.value_or(""), "/shelves/книги.db");
    EXPECT_EQ(book.value_or(0), 4);
    EXPECT_EQ(session.get_current_page().value_or(0), 17);
    EXPECT_EQ(session.get_window_geometry().value_or(""), "1200x800+10+20");
    EXPECT_TRUE(session.was_pdf_open());
    // Three bookmarks were added, but two share book 4 and page 17, so one remains for book 4 and
    // one for book 5.
    ASSERT_EQ(session.get_bookmarks().size(), 2);
    const auto of_four = session.get_bookmarks(4);
    ASSERT_EQ(of_four.size(), 1);
    EXPECT_EQ(of_four.front().value("title").toString(), "Ladder again");
    const auto user = session.get_user_session();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->value("user_id").toInt(), 42);
    EXPECT_EQ(user->value("access_level").toString(), "full");
    EXPECT_EQ(user->value("allowed_books").toList(), (QVariantList{1, 3}));

    session.clear_user_session();
    // No save() is called after the clearing, so this also shows that clear_user_session() writes
    // the file itself.
    EXPECT_FALSE(SessionManager().get_user_session());
    // the reading state survives a sign-out
    EXPECT_EQ(SessionManager().get_current_page().value_or(0), 17);
}

TEST_F(SessionManagerTest, DamagedFileStartsEmptyAndIsKeptAside) {
    // The text isn't valid JSON, so loading must fail without an error reaching the caller.
    eklo::core::write_file_atomic(state_path("session.json"), "{not json");
    SessionManager session;
    EXPECT_FALSE(session.get_current_book().second);
    EXPECT_TRUE(QFile::exists(state_path("session.json.damaged")));
    // The damaged file must not stand in the way of writing a new one.
    EXPECT_TRUE(session.save());
}
