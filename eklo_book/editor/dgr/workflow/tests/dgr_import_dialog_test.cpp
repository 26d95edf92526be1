// The "Import Structured DGR" window offscreen and its window-free steps: profiles with their own
// field values, earlier labels, the saved record, the range checks, the chapters of a folder, the
// series plan limited to the range, the import question and the output folder.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/workflow/dgr_import_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_series_profiles.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>

namespace eklo::book::editor::dgr_workflows {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// Tests the structured import in two layers: the steps that need no window, then the window
// itself, worked through its fields and buttons. The steps refuse bad input by throwing a
// ValueError, and the window shows the same words in an error box. Each profile keeps its own
// field values, which stay in memory while profiles are switched and reach the settings file on
// Close, Preview, Import or a saved mapping. The window tests therefore check the stored JSON as
// well as the fields.
TEST(StructuredImportSteps, RangesMustBeRisingWholeNumbersFromOne) {
    struct Case {
        QString first, last;
        std::optional<std::pair<int, int>> range;
    };
    const Case cases[] = {
        {"1", "999", std::make_pair(1, 999)},
        {" 3 ", "3", std::make_pair(3, 3)},
        {"0", "5", std::nullopt},
        {"6", "5", std::nullopt},
        {"-1", "5", std::nullopt},
        {"a", "5", std::nullopt},
        {"1", "", std::nullopt},
        {"1.5", "3", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.first + " / " + c.last).toStdString());
        if (c.range) {
            EXPECT_EQ(import_range(c.first, c.last), *c.range);
        } else {
            try {
                import_range(c.first, c.last);
                ADD_FAILURE() << "accepted";
            } catch (const core::ValueError &e) {
                EXPECT_STREQ(e.what(), "Enter a valid range");
            }
        }
    }
}

TEST(StructuredImportSteps, ProfileValuesFallBackToTheirDefaults) {
    // The default folder is derived from the PDF: /books/go/book.pdf gives /books/go/DGR. Flags
    // are held as the strings "0" and "1".
    const QJsonObject defaults = profile_values({}, "/books/go/book.pdf");
    EXPECT_EQ(defaults, (QJsonObject{{"folder", "/books/go/DGR"},
                                     {"output", ""},
                                     {"template", "{prefix}-{H1}-{number}.DGR"},
                                     {"mapping", ""},
                                     {"use_captions", "0"},
                                     {"zero_is_base", "1"}}));
    // Without a PDF there is no place to derive a folder from, so the field stays empty.
    EXPECT_EQ(profile_values({}, QString()).value("folder").toString(), QString());
    // Flags may be stored as a bool or a number and come out as strings: true becomes "1" and 0
    // becomes "0". A key that is not among the defaults is dropped.
    const QJsonObject stored{{"folder", "/dgr"}, {"use_captions", true}, {"zero_is_base", 0}, {"unknown", "x"}};
    const QJsonObject values = profile_values(stored, "/books/go/book.pdf");
    EXPECT_EQ(values.value("folder").toString(), QStringLiteral("/dgr"));
    EXPECT_EQ(values.value("use_captions").toString(), QStringLiteral("1"));
    EXPECT_EQ(values.value("zero_is_base").toString(), QStringLiteral("0"));
    EXPECT_FALSE(values.contains("unknown"));
    // A label that matches no profile opens the first one instead of failing.
    EXPECT_EQ(known_profile("Something else"), SERIES_PROFILES()[0].first);
    EXPECT_EQ(profile_code("Chapter 4: games / figures"), QStringLiteral("games"));
}

