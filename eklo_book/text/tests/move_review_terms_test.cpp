/*
 * Checks what accepting a word in the review leaves behind: a card in the thesaurus file and,
 * where the books database has a terminology schema, a draft term there. Both tests move the
 * settings path into a temporary home, because the thesaurus file is found beside the settings.
 * The second also needs a PostgreSQL test server and is skipped without one.
 */
#include "eklo_book/text/move_review_terms.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// `previous` is initialised before the constructor body runs, so it holds the old path. The
// destructor puts it back even when a failed assertion leaves the test early.
struct SettingsBeside {
    QString previous = book_editor_config_path();
    explicit SettingsBeside(const QString &file) { book_editor_config_path() = file; }
    ~SettingsBeside() { book_editor_config_path() = previous; }
};

} // namespace

TEST(AddTerminologyWord, OneThesaurusCardPerWord) {
    fx::TemporaryDataHome home;
    // Declared after the home and so destroyed before it: the path never points into a folder
    // already removed.
    SettingsBeside settings(home.path("book_editor_config.json"));
    // The spaces go, the dash becomes a plain hyphen and the case is folded. The next call
    // therefore finds the same word and adds no second card.
    EXPECT_EQ(add_terminology_word(QStringLiteral("  Сэнтэ–готэ "), "ru"), QStringLiteral("сэнтэ-готэ"));
    EXPECT_EQ(add_terminology_word(QStringLiteral("сэнтэ-готэ"), "ru"), QStringLiteral("сэнтэ-готэ"));
    const auto entries = thesaurus::load_thesaurus(home.path("book_six_language_thesaurus.json"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(thesaurus::term_of(entries[0].terms, "ru"), QStringLiteral("сэнтэ-готэ"));
    EXPECT_EQ(thesaurus::term_of(entries[0].terms, "en"), QString());
    EXPECT_EQ(entries[0].note, QStringLiteral("Добавлено при проверке OCR-текста книги."));
    // Cards are kept apart by language: the same spelling in "uk" is a second card.
    add_terminology_word(QStringLiteral("сэнтэ-готэ"), "uk");
    EXPECT_EQ(thesaurus::load_thesaurus(home.path("book_six_language_thesaurus.json")).size(), 2);
}

TEST(AddTerminologyWord, DraftTermOnPostgresqlOnceAndOnlyAWarningWithoutTheSchema) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    SettingsBeside settings(home.path("book_editor_config.json"));
    fx::activate_profile(home, schema.config());
    // Reset after the switch of profile, so that the code under test connects to the test
    // database.
    _reset_db_manager();
    ConnectionPtr c = schema.connect();
    // The schema has a fixed name, so one left by a run that stopped at an assertion would still
    // be here. The commit matters because the code under test uses a connection of its own.
    c->execute("DROP SCHEMA IF EXISTS terminology CASCADE");
    c->commit();
    // The word still comes back folded, as a missing schema must not fail the call. The tables do
    // not exist yet, so "атари" adds nothing to the rows counted below.
    EXPECT_EQ(add_terminology_word(QStringLiteral("Атари"), "ru"), QStringLiteral("атари")) << "no schema: logged";

    c->execute("CREATE SCHEMA terminology");
    c->execute("CREATE TABLE terminology.entries (entry_id BIGSERIAL PRIMARY KEY, kind TEXT, status TEXT)");
    c->execute("CREATE TABLE terminology.senses (entry_id BIGINT, sense_number INT)");
    c->execute("CREATE TABLE terminology.forms (form_id BIGSERIAL PRIMARY KEY, entry_id BIGINT, language TEXT, "
               "script TEXT, text TEXT, normalized_text TEXT, is_preferred BOOLEAN)");
    // Stored under 'zh' while the call below passes "cn": the word is found as present only if the
    // code is translated. Without an entry_id this form also falls out of the join.
    c->execute("INSERT INTO terminology.forms (language, text, normalized_text) VALUES ('zh', '打吃', '打吃')");
    c->commit();
    add_terminology_word(QStringLiteral("Сэнтэ"), "ru");
    add_terminology_word(QStringLiteral("СЭНТЭ"), "ru");
    add_terminology_word(QStringLiteral("打吃"), "cn");
    const auto rows = c->execute(
                           "SELECT e.kind, e.status, s.sense_number, f.language, f.script, f.text, "
                           "f.normalized_text, f.is_preferred FROM terminology.entries e JOIN terminology.senses s "
                           "USING (entry_id) JOIN terminology.forms f USING (entry_id)")
                          .fetchall();
    // Exactly one row shows that neither the second spelling of "сэнтэ" nor the Chinese term added
    // an entry.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), "term");
    EXPECT_EQ(rows[0][1].toString(), "draft");
    EXPECT_EQ(rows[0][2].toInt(), 1);
    EXPECT_EQ(rows[0][3].toString(), "ru");
    EXPECT_EQ(rows[0][4].toString(), "native");
    EXPECT_EQ(rows[0][5].toString(), QStringLiteral("сэнтэ"));
    EXPECT_EQ(rows[0][6].toString(), QStringLiteral("сэнтэ"));
    EXPECT_TRUE(rows[0][7].toBool());
    c->execute("DROP SCHEMA terminology CASCADE");
    c->commit();
    c->close();
    _reset_db_manager();
}
