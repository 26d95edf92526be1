/*
 * Drives the profile editor, the page label dialog and the caption chooser by calling their
 * methods and reading their widgets directly. The Book fixture fills a temporary SQLite shelf,
 * makes it the active database profile and hands the dialogs a ProfileHost with the book id, the
 * settings and a frame lookup. Message boxes go through ScriptedDialogs: a test queues the box it
 * expects, runs the action that raises it, then may read the recorded message. The clash between
 * two windows runs on PostgreSQL instead and is skipped when no server answers.
 */
#include "eklo_book/editor/profiles/diagram_profile_dialog.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
namespace pd = eklo::book::editor::diagram_profile_dialog;
namespace dp = eklo::book::editor::diagram_profiles;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

// A SQLite book with two H1 chapters (pages 1 and 5) and one H2 section, and three frames on page 3.
struct Book {
    // home must stay the first member: path and settings are initialised from it, and members are
    // destroyed in reverse order, so the directory outlives the settings that use it.
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    qint64 id = 0;
    BookEditorSettings settings{home.path("book_editor_config.json")};
    Book() {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        id = fx::insert_returning_key(c, "INSERT INTO books (book_name) VALUES ('B')", {}, "book_id");
        for (int page = 1; page <= 8; ++page)
            c->execute("INSERT INTO book_pages (book_id, page_number) VALUES (?, ?)", {id, page});
        // The levels shape the scopes that the tests expect: the H1 entries on pages 1 and 5 split
        // the eight pages into 1–4 and 5–8, while the single H2 entry gives one section, 6–8.
        for (const auto &[page, level, name] :
             QList<std::tuple<int, int, const char *>>{{1, 1, "Глава 1"}, {5, 1, "Глава 2"}, {6, 2, "Раздел"}}) {
            const qint64 content = fx::insert_returning_key(
                c, "INSERT INTO book_contents (book_id, num_page, level) VALUES (?, ?, ?)", {id, page, level},
                "content_id");
            c->execute("INSERT INTO content_translations (content_id, language, name) VALUES (?, 'ru', ?)",
                       {content, u8(name)});
        }
        // Commit before closing, or the rows would be lost. The host carries no connection, so the
        // dialogs reach the shelf through the profile activated below.
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    }
    // The host points to this Book's settings, so the Book must outlive each dialog built from it.
    // The lambda keeps its own copy of the frames and answers for page 3 alone; other pages get an
    // empty list. Frame number 3 is absent, so row index, frame number and frame id all differ:
    // row 2 is frame 4 with id 104.
    pd::ProfileHost host(QList<pd::PageFrame> frames = {
                             {1, 101, u8("Диа. 5")}, {2, 102, u8("Диа. 6")}, {4, 104, u8("Рисунок")}}) {
        return {id, &settings, 8, 3, [frames](int page) { return page == 3 ? frames : QList<pd::PageFrame>(); }};
    }
};

TEST(DiagramProfileEditor, ScopesCustomizeAndInherit) {
    Book book;
    pd::DiagramProfileDialog editor(nullptr, book.host());
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Diagram profile / Book %1").arg(book.id));
    EXPECT_EQ(editor.scope_names(), (QStringList{"Book defaults", u8("Глава 1 (1–4)"), u8("Глава 2 (5–8)")}));
    EXPECT_EQ(editor.profile().value("chapter_ranges").toArray().size(), 2);
    EXPECT_EQ(editor.status_text(), "Book rules");
    EXPECT_EQ(editor.listed_types().value(0), std::pair(u8("Диаграмма"), u8("Диа. {number}")));
    if (const QString dir = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !dir.isEmpty())
        editor.grab().save(QDir(dir).filePath("diagram_profile_dialog.png"));

    // Index 0 is the book itself, so 2 means the second chapter. It has no override yet, hence it
    // shows the book's rules with the fields locked until customize_section gives it a copy of its
    // own.
    editor.choose_scope(2);
    EXPECT_EQ(editor.status_text(), u8("Inherited from book — click Customize section to change"));
    EXPECT_FALSE(editor.name_field->isEnabled());
    EXPECT_FALSE(editor.add_button->isEnabled());
    EXPECT_FALSE(editor.id_field->isEnabled());
    editor.customize_section();
    EXPECT_EQ(editor.status_text(), "Section override");
    EXPECT_TRUE(editor.name_field->isEnabled());
    editor.name_field->setText(u8("Схема"));
    editor.choose_scope(0); // the edit goes into the override only
    EXPECT_EQ(editor.listed_types().value(0).first, u8("Диаграмма"));
    editor.choose_scope(2);
    EXPECT_EQ(editor.listed_types().value(0).first, u8("Схема"));
    // Going back to the book's rules drops the override, the renamed type included, which leaves
    // the chapters array empty.
    editor.inherit_book_rules();
    EXPECT_EQ(editor.status_text(), "Book rules");
    EXPECT_TRUE(editor.profile().value("chapters").toArray().isEmpty());
    editor.destroy_window();
}

