/*
 * Checks the record type, the versioned draft store and the functions that create, label and
 * rebase drafts. Records built by one helper go through the JSON round trip, into stores on a
 * temporary database file, and into the status and layout functions. The two-process test restarts
 * this same binary with a filter and an environment variable; ChildWriter reads that variable and
 * skips itself in an ordinary run.
 */
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_core/errors.h"

#include "eklo_core/testing/qt_printers.h"
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;

namespace {

// Members are set one by one in list order, which the JSON comparisons rely on. Keys are read as
// Latin-1, so they must stay ASCII; values may hold Cyrillic.
JsonRecord record(std::initializer_list<std::pair<const char *, QJsonValue>> members) {
    JsonRecord r;
    for (const auto &[k, v] : members) r.set(QString::fromLatin1(k), v);
    return r;
}

// Stores opened on one file with this value share their rows; a different value gives a separate
// set of drafts.
QString ns() { return QString(64, u'a'); }

} // namespace

TEST(JsonRecords, KeepMemberOrderAndWriteTheStoredStyle) {
    const JsonRecord r = record(
        {{"text", "Хід \"1\"\n"}, {"billed", 3}, {"baseline", QJsonValue()}, {"issues", QJsonArray{"a"}}});
    // The stored style has a space after each colon and comma, leaves Cyrillic unescaped and
    // writes an empty QJsonValue as null.
    const QString json = r.to_json();
    EXPECT_EQ(json, QStringLiteral(
                        "{\"text\": \"Хід \\\"1\\\"\\n\", \"billed\": 3, \"baseline\": null, \"issues\": [\"a\"]}"));
    const JsonRecord back = JsonRecord::from_json(json);
    EXPECT_EQ(back, r);
    // The same members in reverse order must still count as equal.
    EXPECT_TRUE(back.same_values(
        record({{"issues", QJsonArray{"a"}}, {"baseline", QJsonValue()}, {"billed", 3}, {"text", "Хід \"1\"\n"}})));
    // Valid JSON with an array at the top is refused with the same error as truncated text.
    EXPECT_THROW(JsonRecord::from_json("[1]"), eklo::core::ValueError);
    EXPECT_THROW(JsonRecord::from_json("{\"a\": "), eklo::core::ValueError);
}

TEST(DraftStore, KeepsEveryVersionInHistoryAndComparesBeforeSetting) {
    QTemporaryDir dir;
    const QString path = translation_sessions_dir(dir.filePath("book_editor_config.json")) + "/drafts.sqlite3";
    DraftStore store(path, ns());
    DraftStore other_book(path, QString(64, u'b'));
    EXPECT_FALSE(store.get("page:1"));

    const JsonRecord v1 = record({{"text", "один"}});
    store.put("page:1", v1);
    // Putting an equal record again is not a new version, so the history stays empty until the
    // text really changes.
    store.put("page:1", v1);
    EXPECT_TRUE(store.history("page:1").isEmpty());
    store.put("page:1", record({{"text", "два"}}));
    ASSERT_EQ(store.history("page:1").size(), 1);
    EXPECT_EQ(store.history("page:1")[0].record, v1);
    EXPECT_FALSE(other_book.get("page:1"));

    // The last put, n = 149, is the current draft, so history starts at 148. It is newest first
    // and capped at 100 entries, which makes 49 the oldest one kept.
    for (int i = 0; i < 150; ++i) store.put("page:2", record({{"n", i}}));
    const QList<HistoryEntry> history = store.history("page:2");
    ASSERT_EQ(history.size(), 100);
    EXPECT_EQ(history.front().record.value("n").toInt(), 148);
    EXPECT_EQ(history.back().record.value("n").toInt(), 49);
    EXPECT_FALSE(history.front().saved_at.isEmpty());

    QList<DraftChange> changes;
    for (int i = 0; i < 10; ++i) changes.append({QString("page:%1").arg(10 + i), std::nullopt, record({{"i", i}})});
    // No row exists for page:15, so expecting a record there must make the compare fail halfway
    // through the batch.
    changes[5].expected = record({{"i", 99}});
    try {
        store.put_many(changes);
        FAIL();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Draft page:15 changed. Reload before updating terminology."));
    }
    // The batch is all or nothing: page:10 to page:14 come before the failing change and must not
    // be stored either.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(store.get(QString("page:%1").arg(10 + i)));
    // an expected "nothing" for a key that has a row
    EXPECT_THROW(store.put_many({{"page:1", std::nullopt, v1}}), eklo::core::ValueError);
    changes[5].expected.reset();
    store.put_many(changes);
    EXPECT_EQ(store.get("page:15")->value("i").toInt(), 5);
    // The expected record matches the stored one, so the change goes through and the replaced
    // version becomes the single history entry.
    store.put_many({{"page:15", record({{"i", 5}}), record({{"i", 6}})}});
    EXPECT_EQ(store.history("page:15").size(), 1);
}

TEST(DraftStore, TwoProcessesShareTheStore) {
    QTemporaryDir dir;
    const QString path = dir.filePath("drafts.sqlite3");
    DraftStore store(path, ns());
    const QString self = QCoreApplication::applicationFilePath();
    QList<QProcess *> children;
    // Both children are started before either is waited for, so that their writes can overlap.
    for (int c = 0; c < 2; ++c) {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("EKLO_DRAFT_WRITER", QString("%1|%2").arg(path).arg(c));
        p->setProcessEnvironment(env);
        p->start(self, {"--gtest_filter=DraftStore.ChildWriter"});
        children << p;
    }
    for (QProcess *p : children) {
        ASSERT_TRUE(p->waitForFinished(60000));
        // A child that skipped its test would also exit with 0, so the counts below are what prove
        // that the writes happened.
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
        delete p;
    }
    // Each child puts n = 0 to 49 under its own key: the last value stays current and the 49
    // before it are history.
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(store.get(QString("page:%1").arg(c))->value("n").toInt(), 49);
        EXPECT_EQ(store.history(QString("page:%1").arg(c)).size(), 49);
    }
    // no compare-and-set of one process was lost to the other's
    EXPECT_EQ(store.history("shared").size(), 99);
}

