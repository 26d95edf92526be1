/*
 * Checks the logic behind sending diagrams without opening a window, in the order a send uses it.
 * Saved settings, profile files, the environment, the key store and the ".env" file become a form;
 * check_send_form turns the form into an error or an options record; the options are stored for
 * the next dialog. The command tests then run send_diagrams_to_recognition against RecordingHost,
 * whose callbacks note the steps taken and the boxes shown. Environment variables and the logging
 * setup are shared by the whole process, so the tests that change them put them back.
 */
#include "eklo_book/editor/recognition/recognition_profiles.h"
#include "eklo_book/editor/recognition/recognition_send.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

using eklo::testing::read_file;
using eklo::testing::write_file;

// Clears the environment variables a test touches, before and after.
struct CleanEnv {
    // Constructor and destructor go through this one list, so a variable added here is cleared
    // both before and after a test.
    QList<QByteArray> names{"OPENROUTER_API_KEY", "NVIDIA_API_KEY", "OPENROUTER_MODEL", "NVIDIA_MODEL"};
    CleanEnv() {
        for (const QByteArray &n : names) qunsetenv(n.constData());
    }
    ~CleanEnv() {
        for (const QByteArray &n : names) qunsetenv(n.constData());
    }
};

// The folder comes first because the settings path is built from it, and it outlives the other
// members. The environment is cleared before a test can read a model or key from it.
struct Fixture {
    QTemporaryDir dir;
    CleanEnv env;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    RecognitionSendContext context;
    Fixture() {
        context.profiles = {"Corner", "Tesuji"};
        context.profile_settings = [](const QString &p) {
            // The height is text and the board type has a capital letter, as a saved profile may
            // have them; both must still give 9 x 7.
            return p == "Corner" ? QVariantMap{{"board_type", "Corner"}, {"region_width", 9}, {"region_height", "7"}}
                                 : QVariantMap{{"board_width", 19}, {"board_height", 13}};
        };
        context.page_count = 120;
        // The current page becomes the first page of a new form, so 5 is expected there.
        context.current_page = 5;
        context.book_id = 7;
        context.env_file = dir.filePath(".env");
        context.key_store = dir.filePath("keys.dpapi");
    }
};

} // namespace

// Unknown text never fails a lookup: a content mode gives no value, as "Use profile setting" does,
// a static source gives "profile", and an action gives "lab".
TEST(RecognitionSend, TableLookups) {
    EXPECT_EQ(_recognition_content_type_from_mode(""), std::nullopt);
    EXPECT_EQ(_recognition_content_type_from_mode("Use profile setting"), std::nullopt);
    EXPECT_EQ(_recognition_content_type_from_mode("2 - Stones + numbers"), QString("numbered"));
    EXPECT_EQ(_recognition_content_type_from_mode("5 - Everything"), std::nullopt);
    EXPECT_EQ(_recognition_static_source_from_mode(""), "profile");
    EXPECT_EQ(_recognition_static_source_from_mode("First diagram = setup for this series"), "sequence");
    EXPECT_EQ(_recognition_static_source_from_mode("elsewhere"), "profile");
    // Spaces are cut before the model is compared. An empty value and "gpt-5.4-mini" both become
    // "gpt-5.6-luna", while "gpt-5.4" is kept.
    for (const auto &[stored, model] : {std::pair{"", "gpt-5.6-luna"}, std::pair{"  gpt-5.4-mini ", "gpt-5.6-luna"},
                                        std::pair{"gpt-5.4-mini", "gpt-5.6-luna"}, std::pair{" gpt-5.4 ", "gpt-5.4"}})
        EXPECT_EQ(_normalized_codex_recognition_model(stored), model) << stored;
    EXPECT_EQ(recognition_launch_action(QJsonValue("codex")), "codex");
    EXPECT_EQ(recognition_launch_action(QJsonValue("dream")), "lab");
    // A number in place of the action's text is treated like an unknown name.
    EXPECT_EQ(recognition_launch_action(QJsonValue(3)), "lab");
}

TEST(RecognitionSend, StoredNumbersAndProfileSizes) {
    // Zero, empty text and text that is no number take the fallback. A negative number does not:
    // -4 is raised to 1. A fraction is cut, 3.9 to 3, and the fallback has the same lower limit,
    // so null with fallback 0 gives 1.
    for (const auto &[value, fallback, want] :
         {std::tuple{QJsonValue(7), 1, 7}, std::tuple{QJsonValue("12"), 1, 12}, std::tuple{QJsonValue(0), 260, 260},
          std::tuple{QJsonValue(""), 260, 260}, std::tuple{QJsonValue("x"), 9999, 9999},
          std::tuple{QJsonValue(-4), 1, 1}, std::tuple{QJsonValue(3.9), 1, 3}, std::tuple{QJsonValue(), 0, 1}})
        EXPECT_EQ(stored_whole_number(value, fallback), want) << value.toVariant().toString().toStdString();

    using Size = QPair<int, int>;
    // The board type is compared without regard to case, and "SIDE" uses the region. Otherwise the
    // board size counts: a missing side is 19, and sides are limited to 1 to 19, so 25 x 0 becomes
    // 19 x 1. One side that is no number discards both, so "wide" x 9 gives 19 x 19.
    const QList<std::pair<QVariantMap, Size>> cases = {
        {{{"board_type", "SIDE"}, {"region_width", 9}, {"region_height", 5}, {"board_width", 13}}, Size(9, 5)},
        {{{"board_type", "full"}, {"region_width", 9}, {"board_width", 13}}, Size(13, 19)},
        {{{"board_width", 25}, {"board_height", 0}}, Size(19, 1)},
        {{{"board_width", "wide"}, {"board_height", 9}}, Size(19, 19)},
        {{}, Size(19, 19)},
    };
    for (const auto &[settings, size] : cases) EXPECT_EQ(profile_diagram_size(settings), size);
}

