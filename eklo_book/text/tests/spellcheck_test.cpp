/*
 * Checks which words the spell check accepts, which corrections it offers, and how term words and
 * the terminology query are built. The settings path and the dictionary folders are process-wide,
 * so the fixture saves them, points them into a temporary directory and puts them back afterwards,
 * refreshing the terminology each time. A word can be known through the Go terms, the thesaurus
 * beside the settings file, a dictionary or the caller's own list, and the tests vary these
 * sources one at a time.
 */
#include "eklo_book/text/spellcheck.h"
#include "eklo_book/text/terminology.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace eklo::book;

namespace {

using eklo::testing::write_file;

// The thesaurus beside a settings file of the test's own, and small dictionaries of its own.
class SpellCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Both old values are taken before the assertion that can end SetUp early, because Google
        // Test runs TearDown even then and it writes them back.
        saved_config_ = book_editor_config_path();
        saved_folders_ = dictionary_folders();
        ASSERT_TRUE(dir_.isValid());
        // Only the path is set and no settings file is written; the path alone decides where the
        // thesaurus is looked for.
        book_editor_config_path() = dir_.filePath("settings/book_editor_config.json");
        QDir().mkpath(dir_.filePath("settings"));
        QDir().mkpath(dir_.filePath("dicts"));
        // TRY names the letters Hunspell inserts or swaps when it looks for corrections. With і
        // among them it can get from "кт" to "кіт" in one step, which gives the letter filter
        // something to remove.
        const QByteArray aff = "SET UTF-8\nTRY оаеиктмдсі1\n";
        write_file(dir_.filePath("dicts/ru_RU.aff"), aff);
        // The first line is the word count. There are no affix rules, so "коты" needs an entry
        // beside "кот"; "кіт" and "кот1" are valid entries that must still not be suggested.
        write_file(dir_.filePath("dicts/ru_RU.dic"), "6\nкот\nкоты\nдом\nкіт\nкот1\nмама\n");
        write_file(dir_.filePath("dicts/en_US.aff"), "SET UTF-8\nTRY aeiodgst\n");
        write_file(dir_.filePath("dicts/en_US.dic"), "2\ndog\nstone\n");
        set_dictionary_folders({dir_.filePath("dicts")});
        // Comes last, so that whatever is loaded again is loaded from the new places.
        refresh_terminology();
    }
    void TearDown() override {
        book_editor_config_path() = saved_config_;
        set_dictionary_folders(saved_folders_);
        refresh_terminology();
    }
    // Tests that do not write this file run without a thesaurus.
    QString thesaurus_file() const { return dir_.filePath("settings/book_six_language_thesaurus.json"); }

    // As a member it outlives TearDown, so the files exist until the old paths are back.
    QTemporaryDir dir_;
    QString saved_config_;
    QStringList saved_folders_;
};

struct KnownCase {
    const char *word;
    const char *language;
    bool known;
};

} // namespace

TEST_F(SpellCheck, WordsKnownByGoTermsOrDictionaryOrForLanguagesWithout) {
    // Hyphens and apostrophes at the ends are ignored, so "атари-" counts as "атари" and "-'’" as
    // nothing, which is known. Guillemets are not removed: "«кот»" is unknown although "кот" is
    // known. "кит" is in neither dictionary, so it fails for ru and en but passes for uk, cn and
    // zz, which have none.
    const KnownCase cases[] = {
        {"", "ru", true},       {"-'’", "ru", true},       {"атари-", "ru", true}, {"Атари-", "en", true},
        {"АТАРИ", "ko", true},  {"'дзёсэки’", "ru", true}, {"кот", "ru", true},    {"КОТ", "ru", true},
        {"«кот»", "ru", false}, {"кит", "ru", false},      {"кит", "en", false},   {"кит", "uk", true},
        {"кит", "cn", true},    {"кит", "zz", true},       {"Dog", "en", true},    {"dgo", "en", false},
        {"dog", "ru", false},
    };
    for (const KnownCase &c : cases)
        EXPECT_EQ(is_known_word(QString::fromUtf8(c.word), c.language), c.known) << c.word << " " << c.language;
    // Words given by the caller count regardless of case, but only as whole words: "киты" does not
    // make "кит" known.
    EXPECT_TRUE(is_known_word("кит", "ru", {"КИТ"}));
    EXPECT_FALSE(is_known_word("кит", "ru", {"кот", "киты"}));
}