TEST(DraftStore, ChildWriter) {
    const QString spec = qEnvironmentVariable("EKLO_DRAFT_WRITER");
    if (spec.isEmpty()) GTEST_SKIP() << "run by TwoProcessesShareTheStore";
    // The value is the database path and the child's number joined by a bar, so the path must not
    // contain a bar.
    const QStringList parts = spec.split('|');
    DraftStore store(parts[0], ns());
    for (int i = 0; i < 50; ++i) {
        store.put("page:" + parts[1], record({{"n", i}}));
        // The expected record is read anew on each try. If the other process writes between the
        // read and the compare, put_many throws and the loop starts again from the newer record;
        // without the retry that write would be missing from the count.
        for (;;) {
            try {
                store.put_many({{"shared", store.get("shared"), record({{"by", parts[1]}, {"n", i}})}});
                break;
            } catch (const eklo::core::ValueError &) {
            }
        }
    }
}

TEST(Drafts, NewDraftsAndShownStatus) {
    const TranslationUnit bare{"page:1", "Page", 1, 1, 0, "Текст", std::nullopt, "ru"};
    const JsonRecord d = new_draft(bare);
    EXPECT_EQ(d.to_json(),
              QStringLiteral("{\"source\": \"Текст\", \"baseline\": null, \"text\": \"\", \"deepl\": \"\", "
                             "\"agent\": \"\", \"status\": \"Not translated\", \"glossary\": \"\", "
                             "\"issues\": [], \"billed\": 0}"));
    TranslationUnit saved = bare;
    // An existing target alone turns the first status from "Not translated" into "Existing".
    saved.target = "Текст uk";
    EXPECT_EQ(new_draft(saved).text("status"), QStringLiteral("Existing"));

    // A pending review outranks both the changed source and the stored "Edited" status.
    JsonRecord review = record({{"source", "old"}, {"pending_task", "review"}, {"status", "Edited"}});
    EXPECT_EQ(draft_status(review, "new", "r1"), QStringLiteral("Manual review — auto skipped"));
    // The draft's glossary r0 is out of date against r1, but agent_glossary matches r1, and that
    // is enough to keep the status.
    JsonRecord agent = record(
        {{"source", "s"}, {"status", "Agent review"}, {"glossary", "r0"}, {"agent", "x"}, {"agent_glossary", "r1"}});
    EXPECT_EQ(draft_status(agent, "s", "r1"), QStringLiteral("Agent review"));
    agent.set("agent_glossary", "r0");
    EXPECT_EQ(draft_status(agent, "s", "r1"), QStringLiteral("Terminology changed"));
    // Source and glossary both differ here, and the source change is the one reported.
    EXPECT_EQ(draft_status(agent, "changed", "r1"), QStringLiteral("Source changed"));
    EXPECT_EQ(draft_status(agent, "s", "r0"), QStringLiteral("Agent review"));
}

TEST(Drafts, RebasesCarryLayoutOnlyChanges) {
    JsonRecord toc = record({{"source", "Оглавление\n- Глава 1 pg5\n- Глава 2 pg9\n"},
                             {"text", "Зміст\n- Розділ 1 pg5\n- Розділ 2 pg9\n"}});
    // Only the indent of the second line differs, so the same indent is carried into the
    // translated line.
    auto moved = rebase_source_layout(toc, QStringLiteral("Оглавление\n  - Глава 1 pg5\n- Глава 2 pg9\n"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->text("text"), QStringLiteral("Зміст\n  - Розділ 1 pg5\n- Розділ 2 pg9\n"));
    // A page number going from pg5 to pg6 is a content change, so no rebased draft is returned.
    EXPECT_FALSE(rebase_source_layout(toc, QStringLiteral("Оглавление\n  - Глава 1 pg6\n- Глава 2 pg9\n")));
    EXPECT_FALSE(rebase_source_layout(toc, std::nullopt));

    JsonRecord page = record({{"source", "Текст 1\n[D0] @DIAGRAM2: подпись@\nконец"},
                              {"text", "Текст 1\n[D0] @DIAGRAM2: підпис@\nкінець"},
                              {"blocks", QJsonObject{{"0", "x"}}}});
    // The source gains a blank line and its marker goes from D0 to D1. The translation follows
    // both while keeping its own caption, and blocks and issues come back empty.
    moved = rebase_diagram_layout(page, QStringLiteral("Текст 1\n\n[D1] @DIAGRAM2: подпись@\nконец"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->text("text"), QStringLiteral("Текст 1\n\n[D1] @DIAGRAM2: підпис@\nкінець"));
    EXPECT_EQ(moved->value("blocks").toObject(), QJsonObject());
    EXPECT_EQ(moved->value("issues").toArray(), QJsonArray());
    EXPECT_FALSE(rebase_diagram_layout(page, QStringLiteral("Текст 1\n\n[D1] @DIAGRAM2: подпись@\nконцы")));
    // A one-line deepl text beside a three-line source is enough to refuse the rebase that
    // succeeded above.
    page.set("deepl", "одна строка");
    EXPECT_FALSE(rebase_diagram_layout(page, QStringLiteral("Текст 1\n\n[D1] @DIAGRAM2: подпись@\nконец")));
}
