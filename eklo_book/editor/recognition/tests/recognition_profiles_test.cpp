// Profile names, the settings of a chosen profile and the Lab's last settings, over a package data
// folder made by each test.
#include "eklo_book/editor/recognition/recognition_profiles.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/test_files.h"
#include "eklo_recognition/recognition_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::recognition::RecognitionSettings;

namespace {

using eklo::testing::write_file;

// A package data folder in miniature: profiles under "profiles" and the stored state in
// "config.json". The file stem given to `profile` is separate from the "_profile_name" inside the
// JSON, and several tests depend on the two being different.
struct DataFolder {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    void profile(const QString &file_stem, const QByteArray &json) {
        write_file(dir.filePath("profiles/" + file_stem + ".json"), json);
    }
    void config(const QByteArray &json) { write_file(dir.filePath("config.json"), json); }
    // Raw bytes rather than parsed JSON, so a test can tell that a file was not rewritten, even
    // with equal content.
    QByteArray config_bytes() const { return eklo::core::read_file_bytes(dir.filePath("config.json")); }
};

// The warnings the module logs while `work` runs.
template <class Work>
QString warnings_during(Work &&work) {
    QTemporaryDir logs;
    const QString file = logs.filePath("log.txt");
    // Logging is set up for the whole process, so warnings go to a private file while `work` runs.
    eklo::core::configure_logging({eklo::core::LogLevel::Warning, file, false});
    work();
    // Put back to the defaults before the file is read and before its temporary folder is removed.
    eklo::core::configure_logging({});
    QFile f(file);
    // A log file that can't be opened counts as no warnings.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(RecognitionProfiles, ListedInCodePointOrderFromRegularJsonFilesOnly) {
    DataFolder data;
    data.profile("b", "{}");
    // The test needs a file system that tells case apart, or "B" would overwrite "b". By code
    // point "B" is 0x42, "a" is 0x61 and "b" is 0x62, which gives the order expected below.
    data.profile("B", "{}");
    // Just the final ".json" is cut off, so a dot inside the name survives.
    data.profile("a.v2", "{}");
    write_file(data.dir.filePath("profiles/notes.txt"), "x");
    // A folder whose name fits the pattern, to show that the name alone is not enough.
    QDir(data.path()).mkpath("profiles/folder.json");
    EXPECT_EQ(_list_recognition_profiles(data.path()), QStringList({"B", "a.v2", "b"}));
    // Here even the "profiles" folder is missing, which gives an empty list and not an error.
    QTemporaryDir empty;
    EXPECT_TRUE(_list_recognition_profiles(empty.path()).isEmpty());
}

TEST(RecognitionProfiles, AFreshDataFolderGetsTheDefaultProfileAndKeepsTheUsersOwn) {
    DataFolder fresh;
    EXPECT_EQ(_ensure_default_recognition_profile(fresh.path()), QStringList({"Default"}));
    const QVariantMap settings = _get_recognition_profile_settings("Default", std::nullopt, std::nullopt, fresh.path());
    // Goes through the defaults key by key instead of comparing whole maps, because the result
    // holds further keys such as "_profile_name".
    for (auto it = RecognitionSettings::DEFAULTS.begin(); it != RecognitionSettings::DEFAULTS.end(); ++it)
        EXPECT_EQ(settings.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(settings.value("_profile_name").toString(), QString("Default"));

    DataFolder own;
    own.profile("Corner", R"({"board_type": "corner"})");
    EXPECT_EQ(_ensure_default_recognition_profile(own.path()), QStringList({"Corner"})) << "nothing added";
}

TEST(RecognitionProfiles, ChosenProfileWithOverrides) {
    DataFolder data;
    data.profile("tesuji", R"({"content_type": "numbered", "board_type": "corner", "_profile_name": "Tesuji book"})");
    data.profile("plain", R"({"template_set": "thin"})");
    // One request and its outcome. Keys outside `expected` and `absent` are not checked, so a case
    // names just what it is about.
    struct Case {
        const char *profile;
        std::optional<QString> content;
        std::optional<QSize> size;
        QVariantMap expected;    // keys that must have these values
        QStringList absent = {}; // keys that must be missing
    };
    const QVariant defaults_board_size = RecognitionSettings::DEFAULTS.value("board_size");
    // "numbered_moves" amounts to the profile's own "numbered", so no override is recorded, while
    // "marked" differs and is. The spaces around " plain " are trimmed. A size of 19 by 1 touches
    // both limits; it sets the board and region sides and turns "board_size" into "arbitrary".
    const QList<Case> cases = {
        {"tesuji",
         std::nullopt,
         std::nullopt,
         {{"content_type", "numbered"},
          {"board_type", "corner"},
          {"current_profile", "tesuji"},
          {"_profile_name", "Tesuji book"},
          {"board_size", defaults_board_size},
          {"move_number_digits", RecognitionSettings::DEFAULTS.value("move_number_digits")}},
         {"_content_type_override", "_diagram_size_override"}},
        {"tesuji", QString("numbered_moves"), std::nullopt, {{"content_type", "numbered"}}, {"_content_type_override"}},
        {"tesuji", QString("marked"), std::nullopt, {{"content_type", "marked"}, {"_content_type_override", "marked"}}},
        {" plain ",
         QString("stones_only"),
         QSize(19, 1),
         {{"content_type", "stones_only"},
          {"board_size", "arbitrary"},
          {"board_width", 19},
          {"region_width", 19},
          {"board_height", 1},
          {"region_height", 1},
          {"_diagram_size_override", QVariantList{19, 1}},
          {"current_profile", "plain"},
          {"_profile_name", "plain"},
          {"template_set", "thin"}}},
    };
    for (const Case &c : cases) {
        const QVariantMap s = _get_recognition_profile_settings(c.profile, c.content, c.size, data.path());
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(s.value(it.key()), it.value()) << c.profile << " " << it.key().toStdString();
        for (const QString &key : c.absent) EXPECT_FALSE(s.contains(key)) << c.profile << " " << key.toStdString();
    }
}

TEST(RecognitionProfiles, RefusalsNameTheirCause) {
    DataFolder data;
    // Valid JSON of the wrong kind, unlike "broken", which stops in the middle and can't be parsed
    // at all.
    data.profile("list", "[1, 2]");
    data.profile("broken", "{\"board_type\": ");
    data.profile("ok", "{}");
    const QString dir = data.path();
    struct Case {
        const char *profile;
        std::optional<QSize> size;
        const char *message;
    };
    // "OK" is refused although "ok" exists, so names are matched with case. The sizes lie just
    // outside the range, 20 above 19 and 0 below 1, and one bad side is enough for a refusal.
    for (const Case &c : std::initializer_list<Case>{
             {"missing", std::nullopt, "Unknown recognition profile: missing"},
             {"OK", std::nullopt, "Unknown recognition profile: OK"},
             {"list", std::nullopt, "Recognition profile is not a JSON object: list"},
             {"ok", QSize(20, 5), "Diagram dimensions must be between 1 and 19"},
             {"ok", QSize(3, 0), "Diagram dimensions must be between 1 and 19"},
         }) {
        try {
            _get_recognition_profile_settings(c.profile, std::nullopt, c.size, dir);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.profile << " was accepted";
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
        }
    }
    // Checked by type alone; the wording for unreadable JSON is not fixed here.
    EXPECT_THROW(_get_recognition_profile_settings("broken", std::nullopt, std::nullopt, dir), eklo::core::Error);
    // Reading a damaged profile must leave the user's file as it was, neither rewritten nor set
    // aside under a ".damaged" name.
    EXPECT_EQ(eklo::core::read_file_bytes(data.dir.filePath("profiles/broken.json")), "{\"board_type\": ");
    EXPECT_FALSE(QFile::exists(data.dir.filePath("profiles/broken.json.damaged")));
}

TEST(RecognitionProfiles, EmptyNameGivesTheLabSettingsWithTheContentOverrideOnly) {
    DataFolder data;
    data.profile("book", R"({"_profile_name": "Book", "board_type": "side"})");
    data.config(R"({"recognition": {"current_profile": "Book", "lab_zoom": 2}})");
    // A name of spaces counts as empty and leads to the Lab's last settings. The size 30 by 30
    // would be refused for a named profile; here it is ignored, so nothing is thrown and no size
    // override appears.
    const QVariantMap s = _get_recognition_profile_settings("  ", QString("full"), QSize(30, 30), data.path());
    EXPECT_EQ(s.value("current_profile"), "Book");
    EXPECT_EQ(s.value("board_type"), "side");
    EXPECT_EQ(s.value("lab_zoom"), 2);
    EXPECT_EQ(s.value("_content_type_override"), "full");
    EXPECT_FALSE(s.contains("_diagram_size_override"));
}

TEST(LastLabSettings, CustomPreferencesResolveToTheBaseProfileByDisplayName) {
    DataFolder data;
    // Sorts before "z_book" and has another board type, so taking the first file instead of
    // matching the display name would fail the test.
    data.profile("a_other", R"({"_profile_name": "Other", "board_type": "corner"})");
    data.profile("z_book", R"({"_profile_name": "Tesuji", "board_type": "side", "template_set": "thin"})");
    // "board_type" is set in the common section, in the Lab section and in the profile, each time
    // differently, so the result shows which source wins. "Custom Preferences" is not a profile
    // name; the base name stored next to it leads to "z_book".
    data.config(R"({"common": {"ocr_language": "rus", "board_type": "common"},
                    "recognition": {"current_profile": "Custom Preferences", "_base_profile_name": "Tesuji",
                                    "board_type": "full", "lab_zoom": 3, "template_set": "lab"}})");
    const QVariantMap s = _get_last_lab_recognition_settings(data.path());
    EXPECT_EQ(s.value("board_type"), "side");   // the profile's own value wins
    EXPECT_EQ(s.value("template_set"), "thin"); // a profile key, even one the Lab stored
    EXPECT_EQ(s.value("lab_zoom"), 3);          // stored keys outside the profile keys are copied
    EXPECT_EQ(s.value("ocr_language"), "rus");  // from the common section
    // The resolved profile replaces "Custom Preferences" in the result, so callers see the name
    // whose values they got.
    EXPECT_EQ(s.value("current_profile"), "Tesuji");
    EXPECT_EQ(s.value("_profile_name"), "Tesuji");
}

TEST(LastLabSettings, NamesFallBackToTheLastLabProfileAndThenToCustom) {
    DataFolder data;
    data.profile("book", R"({"board_type": "corner"})");
    struct Case {
        const char *config;
        QString board_type;
        QString profile; // empty: no profile named
    };
    // An empty current name falls back to the last Lab profile, and "custom" in both places falls
    // back to the base name. In these two cases the profile's "corner" is used. With no name at
    // all, the Lab's own "full" stands. For "gone" the Lab's "full" is passed over, since a named
    // profile governs its keys even without a file.
    for (const Case &c : std::initializer_list<Case>{
             {R"({"recognition": {"current_profile": "", "last_lab_profile": "book", "board_type": "full"}})", "corner",
              "book"},
             {R"({"recognition": {"current_profile": "custom", "last_lab_profile": "custom",
                  "_base_profile_name": "book"}})",
              "corner", "book"},
             {R"({"recognition": {"current_profile": "", "last_lab_profile": "", "board_type": "full"}})", "full", ""},
             // A named profile without a file keeps the defaults of its keys.
             {R"({"recognition": {"current_profile": "gone", "board_type": "full"}})",
              RecognitionSettings::DEFAULTS.value("board_type").toString(), "gone"},
         }) {
        // Overwrites the config of the previous case; the profile "book" is shared by all of them.
        data.config(c.config);
        const QVariantMap s = _get_last_lab_recognition_settings(data.path());
        EXPECT_EQ(s.value("board_type").toString(), c.board_type) << c.config;
        EXPECT_EQ(s.value("current_profile").toString(), c.profile) << c.config;
        EXPECT_EQ(s.value("_profile_name").toString(), c.profile) << c.config;
    }
}