TEST_F(SpellCheck, ThesaurusTermsAndAliasesOfTheLanguageAreKnown) {
    // Terms may stand directly in the entry or under "terms", and aliases may be a list or one
    // string with a line for each. The blank alias, the plain string and the number 5 must be
    // passed over without losing the other entries.
    write_file(thesaurus_file(), R"({"entries": [
        {"ru": "нидан-банэ", "en": "double hane", "aliases": {"ru": ["Сагари", " "]}},
        {"ru": "большая стена", "note": "x"},
        {"terms": {"ru": "шичо"}, "aliases": {"ru": "лесенка\nцепь-3"}},
        "not a card",
        {"ru": 5}
    ]})");
    // A space splits a term into words that are known singly, as with "большая" and "стена", while
    // a hyphen does not. "ниданбанэ" is accepted as the joined form, but "цепь-3" holds a digit
    // and gets no such form, so "цепь3" stays unknown.
    const KnownCase cases[] = {
        {"нидан-банэ", "ru", true}, {"ниданбанэ", "ru", true}, {"Нидан-Банэ", "ru", true},
        {"нидан", "ru", false}, // a hyphenated term is one word
        {"сагари", "ru", true},     {"САГАРИ", "ru", true},    {"сагари", "en", false},
        {"большая", "ru", true},    {"стена", "ru", true},     {"шичо", "ru", true},
        {"лесенка", "ru", true},    {"цепь-3", "ru", true},    {"цепь3", "ru", false},
        {"double", "en", true},     {"hane", "en", true},      {"hane", "ru", false},
    };
    for (const KnownCase &c : cases)
        EXPECT_EQ(is_known_word(QString::fromUtf8(c.word), c.language), c.known) << c.word << " " << c.language;
}

TEST_F(SpellCheck, ASavedTermIsKnownAtOnceAndOnlyTheFileBesideTheSettingsCounts) {
    EXPECT_EQ(spellcheck_thesaurus_path(), QFileInfo(thesaurus_file()).absoluteFilePath());
    EXPECT_EQ(spellcheck_thesaurus_path(), thesaurus::thesaurus_path(book_editor_config_path()));
    EXPECT_EQ(THESAURUS_PATH(), spellcheck_thesaurus_path()) << "the move review adds to the file the check reads";
    // Asked before the term is saved, so any word list kept in memory is already loaded. No
    // refresh follows, and the later checks pass only if the changed file is noticed.
    EXPECT_FALSE(is_known_word("кикаси-ход", "ru"));
    QList<thesaurus::ThesaurusEntry> entries(1);
    entries[0].terms = {{"ru", "кикаси-ход"}};
    thesaurus::save_thesaurus(thesaurus_file(), entries);
    EXPECT_TRUE(is_known_word("кикаси-ход", "ru"));
    EXPECT_TRUE(is_known_word("кикасиход", "ru"));

    // another settings file has its own thesaurus beside it
    book_editor_config_path() = dir_.filePath("book_editor_config.json");
    EXPECT_FALSE(is_known_word("кикаси-ход", "ru"));
}

TEST_F(SpellCheck, ADamagedThesaurusOrMissingDictionaryIsNoFailure) {
    write_file(thesaurus_file(), "{not json");
    // The dictionary must go on deciding: "кит" is still unknown and "кот" still known.
    EXPECT_FALSE(is_known_word("кит", "ru"));
    EXPECT_TRUE(is_known_word("кот", "ru"));
    // These bytes are not valid UTF-8. "атари" is not in the test dictionary, so it has to come
    // from the Go terms, which must survive the unreadable file.
    write_file(thesaurus_file(), "\xff\xfe");
    refresh_terminology();
    EXPECT_TRUE(is_known_word("атари", "ru"));

    set_dictionary_folders({dir_.filePath("nothing here")});
    // Without its dictionary Russian is treated like a language that has none: the same "кит" that
    // failed above is now accepted, and there is nothing to suggest.
    EXPECT_TRUE(is_known_word("кит", "ru"));
    EXPECT_TRUE(suggestions("кит", "ru").isEmpty());
}

TEST_F(SpellCheck, SuggestionsHoldOnlyLatinAndRussianLettersUpToTheLimit) {
    const QStringList all = suggestions("кт", "ru", 20);
    EXPECT_TRUE(all.contains("кот")) << all.join(",").toStdString();
    for (const QString &s : all) {
        EXPECT_FALSE(s.contains(u'і')) << s.toStdString();
        EXPECT_FALSE(s.contains(u'1')) << s.toStdString();
    }
    // "кот" is already required in the full list, so exactly one suggestion is expected.
    EXPECT_EQ(suggestions("кт", "ru", 1).size(), std::min<qsizetype>(1, all.size()));
    // A limit of 0 means no suggestions, not an unlimited number.
    EXPECT_TRUE(suggestions("кт", "ru", 0).isEmpty());
    EXPECT_TRUE(suggestions("кт", "uk").isEmpty());
    EXPECT_TRUE(suggestions("КТ", "ru", 20) == all);
    EXPECT_TRUE(suggestions("dgo", "en").contains("dog"));
}

