/*
 * Checks the translation table, the lookup with its fallbacks, and the saving and reading of the
 * language choice. The fixture points the study folder at a temporary directory through an
 * environment variable, so the tests write their language files there. The language and its loaded
 * flag are static and outlive a test, which is why SetUp puts them into a known state each time.
 */
#include "eklo_study/localization/localization.h"

#include "eklo_core/logging.h"
#include "eklo_study/utils/study_home.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using eklo::study::Localization;
using eklo::study::tr;

namespace {

// A file that cannot be opened reads as empty, so a log that does not exist yet counts as size 0.
QByteArray read_all(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the study folder first, because the fixture only names it. A failed ASSERT_TRUE leaves
// this helper, not the test that called it.
void write_all(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Each test gets its own study folder and starts in English.
class LocalizationTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A path below the temporary directory that is not created here, so a test can check whether
    // the code under test made it.
    QString home() const { return dir.filePath("home/.eklo"); }
    QString file() const { return QDir(home()).filePath("language_config.json"); }

    // The variable must be set before the load, which takes its path from it. No file exists there
    // yet, so the load only sets the flag, and the language left by the test before is then reset
    // by hand.
    void SetUp() override {
        qputenv(eklo::study::STUDY_HOME_ENV, home().toUtf8());
        Localization::load_language_preference(); // marks the table as loaded before the test sets it
        Localization::current_language = "en";
    }
    void TearDown() override { qunsetenv(eklo::study::STUDY_HOME_ENV); }
};

} // namespace

// The duplicate check runs on the raw entries, because the hash tables would silently merge a
// repeated key. A new or removed entry needs both counts of 243 changed.
TEST(TranslationTable, BothLanguagesHoldEveryKeyOnceAndNoneEmpty) {
    QSet<QString> keys;
    for (const auto &entry : eklo::study::translation_entries()) {
        const QString key = QString::fromLatin1(entry.key);
        EXPECT_FALSE(keys.contains(key)) << entry.key;
        keys.insert(key);
        EXPECT_FALSE(QString::fromUtf16(entry.english).isEmpty()) << entry.key;
        EXPECT_FALSE(QString::fromUtf16(entry.ukrainian).isEmpty()) << entry.key;
    }
    EXPECT_EQ(keys.size(), 243);
    const auto &tables = Localization::TRANSLATIONS();
    ASSERT_EQ(tables.size(), 2);
    auto english = tables["en"].keys(), ukrainian = tables["uk"].keys();
    std::sort(english.begin(), english.end());
    std::sort(ukrainian.begin(), ukrainian.end());
    EXPECT_EQ(english, ukrainian);
    EXPECT_EQ(english.size(), 243);
}

TEST_F(LocalizationTest, LookupFollowsTheCurrentLanguage) {
    struct Case {
        const char *key;
        QString english;
        QString ukrainian;
    };
    const std::vector<Case> cases = {
        {"first_move", "First Move Color", QString::fromUtf16(u"Колір першого ходу")},
        {"login", QString::fromUtf16(u"🔐 Login"), QString::fromUtf16(u"🔐 Вхід")},
        {"start_games_study", QString::fromUtf16(u"▶ Start Games Study"),
         QString::fromUtf16(u"▶ Почати вивчення партій")},
        {"desc", "Desc", QString::fromUtf16(u"Спад.")},
        {"study_games_title", "Eklo Study Games", "Eklo Study Games"},
        {"solve_problems", "Solve Problems", QString::fromUtf16(u"Розв'язування задач")},
    };
    for (const auto &c : cases) EXPECT_EQ(tr(c.key), c.english) << c.key;
    Localization::set_language("uk");
    for (const auto &c : cases) EXPECT_EQ(tr(c.key), c.ukrainian) << c.key;
    // Four line breaks make five lines of text, so the breaks inside a text are kept by the
    // lookup.
    EXPECT_EQ(tr("game_features").count('\n'), 4);
    EXPECT_TRUE(tr("game_features").startsWith(QString::fromUtf16(u"• Повне вивчення\n")));
}

TEST_F(LocalizationTest, MissingKeyGivesDefaultOrKey) {
    struct Case {
        QString fallback;
        QString expected;
    };
    // An empty fallback gives back the key itself, a non-empty one is shown as it is.
    for (const auto &c : {Case{"", "no_such_key"}, Case{"Shown instead", "Shown instead"}}) {
        EXPECT_EQ(tr("no_such_key", c.fallback), c.expected);
        EXPECT_EQ(Localization::get("no_such_key", c.fallback), c.expected);
    }
    // A key that is in the table wins over the fallback.
    EXPECT_EQ(tr("error", "Ignored default"), "Error");
}

TEST_F(LocalizationTest, SavedChoiceIsThreeLinesWithoutFinalNewline) {
    Localization::set_language("uk");
    EXPECT_EQ(read_all(file()), QByteArray("{\n  \"language\": \"uk\"\n}"));
    // Set back by hand without saving, so only the file can bring "uk" back in the next step.
    Localization::current_language = "en";
    Localization::load_language_preference();
    EXPECT_EQ(Localization::get_language(), "uk");
}

TEST_F(LocalizationTest, UnsupportedCodeIsIgnoredAndWritesNothing) {
    Localization::set_language("ru");
    EXPECT_EQ(Localization::get_language(), "en");
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_FALSE(QDir(home()).exists()) << "loading or ignoring creates no folder";
}

// Two kinds of unusable file are told apart: text that is not JSON or not an object logs a
// warning, while a valid object with an unsupported, absent or non-string language is passed over
// silently.
TEST_F(LocalizationTest, UnusableFilesLeaveEnglishAndDamageIsLogged) {
    const QString log_path = dir.filePath("study.log");
    eklo::core::LogConfig config;
    config.file_path = log_path;
    config.console = false;
    eklo::core::configure_logging(config);
    struct Case {
        QByteArray text;
        bool warns;
    };
    const std::vector<Case> cases = {
        {"{\n  \"language\": \"de\"\n}", false},
        {"{}", false},
        {"not json at all", true},
        {"[\"uk\"]", true},
        {"{\"language\": 5}", false},
    };
    for (const auto &c : cases) {
        write_all(file(), c.text);
        // The log grows from case to case, so only the part after this size is searched for the
        // warning of the current file.
        const qsizetype logged_before = read_all(log_path).size();
        Localization::current_language = "en";
        Localization::load_language_preference();
        EXPECT_EQ(Localization::get_language(), "en") << c.text.constData();
        EXPECT_EQ(read_all(log_path).mid(logged_before).contains("Could not load language preference:"), c.warns)
            << c.text.constData();
    }
    // Puts the default logging configuration back, so later tests do not log to a file in this
    // test's temporary directory.
    eklo::core::configure_logging({});
}
