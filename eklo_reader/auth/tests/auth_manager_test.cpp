/*
 * Checks the account manager without a server: the repository is null, so users come from guest
 * mode or from set_current_user. The list given to the constructor holds the books open to guests,
 * and get_allowed_books answers nullopt for no restriction, which is not the same as an empty
 * list. The fixture supplies the state folder in which the manager keeps its sign-in file.
 */
#include "eklo_reader/auth/auth_manager.h"

#include "eklo_reader/core/tests/state_dir_fixture.h"

#include <QFile>

using namespace eklo::reader;

class AuthManagerTest : public test_support::StateDirTest {};

TEST_F(AuthManagerTest, GuestModeAndSignOut) {
    AuthManager auth(nullptr, {1, 2});
    EXPECT_FALSE(auth.is_guest_mode());
    EXPECT_FALSE(auth.get_allowed_books()); // no user: no restriction
    auth.activate_guest_mode();
    EXPECT_TRUE(auth.is_guest_mode());
    ASSERT_TRUE(auth.current_user());
    EXPECT_EQ(auth.current_user()->value("user_id").toInt(), GUEST_USER_ID);
    EXPECT_EQ(auth.current_user()->value("username").toString(), "Guest");
    EXPECT_EQ(auth.current_user()->value("access_level").toString(), "demo");
    EXPECT_EQ(auth.get_allowed_books(), (QList<int>{1, 2}));
    auth.logout();
    EXPECT_FALSE(auth.is_guest_mode());
    EXPECT_FALSE(auth.current_user());
}

TEST_F(AuthManagerTest, AllowedBooksByUserRecord) {
    struct Case {
        const char *what;
        QVariantMap user;
        std::optional<QList<int>> expected;
    };
    const QVariantMap restricted_reader{
        {"reader", QVariantMap{{"enabled", true}, {"allowed_books", QVariantList{4, 5}}}}};
    const QVariantMap all_books{
        {"reader", QVariantMap{{"enabled", true}, {"all_books", true}, {"allowed_books", QVariant()}}}};
    // The lists differ so that the result shows its source: 7 comes from the constructor, 9 from
    // the user record and 4, 5 or 6 from the permissions. A guest record thus yields 7 although it
    // carries 9, and a permissions entry beats the record's own list.
    const Case cases[] = {
        {"guest level", {{"access_level", "guest"}, {"allowed_books", QVariantList{9}}}, QList<int>{7}},
        {"snapshot wins",
         {{"access_level", "standard"}, {"permissions", restricted_reader}, {"allowed_books", QVariantList{9}}},
         QList<int>{4, 5}},
        {"snapshot as JSON text",
         {{"permissions", QString(R"({"reader": {"allowed_books": [6]}})")}, {"allowed_books", QVariantList{9}}},
         QList<int>{6}},
        {"own list", {{"access_level", "standard"}, {"allowed_books", QVariantList{9, 10}}}, QList<int>{9, 10}},
        {"own list as JSON text", {{"allowed_books", QString("[11]")}}, QList<int>{11}},
        {"unreadable text", {{"allowed_books", QString("[11")}}, std::nullopt},
        {"full access",
         {{"access_level", "full"}, {"permissions", all_books}, {"allowed_books", QVariant()}},
         std::nullopt},
    };
    for (const Case &c : cases) {
        AuthManager auth(nullptr, {7});
        auth.set_current_user(c.user, false);
        EXPECT_EQ(auth.get_allowed_books(), c.expected) << c.what;
    }
}

TEST_F(AuthManagerTest, SignInStateIsStoredWithoutSecretsAndRemovedAtSignOut) {
    AuthManager auth(nullptr, {});
    auth.set_current_user({{"user_id", 3}, {"username", "anna"}, {"token", "secret-token"}}, false);
    // set_current_user alone must have written the file, as nothing else here saves it.
    const QString state = state_path(AUTH_STATE_FILE);
    ASSERT_TRUE(QFile::exists(state));
    QFile f(state);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw bytes are searched, so a token stored under another key would be found too.
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("anna"));
    EXPECT_FALSE(text.contains("secret-token"));
    auth.logout();
    EXPECT_FALSE(QFile::exists(state));
}