TEST_F(SpellCheck, LookupsFromManyThreadsShareOneDictionary) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Errors are counted in an atomic and checked once after the joins, which keeps
                // assertions out of the threads.
                if (!is_known_word(i % 2 ? "кот" : "дом", "ru")) ++wrong;
                if (is_known_word("кит", "ru")) ++wrong;
                // Thread 0 refreshes five times in its 500 rounds while the others are looking
                // words up; no lookup may meet a half-loaded state.
                if (t == 0 && i % 100 == 0) refresh_terminology();
                if (t == 1 && i % 50 == 0 && !suggestions("кт", "ru").contains("кот")) ++wrong;
            }
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SpellCheck, TheSystemDictionariesDecideWhenInstalled) {
    // TearDown also runs after a skip, so the folders are put back either way.
    set_dictionary_folders({"/usr/share/hunspell"});
    if (!QFileInfo::exists("/usr/share/hunspell/ru_RU.dic") || !QFileInfo::exists("/usr/share/hunspell/en_US.dic"))
        GTEST_SKIP() << "no system Hunspell dictionaries";
    const KnownCase cases[] = {
        {"доска", "ru", true}, {"Камни", "ru", true},  {"доскаа", "ru", false},
        {"stone", "en", true}, {"stnoe", "en", false}, {"фусэки", "ru", true},
    };
    for (const KnownCase &c : cases)
        EXPECT_EQ(is_known_word(QString::fromUtf8(c.word), c.language), c.known) << c.word << " " << c.language;
    EXPECT_TRUE(suggestions("доскаа", "ru").contains("доска"));
}

TEST(TerminologyWords, CompoundFormsAndWordRunsOfEachValue) {
    // "Нидан-Банэ" gives its three compound forms but not "нидан" alone, as only spaces in the
    // value itself separate words. "большая  стена" gives the phrase with one space and both
    // words; blank values give nothing.
    EXPECT_EQ(
        terminology_words({"Нидан-Банэ", "  ", "", "большая  стена", "a", "o'clock"}),
        QSet<QString>({"нидан-банэ", "нидан банэ", "ниданбанэ", "большая стена", "большая", "стена", "a", "o'clock"}));
}

TEST(SpellcheckQuery, SelectsPreferredFormsAndConfidentOcrAliasesOfOneLanguage) {
    auto db = QSqlDatabase::addDatabase("QSQLITE", "spellcheck_query");
    {
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Attaching a second in-memory database under the name terminology lets SQLite resolve the
        // schema-qualified table names.
        for (const char *sql : {
                 "ATTACH DATABASE ':memory:' AS terminology",
                 "CREATE TABLE terminology.forms (form_id INTEGER PRIMARY KEY, language TEXT, text TEXT, "
                 "is_preferred BOOLEAN)",
                 "CREATE TABLE terminology.ocr_aliases (alias_id INTEGER PRIMARY KEY, form_id INTEGER, "
                 "observed_text TEXT, confidence INTEGER)",
                 "INSERT INTO terminology.forms VALUES (1, 'ru', 'атари', 1), (2, 'ru', 'атали', 0), "
                 "(3, 'en', 'atari', 1)",
                 "INSERT INTO terminology.ocr_aliases VALUES (1, 1, 'атaри', 80), (2, 1, 'атарн', 79), "
                 "(3, 3, 'atarl', 95), (4, 2, 'атапи', 90)",
             })
            ASSERT_TRUE(q.exec(sql)) << sql << q.lastError().text().toStdString();
        ASSERT_TRUE(q.prepare(spellcheck_query("?")));
        // The placeholder stands twice in the query, so the language is bound twice.
        q.addBindValue("ru");
        q.addBindValue("ru");
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        // "атали" is left out as not preferred. The alias with confidence 80 is taken and the one
        // with 79 is not, so 80 is the lowest that counts; "atarl" belongs to an English form.
        QSet<QString> got;
        while (q.next()) got.insert(q.value(0).toString());
        // the alias of a form that is not preferred still counts: it names a form of the language
        EXPECT_EQ(got, QSet<QString>({"атари", "атaри", "атапи"}));
        EXPECT_EQ(spellcheck_query("%s").count("%s"), 2);
    }
    // Qt wants no handle or query left on a connection when it is removed: the block above has
    // ended the query, and this assignment lets go of the handle.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("spellcheck_query");
}