// Profile files as users and older versions leave them, read the way the dialog reads them: the
// size fields, a warning for a file that cannot be read, and the file left as it was.
TEST(RecognitionSend, ProfileFilesOfEveryShapeGiveASizeAndAreLeftAlone) {
    using Size = QPair<int, int>;
    // The warned flag tells a file that cannot be read as a profile, which must be logged, from
    // one that is read but holds odd values, which must not.
    struct Case {
        const char *profile;
        QByteArray text;
        Size size;
        bool warned;
    };
    // A null counts as missing and costs only its own side, so 11 survives, while a list or a flag
    // puts both sides back to 19. Text is trimmed and cut to a whole number: "7.6" gives 7. A
    // fraction of 0.4 is cut to 0 and then raised to 1. A board type that is not text is ignored,
    // so the board's 13 is used and not the region's 9.
    const Case cases[] = {
        {"numbers_as_text",
         R"({"board_type": "Corner", "region_width": " 9 ", "region_height": "7.6"})",
         {9, 7},
         false},
        {"type_not_text", R"({"board_type": 5, "board_width": 13, "region_width": 9})", {13, 19}, false},
        {"null_values", R"({"board_width": null, "board_height": 11})", {19, 11}, false},
        {"list_value", R"({"board_width": [9], "board_height": 9})", {19, 19}, false},
        {"flag_value", R"({"board_width": true, "board_height": 9})", {19, 19}, false},
        {"out_of_range", R"({"board_width": 40, "board_height": -3})", {19, 1}, false},
        {"fraction", R"({"board_width": 12.7, "board_height": 0.4})", {12, 1}, false},
        {"nested_profile", R"({"board": {"board_width": 9}})", {19, 19}, false},
        {"array", "[1, 2]", {19, 19}, true},
        {"empty_file", "", {19, 19}, true},
        {"truncated", R"({"board_width": 9, )", {19, 19}, true},
        {"not_utf8", "{\"board_width\": \"\xff\xfe\"}", {19, 19}, true},
    };
    QTemporaryDir data;
    // The subfolder has to exist before the files are written into it.
    QDir().mkpath(data.filePath("profiles"));
    for (const Case &c : cases) write_file(data.filePath(QString("profiles/%1.json").arg(c.profile)), c.text);
    RecognitionSendContext context;
    context.profiles = _list_recognition_profiles(data.path());
    // Files that cannot be read are listed as well: the listing goes by file, and the contents
    // matter only when a size is asked for.
    ASSERT_EQ(context.profiles.size(), qsizetype(std::size(cases)));
    // The file is read when the size is asked for, not when the profiles are listed, so its
    // warning falls within the logging set up around that one call.
    context.profile_settings = [&](const QString &p) {
        return _get_recognition_profile_settings(p, std::nullopt, std::nullopt, data.path());
    };
    QTemporaryDir logs;
    const QString log_file = logs.filePath("log.txt");
    for (const Case &c : cases) {
        // Logging is on for a single call and reset before its file is read. Removing the file
        // afterwards keeps one profile's warning out of the next check.
        eklo::core::configure_logging({eklo::core::LogLevel::Warning, log_file, false});
        const Size size = send_profile_size(context, c.profile);
        eklo::core::configure_logging({});
        const QString logged = QString::fromUtf8(read_file(log_file));
        QFile::remove(log_file);
        EXPECT_EQ(size, c.size) << c.profile;
        EXPECT_EQ(logged.contains(QString("Profile %1 not readable").arg(c.profile)), c.warned)
            << c.profile << ": " << logged.toStdString();
        // Compared byte by byte, so even a rewrite that only tidied the layout would show.
        EXPECT_EQ(read_file(data.filePath(QString("profiles/%1.json").arg(c.profile))), c.text) << c.profile;
    }
    // The file count is unchanged too: reading a bad profile leaves no copy or replacement beside
    // it.
    EXPECT_EQ(QDir(data.filePath("profiles")).entryList(QDir::Files).size(), qsizetype(std::size(cases)));
}

// Sources are added from the weakest to the strongest while the weaker ones stay in place, so a
// result shows which source wins and not merely which one exists.
TEST(RecognitionSend, LocalValuesComeFromEnvironmentKeyStoreThenEnvFile) {
    QTemporaryDir dir;
    CleanEnv env;
    const QString file = dir.filePath(".env");
    const RecognitionKeyStore keys(dir.filePath("keys.dpapi"));
    EXPECT_EQ(local_env_value("OPENROUTER_MODEL", file, keys), ""); // no file
    // OPENROUTER_MODEL_X must not match as a longer form of the name. The next line is indented,
    // has a space after the equals sign and two layers of quotes, and still gives qwen/x. It also
    // wins over the later line with the same name.
    write_file(file, "# models\nOPENROUTER_MODEL_X=no\n  OPENROUTER_MODEL= "
                     "\"'qwen/x'\"\nOPENROUTER_MODEL=second\nNVIDIA_API_KEY='from-file'\n");
    EXPECT_EQ(local_env_value("OPENROUTER_MODEL", file, keys), "qwen/x");
    EXPECT_EQ(local_env_value("NVIDIA_API_KEY", file, keys), "from-file");
    // The file still says from-file, so the next result proves that the store is asked first.
    keys.put("NVIDIA_API_KEY", "from-store");
    EXPECT_EQ(local_env_value("NVIDIA_API_KEY", file, keys), "from-store");
    EXPECT_EQ(qgetenv("NVIDIA_API_KEY"), "from-store"); // the store's key is put into the environment
    qputenv("OPENROUTER_MODEL", "  ");
    EXPECT_EQ(local_env_value("OPENROUTER_MODEL", file, keys), "qwen/x"); // a blank variable does not count
    qputenv("OPENROUTER_MODEL", "env/model");
    EXPECT_EQ(local_env_value("OPENROUTER_MODEL", file, keys), "env/model");
}