TEST(DiagramProfileEditor, TypesPlaceholdersAndCheck) {
    Book book;
    pd::DiagramProfileDialog editor(nullptr, book.host());
    editor.check();
    // Each hit reads as type name, number found and the caption formatted from it. The letter in
    // 17б belongs to the number and survives.
    EXPECT_EQ(editor.result_text(), u8("Диаграмма: 12 → Диа. 12 | Фигура: 3 → Фиг. 3 | Базовая позиция: 1 → Базовая "
                                       "Диа. 1 | Ответ: 17б → Ответ 17б"));
    editor.add_type();
    editor.add_type();
    // Reads the profile anew on each call, so a check sees the types as they stand after the
    // latest edit.
    const auto ids = [&] {
        QStringList out;
        for (const QJsonValue &t : editor.profile().value("types").toArray())
            out << t.toObject().value("id").toString();
        return out;
    };
    EXPECT_TRUE(ids().contains("custom_1") && ids().contains("custom_2"));
    EXPECT_EQ(editor.id_field->text(), "custom_2");
    EXPECT_EQ(editor.caption_field->text(), "Custom 2 {number}");
    // select_type takes a position, so the id is first looked up in the current order of types.
    // custom_2 stays while custom_1 is removed, and the next added type takes the freed number 1
    // again.
    editor.select_type(int(ids().indexOf("custom_1")));
    editor.remove_type();
    EXPECT_FALSE(ids().contains("custom_1"));
    editor.add_type();
    EXPECT_EQ(editor.id_field->text(), "custom_1");

    const struct {
        const char *caption, *mode, *placeholder, *result, *result_mode;
    } cases[] = {
        {"Ответ {number}", "required", "{LETTER}", "Ответ {LETTER}", "required"},
        {"Ответ  ", "none", "{LETTER}", "Ответ {LETTER}", "required"},
        {"Ответ {number|LETTER}", "optional", "{letter}", "Ответ {letter}", "optional"},
    };
    // One editor serves all rows, so caption and mode are both set again in each pass. In row one
    // the old placeholder is replaced in place. In row two there is none: the trailing blanks
    // shrink to one, the placeholder is appended, and the mode moves from none to required because
    // the caption now carries a number. In row three the optional mode is kept.
    for (const auto &c : cases) {
        editor.caption_field->setText(u8(c.caption));
        editor.number_choice->setCurrentText(c.mode);
        editor.insert_placeholder(c.placeholder);
        EXPECT_EQ(editor.caption_field->text(), u8(c.result)) << c.caption;
        EXPECT_EQ(editor.number_choice->currentText(), c.result_mode) << c.caption;
    }
    // Restores a caption that the type's own aliases recognise. Otherwise check would stop at
    // validation and never get as far as reporting that the sample has no matches.
    editor.caption_field->setText("Custom 1 {number}");
    editor.sample_field->setText("nothing here");
    editor.check();
    EXPECT_EQ(editor.result_text(), "No matches");
    // A caption its own aliases do not recognise fails the validation; the message is the result.
    editor.caption_field->setText(u8("Ответ {number}"));
    editor.check();
    EXPECT_EQ(editor.result_text(), "The standard caption must be recognized by the aliases of its own type");
    editor.destroy_window();
}

