/*
 * Runs the save, load and language-choice functions against a real store reached through the
 * shelf, so one set of expectations serves each database. The save blocks write on one connection,
 * commit or roll back, close it, and then compare the table as a second connection sees it.
 * Diagram numbers keep the scenarios apart: 7 carries over from one block to the next, while 8, 9
 * and 11 belong to one scenario each.
 */
#include "eklo_problems/input_window/tests/translations_checks.h"

#include "eklo_book/data/diagram_translations_db.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_window/diagram_translations.h"

#include <gtest/gtest.h>

namespace eklo::problems::input_window::testing {

namespace {
const QString BASE = QStringLiteral("(;SZ[9]C[EN: Save\nRU: Спасите])");

// language -> "sgf | digest" of the diagram's rows, read from a connection of its own.
QMap<QString, QString> rows(const TranslationShelf &shelf, qint64 diagram) {
    // A fresh connection sees only committed data, so callers must commit before calling this;
    // uncommitted writes would look like missing rows.
    auto c = shelf.connect();
    book::DiagramTranslationsDB store(c, shelf.store_schema);
    QMap<QString, QString> out;
    // Keyed by language, so the order in which the store returns its rows does not affect the
    // comparisons.
    for (const QVariantMap &r : store.get_all_translations(diagram))
        out.insert(r.value("language").toString(),
                   r.value("sgf_translated").toString() + " | " + r.value("last_base_sgf_hash").toString().left(8));
    c->close();
    return out;
}

// Each language exports "(;SZ[9]C[<code>])"; `failing` fails its export.
TranslationsSave save_of(const TranslationShelf &shelf, QStringList enabled, bool structure, QMap<QString, bool> texts,
                         QStringList *exported, const QString &failing = {}) {
    TranslationsSave s;
    s.enabled_languages = std::move(enabled);
    s.structure_modified = structure;
    s.texts_modified = std::move(texts);
    s.store_schema = shelf.store_schema;
    // The lambda copies the pointer, not the list: `exported` must outlive the returned save, and
    // may be null when the calls are of no interest.
    s.export_language = [exported, failing](const QString &language) {
        // Recorded before the throw, so a failing language still counts as asked for.
        if (exported) exported->append(language);
        if (language == failing) throw std::runtime_error("no tree");
        return QStringLiteral("(;SZ[9]C[%1])").arg(language);
    };
    return s;
}
} // namespace

void check_translations_save(const TranslationShelf &shelf) {
    {
        SCOPED_TRACE("languages chosen by the flags");
        struct Case {
            const char *name;
            QStringList enabled;
            bool structure;
            QMap<QString, bool> texts;
            QStringList chosen;
        };
        // A text flag set to false counts as no edit, so {ru: true, en: false} picks ru alone. A
        // structure change picks the whole enabled list whatever the text flags say, and an edited
        // ja outside the enabled list is dropped.
        const Case cases[] = {
            {"only the Russian text edited", {"en", "ru", "uk"}, false, {{"ru", true}, {"en", false}}, {"ru"}},
            {"moves changed", {"en", "uk"}, true, {{"ru", true}}, {"en", "uk"}},
            {"an edited language that is not enabled", {"en"}, false, {{"ja", true}}, {}},
            {"nothing edited", {"en", "ru"}, false, {}, {}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(languages_to_rewrite(c.enabled, c.structure, c.texts), c.chosen);
        }
    }
    // Cut to eight characters because rows() cuts the stored digest to the same length.
    const QString digest = book::calculate_sgf_hash(BASE).left(8);
    {
        SCOPED_TRACE("one edited language: one row, with the base's digest");
        auto c = shelf.connect();
        QStringList exported;
        const auto saved = save_diagram_translations(
            c, 7, BASE, save_of(shelf, {"en", "ru", "uk"}, false, {{"ru", true}}, &exported));
        c->commit();
        c->close();
        // The export callback must run for ru alone; en and uk are enabled but unedited, so they
        // are not even exported.
        EXPECT_EQ(exported, QStringList({"ru"}));
        EXPECT_EQ(saved.written, QStringList({"ru"}));
        EXPECT_EQ(rows(shelf, 7), (QMap<QString, QString>{{"ru", "(;SZ[9]C[ru]) | " + digest}}));
    }
    {
        SCOPED_TRACE("a tree change rewrites every enabled language; a failing one stops no other");
        auto c = shelf.connect();
        // A base text different from BASE gives another digest, so a Russian row left over from
        // the block above would be noticed.
        const QString next = QStringLiteral("(;SZ[9]C[EN: Save])");
        const auto saved = save_diagram_translations(c, 7, next,
                                                     save_of(shelf, {"en", "uk", "ru"}, true, {}, nullptr, "uk"));
        c->commit();
        c->close();
        EXPECT_EQ(saved.chosen, QStringList({"en", "uk", "ru"}));
        // `chosen` keeps the failed uk while `written` leaves it out. As uk was never stored for
        // this diagram, the table must end up with en and ru only.
        EXPECT_EQ(saved.written, QStringList({"en", "ru"}));
        const QString d = book::calculate_sgf_hash(next).left(8);
        EXPECT_EQ(rows(shelf, 7),
                  (QMap<QString, QString>{{"en", "(;SZ[9]C[en]) | " + d}, {"ru", "(;SZ[9]C[ru]) | " + d}}))
            << "the Russian row is updated in place";
    }
    {
        SCOPED_TRACE("the writes belong to the caller's transaction");
        auto c = shelf.connect();
        {
            book::Transaction transaction(*c);
            // If the save committed by itself, the row for diagram 8 would survive the rollback
            // and rows() would find it.
            save_diagram_translations(c, 8, BASE, save_of(shelf, {"en"}, true, {}, nullptr));
            transaction.rollback();
        }
        c->close();
        EXPECT_TRUE(rows(shelf, 8).isEmpty());
    }
    {
        SCOPED_TRACE("no enabled languages: nothing written");
        auto c = shelf.connect();
        QStringList exported;
        // Even with the structure flag set there is nothing to choose from, so the export callback
        // must not run either.
        EXPECT_TRUE(save_diagram_translations(c, 9, BASE, save_of(shelf, {}, true, {}, &exported)).chosen.isEmpty());
        c->commit();
        c->close();
        EXPECT_TRUE(exported.isEmpty());
        EXPECT_TRUE(rows(shelf, 9).isEmpty());
    }
}

void check_translations_load(const TranslationShelf &shelf) {
    auto c = shelf.connect();
    save_diagram_translations(c, 11, BASE, save_of(shelf, {"en", "ru", "uk"}, true, {}, nullptr));
    c->commit();
    // The added space leaves the SGF tree alone but changes the text, which is enough for the
    // stored digests to stop matching.
    const QString edited = BASE + " ";
    // Only ru is flagged, so its row gets the digest of `edited` while en and uk keep the digest
    // of BASE from the first save.
    save_diagram_translations(c, 11, edited, save_of(shelf, {"en", "ru", "uk"}, false, {{"ru", true}}, nullptr));
    c->commit();
    // The enabled list holds just en, yet ru and uk are expected in the result: a non-empty list
    // does not filter the rows reported. An empty one, as below, stops the reading altogether.
    const TranslationsChecked checked = check_diagram_translations(c, 11, edited, {"en"}, shelf.store_schema);
    EXPECT_EQ(checked.current, QStringList({"ru"}));
    EXPECT_EQ(checked.outdated, QStringList({"en", "uk"})) << "rows the last save did not rewrite";
    EXPECT_TRUE(check_diagram_translations(c, 11, edited, {}, shelf.store_schema).current.isEmpty())
        << "nothing read without enabled languages";
    // On SQLite the condition is false whatever in_transaction() returns, so this expectation can
    // fail on PostgreSQL only.
    EXPECT_FALSE(c->in_transaction() && c->is_postgresql()) << "the check leaves no read transaction open";
    c->close();
}

} // namespace eklo::problems::input_window::testing