TEST(RecognitionSend, TheEnvFileIsThePerUserOneNeverOneOfTheProgramsFolders) {
    QTemporaryDir home;
    // The old value is kept and put back straight after the call, ahead of the checks, so a
    // failing check cannot leave later tests pointed at the temporary folder.
    const QByteArray old_home = qgetenv(eklo::core::DATA_HOME_ENV);
    qputenv(eklo::core::DATA_HOME_ENV, home.path().toUtf8());
    const QString file = recognition_env_file();
    if (old_home.isEmpty()) qunsetenv(eklo::core::DATA_HOME_ENV);
    else qputenv(eklo::core::DATA_HOME_ENV, old_home);
    EXPECT_EQ(QFileInfo(file).fileName(), ".env");
    EXPECT_TRUE(file.startsWith(home.path() + "/")) << file.toStdString();
    // This source file lies four folders below the top of the source tree, so four steps up lead
    // there; the ".env" file must not be placed in that folder.
    const QString checkout = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../../../..");
    EXPECT_NE(QFileInfo(file).absolutePath(), QFileInfo(checkout).canonicalFilePath());
}

TEST(RecognitionSend, EnvFileRewriteKeepsOtherLines) {
    QTemporaryDir dir;
    CleanEnv env;
    const QString file = dir.filePath(".env");
    // The sample mixes a Windows line ending, an indented entry, a comment and blank lines at the
    // end, to show what a rewrite keeps and what it evens out.
    write_file(file, "GEMINI_API_KEY=abc\r\n  NVIDIA_MODEL=old\n# note\n\n\n");
    save_local_env_values(
        {{"OPENROUTER_MODEL", "openai/gpt-5.4"}, {"NVIDIA_MODEL", "meta/llama-3.2-11b-vision-instruct"}}, file);
    // The foreign key and the comment stay. The NVIDIA line is replaced where it stood and loses
    // its indent, the new name is added at the end, line endings become plain newlines, and the
    // trailing blank lines go.
    EXPECT_EQ(read_file(file), "GEMINI_API_KEY=abc\nNVIDIA_MODEL=meta/llama-3.2-11b-vision-instruct\n# note\n"
                               "OPENROUTER_MODEL=openai/gpt-5.4\n");
    // Saving also sets the variable in the running process, where it takes precedence over the
    // file.
    EXPECT_EQ(qgetenv("OPENROUTER_MODEL"), "openai/gpt-5.4");

    // A file readable by its owner only stays so.
    const auto owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(file, owner_only));
    save_local_env_values({{"NVIDIA_MODEL", "nvidia/nemotron-nano-12b-v2-vl"}}, file);
    // Qt reports the current user's rights in bits of their own beside the owner's. These are
    // masked out, so that only owner, group and other are compared.
    EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner_only);
    EXPECT_TRUE(read_file(file).contains("NVIDIA_MODEL=nvidia/nemotron-nano-12b-v2-vl\n"));

    // A file in another encoding, or a value that would add a line, is refused and left as it was; Send
    // only logs it.
    const QByteArray cp1251 = "# \xcc\xee\xe4\xe5\xeb\xfc\nNVIDIA_MODEL=old\n";
    write_file(file, cp1251);
    EXPECT_THROW(save_local_env_values({{"NVIDIA_MODEL", "meta/llama-3.2-11b-vision-instruct"}}, file),
                 eklo::core::Error);
    EXPECT_EQ(read_file(file), cp1251);
    RecognitionSendOptions options;
    options.llm_model = "vendor/model\nOPENROUTER_API_KEY=planted";
    // This second value is a good one, yet the file below stays as it was: one refused value stops
    // the whole save and not just its own line.
    options.nvidia_model = "meta/llama-3.2-11b-vision-instruct";
    write_file(file, "NVIDIA_MODEL=old\n");
    QTemporaryDir logs;
    eklo::core::configure_logging({eklo::core::LogLevel::Warning, logs.filePath("log.txt"), false});
    // Unlike save_local_env_values, this call does not throw: a model that cannot be remembered
    // must not stop a Send.
    save_model_choices(options, file);
    eklo::core::configure_logging({});
    EXPECT_EQ(read_file(file), "NVIDIA_MODEL=old\n");
    EXPECT_TRUE(read_file(logs.filePath("log.txt")).contains("[LLM_RECOGNITION] Could not save selected model: "));
}

