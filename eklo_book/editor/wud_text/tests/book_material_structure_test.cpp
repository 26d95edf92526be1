// The material structure profile in a settings file of its own: validation order, loading with the
// plain generator settings, page assignments, the template merge against concurrent edits, copying
// from another book and the layout suggestions.
#include "eklo_book/editor/wud_text/book_material_structure.h"

#include "eklo_book/editor/wud_text/tests/material_snapshot_checks.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace eklo::book;
namespace ms = eklo::book::editor::book_material_structure;

namespace {

// A settings file in a temporary directory, seen as book 12. The order of the members matters: the
// settings need the directory's path, and the viewer keeps a pointer to the settings.
struct Store {
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
    ms::MaterialViewer viewer{12, &settings, {}, {}};
    // Reads the raw setting, without the completion that load_profile does, so a test can tell a
    // saved profile from one that was only loaded. The value is not an object as long as nothing
    // was saved.
    QJsonValue stored() const { return settings.get("book_material_structure_12"); }
    // The assertion leaves only this method. After a failed write the calling test is marked as
    // failed but runs on.
    void store(const QJsonObject &profile) { ASSERT_TRUE(settings.set("book_material_structure_12", profile)); }
};

// Returns a changed copy and leaves the caller's profile as it was. Qt's toObject gives copies, so
// the entry has to be put back into the templates and the templates into the profile, or the
// change is lost.
QJsonObject with_template(QJsonObject profile, const QString &layout,
                          const std::function<void(QJsonObject &)> &change) {
    QJsonObject templates = profile["templates"].toObject();
    QJsonObject entry = templates[layout].toObject();
    change(entry);
    templates[layout] = entry;
    profile["templates"] = templates;
    return profile;
}

// The same copy and write-back one level deeper, for one option inside a group. The result must be
// assigned, as in `e = option_set(e, ...)`, because the entry passed in does not change.
QJsonObject option_set(QJsonObject entry, const char *group, const char *name, const QJsonValue &value) {
    QJsonObject options = entry[group].toObject();
    options[name] = value;
    entry[group] = options;
    return entry;
}

// An empty string means that the profile was accepted. Only ValueError is caught, so another kind
// of exception escapes and fails the test instead of passing for a refusal.
QString refusal(const QJsonObject &profile) {
    try {
        ms::validate(profile);
        return {};
    } catch (const eklo::core::ValueError &error) {
        return error.message();
    }
}

// Takes two corners, not a corner and a size: left, top, right, bottom.
ms::Frame frame(int position, double x0, double y0, double x1, double y1) { return {position, x0, y0, x1, y1}; }

} // namespace