TEST(LastLabSettings, DamagedStateGivesDefaultsAndAWarningAndIsLeftAlone) {
    DataFolder data;
    data.profile("book", "{\"board_type\": ");
    // Three kinds of damage: JSON cut short, a list at the top level, and a "recognition" section
    // that is a string instead of an object.
    for (const QByteArray &config :
         {QByteArray("{\"recognition\": {"), QByteArray("[1]"), QByteArray(R"({"recognition": "book"})")}) {
        data.config(config);
        QVariantMap s;
        const QString warnings = warnings_during([&] { s = _get_last_lab_recognition_settings(data.path()); });
        // The whole map is compared, so a partly read state or an added profile name would fail
        // too.
        EXPECT_EQ(s, RecognitionSettings::DEFAULTS) << config.constData();
        EXPECT_TRUE(warnings.contains("[BATCH_RECOGNITION] Failed to load last Lab profile: ")) << config.constData();
        // The damaged config keeps its exact bytes, and the next check finds no renamed or backup
        // copy beside it, so the user can still repair it by hand.
        EXPECT_EQ(data.config_bytes(), config);
        EXPECT_TRUE(QDir(data.path()).entryList({"config.json.*"}).isEmpty());
    }
    // A damaged profile file is passed over, the Lab's own keys still count.
    data.config(R"({"recognition": {"current_profile": "book", "lab_zoom": 2}})");
    // The config is sound this time and the profile is not. Keys outside the profile, such as
    // "lab_zoom", still come from the Lab, while "board_type" falls back to the default as it does
    // for a profile without a file.
    const QVariantMap s = _get_last_lab_recognition_settings(data.path());
    EXPECT_EQ(s.value("lab_zoom"), 2);
    EXPECT_EQ(s.value("board_type"), RecognitionSettings::DEFAULTS.value("board_type"));
}
