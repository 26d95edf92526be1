/*
 * Runs RecognitionLab over a temporary data folder, with a recording sink in place of the book and
 * scripted answers in place of dialogs. The state tests write profiles and config.json first and
 * construct the Lab afterwards, because it restores its state on construction; they then compare
 * its fields, its widgets and the file. The batch tests load drawn crops, recognise them and save
 * through the sink. Each test has its own folder, so no stored state passes from one to the next.
 */
#include "eklo_recognition/windows/recognition_lab.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/windows/tests/lab_fixtures.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using eklo::recognition::LabDiagram;
using eklo::recognition::RecognitionLab;
using eklo::recognition::RecognitionSettings;
using eklo::recognition::testing::drawn_crop;
using eklo::recognition::testing::LabFolder;
using eklo::recognition::testing::RecordingSink;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

// What current_profile and the profile box show once the settings no longer belong to a named
// profile.
const QString CUSTOM = RecognitionLab::CUSTOM_PROFILE;

// One stored config and the profile and settings the Lab has to come up with; the expected values
// are checked in the settings and, for profile and content type, in the boxes too.
struct RestoreCase {
    const char *what;
    QByteArray config; // empty: no file
    QString profile;
    QString content_type;
    QString board_type;
};

// A named profile is read from its own file, so "book" gives numbered and corner although the
// config stores auto and side. The name "gone" has no file: the stored content type "full" is
// kept, and the board type, which is not stored, falls back to "auto". The flat file has its keys
// at the top level, without a "recognition" section, and is still read.
TEST(RecognitionLabState, RestoresTheProfileAndSettingsItRanLast) {
    const RestoreCase cases[] = {
        {"no file", {}, CUSTOM, "stones_and_markup", "auto"},
        {"a named profile's own values win over the stored ones",
         R"({"recognition": {"current_profile": "book", "board_type": "side", "content_type": "auto"}})", "book",
         "numbered", "corner"},
        {"custom preferences come back as stored",
         R"({"recognition": {"current_profile": "Custom Preferences", "_base_profile_name": "book",
             "content_type": "marked"}})",
         CUSTOM, "marked", "auto"},
        {"a profile whose file is gone runs on as custom preferences",
         R"({"recognition": {"current_profile": "gone", "content_type": "full"}})", CUSTOM, "full", "auto"},
        {"an older flat file", R"({"current_profile": "book", "last_lab_profile": "book"})", "book", "numbered",
         "corner"},
    };
    for (const RestoreCase &c : cases) {
        SCOPED_TRACE(c.what);
        LabFolder folder;
        // These values differ from the defaults (stones_and_markup, auto) and from the stored
        // ones, so a wrong source shows up in the comparison.
        folder.profile("book", {{"content_type", "numbered"}, {"board_type", "corner"}});
        // Writing nothing keeps the first case a missing file, which is different from a file that
        // exists but is empty.
        if (!c.config.isEmpty()) folder.config(c.config);
        RecognitionLab lab(nullptr, std::nullopt, folder.path());
        EXPECT_EQ(lab.current_profile, c.profile);
        EXPECT_EQ(lab.current_profile_settings.value("content_type").toString(), c.content_type);
        EXPECT_EQ(lab.current_profile_settings.value("board_type").toString(), c.board_type);
        EXPECT_EQ(lab.profile_box()->currentText(), c.profile);
        EXPECT_EQ(lab.content_box()->currentText(), c.content_type);
        // Neither a missing config nor a missing profile counts as damage; that would hold back
        // later saves.
        EXPECT_FALSE(lab.state_store().damaged());
    }
}