TEST(DiagramProfileEditor, GroupingPresetSaveAndClose) {
    Book book;
    auto *editor = new pd::DiagramProfileDialog(nullptr, book.host());
    // The argument is a heading level, while grouping_choice counts from 0, so level 2 is index 1.
    // That is the index the refused change to level 3 must fall back to.
    editor->change_grouping(2);
    EXPECT_EQ(editor->scope_names(), (QStringList{"Book defaults", u8("Раздел (6–8)")}));
    EXPECT_EQ(editor->profile().value("section_heading_level").toInt(), 2);
    {
        // No H3 level exists: the error box, and the choice goes back.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Diagram grouping");
        editor->change_grouping(3);
        EXPECT_EQ(editor->grouping_choice->currentIndex(), 1);
    }
    // The preset only fills the open form. Storing it is a separate step, and close_action closes
    // without a question only once save_profile has succeeded.
    editor->apply_preset();
    EXPECT_TRUE(editor->enabled_box->isChecked());
    EXPECT_EQ(editor->sample_field->text(), u8("Диаграмма 123; см. Д. 123"));
    EXPECT_EQ(editor->result_text(), u8("Правила заполнены для всей книги и разделов. Нажмите Save profile."));
    EXPECT_TRUE(editor->save_profile());
    EXPECT_EQ(editor->result_text(),
              "Profile saved. Book text and diagrams are unchanged until you apply/import them.");
    EXPECT_TRUE(editor->close_action()); // nothing changed since the save
    delete editor;

    // Opening and closing on the default profile asks, since the shown type is written out in full.
    Book fresh;
    pd::DiagramProfileDialog untouched(nullptr, fresh.host());
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNoCancel, "Diagram profile"); // cancelled: the window stays
    EXPECT_FALSE(untouched.close_action());
    // The two attempts differ only in the answer. Without one the box counts as cancelled and
    // close_action returns false; false stands for No, which lets the window close without saving.
    boxes.expect(DialogCall::YesNoCancel, "Diagram profile").answer_with(false);
    EXPECT_TRUE(untouched.close_action());
    EXPECT_EQ(boxes.calls().back().message, "Save profile changes?");
}

// Needs PostgreSQL because only there does a stored profile carry a revision to compare; SQLite
// books keep theirs in the settings without one.
TEST(DiagramProfileEditor, TwoWindowsOnOneBook) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    ConnectionPtr c = schema.connect();
    create_bookshelf_schema(c, {.schema = schema.schema()});
    const qint64 id = fx::insert_returning_key(c, "INSERT INTO " + schema.schema() + ".books (book_name) VALUES ('B')",
                                               {}, "book_id");
    c->commit();
    c->close();
    fx::activate_profile(home, schema.config());
    BookEditorSettings settings(home.path("book_editor_config.json"));
    const pd::ProfileHost host{id, &settings, 4, 1, [](int) { return QList<pd::PageFrame>(); }};
    // Both windows must be built before either saves, so that both start from a book with no
    // stored profile. Opened after the first save, the second would hold the current revision and
    // its save would not clash.
    pd::DiagramProfileDialog first(nullptr, host), second(nullptr, host);
    // An assertion rather than an expectation, since without this first save the second would have
    // nothing to conflict with.
    ASSERT_TRUE(first.save_profile());
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Diagram profile");
    EXPECT_FALSE(second.save_profile());
    EXPECT_EQ(boxes.calls().back().message, "Profile was changed in another window. Reopen it before saving.");
    first.destroy_window();
    second.destroy_window();
}