// Both stores share one folder, so the scan below covers the files of each, and a key written to
// the wrong one would change the translator's bytes.
TEST(RecognitionSend, TypedKeyReachesEnvironmentAndStoreButNoFileInClear) {
    QTemporaryDir dir;
    CleanEnv env;
    const RecognitionKeyStore keys(dir.filePath("recognition_keys.dpapi"));
    const QString translator = dir.filePath("api_keys.dpapi");
    eklo::book::translator::SecretStore(translator).save({{"deepl", "deepl-key"}});
    // Taken after the translator's store has saved its own key and before any recognition key is
    // set, so that later bytes can be compared with it.
    const QByteArray translator_before = read_file(translator);
    set_provider_key("OPENROUTER_API_KEY", "sk-or-secret-1", keys);
    // The store holds one map for all providers, so setting a key has to read the map, add to it
    // and write it back.
    set_provider_key("NVIDIA_API_KEY", "nv-secret-2", keys);
    EXPECT_EQ(qgetenv("OPENROUTER_API_KEY"), "sk-or-secret-1");
    EXPECT_EQ(keys.get("OPENROUTER_API_KEY"), "sk-or-secret-1");
    EXPECT_EQ(keys.get("NVIDIA_API_KEY"), "nv-secret-2"); // the second key did not replace the first
    EXPECT_EQ(read_file(translator), translator_before);  // the translator's map is its own
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
        const QByteArray bytes = read_file(dir.filePath(name));
        EXPECT_FALSE(bytes.contains("sk-or-secret-1")) << name.toStdString();
        EXPECT_FALSE(bytes.contains("nv-secret-2")) << name.toStdString();
    }
    // A store that cannot be unlocked is refused, not overwritten with one key.
    write_file(keys.path(), "damaged");
    // Adding a key means reading the old map first, so a file that cannot be read ends in an error
    // with its bytes kept.
    EXPECT_THROW(set_provider_key("NVIDIA_API_KEY", "k", keys), eklo::core::Error);
    EXPECT_EQ(read_file(keys.path()), "damaged");
}

// The form is built three ways: from empty settings, from settings that are partly invalid, and
// once more after a single correction.
TEST(RecognitionSend, InitialFormFromSettings) {
    Fixture fx;
    RecognitionSendForm f = initial_send_form(fx.settings, fx.context);
    EXPECT_EQ(f.action, "lab");
    EXPECT_EQ(f.profile, "Corner"); // nothing saved, no Lab profile: the first name
    EXPECT_EQ(f.width, "9");
    EXPECT_EQ(f.height, "7");
    EXPECT_EQ(f.start_page, "5");
    EXPECT_EQ(f.llm_model, "google/gemini-3.6-flash");
    EXPECT_EQ(f.nvidia_model, "nvidia/nemotron-nano-12b-v2-vl");
    EXPECT_TRUE(f.save_sgf && f.save_db && !f.interactive);

    // The last lab profile is used only while no profile is saved; further down a saved "Corner"
    // wins although this value is still set.
    fx.context.last_lab_profile = "Tesuji";
    EXPECT_EQ(initial_send_form(fx.settings, fx.context).profile, "Tesuji");

    // From here the settings mix good values with bad ones. A bad one falls back by itself and the
    // rest of the form keeps its saved values.
    fx.settings.set("recognition_launch_action", "single");
    fx.settings.set("recognition_launch_interactive", true);
    fx.settings.set("recognition_launch_profile", "Corner");
    fx.settings.set("recognition_launch_content_mode", "4 - Full");
    fx.settings.set("recognition_launch_content_mode_profile", "Tesuji"); // chosen for another profile
    fx.settings.set("recognition_launch_static_source", "Ask for each diagram");
    // A saved size belongs to one profile, as the content mode does. Here the names match, so the
    // saved width and height are considered at all.
    fx.settings.set("recognition_launch_size_profile", "Corner");
    fx.settings.set("recognition_launch_diagram_width", 40);
    // The two sides fall back separately: this text gives way to the profile's 7, while the width,
    // a number out of range, is limited to 19.
    fx.settings.set("recognition_launch_diagram_height", "x");
    fx.settings.set("recognition_launch_page_parity", "prime");
    fx.settings.set("recognition_launch_diagram_selection", "range");
    fx.settings.set("recognition_launch_diagram_from", "0");
    fx.settings.set("codex_recognition_model", "gpt-5.4-mini");
    // The OpenRouter model is free text, so an unfamiliar name is accepted. The NVIDIA model must
    // be in a fixed list, so an unknown one gives way to the default.
    write_file(fx.context.env_file, "OPENROUTER_MODEL=typed/model\nNVIDIA_MODEL=retired/model\n");
    f = initial_send_form(fx.settings, fx.context);
    EXPECT_EQ(f.action, "single");
    EXPECT_FALSE(f.interactive);
    EXPECT_EQ(f.profile, "Corner");
    EXPECT_EQ(f.content_mode, "Use profile setting");
    EXPECT_EQ(f.static_source, "Ask for each diagram");
    EXPECT_EQ(f.width, "19"); // saved 40, limited
    EXPECT_EQ(f.height, "7"); // not a number: the profile's
    EXPECT_EQ(f.page_parity, "all");
    EXPECT_EQ(f.selection, "range");
    EXPECT_EQ(f.from, "1");
    EXPECT_EQ(f.codex_model, "gpt-5.6-luna");
    EXPECT_EQ(f.llm_model, "typed/model");
    EXPECT_EQ(f.nvidia_model, "nvidia/nemotron-nano-12b-v2-vl"); // not one of the fixed list

    // With the remembered profile now equal to the selected one, the same saved mode comes back.
    fx.settings.set("recognition_launch_content_mode_profile", "Corner");
    EXPECT_EQ(initial_send_form(fx.settings, fx.context).content_mode, "4 - Full");
}