// Stored values of another type than the Lab writes (hand edits, older versions): the fields show
// what can be read, limited to their ranges, and the file is not rewritten.
TEST(RecognitionLabState, StoredValuesOfOtherTypesAreShownAsFarAsTheyRead) {
    // A raw "recognition" value with the field contents expected from it; damaged is set only
    // where the section itself has the wrong shape.
    struct Case {
        const char *what;
        QByteArray section;
        QString profile, content, board_size;
        int width, height;
        bool damaged = false;
    };
    // Text is read as a number where possible, so " 7 " gives 7. Widths are limited to the field's
    // range: 40 becomes 19 and -2 becomes 0, while "wide" and a list give 0. The number 19.0 is
    // shown as "19", and an object as board size leaves the box text empty. A null content type
    // shows "auto", unlike a missing one, which takes the default stones_and_markup.
    const Case cases[] = {
        {"numbers as text", R"({"region_width": " 7 ", "region_height": "5", "board_size": "13"})", CUSTOM,
         "stones_and_markup", "13", 7, 5},
        {"out of range", R"({"region_width": 40, "region_height": -2, "board_size": 19.0})", CUSTOM,
         "stones_and_markup", "19", 19, 0},
        {"not numbers", R"({"region_width": "wide", "region_height": [3], "board_size": {"n": 9}})", CUSTOM,
         "stones_and_markup", "", 0, 0},
        {"nulls", R"({"content_type": null, "region_width": null})", CUSTOM, "auto", "auto", 0, 0},
        {"a profile name that is a number", R"({"current_profile": 5, "content_type": "full"})", CUSTOM, "full", "auto",
         0, 0},
        {"a section that is a list", R"([1, 2])", CUSTOM, "stones_and_markup", "auto", 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LabFolder folder;
        folder.profile("book", {{"content_type", "numbered"}});
        // The section is pasted in as raw JSON, so a list can stand where an object is expected
        // while the file as a whole still parses.
        const QByteArray config = "{\"recognition\": " + c.section + "}";
        folder.config(config);
        RecognitionLab lab(nullptr, std::nullopt, folder.path());
        EXPECT_EQ(lab.current_profile, c.profile);
        EXPECT_EQ(lab.content_box()->currentText(), c.content);
        EXPECT_EQ(lab.board_size_box()->currentText(), c.board_size);
        EXPECT_EQ(lab.width_spin()->value(), c.width);
        EXPECT_EQ(lab.height_spin()->value(), c.height);
        EXPECT_EQ(lab.state_store().damaged(), c.damaged);
        // Compared byte by byte: opening the Lab must not write back even the limited or converted
        // values.
        EXPECT_EQ(folder.config_bytes(), config);
    }
}

TEST(RecognitionLabState, ProfileAndSettingChangesAreStoredForTheNextLabAndTheBatches) {
    LabFolder folder;
    folder.profile("book", {{"content_type", "numbered"}, {"board_type", "corner"}});
    {
        // The inner scope destroys this Lab before the next one is built, so the second can only
        // learn the settings from the file.
        RecognitionLab lab(nullptr, std::nullopt, folder.path());
        lab._apply_profile("book");
        EXPECT_EQ(folder.lab_section().value("current_profile").toString(), "book");
        EXPECT_EQ(folder.lab_section().value("last_lab_profile").toString(), "book");
        // A field changed by hand: the Lab now runs on custom preferences based on "book".
        lab.content_box()->setCurrentText("marked");
        // Qt emits textActivated only when the user picks an entry, not on setCurrentText, so the
        // test emits it to reach the Lab's handler.
        emit lab.content_box()->textActivated("marked");
        EXPECT_EQ(lab.current_profile, CUSTOM);
        EXPECT_EQ(lab.profile_box()->currentText(), CUSTOM);
        // One changed field turns the current profile into custom preferences, but the whole set
        // is stored: "corner" still comes from "book". The base name and last_lab_profile go on
        // naming the profile the settings started from.
        const QJsonObject stored = folder.lab_section();
        EXPECT_EQ(stored.value("current_profile").toString(), CUSTOM);
        EXPECT_EQ(stored.value("_base_profile_name").toString(), "book");
        EXPECT_EQ(stored.value("last_lab_profile").toString(), "book");
        EXPECT_EQ(stored.value("content_type").toString(), "marked");
        EXPECT_EQ(stored.value("board_type").toString(), "corner");
        // An unknown name throws and leaves the stored state alone; the next Lab still comes up
        // with the custom preferences.
        EXPECT_THROW(lab._apply_profile("missing"), eklo::core::ValueError);
    }
    RecognitionLab again(nullptr, std::nullopt, folder.path());
    EXPECT_EQ(again.current_profile, CUSTOM);
    EXPECT_EQ(again.current_profile_settings.value("content_type").toString(), "marked");
    EXPECT_EQ(again.current_profile_settings.value("_base_profile_name").toString(), "book");
}

TEST(RecognitionLabState, DamagedFileGivesDefaultsAndAWarningAndIsReplacedOnlyWhenAsked) {
    LabFolder folder;
    folder.profile("book", {{"content_type", "numbered"}});
    // The text breaks off inside the section. Although "book" can be read in it, nothing is taken
    // over: the Lab starts on the plain defaults.
    const QByteArray damaged = R"({"recognition": {"current_profile": "book", )";
    folder.config(damaged);
    ScriptedDialogs boxes;
    auto *lab = new RecognitionLab(nullptr, std::nullopt, folder.path());
    EXPECT_TRUE(lab->state_store().damaged());
    EXPECT_TRUE(lab->status_text().contains("could not be read")) << lab->status_text().toStdString();
    EXPECT_EQ(lab->current_profile, CUSTOM);
    EXPECT_EQ(lab->current_profile_settings, RecognitionSettings::DEFAULTS);

    // What the Lab would store on its own never lands on the damaged file.
    lab->_apply_profile("book");
    // Applying and changing settings works in memory while the file is damaged; only the automatic
    // storing is held back. The value "full" has to survive until the confirmed save below writes
    // it.
    lab->set_setting("content_type", "full");
    EXPECT_EQ(folder.config_bytes(), damaged);
    // Answers are queued before the call that asks for them. With "no", the save returns false and
    // the damaged bytes stay.
    boxes.expect(DialogCall::YesNo, RecognitionLab::TITLE).answer_with(false);
    EXPECT_FALSE(lab->save_lab_state(true));
    EXPECT_EQ(folder.config_bytes(), damaged);

    boxes.expect(DialogCall::YesNo, RecognitionLab::TITLE).answer_with(true);
    EXPECT_TRUE(lab->save_lab_state(true));
    EXPECT_EQ(folder.lab_section().value("content_type").toString(), "full");
    EXPECT_FALSE(lab->state_store().damaged());
    bool kept = false;
    // The replaced file is kept beside the new one. Only the start of its name is fixed here, so
    // the folder is searched and the content compared with the damaged bytes.
    for (QDirIterator it(folder.path(), QDir::Files); it.hasNext();) {
        const QString f = it.next();
        if (QFileInfo(f).fileName().startsWith("config.json.damaged")) kept = eklo::core::read_file_bytes(f) == damaged;
    }
    EXPECT_TRUE(kept);
    lab->close();
    EXPECT_TRUE(lab->is_destroyed());
}

TEST(RecognitionLab, RecognisesTheShownCropAndStepsThroughTheBatch) {
    LabFolder folder;
    const auto first = drawn_crop(11, "book_7_p012_01", 12, 1);
    // Seven by six lines against the first crop's nine by nine, so a grid left over from the first
    // crop would fail the size check below.
    const auto second = drawn_crop(12, "book_7_p012_02", 12, 2, 7, 6);
    RecognitionLab lab(nullptr, std::nullopt, folder.path());
    lab._apply_profile(CUSTOM);
    // The crops are drawn with stones and no markup, which is why the markups are expected to be
    // empty after recognition.
    lab.set_setting("content_type", "stones_only");
    lab.load_book_diagram_batch({first.diagram, second.diagram});
    ASSERT_EQ(lab.current_diagram_idx, 0);
    EXPECT_FALSE(lab.image_label()->pixmap().isNull());

    ASSERT_TRUE(lab.recognize()) << lab.status_text().toStdString();
    ASSERT_TRUE(lab.grid_info.has_value());
    EXPECT_EQ(lab.grid_info->grid_size, first.truth.grid_size);
    EXPECT_EQ(lab.stones, first.truth.stones);
    EXPECT_TRUE(lab.markups.empty());
    // Page and diagram number come from the record that drawn_crop attaches to the crop.
    EXPECT_TRUE(lab.results_text().contains("Page 12, diagram 1"));
    EXPECT_TRUE(lab.results_text().contains("Stones: "));

    lab.next_diagram();
    EXPECT_EQ(lab.current_diagram_idx, 1);
    EXPECT_FALSE(lab.grid_info.has_value()); // the first crop's result is not shown over the second
    EXPECT_EQ(lab.current_image.size(), second.diagram.image.size());
    EXPECT_NE(lab.current_image.data, lab.diagrams[1].image.data); // a copy, the batch's crop stays
    lab.next_diagram();                                            // past the end: stays
    EXPECT_EQ(lab.current_diagram_idx, 1);
    // Grid detection alone fills grid_info, without a full recognition before it.
    ASSERT_TRUE(lab.detect_grid());
    EXPECT_EQ(lab.grid_info->grid_size, second.truth.grid_size);

    // Loading a new batch replaces the old one. A white image has no lines to find, and the two
    // calls report that in different words.
    lab.load_book_diagram_batch({LabDiagram{cv::Mat(120, 120, CV_8UC3, cv::Scalar(255, 255, 255)), "blank", {}}});
    EXPECT_FALSE(lab.detect_grid());
    EXPECT_EQ(lab.status_text(), "Grid not detected.");
    EXPECT_FALSE(lab.recognize());
    EXPECT_EQ(lab.status_text(), "Recognition failed: grid not detected");
}

TEST(RecognitionLab, SavesThroughTheBookSideAsTheTogglesSay) {
    LabFolder folder;
    ScriptedDialogs boxes;
    auto sink = std::make_shared<RecordingSink>();
    auto crop = drawn_crop(21, "book_7_p012_03", 12, 3);
    // Both ends of a range count: columns 1 to 9 are 9 - 1 + 1 = 9 lines, rows 11 to 19 are 19 -
    // 11 + 1 = 9, which gives the "9x9" expected below and matches the drawn crop. The range has
    // to be in the record before the batch and the book context copy it.
    crop.diagram.record.insert("_book_geometry",
                               QVariantMap{{"col_from", 1}, {"col_to", 9}, {"row_from", 11}, {"row_to", 19}});
    RecognitionLab lab(nullptr, std::nullopt, folder.path());
    lab.load_book_diagram_batch({crop.diagram});

    // save_result() is refused in three ways before the sink is reached: nothing recognised, no
    // book, and neither target switched on. The test lifts these one at a time.
    EXPECT_FALSE(lab.save_result()); // nothing recognised yet
    EXPECT_TRUE(lab.status_text().startsWith("Recognize the diagram"));
    ASSERT_TRUE(lab.recognize());
    EXPECT_FALSE(lab.save_result()); // opened without a book
    EXPECT_TRUE(lab.status_text().contains("no book"));

    // The test keeps its own pointer to the sink, so it can read the recorded calls after the Lab
    // has used it.
    lab.book_diagram_context = eklo::recognition::BookDiagramContext{sink, crop.diagram.record, {}};
    lab.save_sgf_file_var.set(false);
    lab.save_sgf_db_var.set(false);
    EXPECT_FALSE(lab.save_result());
    EXPECT_TRUE(sink->calls.empty());

    lab.save_sgf_file_var.set(true);
    const auto saved = lab.save_result();
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_TRUE(sink->calls[0].save_file);
    EXPECT_FALSE(sink->calls[0].save_db);
    EXPECT_EQ(sink->calls[0].stones, crop.truth.stones.size());
    // The diagram's own settings: its stored range tells the grid to expect.
    EXPECT_EQ(sink->calls[0].settings.value("expected_grid_size").toString(), "9x9");
    EXPECT_TRUE(lab.status_text().contains("/out/7-012-03.sgf"));
    // The saved setup is handed on with the crop's place in the batch, counted from 0.
    EXPECT_EQ(sink->shared, std::vector<int>{0});

    // The sink records the call and then throws. The Lab has to turn the exception into an error
    // dialog and a status line and return no result, and must not go on to share the setup.
    sink->failure = "database is locked";
    boxes.expect(DialogCall::Error, RecognitionLab::TITLE);
    EXPECT_FALSE(lab.save_result());
    EXPECT_TRUE(boxes.calls().back().message.contains("database is locked"));
    EXPECT_EQ(lab.status_text(), "Not saved: database is locked");
    EXPECT_EQ(sink->shared.size(), 1u); // nothing handed on from a failed save
}

TEST(RecognitionLab, SaveProfileAsWritesTheSettingsAndAppliesThem) {
    LabFolder folder;
    folder.profile("book", {{"content_type", "numbered"}});
    RecognitionLab lab(nullptr, std::nullopt, folder.path());
    lab._apply_profile("book");
    // This change moves the Lab off "book" to custom preferences, so the settings saved next are a
    // mix: "side" from here and "numbered" from the profile.
    lab.set_setting("board_type", "side");
    lab.save_profile_as("book side");
    EXPECT_EQ(lab.current_profile, "book side");
    // Read back through a new RecognitionSettings, so the check sees the file and not the Lab's
    // memory.
    const QVariantMap stored = RecognitionSettings(folder.path()).load_profile("book side");
    EXPECT_EQ(stored.value("board_type").toString(), "side");
    EXPECT_EQ(stored.value("content_type").toString(), "numbered");
    EXPECT_EQ(stored.value("_profile_name").toString(), "book side");
    // The base name belongs to custom preferences; a saved profile carries only its own name.
    EXPECT_FALSE(stored.contains("_base_profile_name"));
    // A name that would lead out of the profiles folder is refused, and the list below shows no
    // extra profile.
    EXPECT_THROW(lab.save_profile_as("../outside"), eklo::core::ValueError);
    EXPECT_EQ(RecognitionSettings(folder.path()).list_profiles(), QStringList({"book", "book side"}));

    // Typing the name of a profile that exists asks before its file is replaced.
    ScriptedDialogs boxes;
    QPushButton *save_as = nullptr;
    // The button is found by its exact label, so renaming it means changing this test as well.
    for (QPushButton *b : lab.findChildren<QPushButton *>())
        if (b->text() == "Save Profile As...") save_as = b;
    ASSERT_NE(save_as, nullptr);
    // The setting now differs from what "book" holds, so an unwanted overwrite would change the
    // bytes compared below.
    lab.set_setting("board_type", "corner");
    const QByteArray before = eklo::core::read_file_bytes(RecognitionSettings(folder.path()).profile_path("book"));
    // The spaces around the typed name are dropped before the lookup, so " book " still meets the
    // existing profile and brings up the question. Answering "no" leaves both the file and the
    // custom preferences as they were.
    boxes.expect(DialogCall::String, "Save Profile").answer_with(QString(" book "));
    boxes.expect(DialogCall::YesNo, RecognitionLab::TITLE).answer_with(false);
    save_as->click();
    EXPECT_EQ(eklo::core::read_file_bytes(RecognitionSettings(folder.path()).profile_path("book")), before);
    EXPECT_EQ(lab.current_profile, CUSTOM);
    boxes.expect(DialogCall::String, "Save Profile").answer_with(QString("book"));
    boxes.expect(DialogCall::YesNo, RecognitionLab::TITLE).answer_with(true);
    save_as->click();
    EXPECT_EQ(RecognitionSettings(folder.path()).load_profile("book").value("board_type").toString(), "corner");
    EXPECT_EQ(lab.current_profile, "book");
    boxes.expect(DialogCall::String, "Save Profile").answer_with(QString("fresh")); // a new name: no question
    save_as->click();
    // Every queued answer has been used, so each expected dialog did appear.
    EXPECT_EQ(boxes.remaining(), 0);
    EXPECT_EQ(lab.current_profile, "fresh");
}

TEST(RecognitionLab, Screenshot) {
    LabFolder folder;
    folder.profile("book", {{"content_type", "stones_only"}});
    const auto crop = drawn_crop(31, "book_7_p012_01", 12, 1, 10, 8);
    RecognitionLab lab(nullptr, std::nullopt, folder.path());
    lab._apply_profile("book");
    lab.load_book_diagram_batch({crop.diagram, drawn_crop(32, "book_7_p012_02", 12, 2).diagram});
    ASSERT_TRUE(lab.recognize());
    lab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lab));
    // The picture is written only when the variable names a folder; otherwise the test just checks
    // that the window shows with a recognised crop.
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!out.isEmpty()) lab.grab().save(QDir(out).filePath("recognition_lab.png"));
    EXPECT_TRUE(lab.recognize_button()->isVisible());
}

} // namespace