TEST(MaterialProfileValidation, RefusesInOrder) {
    const QJsonObject good = ms::defaults();
    using Change = std::function<QJsonObject(QJsonObject)>;
    // Wraps an edit of one template entry as an edit of the whole profile. The inner lambda holds
    // its own copy of the edit, since it is called after in_tasks has returned.
    const auto in_tasks = [](std::function<void(QJsonObject &)> change) {
        return Change([change](QJsonObject p) { return with_template(p, "tasks", change); });
    };
    // Each case starts again from the valid defaults, so the cases do not affect each other. The
    // exact message is compared, which shows which check refused the profile and not merely that
    // one did.
    const struct Case {
        const char *name;
        Change change;
        QString message;
    } cases[] = {
        {"version",
         [](QJsonObject p) {
             p["version"] = 2;
             return p;
         },
         "Unsupported structure profile version."},
        {"missing template",
         [](QJsonObject p) {
             QJsonObject t = p["templates"].toObject();
             t.remove("game");
             p["templates"] = t;
             return p;
         },
         "Missing key: game"},
        {"missing field", in_tasks([](QJsonObject &e) { e.remove("body_style"); }), "Missing key: body_style"},
        {"text mode", in_tasks([](QJsonObject &e) { e["text_mode"] = "Poems"; }), "Unknown text mode."},
        {"style", in_tasks([](QJsonObject &e) { e["base_style"] = "D9"; }), "Unknown style."},
        {"placement", in_tasks([](QJsonObject &e) {
             e["placements"] = QJsonObject{{"D1", "Center"}};
         }),
         "Invalid diagram placement."},
        {"import option", in_tasks([](QJsonObject &e) { e = option_set(e, "import_options", "preserve", "yes"); }),
         "Option values must be Boolean."},
        {"title limit above",
         in_tasks([](QJsonObject &e) { e = option_set(e, "import_options", "title_limit", 1001); }),
         "Invalid title length."},
        {"title limit negative",
         in_tasks([](QJsonObject &e) { e = option_set(e, "import_options", "title_limit", -1); }),
         "Invalid title length."},
        {"structure option",
         in_tasks([](QJsonObject &e) { e = option_set(e, "structure_options", "numbered_answers", 1); }),
         "Structure option values must be Boolean."},
        {"style checked before placement", in_tasks([](QJsonObject &e) {
             // Two faults in one entry. The placement alone would give "Invalid diagram
             // placement.", so getting the style message proves that styles are checked first.
             e["heading_style"] = "H9";
             e["placements"] = QJsonObject{{"D1", "Center"}};
         }),
         "Unknown style."},
        {"page zero",
         [](QJsonObject p) {
             // Page keys are strings in the JSON object. "0" is a number but no valid page, while
             // "x" in the next case is no number at all; both give the same message.
             p["pages"] = QJsonObject{{"0", QJsonObject{{"layout", "tasks"}}}};
             return p;
         },
         "Invalid page assignment."},
        {"page not a number",
         [](QJsonObject p) {
             p["pages"] = QJsonObject{{"x", QJsonObject{{"layout", "tasks"}}}};
             return p;
         },
         "Invalid page assignment."},
        {"unknown layout",
         [](QJsonObject p) {
             p["pages"] = QJsonObject{{"3", QJsonObject{{"layout", "poems"}}}};
             return p;
         },
         "Invalid page assignment."},
    };
    // The unchanged defaults have to pass first. Otherwise a fault in them could be what the cases
    // below report.
    EXPECT_EQ(refusal(good), "");
    for (const Case &c : cases) EXPECT_EQ(refusal(c.change(good)), c.message) << c.name;

    // Zero is the lowest title limit allowed: -1 is refused above and 0 is accepted here.
    const QJsonObject zero = with_template(
        good, "tasks", [](QJsonObject &e) { e = option_set(e, "import_options", "title_limit", 0); });
    EXPECT_EQ(refusal(zero), "");
    // Only some refusal is required here, not a certain text, so the wording of the scheme's own
    // message can change without breaking this test.
    const QJsonObject broken_scheme = with_template(good, "tasks", [](QJsonObject &e) {
        e["scheme"] = QJsonObject{{"version", 9}};
    });
    EXPECT_NE(refusal(broken_scheme), "") << "the scheme's own check runs";
}