// The second argument is the state of the database box. The clear flags go further than disabling:
// they tell the dialog to remove the tick.
TEST(RecognitionSend, EnabledStatesFollowTargetAndDatabaseBox) {
    const RecognitionSendEnabled batch = send_enabled_states("batch", true);
    EXPECT_TRUE(batch.interactive && batch.link_answers && batch.save_sgf && batch.save_db);
    EXPECT_FALSE(batch.llm_model || batch.nvidia_model || batch.codex_model);
    const RecognitionSendEnabled codex = send_enabled_states("codex", false);
    // With "codex" the interactive box is disabled but its tick is not cleared. A tick may stay
    // visible there, so check_send_form has to ignore it for the model targets.
    EXPECT_FALSE(codex.interactive || codex.link_answers || codex.clear_interactive);
    EXPECT_TRUE(codex.clear_link_answers && codex.codex_model && codex.codex_fallback);
    EXPECT_TRUE(send_enabled_states("llm", true).llm_model);
    // Lab and single differ in their destinations: lab keeps both boxes available, single neither.
    // Both clear the interactive tick.
    const RecognitionSendEnabled lab = send_enabled_states("lab", true), single = send_enabled_states("single", true);
    EXPECT_TRUE(lab.clear_interactive && lab.save_sgf && lab.save_db && !lab.link_answers);
    EXPECT_TRUE(single.clear_interactive && !single.save_sgf && !single.save_db);
}

// A failing check gives a title and a message, the texts the dialog shows in its box.
TEST(RecognitionSend, SendChecksInOrder) {
    // Starts from a form that passes, so an edit in the table below is the one reason for its
    // failure.
    const auto form = [] {
        RecognitionSendForm f;
        f.action = "batch";
        f.profile = "Tesuji";
        return f;
    };
    using Edit = std::function<void(RecognitionSendForm &)>;
    // An entry holds an edit, the expected title and the expected message. A maximum height of 119
    // fails because the default minimum is 120. An OpenRouter model of spaces counts as empty.
    // "gpt-5.4-mini" is refused here, although the same name in the settings is replaced when a
    // form is opened. Likewise a typed height of 20 is refused, while a saved size is limited.
    const QList<std::tuple<Edit, QString, QString>> failures = {
        {[](auto &f) { f.start_page = "one"; }, "Invalid Range", "Please enter valid page numbers."},
        {[](auto &f) { f.start_page = "9", f.end_page = "3"; }, "Invalid Range",
         "The first page must not be greater than the last page."},
        {[](auto &f) { f.width = ""; }, "Invalid Diagram Size", "Please enter a valid diagram width and height."},
        {[](auto &f) { f.height = "20"; }, "Invalid Diagram Size",
         "Diagram width and height must be between 1 and 19."},
        {[](auto &f) { f.max_height = "1.5"; }, "Invalid Pixel Size",
         "Please enter valid pixel width and height ranges."},
        {[](auto &f) { f.min_width = "0"; }, "Invalid Pixel Size",
         "Minimum pixel sizes must be positive and not greater than their maximums."},
        {[](auto &f) { f.max_height = "119"; }, "Invalid Pixel Size",
         "Minimum pixel sizes must be positive and not greater than their maximums."},
        {[](auto &f) { f.selection = "range", f.to = "x"; }, "Invalid Range", "Please enter valid diagram numbers."},
        {[](auto &f) { f.save_sgf = f.save_db = false; }, "Save destination",
         "Select at least one destination: SGF files or the current book database."},
        {[](auto &f) { f.action = "llm", f.llm_model = "  "; }, "LLM model",
         "Select or enter an OpenRouter vision model ID."},
        {[](auto &f) { f.action = "nvidia"; }, "NVIDIA model", "Select an NVIDIA vision model ID."},
        {[](auto &f) { f.action = "codex", f.codex_model = "gpt-5.4-mini"; }, "Codex model",
         "Select GPT-5.6 Luna or GPT-5.4."},
        {[](auto &f) { f.profile = ""; }, "Recognition profile", "Select a recognition profile."},
        // The first failing check wins.
        {[](auto &f) { f.width = "0", f.profile = ""; }, "Invalid Diagram Size",
         "Diagram width and height must be between 1 and 19."},
    };
    for (const auto &[edit, title, message] : failures) {
        // A fresh form for each entry, so edits do not add up.
        RecognitionSendForm f = form();
        edit(f);
        const RecognitionSendCheck c = check_send_form(f, 120);
        // Stops the test here when there is no error, since the next lines read through the
        // optional.
        ASSERT_TRUE(c.error) << message.toStdString();
        EXPECT_EQ(c.error->first, title);
        EXPECT_EQ(c.error->second, message);
    }
    // The rule about a destination does not cover lab, so the form passes with both boxes off.
    RecognitionSendForm lab = form();
    lab.action = "lab";
    lab.save_sgf = lab.save_db = false;
    EXPECT_FALSE(check_send_form(lab, 120).error);
}

