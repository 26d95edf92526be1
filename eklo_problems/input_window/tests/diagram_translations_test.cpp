// The per-language diagram SGF on SQLite files, and a file whose diagram_translations table only
// holds comments (no store there).
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/row.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_problems/input_window/diagram_translations.h"
#include "eklo_problems/input_window/tests/translations_checks.h"

#include <gtest/gtest.h>

using namespace eklo::problems::input_window;
using namespace eklo::problems::input_window::testing;
namespace bt = eklo::book::testing;

namespace {
struct SqliteTranslationShelf {
    bt::SqliteTestShelf file;
    TranslationShelf shelf;
    SqliteTranslationShelf() {
        shelf.connect = [this] { return file.shelf.connect(); };
        // A file of the store alone: a bookshelf file's table of that name holds diagram comments.
        auto c = shelf.connect();
        eklo::book::create_diagram_translations_store(c);
        c->close();
    }
};
} // namespace

TEST(DiagramTranslationsSqlite, Save) {
    SqliteTranslationShelf s;
    check_translations_save(s.shelf);
}

TEST(DiagramTranslationsSqlite, Load) {
    SqliteTranslationShelf s;
    check_translations_load(s.shelf);
}

TEST(DiagramTranslationsSqlite, ABookshelfsCommentTableIsNoStore) {
    bt::SqliteTestShelf file;
    auto c = file.shelf.connect();
    eklo::book::create_bookshelf_schema(c);
    eklo::book::create_diagram_translations_store(c); // leaves the comment table alone
    TranslationsSave save;
    save.enabled_languages = {"en", "ru"};
    save.structure_modified = true;
    int exports = 0;
    save.export_language = [&](const QString &) {
        ++exports;
        return QStringLiteral("(;)");
    };
    EXPECT_TRUE(save_diagram_translations(c, 1, "(;)", save).chosen.isEmpty());
    EXPECT_EQ(exports, 0);
    const TranslationsChecked checked = check_diagram_translations(c, 1, "(;)", {"en"});
    EXPECT_TRUE(checked.current.isEmpty() && checked.outdated.isEmpty());
    c->commit();
    EXPECT_EQ((*c->execute("SELECT COUNT(*) FROM diagram_translations").fetchone())[0].toInt(), 0);
    c->close();
}