TEST(PageLabels, AssignCheckAndClear) {
    Book book;
    QJsonObject profile = dp::defaults();
    // The dialog writes assigned and cleared labels straight into this profile object, so the
    // object has to outlive the dialog.
    pd::PageLabelsDialog labels(nullptr, book.host(), profile);
    EXPECT_EQ(labels.windowTitle(), "Diagram labels / current PDF page");
    EXPECT_EQ(labels.rows(), (QStringList{u8("1\tДиа. 5"), u8("2\tДиа. 6"), u8("4\tРисунок")}));
    labels.select_frame(1); // its title holds one caption: the form shows it
    EXPECT_EQ(labels.number_field->text(), "6");
    EXPECT_EQ(labels.type_choice->currentText(), u8("Диаграмма [diagram]"));
    labels.select_frame(0);
    // The blanks are trimmed before storing. The entry is keyed by the frame id 101, not by frame
    // number 1, and records the host's current page, 3.
    labels.number_field->setText(" 5 ");
    labels.assign_label();
    EXPECT_EQ(profile.value("labels").toObject().value("101").toObject(),
              (QJsonObject{{"type_id", "diagram"}, {"number", "5"}, {"page", 3}}));
    // Giving frame 104 the same type and number as frame 101 on the same page must fail, since a
    // link to that label could mean either frame.
    labels.select_frame(2);
    labels.type_choice->setCurrentIndex(0);
    labels.number_field->setText("5");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Diagram label");
    labels.assign_label();
    EXPECT_EQ(boxes.calls().back().message,
              "This label is already assigned to another frame on this page. Clear that assignment first.");
    // The same label on another page is no clash.
    QJsonObject elsewhere = dp::defaults();
    // Same type and number, but the stored label belongs to page 7 while the dialog works on page
    // 3.
    elsewhere["labels"] = QJsonObject{{"900", QJsonObject{{"type_id", "diagram"}, {"number", "5"}, {"page", 7}}}};
    pd::PageLabelsDialog other(nullptr, book.host(), elsewhere);
    other.select_frame(2);
    other.type_choice->setCurrentIndex(0);
    other.number_field->setText("5");
    other.assign_label();
    EXPECT_EQ(elsewhere.value("labels").toObject().value("104").toObject().value("number").toString(), "5");
    labels.select_frame(0);
    labels.clear_label();
    EXPECT_FALSE(profile.value("labels").toObject().contains("101"));
}

TEST(CaptionChooser, PreselectsTheSuggestedFrameOrTheFirst) {
    const QJsonObject scope = dp::defaults();
    const struct {
        int suggested;
        const char *frame, *label;
    } cases[] = {{3, "1", "1"}, {4, "4", "4"}, {1, "1", "1"}};
    // A suggested frame that is not among 1, 2 and 4 falls back to the first: 3 selects frame 1.
    // The label field is filled with the number of the frame chosen.
    for (const auto &c : cases) {
        pd::CaptionChooserDialog chooser(nullptr, scope, {1, 2, 4}, c.suggested, false);
        EXPECT_EQ(chooser.frame_choice->currentText(), c.frame) << c.suggested;
        EXPECT_EQ(chooser.label_field->text(), c.label) << c.suggested;
    }
    // The last argument places the caption. False puts it inside the token, before the closing @;
    // true leaves the token empty and writes the caption after it. In the second case the label is
    // left as prefilled from frame 4.
    pd::CaptionChooserDialog inside(nullptr, scope, {1, 2, 4}, 2, false);
    inside.label_field->setText(u8("17б"));
    inside.insert();
    EXPECT_EQ(inside.token(), u8("@DIAGRAM2:Диа. 17б@"));
    pd::CaptionChooserDialog outside(nullptr, scope, {1, 2, 4}, 4, true);
    outside.insert();
    EXPECT_EQ(outside.token(), u8("@DIAGRAM4:@Диа. 4"));
    pd::CaptionChooserDialog empty(nullptr, scope, {1}, 1, false);
    empty.label_field->setText("");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Diagram caption");
    empty.insert(); // a diagram needs its number
    EXPECT_FALSE(empty.token());

    Book book;
    boxes.expect(DialogCall::Info, "Diagram link");
    // The host has frames on page 3 only, so there is nothing to choose here: an information box
    // appears and no token is returned.
    EXPECT_EQ(pd::choose_caption(nullptr, book.host(), 5, 1), std::nullopt);
    EXPECT_EQ(boxes.calls().back().message, "First mark diagrams on this PDF page in Markup.");
}

} // namespace