// One form is changed step by step and checked again, so a value set early, such as the OpenRouter
// model, still holds in the later checks.
TEST(RecognitionSend, SendOptionsRecord) {
    RecognitionSendForm f;
    f.action = "batch";
    f.profile = " Tesuji ";
    // Pages are limited to the book's 1 to 120 and not refused, so this gives 1 and the 9999 below
    // gives 120.
    f.start_page = "0";
    f.end_page = "9999";
    f.selection = "range";
    // The range is given backwards on purpose: 7 to 3 is put in order and comes out as 3, 7.
    f.from = "7";
    f.to = "3";
    f.content_mode = "3 - Stones + letters/marks";
    f.static_source = "Use linked task / position";
    f.interactive = true;
    f.link_answers = true;
    f.llm_model = " openai/gpt-5.4 ";
    RecognitionSendOptions o = check_send_form(f, 120).options;
    EXPECT_EQ(o.action, QString("batch"));
    EXPECT_EQ(o.recognition_profile, "Tesuji");
    EXPECT_EQ(o.start_page, 1);
    EXPECT_EQ(o.end_page, 120);
    // The type of the selection carries its meaning: a list of two for a range, a single number
    // for one diagram, and no value for all of them.
    EXPECT_EQ(o.diagram_selection->toList(), (QVariantList{3, 7}));
    EXPECT_EQ(o.recognition_content_mode, QString("marked"));
    EXPECT_EQ(o.recognition_static_source, "linked");
    EXPECT_EQ(o.pixel_size_range, (QList<int>{120, 9999, 120, 9999}));
    EXPECT_TRUE(o.interactive_profile && o.link_answers_to_tasks);
    EXPECT_EQ(o.llm_model, "openai/gpt-5.4");

    // Both ends are raised to 1, the number of the first diagram, which leaves a range of one.
    f.from = f.to = "0";
    EXPECT_EQ(check_send_form(f, 120).options.diagram_selection->toList(), (QVariantList{1, 1}));
    f.selection = "one";
    f.number = "-2";
    EXPECT_EQ(check_send_form(f, 120).options.diagram_selection->toInt(), 1);
    f.selection = "all";
    EXPECT_FALSE(check_send_form(f, 120).options.diagram_selection);

    // A tick left on the interactive box does not turn a model target into the classic batch.
    for (const char *model_target : {"llm", "nvidia", "codex"}) {
        f.action = model_target;
        // The Codex and NVIDIA models are both set so that the form passes whichever target is
        // being tried; the OpenRouter model was set above.
        f.codex_model = "gpt-5.4";
        f.nvidia_model = "meta/llama-3.2-90b-vision-instruct";
        o = check_send_form(f, 120).options;
        EXPECT_EQ(o.action, QString(model_target));
        EXPECT_FALSE(o.interactive_profile);
    }
}

// A full round trip: form, options, stored settings, and then a new form that must show the same
// choices.
TEST(RecognitionSend, StoredChoicesOpenTheNextDialog) {
    Fixture fx;
    // Starting from a real initial form gives the fields not edited below valid values, so the
    // check passes.
    RecognitionSendForm f = initial_send_form(fx.settings, fx.context);
    f.action = "codex";
    f.profile = "Tesuji";
    f.content_mode = "Auto";
    f.width = "11";
    f.height = "9";
    f.page_parity = "even";
    f.selection = "one";
    f.number = "4";
    f.min_width = "100";
    f.codex_model = "gpt-5.4";
    f.codex_fallback = false;
    f.save_db = false;
    f.output_dir = " /books/out ";
    const RecognitionSendOptions o = check_send_form(f, 120).options;
    // Takes the form as well as the checked options, and the book's id, which becomes part of the
    // key for the output folder.
    store_send_settings(fx.settings, f, o, fx.context.book_id);
    save_model_choices(o, fx.context.env_file);

    // A second settings object on the same file: what it returns was written to disk and not just
    // held in memory by the first.
    BookEditorSettings again(fx.settings.config_file());
    const RecognitionSendForm next = initial_send_form(again, fx.context);
    EXPECT_EQ(next.action, "codex");
    EXPECT_EQ(next.profile, "Tesuji");
    EXPECT_EQ(next.content_mode, "Auto");
    EXPECT_EQ(next.width, "11");
    EXPECT_EQ(next.height, "9");
    EXPECT_EQ(next.page_parity, "even");
    EXPECT_EQ(next.number, "4");
    EXPECT_EQ(next.min_width, "100");
    EXPECT_EQ(next.codex_model, "gpt-5.4");
    EXPECT_FALSE(next.codex_fallback);
    EXPECT_FALSE(next.save_db);
    // The folder is kept per book, here book 7, with the surrounding spaces cut.
    EXPECT_EQ(again.get("recognition_output_dir_7").toString(), "/books/out");
    // The size is stored together with its profile name, which is what lets the next form decide
    // whether 11 x 9 still applies.
    EXPECT_EQ(again.get("recognition_launch_size_profile").toString(), "Tesuji");
    // Both model lines are written although the target was Codex, so the choices for the other
    // targets are remembered too.
    EXPECT_EQ(read_file(fx.context.env_file),
              "OPENROUTER_MODEL=google/gemini-3.6-flash\nNVIDIA_MODEL=nvidia/nemotron-nano-12b-v2-vl\n");
}

namespace {

// Stands in for the program around the command: its callbacks do no real work but note that they
// ran. They hold a pointer to this object, so it must stay where it was built; the callbacks of a
// copy would still write to the first. A test changes the fields after construction and before the
// send.
struct RecordingHost {
    RecognitionSendHost host;
    RecognitionSendOptions options;
    QStringList calls;
    QList<std::tuple<SendMessage, QString, QString>> boxes;
    std::optional<QVariantList> pixel_range;
    int items = 2;
    // Names the callback that is to throw, "extract" or "profile"; empty means none does.
    QString fail_in;
    RecognitionBatchSummary summary;
    QStringList llm_args;