TEST(StructuredImportSteps, ChaptersOfTheFolderWithinTheRange) {
    QTemporaryDir dir;
    // Chapter 3 is missing, chapter 2 has two files and one file does not fit the template, so
    // gaps, repeats and foreign files are covered together.
    for (const QString &name : {"S-1-1.DGR", "S-2-1.DGR", "S-2-2.DGR", "S-4-1.DGR", "notes.txt"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content is no DGR data, so the chapters have to come from the file names alone.
        file.write("x");
    }
    struct Case {
        int first, last;
        QString selection; // empty: refused
    };
    // Chapter 2 is listed once for its two files. Range 3-4 shrinks to "4", while 3-3 lies wholly
    // in the gap and is refused, as is 5-7 beyond the last chapter.
    const Case cases[] = {{1, 999, "1,2,4"}, {2, 3, "2"}, {3, 4, "4"}, {5, 7, ""}, {3, 3, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "-" << c.last);
        if (!c.selection.isEmpty()) {
            EXPECT_EQ(chapter_selection(dir.path(), DEFAULT_TEMPLATE, c.first, c.last), c.selection);
        } else {
            try {
                chapter_selection(dir.path(), DEFAULT_TEMPLATE, c.first, c.last);
                // Reached only if nothing was thrown, so an accepted range counts as a failure.
                ADD_FAILURE() << "accepted";
            } catch (const core::ValueError &e) {
                EXPECT_STREQ(e.what(), "No DGR chapters in the selected range");
            }
        }
    }
}

// Makes one target per page, always at position 1, so the number of pages is also the number of
// links of the record.
structured_series::SeriesRecord series_record(int chapter, const QString &source, const QList<int> &pages) {
    structured_series::SeriesRecord record;
    record.chapter = chapter;
    record.source = source;
    for (int page : pages) {
        structured_series::SeriesTarget target;
        target.text.page = page;
        target.text.position = 1;
        record.targets << target;
    }
    return record;
}

TEST(StructuredImportSteps, SeriesPlansAreLimitedToTheRange) {
    structured_series::SeriesPlan plan;
    plan.records = {series_record(1, "a", {10, 11}), series_record(2, "b", {20}), series_record(3, "c", {30, 31, 40})};
    // The sum of the targets above: 2 + 1 + 3. The limiting step has to bring it down together
    // with them.
    plan.link_count = 6;
    struct Case {
        bool chapters;
        int first, last;
        QStringList sources;
        QList<int> targets; // per kept record
        int links;
    };
    // A chapter range keeps or drops whole records: 2-3 leaves b and c with 1 + 3 = 4 links. A
    // page range cuts inside records: 11-30 takes page 10 from a and pages 31 and 40 from c,
    // leaving one link each. A record left without targets, as in 21-29, goes too.
    const Case cases[] = {
        {true, 2, 3, {"b", "c"}, {1, 3}, 4},
        {true, 5, 9, {}, {}, 0},
        {false, 11, 30, {"a", "b", "c"}, {1, 1, 1}, 3},
        {false, 21, 29, {}, {}, 0},
        {false, 1, 999, {"a", "b", "c"}, {2, 1, 3}, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.chapters << " " << c.first << "-" << c.last);
        // The limit is applied in place, so each case works on its own copy of the full plan.
        structured_series::SeriesPlan limited = plan;
        limit_series_plan(limited, c.chapters, c.first, c.last);
        QStringList sources;
        QList<int> targets;
        for (const auto &record : limited.records) {
            sources << record.source;
            targets << int(record.targets.size());
        }
        EXPECT_EQ(sources, c.sources);
        EXPECT_EQ(targets, c.targets);
        EXPECT_EQ(limited.link_count, c.links);
    }
}

TEST(StructuredImportSteps, TheImportQuestionNamesUnplacedFilesAndTheFirstFiveWarnings) {
    ImportPlan plan;
    // Empty records are enough, since the question counts them. The number of links comes from
    // link_count, not from the targets.
    plan.records.resize(3);
    plan.link_count = 7;
    struct Case {
        QStringList unmapped, warnings;
        QString question;
    };
    const QString head = QStringLiteral("Write 3 SGFs and update 7 book links?");
    const QString unplaced = QStringLiteral("2 DGR files have no book placement. Their book links will be skipped; "
                                            "you can add and map those diagrams later.");
    // The note on unplaced files comes before the warnings. With six warnings the count still says
    // 6, but w6 is not listed.
    const Case cases[] = {
        {{}, {}, head},
        {{"a.dgr", "b.dgr"}, {}, head + "\n\n" + unplaced},
        {{}, {"w1", "w2", "w3", "w4", "w5", "w6"}, head + "\n\nWarnings: 6.\nw1\nw2\nw3\nw4\nw5"},
        {{"a.dgr", "b.dgr"}, {"w1"}, head + "\n\n" + unplaced + "\n\nWarnings: 1.\nw1"},
    };
    for (const Case &c : cases) {
        // One plan serves all cases, so both lists are replaced each time, also when they are
        // empty.
        plan.unmapped_sources = c.unmapped;
        plan.warnings = c.warnings;
        EXPECT_EQ(import_question(plan), c.question);
    }
    // An output field of spaces counts as empty and falls back to SGF_Chapters inside the DGR
    // folder; a folder that was entered is taken as it is.
    EXPECT_EQ(import_output_folder("  ", "/books/DGR"), QStringLiteral("/books/DGR/SGF_Chapters"));
    EXPECT_EQ(import_output_folder("/out", "/books/DGR"), QStringLiteral("/out"));
}

class StructuredImportWindow : public ::testing::Test {
protected:
    void SetUp() override { settings = std::make_unique<BookEditorSettings>(dir.filePath("editor.json")); }

    // The fixture owns the window, so the returned pointer holds until the next open() or the end
    // of the test. Book id 12 gives the settings key ending in _12. The PDF need not exist,
    // because only its folder is used for the default DGR folder.
    StructuredDgrImportWindow *open() {
        WorkflowViewer viewer;
        viewer.book_id = 12;
        viewer.pdf_path = dir.filePath("book.pdf");
        viewer.settings_manager = settings.get();
        window = std::make_unique<StructuredDgrImportWindow>(viewer);
        return window.get();
    }
    // The signal is sent by hand because setCurrentText() alone does not count as a user's choice.
    void choose(const QString &label) {
        window->profile->setCurrentText(label);
        emit window->profile->activated(window->profile->currentIndex());
    }
    // Reads the file through a new settings object, so it shows what has been written to disk and
    // not what the window's own settings hold in memory.
    QJsonObject stored() const {
        BookEditorSettings reread(dir.filePath("editor.json"));
        return reread.get("structured_dgr_profiles_12").toObject();
    }
    // An unknown label fails here with its name instead of crashing on a null button. The
    // assertion leaves only this helper, and the test goes on.
    void click(const QString &label) {
        QPushButton *button = window->buttons.value(label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        button->click();
    }

    QTemporaryDir dir;
    std::unique_ptr<BookEditorSettings> settings;
    // Declared after the settings it points to, so it is destroyed before them.
    std::unique_ptr<StructuredDgrImportWindow> window;
};

TEST_F(StructuredImportWindow, EarlierLabelsOpenAsTheCurrentOnesWithTheirValues) {
    const QString tasks = QStringLiteral("Chapter 3: problems (tree)");
    // The record is written under earlier Russian labels, with the tasks profile present under
    // both its names. It has to be in place before the window opens, because the window fills its
    // form from it.
    settings->set("structured_dgr_profiles_12",
                  QJsonObject{{"profile", QString::fromUtf8("Глава 3: задачи (tree)")},
                              {"scope", "pages"},
                              {"first", "5"},
                              {"last", "9"},
                              {"profiles", QJsonObject{{QString::fromUtf8("Глава 3: задачи (tree)"),
                                                        QJsonObject{{"folder", "/old"}}},
                                                       {tasks, QJsonObject{{"folder", "/current"}}},
                                                       {QString::fromUtf8("Главы: варианты исходной позиции"),
                                                        QJsonObject{{"template", "{chapter}-{number}.dgr"}}}}}});
    StructuredDgrImportWindow *w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Import Structured DGR"));
    EXPECT_EQ(w->profile->currentText(), tasks);
    // Where both names have values, those under the current label win over "/old".
    EXPECT_EQ(w->folder->text(), QStringLiteral("/current"));
    EXPECT_TRUE(w->pages->isChecked());
    EXPECT_EQ(w->first->text(), QStringLiteral("5"));
    EXPECT_EQ(w->last->text(), QStringLiteral("9"));
    choose(SERIES_PROFILES()[0].first);
    // The first profile has values only under its earlier label, so they are carried over, and the
    // old placeholder {chapter} becomes {H1}.
    EXPECT_EQ(w->template_box->currentText(), QStringLiteral("{H1}-{number}.dgr"));
}

TEST_F(StructuredImportWindow, EachProfileKeepsItsValuesAndOnlyTheFirstHasMappingOptions) {
    StructuredDgrImportWindow *w = open();
    const QString first = SERIES_PROFILES()[0].first, games = SERIES_PROFILES()[3].first;
    EXPECT_EQ(w->profile->currentText(), first);
    EXPECT_EQ(w->folder->text(), QDir(dir.path()).filePath("DGR"));
    EXPECT_EQ(w->first->text(), QStringLiteral("1"));
    EXPECT_EQ(w->last->text(), QStringLiteral("999"));
    EXPECT_TRUE(w->description->text().startsWith("Chapters are independent;"));
    // Three line breaks, so the first profile's description has four lines.
    EXPECT_EQ(w->description->text().count('\n'), 3);
    // The spaces are part of the test: the value has to come back trimmed when the profile is
    // chosen again.
    w->folder->setText("  /positions  ");
    w->use_captions->setChecked(true);
    choose(games);
    // The games profile has no values yet and shows the defaults, not what was just typed for the
    // first profile.
    EXPECT_EQ(w->folder->text(), QDir(dir.path()).filePath("DGR"));
    EXPECT_FALSE(w->use_captions->isChecked());
    // These four fields matter only to the mapping profile; the folder, checked next, is used by
    // the others too.
    for (QWidget *field :
         std::initializer_list<QWidget *>{w->template_box, w->mapping, w->use_captions, w->zero_is_base})
        EXPECT_FALSE(field->isEnabled());
    EXPECT_TRUE(w->folder->isEnabled());
    EXPECT_EQ(w->description->text(), QStringLiteral("Existing series profile with its original filename and "
                                                     "conversion rules.\nThe selected range limits which book "
                                                     "links are updated."));
    w->folder->setText("/games");
    choose(first);
    EXPECT_EQ(w->folder->text(), QStringLiteral("/positions"));
    EXPECT_TRUE(w->use_captions->isChecked());
    EXPECT_TRUE(w->mapping->isEnabled());
    EXPECT_FALSE(settings->get("structured_dgr_profiles_12").isObject()); // switching writes nothing
    click("Close");
    // The fixture still holds the object after Close, so it can be asked whether its window is
    // gone.
    EXPECT_TRUE(w->is_destroyed());
    const QJsonObject saved = stored();
    EXPECT_EQ(saved.value("profile").toString(), first);
    EXPECT_EQ(saved.value("scope").toString(), QStringLiteral("chapters"));
    const QJsonObject profiles = saved.value("profiles").toObject();
    // Typed before switching away from games and written only now: Close saves the values of every
    // visited profile, not just the one on show.
    EXPECT_EQ(profiles.value(games).toObject().value("folder").toString(), QStringLiteral("/games"));
    EXPECT_EQ(profiles.value(first).toObject(), (QJsonObject{{"folder", "/positions"},
                                                             {"output", ""},
                                                             {"template", "{prefix}-{H1}-{number}.DGR"},
                                                             {"mapping", ""},
                                                             {"use_captions", "1"},
                                                             {"zero_is_base", "1"}}));
}

TEST_F(StructuredImportWindow, RefusalsAreShownAndRememberTheForm) {
    QDir(dir.path()).mkpath("DGR");
    // Chapters 1 and 4 leave a gap, so range 2-3 is valid as numbers and still finds nothing.
    for (const QString &name : {"S-1-1.DGR", "S-4-1.DGR"}) {
        QFile file(QDir(dir.filePath("DGR")).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString profile, first, last, button, title, message;
    };
    const QString first = SERIES_PROFILES()[0].first, tasks = SERIES_PROFILES()[2].first;
    // The rows run through the same window in this order. The tasks row has a valid range, so its
    // refusal is due to the profile alone.
    const Case cases[] = {
        {first, "0", "3", "Preview mapping", "Import DGR", "Enter a valid range"},
        {first, "4", "3", "Import", "Import DGR", "Enter a valid range"},
        {first, "5", "7", "Preview mapping", "Import DGR", "No DGR chapters in the selected range"},
        {first, "2", "3", "Import", "Import DGR", "No DGR chapters in the selected range"},
        {first, "0", "3", QString::fromUtf8("Visual mapping\u2026"), "Visual mapping", "Enter a valid range"},
        {tasks, "1", "3", QString::fromUtf8("Visual mapping\u2026"), "Visual mapping",
         "Visual mapping is available for the Chapters: initial position variations profile."},
    };
    StructuredDgrImportWindow *w = open();
    for (const Case &c : cases) {
        SCOPED_TRACE((c.button + " " + c.first + "-" + c.last).toStdString());
        choose(c.profile);
        w->first->setText(c.first);
        w->last->setText(c.last);
        // A new script per case, so one box of the expected kind and title has to come from this
        // click alone.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, c.title);
        click(c.button);
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, c.message);
        // A refusal leaves the window open, ready for the next attempt.
        EXPECT_FALSE(w->is_destroyed());
    }
    // Preview and Import remembered before refusing.
    EXPECT_EQ(stored().value("first").toString(), QStringLiteral("2"));
}

TEST_F(StructuredImportWindow, VisualMappingTakesTheSavedMappingBack) {
    StructuredDgrImportWindow *w = open();
    std::optional<MappingWindowArgs> opened;
    // Stands in for the mapping window: it records the arguments and opens nothing, so the test
    // can play that window's part.
    w->open_chapter_mapping = [&](const MappingWindowArgs &args) { opened = args; };
    w->pages->setChecked(true);
    w->first->setText("20");
    w->last->setText("40");
    w->zero_is_base->setChecked(false);
    click(QString::fromUtf8("Visual mapping\u2026"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->folder, QDir(dir.path()).filePath("DGR"));
    EXPECT_EQ(opened->template_text, DEFAULT_TEMPLATE);
    EXPECT_EQ(opened->scope, QStringLiteral("pages"));
    // The range reaches the mapping window as checked whole numbers, not as the text of the
    // fields.
    EXPECT_EQ(opened->first, 20);
    EXPECT_EQ(opened->last, 40);
    EXPECT_FALSE(opened->zero_is_base);
    // Opening the mapping leaves the settings alone; they are written once a mapping is saved.
    EXPECT_FALSE(settings->get("structured_dgr_profiles_12").isObject());
    // Plays the mapping window's save. The file does not exist, so the path is taken over without
    // being read.
    opened->on_saved(dir.filePath("map.json"));
    EXPECT_EQ(w->mapping->text(), dir.filePath("map.json"));
    // The path is stored at once under the first profile, without waiting for Close.
    EXPECT_EQ(stored().value("profiles").toObject().value(SERIES_PROFILES()[0].first).toObject().value("mapping"),
              dir.filePath("map.json"));
}

TEST_F(StructuredImportWindow, TheFormReadsTopToBottomAndTheButtonsLeftToRight) {
    StructuredDgrImportWindow *w = open();
    w->show();
    // Lets the layout settle; before that the positions compared below would not be final.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->size(), QSize(900, 650));
    EXPECT_EQ(w->minimumSize(), QSize(850, 620));
    // A widget's own coordinates count from its parent, so positions are mapped to the window
    // before they are compared.
    const auto top_of = [w](QWidget *widget) { return widget->mapTo(w, QPoint(0, 0)).y(); };
    const auto left_of = [w](QWidget *widget) { return widget->mapTo(w, QPoint(0, 0)).x(); };
    QStringList frames;
    QList<QGroupBox *> boxes = w->findChildren<QGroupBox *>();
    // findChildren() does not promise screen order, so the boxes are sorted by height before their
    // titles are read.
    std::sort(boxes.begin(), boxes.end(), [&](QGroupBox *a, QGroupBox *b) { return top_of(a) < top_of(b); });
    for (QGroupBox *box : boxes) frames << box->title();
    EXPECT_EQ(frames, (QStringList{"1. Range", "2. Diagram input profile", "Mapping profile options"}));
    QStringList fields;
    // Only labels placed directly on the central widget count as field names. The description and
    // the labels inside group boxes are passed over below.
    QList<QLabel *> labels = w->findChildren<QLabel *>();
    std::sort(labels.begin(), labels.end(), [&](QLabel *a, QLabel *b) { return top_of(a) < top_of(b); });
    for (QLabel *label : labels)
        if (label != w->description && label->parentWidget() == w->centralWidget()) fields << label->text();
    EXPECT_EQ(fields, (QStringList{"DGR folder", "SGF output", "Filename template", "Saved mapping (optional)"}));
    EXPECT_LT(top_of(w->mapping), top_of(w->use_captions));
    EXPECT_LT(top_of(w->zero_is_base), top_of(w->description));
    EXPECT_EQ(w->use_captions->text(),
              QStringLiteral("Match captions (otherwise use diagram order within each chapter)"));
    EXPECT_EQ(w->zero_is_base->text(), QStringLiteral("Diagram 0 is a base position, not a book diagram"));
    const QStringList order{QString::fromUtf8("Reusable workflows\u2026"), QString::fromUtf8("Visual mapping\u2026"),
                            "Preview mapping", "Import", "Close"};
    // Compares each button with its left neighbour, hence the start at 1: it has to lie further
    // right and at the same height.
    for (qsizetype i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(order[i].toStdString());
        EXPECT_LT(left_of(w->buttons.value(order[i - 1])), left_of(w->buttons.value(order[i])));
        EXPECT_EQ(top_of(w->buttons.value(order[i - 1])), top_of(w->buttons.value(order[i])));
    }
    EXPECT_GT(top_of(w->buttons.value("Import")), top_of(w->description));
    // The picture of the window, to look at.
    EXPECT_TRUE(w->grab().save(QDir(EKLO_TEST_OUTPUT_DIR).filePath("structured_dgr_import_window.png")));
}

TEST_F(StructuredImportWindow, EntireBookWithoutAReadablePdf) {
    StructuredDgrImportWindow *w = open();
    // Values other than the defaults, so the button is seen to replace both.
    w->first->setText("4");
    w->last->setText("5");
    // By chapters the whole book is simply 1 to 999, which needs no PDF.
    click("Entire book");
    EXPECT_EQ(w->first->text(), QStringLiteral("1"));
    EXPECT_EQ(w->last->text(), QStringLiteral("999"));
    w->pages->setChecked(true);
    click("Entire book");
    // By pages the end is the page count of the PDF. The file is not there, so the count is 0.
    EXPECT_EQ(w->last->text(), QStringLiteral("0"));
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