TEST(MaterialProfileLoading, CompletesAStoredProfileAndStartsFromThePlainSettings) {
    {
        Store store;
        // Plain generator settings carry the book's id at the end of the key. With no stored
        // profile they supply the import options of every template.
        ASSERT_TRUE(store.settings.set("wud_pdf_preserve_12", false));
        ASSERT_TRUE(store.settings.set("wud_pdf_title_limit_12", 25));
        ASSERT_TRUE(store.settings.set("wud_pdf_preserve_13", true)); // another book's
        const QJsonObject profile = ms::load_profile(store.viewer);
        // The plain values must reach each layout. The link title is the one option here that
        // differs by layout: it is off for description and on for the others.
        for (const QString &layout : ms::LAYOUTS()) {
            const QJsonObject import = profile["templates"][layout]["import_options"].toObject();
            EXPECT_FALSE(import["preserve"].toBool()) << layout.toStdString();
            EXPECT_EQ(import["title_limit"].toInt(), 25);
            EXPECT_EQ(import["title_in_link"].toBool(), layout != "description");
            EXPECT_TRUE(import["first_mention"].toBool()) << "the default without a plain setting";
        }
        EXPECT_FALSE(store.stored().isObject()) << "loading stores nothing";
    }
    {
        // A stored profile with gaps: three templates are absent, and tasks lacks two of its
        // option groups. Loading has to fill these from the defaults and still keep the heading
        // style H4 that was stored.
        Store store;
        QJsonObject stored = ms::defaults();
        QJsonObject templates = stored["templates"].toObject();
        for (const char *layout : {"game", "task_run", "answer_run"}) templates.remove(layout);
        QJsonObject tasks = templates["tasks"].toObject();
        tasks["heading_style"] = "H4";
        tasks.remove("position_options");
        tasks.remove("structure_options");
        templates["tasks"] = tasks;
        stored["templates"] = templates;
        store.store(stored);
        // This setting contradicts the profile, where preserve is true. Since the stored template
        // has import options of its own, the plain value must not replace them.
        ASSERT_TRUE(store.settings.set("wud_pdf_preserve_12", false)); // not read: the profile has its options
        const QJsonObject profile = ms::load_profile(store.viewer);
        EXPECT_EQ(profile["templates"]["tasks"]["heading_style"].toString(), "H4");
        EXPECT_TRUE(profile["templates"]["tasks"]["import_options"]["preserve"].toBool());
        EXPECT_EQ(profile["templates"]["tasks"]["position_options"].toObject().size(), 7);
        EXPECT_EQ(profile["templates"]["answer_run"].toObject(), eklo::book::generator::default_template("answer_run"));
        EXPECT_TRUE(profile["templates"]["task_run"]["structure_options"]["descriptive_diagrams"].toBool());
    }
    {
        Store store;
        // Stored without validation, as the settings accept any object. Loading then throws on the
        // unknown text mode, and assigning pages throws as well instead of saving over the broken
        // profile.
        store.store(with_template(ms::defaults(), "game", [](QJsonObject &e) { e["text_mode"] = "x"; }));
        EXPECT_THROW(ms::load_profile(store.viewer), eklo::core::ValueError);
        EXPECT_THROW(ms::update_page_assignments(store.viewer, {1}, "tasks"), eklo::core::ValueError);
    }
}

TEST(MaterialProfilePages, AssignsReplacesAndUnassigns) {
    Store store;
    // The second part of the result is the number of assignments removed. At zero the profile is
    // not written, so a book without a stored profile stays without one.
    EXPECT_EQ(ms::unassign_pages(store.viewer, {4, 5}).second, 0);
    EXPECT_FALSE(store.stored().isObject()) << "nothing to unassign: nothing saved";
    QJsonObject profile = ms::defaults();
    EXPECT_THROW(ms::assign_pages(profile, {1}, "poems"), eklo::core::ValueError);

    // Without a fourth argument the source is recorded as "manual". The next call assigns page 5
    // again, which replaces both its layout and its source and leaves 4 and 6 alone.
    ms::update_page_assignments(store.viewer, {4, 5, 6}, "tasks");
    ms::update_page_assignments(store.viewer, {5}, "game", "confirmed_suggestion");
    const QJsonObject pages = store.stored()["pages"].toObject();
    EXPECT_EQ(pages["4"].toObject(), (QJsonObject{{"layout", "tasks"}, {"source", "manual"}}));
    EXPECT_EQ(pages["5"].toObject(), (QJsonObject{{"layout", "game"}, {"source", "confirmed_suggestion"}}));

    // Page 5 is given twice but counted once, and page 9 was never assigned. That makes two
    // removals, 5 and 6, and only page 4 remains.
    const auto [after, removed] = ms::unassign_pages(store.viewer, {5, 5, 6, 9});
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(store.stored()["pages"].toObject().keys(), QStringList({"4"}));
    EXPECT_EQ(after["pages"].toObject().keys(), QStringList({"4"}));

    // The layout comes from the page's assignment unless the caller names one, which then wins:
    // page 4 is assigned to tasks but gives the game template on request.
    EXPECT_EQ(ms::template_for_page(store.viewer, 4)->value("relations").toString(), "task_answers");
    EXPECT_EQ(ms::template_for_page(store.viewer, 4, "game")->value("relations").toString(), "game_variants");
    // Page 5 was unassigned above, so there is no template to return. Naming a layout still works
    // for such a page.
    EXPECT_FALSE(ms::template_for_page(store.viewer, 5));
    EXPECT_EQ(ms::template_for_page(store.viewer, 5, "answer_run")->value("relations").toString(), "answers");
}

