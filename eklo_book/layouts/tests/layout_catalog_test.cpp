/*
 * Checks the layout catalog and the page templates that users keep as JSON files. The folder of
 * these files comes from the environment variable EKLO_LAYOUT_TEMPLATES_DIR, so the fixture points
 * it at a temporary directory and clears it afterwards. Saving, importing, listing and deleting
 * work on that folder, and building the built-in catalog merges its templates into the layouts
 * they name. The variable belongs to the whole process: a test that sets it has to unset it, or
 * later tests would read the wrong folder.
 */
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_core/testing/test_files.h"
#include "layout_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::testing;

namespace {

class UserTemplates : public ::testing::Test {
protected:
    // The "user" subfolder is only named here, not created. write() creates it on demand, and a
    // first save has to create it too.
    void SetUp() override { qputenv("EKLO_LAYOUT_TEMPLATES_DIR", folder.filePath("user").toUtf8()); }
    void TearDown() override { qunsetenv("EKLO_LAYOUT_TEMPLATES_DIR"); }
    // Puts raw bytes into the folder without going through the save function, so tests can plant
    // files that a save would refuse.
    void write(const QString &name, const QByteArray &bytes) {
        QDir().mkpath(folder.filePath("user"));
        QFile f(folder.filePath("user/" + name));
        // ASSERT_TRUE needs a function returning void, and on failure it leaves only write(), not
        // the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The smallest template the tests can save: accepts must not be empty, or the save is refused.
    static PageTemplate page(const char *id, const char *name = "Mine") {
        return PageTemplate{.id = id,
                            .name = name,
                            .accepts = {ContentKind::PROBLEMS},
                            .mode = LayoutMode::GRID,
                            .rules = json(R"({"fixed_grid": [2, 2]})")};
    }
    // A new directory for each test, deleted with its contents when the fixture is destroyed.
    QTemporaryDir folder;
};

using eklo::testing::read_file;

} // namespace

TEST(LayoutCatalog, BuiltInLayoutServesProblemBooksAndPresets) {
    // With the variable unset the catalog would read the folder in the home directory, and
    // templates kept there could change the result. A path that does not exist leaves only the
    // built-in ones.
    qputenv("EKLO_LAYOUT_TEMPLATES_DIR", "/nonexistent/eklo-user-templates");
    const LayoutCatalog catalog = builtin_layout_catalog();
    qunsetenv("EKLO_LAYOUT_TEMPLATES_DIR");
    const LayoutDefinition &classic = catalog.get("classic_go_book");
    EXPECT_TRUE(classic.page_template("standard_problems").accepts_kind(ContentKind::PROBLEMS));
    EXPECT_TRUE(classic.page_template("standard_answers").accepts_kind(ContentKind::PROBLEM_ANSWERS));
    EXPECT_TRUE(classic.page_template("compact_problems_3x3").accepts_kind(ContentKind::PROBLEMS));
    EXPECT_TRUE(classic.page_template("answers_two_wide").accepts_kind(ContentKind::PROBLEM_ANSWERS));
    EXPECT_TRUE(classic.page_template("game_single_frame").accepts_kind(ContentKind::GAME_STORYBOARD));
    // the starter preset plans against it
    BookPlan book = one_unit_book(ContentKind::PROBLEMS, "classic_go_book");
    // The preset is picked by position, so reordering the preset list breaks this test even if no
    // preset changes.
    book.metadata.insert("template_selection_rules", builtin_rule_presets()[3].second);
    MappingContentProvider provider({{"u", 20}});
    const LayoutPlan plan = LayoutPlanner().plan(book, classic, provider);
    EXPECT_EQ(plan.pages.at(0).template_id, "compact_problems_3x3");
    EXPECT_EQ(failure([&] { catalog.get("none"); }), "KeyError: Unknown book layout: none");
}

TEST(LayoutCatalog, RegistryOrdersByFoldedName) {
    const auto layout = [](const char *id, const char *name) { return LayoutDefinition{.id = id, .name = name}; };
    // Case folding turns ß into ss, so "straßd" compares as "strassd" and "STRASSE" as "strasse",
    // and d sorts before e. The order of registration b, a, s, t does not matter.
    LayoutCatalog catalog({layout("b", "beta"), layout("a", "Alpha"), layout("s", "STRASSE"), layout("t", "straßd")});
    std::vector<QString> names;
    for (const LayoutDefinition *d : catalog.definitions()) names.push_back(d->name);
    EXPECT_EQ(names, (std::vector<QString>{"Alpha", "beta", "straßd", "STRASSE"}));
    EXPECT_EQ(failure([&] { catalog.register_definition(layout("a", "Again")); }),
              "ValueError: Layout is already registered: a");
    // The second argument allows the replacement that was refused just above.
    catalog.register_definition(layout("a", "Again"), true);
    EXPECT_EQ(catalog.get("a").name, "Again");
}

TEST_F(UserTemplates, FolderAndFileNames) {
    EXPECT_EQ(user_page_templates_dir(), folder.filePath("user"));
    // A value of blanks counts as unset and leads to the folder in the home directory. A leading ~
    // is expanded as well.
    qputenv("EKLO_LAYOUT_TEMPLATES_DIR", "   ");
    EXPECT_EQ(user_page_templates_dir(), QDir::homePath() + "/.eklo/layout_templates");
    qputenv("EKLO_LAYOUT_TEMPLATES_DIR", "~/tpl");
    EXPECT_EQ(user_page_templates_dir(), QDir::homePath() + "/tpl");
    qputenv("EKLO_LAYOUT_TEMPLATES_DIR", "/t");
    // A run of characters outside the plain set becomes one underscore: the two é in the last id
    // give "ab_cd". Underscores and dots are then stripped from the ends, which leaves "A" of the
    // Cyrillic id and nothing of "._.", so that one falls back to "template".
    const std::vector<std::pair<QString, QString>> cases = {
        {"compact problems/3x3", "/t/classic_go_book--compact_problems_3x3.json"},
        {"._.", "/t/classic_go_book--template.json"},
        {" задачи  A ", "/t/classic_go_book--A.json"},
        {"ab\u00e9\u00e9cd", "/t/classic_go_book--ab_cd.json"},
    };
    for (const auto &[id, path] : cases) EXPECT_EQ(user_page_template_path("classic_go_book", id), path);
}

TEST_F(UserTemplates, SaveListImportExportDelete) {
    const QString path = save_user_page_template("classic_go_book", page("mine", "Мой"),
                                                 json(R"({"h3": {"size_pt": 7}})"));
    const QByteArray text = read_file(path);
    // The text is indented, keeps the fields in a set order and writes Cyrillic as it is, not as
    // escapes.
    EXPECT_TRUE(text.startsWith("{\n  \"format\": \"eklo_page_template_v1\",\n  \"layout_id\": \"classic_go_book\",\n"
                                "  \"page_template\": {\n    \"id\": \"mine\",\n    \"name\": \"Мой\",\n"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("}\n"));
    EXPECT_EQ(failure([&] { save_user_page_template("classic_go_book", page("mine")); }),
              "FileExistsError: User template already exists: mine");
    // Passing true allows overwriting, and the record listed below shows the new name.
    save_user_page_template("classic_go_book", page("mine", "Replaced"), {}, true);
    PageTemplate accepts_nothing = page("empty");
    accepts_nothing.accepts.clear();
    EXPECT_EQ(failure([&] { save_user_page_template("classic_go_book", accepts_nothing); }),
              "ValueError: Page template 'empty' accepts no content kinds");
    // A refused template must leave no file behind.
    EXPECT_FALSE(QFileInfo::exists(user_page_template_path("classic_go_book", "empty")));
    write("other--x.json", R"({"format": "eklo_page_template_v1", "layout_id": "other", "page_template":
        {"id": "x", "name": "X", "accepts": ["text"]}})");
    // The next three files cannot be used: this one lacks name and accepts, the others have a
    // foreign format and no valid JSON. Listing skips them silently.
    write("bad.json",
          R"({"format": "eklo_page_template_v1", "layout_id": "classic_go_book", "page_template": {"id": "x"}})");
    write("foreign.json", R"({"format": "something_else"})");
    write("broken.json", "{not json");
    const auto records = list_user_page_templates(QString("classic_go_book"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (UserPageTemplateRecord{path, "classic_go_book", "mine", "Replaced"}));
    // Without a layout filter other--x.json is listed too, which makes two with the saved
    // template.
    EXPECT_EQ(list_user_page_templates().size(), 2u);

    // The layout passed to an import is a check, not a new target: a file of another layout is
    // refused.
    EXPECT_EQ(failure([&] { import_user_page_template(folder.filePath("user/other--x.json"), QString("b")); }),
              "ValueError: Template belongs to layout 'other', not 'b'");
    EXPECT_EQ(failure([&] { import_user_page_template(folder.filePath("user/foreign.json")); }),
              "ValueError: This is not a Eklo user page-template file");
    // Nothing has created "out" yet, so the export has to make the folder. The copy is identical
    // byte for byte.
    const QString exported = export_user_page_template(records[0], folder.filePath("out/mine.json"));
    EXPECT_EQ(read_file(exported), read_file(path));
    EXPECT_EQ(failure([&] { import_user_page_template(exported); }),
              "FileExistsError: User template already exists: mine");
    EXPECT_EQ(import_user_page_template(exported, QString("classic_go_book"), true).template_id, "mine");

    // The record names a real file, but one outside the user folder. Deletion goes by location, so
    // the exported copy survives.
    EXPECT_EQ(failure([&] {
                  delete_user_page_template({exported, "classic_go_book", "mine", "Mine"});
              }),
              "ValueError: The template file is outside the user template directory");
    EXPECT_TRUE(QFile::exists(exported));
    delete_user_page_template(records[0]);
    EXPECT_FALSE(QFile::exists(path));
    // Neither the saves and imports nor the refused attempts may leave temporary files behind.
    EXPECT_TRUE(QDir(folder.filePath("user")).entryList({"*.tmp"}, QDir::Files).isEmpty());
}

TEST_F(UserTemplates, UserTemplatesMergeIntoTheirLayouts) {
    // The id is that of a built-in template, so this one has to take its place.
    PageTemplate replacing = page("standard_problems", "My problems");
    save_user_page_template("classic_go_book", replacing,
                            json(R"({"body": {"size_pt": 9}, "extra": {"bold": true}, "h2": 3})"));
    write("zz-missing.json", R"({"format": "eklo_page_template_v1", "layout_id": "nowhere", "page_template":
        {"id": "x", "name": "X", "accepts": ["text"]}})");
    write("zz-broken.json", "{not json");
    // The two zz files are faulty, yet building the catalog does not fail because of them.
    LayoutCatalog catalog = builtin_layout_catalog();
    const LayoutDefinition &classic = catalog.get("classic_go_book");
    // The user's version is found at the end of the list, so code must not rely on the built-in
    // order of templates.
    EXPECT_EQ(classic.page_templates.back().id, "standard_problems");
    EXPECT_EQ(classic.page_templates.back().name, "My problems");
    // Styles merge key by key: the size comes from the user file, while the font family stays as
    // the layout defined it. A style that is not an object, like "h2": 3, is ignored.
    EXPECT_EQ(classic.styles["body"].toObject()["size_pt"].toDouble(), 9.0);
    EXPECT_EQ(classic.styles["body"].toObject()["font_family"].toString(), "DejaVu Sans");
    EXPECT_TRUE(classic.styles["extra"].toObject()["bold"].toBool());
    EXPECT_TRUE(classic.styles["h2"].isObject());

    LayoutCatalog fresh = builtin_layout_catalog();
    // The catalog has already merged the good file while it was built. Loading again reports only
    // the two faulty ones, so a repeated load is no error.
    const QStringList errors = load_user_page_templates(fresh);
    ASSERT_EQ(errors.size(), 2);
    // Only the prefix is compared here, because the rest is the message for the JSON fault.
    EXPECT_TRUE(errors[0].startsWith("zz-broken.json: "));
    EXPECT_EQ(errors[1], "zz-missing.json: Unknown book layout: nowhere");
}