    RecordingHost() {
        options.action = "batch";
        options.recognition_profile = "Tesuji";
        options.start_page = 3;
        options.end_page = 8;
        // Boxes are kept apart from the calls, so a test can compare the order of steps without
        // the messages in between.
        host.message = [this](SendMessage k, const QString &t, const QString &m) { boxes.append({k, t, m}); };
        host.has_document = [] { return true; };
        host.ask_options = [this] {
            calls << "ask";
            return options;
        };
        host.only_empty = [] { return false; };
        host.extract = [this](int start, int end, const std::optional<QVariant> &, PageParity,
                              const std::optional<QVariantList> &range) {
            calls << QString("extract %1-%2").arg(start).arg(end);
            // Noted before the possible error, so the range can be checked even when extraction
            // fails.
            pixel_range = range;
            if (fail_in == "extract") throw eklo::core::RuntimeError("page 4 cannot be rendered");
            QList<RecognitionItem> out;
            for (int i = 0; i < items; ++i) out.append(RecognitionItem{});
            return out;
        };
        host.profile_settings = [this](const QString &p, const std::optional<QString> &, const QPair<int, int> &) {
            calls << "profile " + p;
            if (fail_in == "profile") throw eklo::core::ValueError("Recognition profile not found: " + p);
            return QVariantMap{};
        };
        host.deskew = [this](QList<RecognitionItem> &, const QVariantMap &) { calls << "deskew"; };
        // Gives back an empty list whatever it gets, so a send with tasks_only on ends with
        // nothing to recognize.
        host.filter_to_tasks = [this](const QList<RecognitionItem> &) {
            calls << "tasks";
            return QList<RecognitionItem>{};
        };
        host.open_lab = [this](QList<RecognitionItem> &, const RecognitionSendOptions &) { calls << "lab"; };
        host.open_single = [this](QList<RecognitionItem> &, const RecognitionSendOptions &) { calls << "single"; };
        host.classic_batch = [this](QList<RecognitionItem> &, const RecognitionSendOptions &) {
            calls << "batch";
            // Read at the time of the call, so a test may change the summary between two sends on
            // one host.
            return summary;
        };
        host.llm_batch = [this](QList<RecognitionItem> &, const RecognitionSendOptions &, const QString &model,
                                const QString &provider, bool fallback) {
            calls << "llm";
            // The three arguments are put into one list, with the flag as a word, so that a test
            // can compare them in a single step.
            llm_args = {model, provider, fallback ? "fallback" : "no fallback"};
            return summary;
        };
    }
};

} // namespace

TEST(RecognitionSendCommand, RunsTheTargetsInOrder) {
    RecordingHost r;
    // The values go by position, and the report below shows where they land: the last three, 2, 1
    // and 4, are the updated diagrams, the linked tasks and those not linked to markup.
    r.summary = {3, 1, "/out", "/out/book.log", false, 3, 2, 1, 4};
    send_diagrams_to_recognition(r.host);
    // The profile is loaded before deskewing, which takes its settings, and deskewing comes before
    // recognition.
    EXPECT_EQ(r.calls, (QStringList{"ask", "extract 3-8", "profile Tesuji", "deskew", "batch"}));
    EXPECT_EQ(r.pixel_range, (QVariantList{120, 9999, 120, 9999}));
    ASSERT_EQ(r.boxes.size(), 1);
    EXPECT_EQ(std::get<1>(r.boxes[0]), "Batch Recognition");
    EXPECT_EQ(std::get<2>(r.boxes[0]),
              "Recognized: 3\nSGF files written: 3\nErrors: 1\n\nUpdated in current book: 2\n"
              "Tasks linked from answers: 1\nNot linked to markup: 4\n\nOutput folder:\n/out\n\n"
              "Log:\n/out/book.log");

    // Each diagram not read is named with its reason and how to look at it.
    r.summary.unread = {{"book_3_p004_02", 4, 2, "unexpected grid 14x19, expected 19x19"},
                        {"book_3_p005_01", 5, 1, "duplicate recognized move number 9"}};
    // The same host is used again, so the boxes add up and the second report is at index 1.
    send_diagrams_to_recognition(r.host);
    ASSERT_EQ(r.boxes.size(), 2);
    const QString text = std::get<2>(r.boxes[1]);
    EXPECT_TRUE(text.contains("\n\nNot read:\n  book_3_p004_02 (page 4, diagram 2): unexpected grid 14x19, expected "
                              "19x19\n  book_3_p005_01 (page 5, diagram 1): duplicate recognized move number 9\n\n"
                              "To look at one: Diagrams > Send Diagrams to Recognition..."))
        << text.toStdString();
    r.boxes.clear();
    r.calls.clear();

    // The fallback option is switched on for all three targets, but only Codex may receive it; the
    // others must be called with "no fallback". The title shows that a cancelled run is reported
    // under its provider's name.
    const QList<std::tuple<QString, QString, QStringList>> models = {
        {"llm", "LLM Recognition Cancelled", {"or/model", "openrouter", "no fallback"}},
        {"nvidia", "NVIDIA Recognition Cancelled", {"nv/model", "nvidia", "no fallback"}},
        {"codex", "Codex Recognition Cancelled", {"gpt-5.4", "codex", "fallback"}},
    };
    for (const auto &[action, title, args] : models) {
        RecordingHost m;
        m.options.action = action;
        m.options.llm_model = "or/model";
        m.options.nvidia_model = "nv/model";
        m.options.codex_model = "gpt-5.4";
        m.options.codex_fallback = true;
        m.summary.cancelled = true;
        send_diagrams_to_recognition(m.host);
        EXPECT_EQ(m.llm_args, args);
        ASSERT_EQ(m.boxes.size(), 1);
        EXPECT_EQ(std::get<1>(m.boxes[0]), title);
    }

    RecordingHost single;
    single.options.action = "single";
    send_diagrams_to_recognition(single.host);
    EXPECT_FALSE(single.pixel_range); // the frame-size range applies to batch targets only
    EXPECT_EQ(single.calls.last(), "single");
    // The number counts the items sent, two by default in this host. value(0) gives an empty entry
    // when there is no box, so a missing message fails the check instead of crashing.
    EXPECT_EQ(std::get<2>(single.boxes.value(0)), "Отправлено диаграмм: 2");

    RecordingHost lab;
    lab.options.action = "lab";
    send_diagrams_to_recognition(lab.host);
    EXPECT_EQ(lab.calls.last(), "lab");
    // A lab send ends without a message, unlike a single one.
    EXPECT_TRUE(lab.boxes.isEmpty());
}

