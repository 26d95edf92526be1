/*
 * Checks the store of correction rules and the two functions that put rules to work on a page.
 * Rules are saved to a temporary database and loaded again by book, state and language pair, while
 * the hints and warnings are tested on rules built in memory.
 */
#include "eklo_book/editor/translator/translation_corrections.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;

namespace {

JsonRecord rule(std::initializer_list<std::pair<const char *, QJsonValue>> members) {
    JsonRecord r;
    for (const auto &[k, v] : members) r.set(QString::fromLatin1(k), v);
    return r;
}

} // namespace

TEST(CorrectionStore, SavesWithHistoryAndLoadsByScope) {
    QTemporaryDir dir;
    CorrectionStore store(dir.filePath("translation_sessions/translation_corrections.sqlite3"));
    EXPECT_THROW(store.save(rule({{"source", "   "}, {"preferred", "x"}})), eklo::core::ValueError);
    EXPECT_TRUE(store.load().isEmpty());

    const JsonRecord a = store.save(rule({{"source", " угол "}, {"preferred", "кут"}}));
    EXPECT_EQ(a.text("id").size(), 32);
    EXPECT_EQ(a.text("source"), QStringLiteral("угол"));
    EXPECT_EQ(a.text("source_language"), QStringLiteral("ru"));
    store.save(a);
    store.save(a);
    // Three saves leave two entries: each save after the first files the version it replaces, even
    // when nothing changed.
    EXPECT_EQ(store.history(a.text("id")).size(), 2);

    store.save(rule({{"source", "ход"}, {"preferred", "хід"}, {"book_only", true}, {"namespace", "book-a"}}));
    store.save(rule({{"source", "ход2"}, {"preferred", "хід"}, {"enabled", false}}));
    store.save(
        rule({{"source", "打吃"}, {"preferred", "atari"}, {"source_language", "cn"}, {"target_language", "en"}}));
    // Two general rules, one of them switched off, and the one for book-a. Another book sees two,
    // and no book at all means all three.
    EXPECT_EQ(store.load(QString("book-a")).size(), 3);
    EXPECT_EQ(store.load(QString("book-b")).size(), 2);
    EXPECT_EQ(store.load().size(), 3);
    EXPECT_EQ(store.load(QString("book-a"), true).size(), 2);
    EXPECT_EQ(store.load(std::nullopt, false, "cn", "en").size(), 1);
    EXPECT_EQ(pair_label("cn", "uk"), QStringLiteral("CN → UK"));
}

TEST(CorrectionStore, HintsAndWarnings) {
    const QList<JsonRecord> rules = {
        rule({{"id", "x"},
              {"source", "угол"},
              {"forms", "угла; углу;"},
              {"preferred", "кут"},
              {"avoid", "ріг; ріжок"},
              {"book_only", true}}),
        rule({{"source", "ход"}, {"preferred", "хід"}, {"avoid", "крок"}, {"enabled", false}}),
    };
    // The disabled rule is dropped. The id and scope are left out, and absent texts are written as
    // empty strings.
    const QList<JsonRecord> hints = correction_hints(rules);
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0].to_json(),
              QStringLiteral("{\"source\": \"угол\", \"forms\": \"угла; углу;\", \"preferred\": \"кут\", "
                             "\"avoid\": \"ріг; ріжок\", \"note\": \"\", \"ru_example\": \"\", \"uk_example\": \"\"}"));
    // "угла" matches through the listed forms, and "Ріжок" is found despite its capital. "крок"
    // raises nothing, as its rule is disabled.
    EXPECT_EQ(correction_issues("Ход в угла.", "Хід у Ріжок, крок.", rules),
              QStringList{"Translation correction: review 'ріжок' (угол → кут)."});
    EXPECT_TRUE(correction_issues("Ход в угла.", "Хід у ріжка.", rules).isEmpty());
    // Whole words count: "уголок" merely begins with "угол", so the rule does not apply.
    EXPECT_TRUE(correction_issues("Ход в уголок.", "ріжок", rules).isEmpty());
}