TEST(MaterialProfileTemplates, AnEditMergesOnlyWhatChanged) {
    Store store;
    // The state the edit started from. Saving compares it with the edited copy, so it must be
    // taken before the other window's changes.
    const QJsonObject before = ms::load_profile(store.viewer);
    QJsonObject after = with_template(before, "tasks", [](QJsonObject &e) {
        e["heading_style"] = "H3";
        e = option_set(e, "import_options", "clear_words", true);
        // A removed key counts as a change too and has to disappear from the stored template.
        e.remove("scheme");
    });
    // Meanwhile another window assigns pages and changes another option of the same template.
    ms::update_page_assignments(store.viewer, {7}, "tasks");
    // Loaded after page 7 was assigned, so the profile saved here contains that page. The edited
    // copy above knows nothing of it.
    QJsonObject other = ms::load_profile(store.viewer);
    other = with_template(other, "tasks",
                          [](QJsonObject &e) { e = option_set(e, "import_options", "preserve", false); });
    ms::save_profile(store.viewer, other);

    // The edited copy still has preserve as true, the same as in the starting state, so it is no
    // change and the other window's false survives. Heading style, clear_words and the removed
    // scheme do differ and are applied to what is stored now.
    ms::save_template_edits(store.viewer, before, after);
    const QJsonObject saved = store.stored().toObject();
    const QJsonObject tasks = saved["templates"]["tasks"].toObject();
    EXPECT_EQ(tasks["heading_style"].toString(), "H3");
    EXPECT_TRUE(tasks["import_options"]["clear_words"].toBool());
    EXPECT_FALSE(tasks["import_options"]["preserve"].toBool()) << "the other window's option was lost";
    EXPECT_FALSE(tasks.contains("scheme"));
    EXPECT_EQ(saved["pages"].toObject().keys(), QStringList({"7"}));
}

TEST(MaterialProfileTemplates, CopiesTemplatesFromAnotherBookKeepingItsOwnStyleRules) {
    Store store;
    // Written out instead of EXPECT_THROW because the message is compared as well. FAIL ends the
    // test if copying a book onto itself is accepted.
    try {
        ms::copy_templates_from_book(store.viewer, 12);
        FAIL() << "no error";
    } catch (const eklo::core::ValueError &error) {
        EXPECT_EQ(error.message(), "Choose another book to copy from.");
    }
    EXPECT_THROW(ms::copy_templates_from_book(store.viewer, 0), eklo::core::ValueError);

    // The source differs from the defaults only in its game template: another body style, which
    // must be copied, and a style rule, which must not.
    QJsonObject source = with_template(ms::defaults(), "game", [](QJsonObject &e) {
        e["body_style"] = "Note";
        e["style_rules"] = QJsonArray{"source rule"};
    });
    ASSERT_TRUE(store.settings.set("book_material_structure_3", source));
    QJsonObject own = with_template(ms::defaults(), "game",
                                    [](QJsonObject &e) { e["style_rules"] = QJsonArray{"own"}; });
    // Tasks differs from the source here, so that copying has to bring it back to Body. This shows
    // that a template left at its defaults in the source is copied too.
    own = with_template(own, "tasks", [](QJsonObject &e) { e["body_style"] = "Note"; });
    ms::assign_pages(own, {2}, "game");
    store.store(own);

    const QJsonObject copied = ms::copy_templates_from_book(store.viewer, 3);
    EXPECT_EQ(copied["templates"]["game"]["body_style"].toString(), "Note");
    EXPECT_EQ(copied["templates"]["game"]["style_rules"].toArray(), QJsonArray{"own"});
    EXPECT_EQ(copied["templates"]["tasks"]["body_style"].toString(), "Body");
    EXPECT_EQ(copied["pages"].toObject().keys(), QStringList({"2"}));
    // The returned profile and the saved one must agree, so a caller can go on with the result
    // without loading again.
    EXPECT_EQ(store.stored().toObject(), copied);
}