// Covers sends that stop early: no open document, a cancelled dialog, an error in a step, and
// filters that leave nothing.
TEST(RecognitionSendCommand, RefusalsAndErrors) {
    RecordingHost no_pdf;
    no_pdf.host.has_document = [] { return false; };
    send_diagrams_to_recognition(no_pdf.host);
    EXPECT_TRUE(no_pdf.calls.isEmpty()); // before the dialog
    EXPECT_EQ(std::get<2>(no_pdf.boxes.value(0)), "Документ не открыт");

    RecordingHost cancelled;
    // An empty action is what a cancelled dialog returns; the command then stops without
    // extracting and without a message.
    cancelled.options.action.reset();
    send_diagrams_to_recognition(cancelled.host);
    EXPECT_EQ(cancelled.calls, QStringList{"ask"});
    EXPECT_TRUE(cancelled.boxes.isEmpty());

    RecordingHost missing;
    // The error thrown while loading the profile is caught by the command and shown with its own
    // text, and recognition does not start.
    missing.fail_in = "profile";
    send_diagrams_to_recognition(missing.host);
    EXPECT_FALSE(missing.calls.contains("batch"));
    EXPECT_EQ(std::get<0>(missing.boxes.value(0)), SendMessage::Error);
    EXPECT_EQ(std::get<2>(missing.boxes.value(0)), "Ошибка отправки диаграммы:\nRecognition profile not found: Tesuji");

    RecordingHost none;
    none.options.action = "single";
    // Extraction still gives two items here; the filter for task frames then removes them, which
    // makes "tasks" the last step.
    none.options.tasks_only = true;
    none.options.diagram_selection = QVariantList{2, 5};
    none.host.only_empty = [] { return true; };
    send_diagrams_to_recognition(none.host);
    EXPECT_EQ(none.calls.last(), "tasks");
    EXPECT_EQ(std::get<1>(none.boxes.value(0)), "No Diagrams");
    // The message names the filters that were in force. A single send has no frame size line
    // because that filter is not applied to it, and a range is written in brackets.
    EXPECT_EQ(
        std::get<2>(none.boxes.value(0)),
        "No diagrams to send with these filters:\n  pages 3-8\n  only diagrams without a position\n"
        "  task frames only\n  diagram selection (2, 5)\n\nRelax a filter (for example the minimum frame size), or "
        "mark the diagrams first (Scan Book / Find Diagrams, or Show Markup).");

    RecordingHost batch_none;
    // Here extraction itself finds nothing. For a batch the message includes the frame size, and a
    // single selected number stands without brackets.
    batch_none.items = 0;
    batch_none.options.diagram_selection = 4;
    send_diagrams_to_recognition(batch_none.host);
    EXPECT_EQ(std::get<2>(batch_none.boxes.value(0)),
              "No diagrams to send with these filters:\n  pages 3-8\n  frame size 120-9999 x 120-9999 pixels\n"
              "  diagram selection 4\n\nRelax a filter (for example the minimum frame size), or mark the diagrams "
              "first (Scan Book / Find Diagrams, or Show Markup).");
}

// The dialog says how many marked frames the size filter keeps: the default minimum drops small
// boards (a 9 x 9 of 100 points, a corner 110 points high), and the user sees it before sending.
TEST(RecognitionSend, SizeFilterNoteCountsTheFramesItKeeps) {
    // Boxes are in points, the note counts pixels at two per point: 520 x 520 and 200 x 200 on
    // page 1, 280 x 220 on page 2, and nothing on page 3.
    const std::map<int, QList<QRectF>> frames{
        {1, {QRectF(50, 60, 260, 260), QRectF(50, 400, 100, 100)}},
        {2, {QRectF(40, 40, 140, 110)}},
    };
    const auto page_frames = [&](int page) {
        QList<FrameEntry> out;
        if (auto it = frames.find(page); it != frames.end())
            for (const QRectF &box : it->second) out.append({box, {}, {}, 0});
        return out;
    };
    // The numbers are text, as in the form's fields, so a field that is still empty can be tried
    // as well.
    struct Case {
        const char *what;
        QString start, end, parity, min_width, min_height;
        QString note;
    };
    // With a minimum of 260 only the 520 frame stays: 200 is too small, and 280 x 220 fails on its
    // height. Odd pages leave out page 2, which makes it 1 of 2. The smallest size is mentioned
    // only when a frame was dropped. An empty field gives no note at all, since the user may still
    // be typing.
    const QList<Case> cases{
        {"the defaults over three pages", "1", "3", "all", "260", "260",
         "The size filter keeps 1 of the 3 marked frames on these pages. The smallest is 200 x 200 pixels."},
        {"odd pages only", "1", "3", "odd", "260", "260",
         "The size filter keeps 1 of the 2 marked frames on these pages. The smallest is 200 x 200 pixels."},
        {"a minimum of a few grid steps", "1", "3", "all", "120", "120",
         "The size filter keeps 3 of the 3 marked frames on these pages."},
        {"a page without frames", "3", "3", "all", "260", "260", "No marked frames on these pages."},
        {"a number not valid yet", "1", "3", "all", "", "260", ""},
    };
    for (const Case &c : cases) {
        // Fields not set here keep their defaults, so the maximum of 9999 drops none of these
        // frames.
        RecognitionSendForm form;
        form.start_page = c.start;
        form.end_page = c.end;
        form.page_parity = c.parity;
        form.min_width = c.min_width;
        form.min_height = c.min_height;
        EXPECT_EQ(size_filter_note(form, 3, page_frames), c.note) << c.what;
    }
    // Without a callback for the frames there is nothing to count, and the note stays empty
    // instead of claiming there are no marked frames.
    EXPECT_EQ(size_filter_note(RecognitionSendForm{}, 3, {}), QString()) << "frames unknown";
}