TEST(MaterialSuggestions, FollowTheRulesInOrder) {
    // Frame 1 is the higher one and starts at x 300, right of frame 2, which ends at 120. This is
    // the geometry that suggests a task page when the words fit.
    const QList<ms::Frame> task_right = {frame(1, 300, 50, 400, 150), frame(2, 20, 200, 120, 300)};
    // The first frame is 300 units wide and high, the two below it 100 each, so the first stands
    // out as the base position.
    const QList<ms::Frame> large_first = {frame(1, 20, 20, 320, 320), frame(2, 20, 400, 120, 500),
                                          frame(3, 150, 400, 250, 500)};
    // The previous layout is that of the page before. With it a page can count as a continuation,
    // mostly with a lower confidence than a start. An empty layout goes with confidence 0 and the
    // phase "unknown".
    const struct Case {
        const char *name;
        QString text;
        QList<ms::Frame> frames;
        std::optional<QString> previous;
        std::optional<QString> layout;
        double confidence;
        QString phase;
    } cases[] = {
        {"game figure", "Рис. 3 (1-20)", {}, {}, "game", 0.9, "start"},
        {"game figure needs its letter case", "рис. 3 (1-20)", {}, {}, std::nullopt, 0.0, "unknown"},
        {"answers heading", "## Ответы на задачи главы", {}, {}, "answer_run", 0.9, "start"},
        {"answers alone", "**Ответы  ", {}, {}, "answer_run", 0.9, "start"},
        {"task after answers with a reference",
         "Задача 12\nДиа. 3",
         {},
         "answer_run",
         "answer_run",
         0.8,
         "continuation"},
        {"task after a run", "Задача 12", {}, "task_run", "task_run", 0.8, "continuation"},
        {"task heading", "### Задача № 4", {}, {}, "tasks", 0.99, "start"},
        {"task word inside a line", "Эта задача 4 трудна", {}, {}, std::nullopt, 0.0, "unknown"},
        {"task at the upper right", "Ход черных", task_right, {}, "tasks", 0.96, "start"},
        {"upper right needs its words", "Ход", task_right, {}, std::nullopt, 0.0, "unknown"},
        {"large base and variations", "Вариант 1", large_first, {}, "examples", 0.98, "start"},
        {"variations continue", "Вариант 2", {}, "examples", "examples", 0.85, "continuation"},
        {"diagrams after tasks", "Диа. 2", task_right, "tasks", "tasks", 0.75, "continuation"},
        {"a reference without frames", "Диа. 1", {}, {}, "description", 0.92, "start"},
        {"blank page", "", {}, {}, std::nullopt, 0.0, "unknown"},
    };
    // The cases also fix the order of the rules. "Задача 12" with a diagram reference after an
    // answer_run page stays answer_run, although a task heading at the start of a line gives tasks
    // when no layout precedes it.
    for (const Case &c : cases) {
        const ms::Suggestion s = ms::suggest_page(c.text, c.frames, c.previous);
        EXPECT_EQ(s.layout, c.layout) << c.name;
        EXPECT_DOUBLE_EQ(s.confidence, c.confidence) << c.name;
        EXPECT_EQ(s.phase, c.phase) << c.name;
    }
    EXPECT_EQ(ms::suggest_page("", {}, {}).reason, "Insufficient evidence: assign manually");
    // A frame with a missing side is not used for the geometry.
    const QList<ms::Frame> partial = {frame(1, 300, 50, 400, 150), {2, 20, 200, std::nullopt, 300}};
    EXPECT_EQ(ms::suggest_page("Ход белых", partial, {}).layout, std::nullopt);
}

TEST(MaterialSuggestions, ReviewStylesSetting) {
    Store store;
    EXPECT_EQ(ms::review_styles_key(store.viewer), "wud_material_review_styles_12");
    EXPECT_FALSE(ms::review_styles_enabled(store.viewer));
    ASSERT_TRUE(store.settings.set("wud_material_review_styles_12", true));
    EXPECT_TRUE(ms::review_styles_enabled(store.viewer));
    // A viewer may come without settings. The switch then reads as off, just as when it was never
    // stored.
    EXPECT_FALSE(ms::review_styles_enabled(ms::MaterialViewer{12, nullptr, {}, {}}));
}

// Runs the same shared checks as the PostgreSQL test, so a change to them has to hold on both
// databases.
TEST(MaterialSnapshot, ReadsTheShelfOnSqlite) {
    eklo::book::testing::SqliteTestShelf shelf;
    eklo::book::testing::check_material_snapshot(shelf.shelf, QString());
}
