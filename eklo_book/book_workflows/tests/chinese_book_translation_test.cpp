/*
 * Drives the Chinese book pipeline over a small SQLite shelf in a temporary folder: export to
 * source.json, batched translation into one draft per page, a report, and the write back to the
 * book with a backup. The fixture opens a fresh connection for each piece of database work, so the
 * steps pass state through the shelf file and the work folder, and later steps need the results of
 * earlier ones. A mirroring agent makes the translations predictable from the Chinese. Smaller
 * cases cover page selection, failing batches, write conflicts and section names taken from
 * headings.
 */
#include "eklo_book/book_workflows/chinese_book_translation.h"
#include "eklo_book/book_workflows/tests/chinese_shelf.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::workflows;
using eklo::core::OrderedJson;
namespace fx = eklo::book::testing;

namespace {

// Row ids follow from this number: page 5 of book 3 has page_id 3 * 100 + 5 = 305, which the SQL
// below spells out.
constexpr qint64 BOOK = 3;

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        shelf = home.path("zh.sqlite");
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        fx::fill_chinese_shelf(c, BOOK);
        c->close();
        directory = work_dir(BOOK);
    }
    BookDatabase db() const {
        const QString path = shelf;
        return BookDatabase([path](const std::function<void(const ConnectionPtr &, const QString &)> &work) {
            ConnectionPtr c = Connection::open_sqlite(path, {});
            work(c, QString());
            c->close();
        });
    }
    // Plays an edit made outside the pipeline: it commits and closes on its own connection, so the
    // next read or write by the pipeline sees the change.
    void sql(const QString &statement, const QVariantList &params = {}) {
        ConnectionPtr c = Connection::open_sqlite(shelf, {});
        c->execute(statement, params);
        c->commit();
        c->close();
    }
    TranslateOptions mirror(std::atomic<int> *requests = nullptr) {
        TranslateOptions o;
        o.agent_factory = [requests] { return std::make_unique<fx::MirrorAgent>(requests); };
        o.log = [this](const QString &line) { logged << line; };
        return o;
    }
    QString text(int page, const char *language) { return db().read_pages(BOOK)[page].texts.value(language); }

    fx::TemporaryDataHome home;
    QString shelf, directory;
    QStringList logged;
};

OrderedJson json(const char *text) { return eklo::core::parse_ordered_json(text); }

QString compact(const OrderedJson &value) { return QString::fromUtf8(value.to_text(-1)); }

} // namespace

TEST(ChinesePipelinePages, Selection) {
    QList<int> all;
    for (int p = 1; p <= 20; ++p) all << p;
    // The blank part is skipped and 100 is dropped because the book has no such page. A reversed
    // range selects nothing, an empty selection takes every page in ascending order, and a part
    // that is not a number throws.
    EXPECT_EQ(parse_pages("9-12,15, ,100", all), QList<int>({9, 10, 11, 12, 15}));
    EXPECT_EQ(parse_pages("12-9", all), QList<int>());
    EXPECT_EQ(parse_pages("", {3, 1, 2}), QList<int>({1, 2, 3}));
    EXPECT_THROW(parse_pages("9-x", all), eklo::core::ValueError);
    EXPECT_EQ(draft_path("/w", 7), "/w/drafts/page_0007.json");
    EXPECT_EQ(work_dir(3).section('/', -2), "output/book3_zh_translation");
}

TEST_F(Pipeline, ExportTranslateReportAndApplyAChineseBook) {
    EXPECT_EQ(export_book(BOOK, directory, db()), (Counts{{"pages", 5}, {"cleaned", 2}, {"with_removals", 1}}));
    QFile file(directory + "/source.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("{\n \"book_id\": 3,\n \"exported_at\": ")) << bytes.left(60).toStdString();
    EXPECT_TRUE(bytes.endsWith("}\n"));
    // Page 2 was stored in six lines: the book title and the lone A went, the caption became a
    // diagram heading, the broken sentence was joined and 8=A was spaced.
    EXPECT_TRUE(bytes.contains("\"cn\": \"### @DIAGRAM1:Diagram A-1-2@\\n黑1扳，白2\\n8 = A\""))
        << "non-ASCII as it is";

    std::atomic<int> requests = 0;
    TranslateOptions options = mirror(&requests);
    // Four of the five pages have text, which makes two batches of two. Page 3 gets an empty
    // English text from the agent, is asked for once more and still ends in needs_review.
    options.batch_size = 2;
    options.workers = 2;
    const Counts first = translate_book(BOOK, directory, options);
    EXPECT_EQ(first.back(), (QPair<QString, int>{"requested", 4}));
    // Sorted, so the check does not depend on which worker finishes first.
    Counts sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Counts{{"needs_review", 1}, {"requested", 4}, {"validated", 3}}));
    EXPECT_EQ(requests.load(), 3) << "two batches and one retry for the failing page";
    ASSERT_EQ(logged.size(), 2);
    // 2/2 also holds for the batch with page 3, so the line counts answered pages rather than
    // valid ones.
    for (const QString &line : logged) EXPECT_TRUE(line.endsWith(": 2/2 translated")) << line.toStdString();
    const OrderedJson draft = read_json(draft_path(directory, 2));
    EXPECT_EQ(draft.value("status").scalar.toString(), "validated");
    EXPECT_EQ(draft.value("model").scalar.toString(), "mirror");
    EXPECT_EQ(draft.value("prompt_revision").scalar.toString(), "zh-joseki-4");
    EXPECT_EQ(compact(read_json(draft_path(directory, 3)).value("issues")), R"({"en":["Empty translation"]})");

    // the page in review is pending again; a valid one only with refresh; a limit cuts the list
    logged.clear();
    EXPECT_EQ(translate_book(BOOK, directory, mirror()), (Counts{{"needs_review", 1}, {"requested", 1}}));
    TranslateOptions refresh = mirror();
    // Page 3 would come back as needs_review, so two validated pages show that the limit left it
    // out.
    refresh.refresh = true;
    refresh.limit = 2;
    EXPECT_EQ(translate_book(BOOK, directory, refresh), (Counts{{"validated", 2}, {"requested", 2}}));

    const Report r = report(directory);
    EXPECT_EQ(r.counts, (Counts{{"validated", 3}, {"needs_review", 1}, {"empty_source", 1}}));
    EXPECT_EQ(compact(r.needs_review), R"([{"page":3,"issues":{"en":["Empty translation"]}}])");

    // a dry run plans what a real apply writes, and keeps no backup
    ApplyOptions plan;
    plan.dry_run = true;
    const OrderedJson planned = apply(BOOK, directory, plan, db());
    // Pages 1 and 2 get three rows each, because cleaning changed their Chinese too, and page 5
    // gets two, en and uk: 3 + 3 + 2 = 8. The section gets a new en and uk name. Page 3 is the
    // unusable draft.
    EXPECT_EQ(compact(planned), R"({"pages":3,"rows":8,"toc_rows":2,"skipped":{"draft_not_usable":1}})");
    EXPECT_FALSE(QDir(directory + "/backups").exists());
    EXPECT_THROW(apply(BOOK + 1, directory, plan, db()), eklo::core::ValueError);

    // page 5 changed in the book after the export; the section's English name was edited meanwhile
    sql("UPDATE page_translations SET content = 'Edited by hand' WHERE page_id = 305 AND language = 'en'");
    sql("UPDATE content_translations SET name = 'Edited section' WHERE content_id = 11 AND language = 'en'");
    const OrderedJson applied = apply(BOOK, directory, ApplyOptions{}, db());
    EXPECT_EQ(applied.value("pages").scalar.toInt(), 2);
    EXPECT_EQ(compact(applied.value("skipped")),
              R"({"draft_not_usable":1,"changed_since_export":1,"toc_changed_since_export":1})");
    EXPECT_EQ(text(2, "cn"), "### @DIAGRAM1:Diagram A-1-2@\n黑1扳，白2\n8 = A");
    EXPECT_EQ(text(2, "uk"), "### @DIAGRAM1:Diagram A-1-2@\nж1ж，ж2\n8 = A");
    EXPECT_EQ(text(3, "cn"), "### @DIAGRAM2:Diagram A-1-3@\n坏棋黑3");
    EXPECT_EQ(text(3, "en"), "") << "a draft with issues is not applied";
    EXPECT_EQ(text(5, "en"), "Edited by hand") << "a page changed since the export is not overwritten";
    ConnectionPtr c = Connection::open_sqlite(shelf, {});
    QStringList names;
    for (const Row &row : c->execute("SELECT language, name FROM content_translations WHERE content_id = 11 ORDER BY "
                                     "language")
                              .fetchall())
        names << row[0].toString() + "=" + row[1].toString();
    c->close();
    EXPECT_EQ(names, QStringList({"cn=星→小飞挂角", "en=Edited section", "uk=ж→жжжж"}));

    // the backup holds the rows replaced, one JSON line each
    const QString backup = applied.value("backup").scalar.toString();
    QFile lines(backup);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = lines.readAll().trimmed().split('\n');
    // The count matches the plan and not the writes: page 5 and the English section name are in
    // the backup although both were refused.
    ASSERT_EQ(rows.size(), 3 + 2) << "pages 1, 2 and 5, then the two contents names";
    const QJsonObject page5 = QJsonDocument::fromJson(rows[2]).object();
    EXPECT_EQ(page5.value("page").toInt(), 5);
    // These are the values from the export, not the later hand edit. A null marks a language that
    // had no row, which keeps it apart from empty text.
    EXPECT_EQ(page5.value("before").toObject(), (QJsonObject{{"en", "Old English"}, {"uk", QJsonValue()}}));
    EXPECT_EQ(QJsonDocument::fromJson(rows[3]).object().value("before").toString(), "Old section");
    EXPECT_EQ(QJsonDocument::fromJson(rows[0]).object().value("time"),
              QJsonDocument::fromJson(rows[4]).object().value("time"));
    EXPECT_TRUE(rows[1].contains("AI 围棋定式大全")) << "characters outside ASCII as they are";
}

TEST_F(Pipeline, FailedBatchesAreCountedAndLoggedWithoutDrafts) {
    export_book(BOOK, directory, db());
    TranslateOptions options = mirror();
    // Zero workers must not stall the run: four pages in batches of three still give two batches,
    // and the second is tried after the first has failed.
    options.workers = 0;
    options.batch_size = 3;
    options.agent_factory = []() -> std::unique_ptr<translator::EditorAgent> {
        throw eklo::core::ValueError("Configure the agent HTTPS endpoint, API key and model first.");
    };
    EXPECT_EQ(translate_book(BOOK, directory, options), (Counts{{"failed_batches", 2}, {"requested", 4}}));
    EXPECT_EQ(logged,
              QStringList({"[1/2] batch failed: Configure the agent HTTPS endpoint, API key and model first.",
                           "[2/2] batch failed: Configure the agent HTTPS endpoint, API key and model first."}));
    EXPECT_FALSE(QDir(directory + "/drafts").exists());
    EXPECT_THROW(translate_book(BOOK, home.path("nowhere"), options), eklo::core::Error) << "no source.json";
}

TEST_F(Pipeline, WritesCheckEveryPageAgainstItsDigestsAndContentsNamesAgainstTheirOldName) {
    const PageRows rows = db().read_pages(BOOK);
    ASSERT_EQ(rows.keys(), QList<int>({1, 2, 3, 4, 5}));
    EXPECT_TRUE(rows[4].texts.isEmpty());
    // The digests are taken before the next statement adds a row, so page 2 no longer matches. The
    // new row is Russian while the write is Ukrainian: the digest also covers languages the write
    // does not touch.
    const SourceRecords source = cleaned_source(rows);
    sql("INSERT INTO page_translations (page_id, language, content) VALUES (302, 'ru', 'новый')");
    // The nullopt states that no Ukrainian name exists yet, which is true. "Old" is not the stored
    // "Old section", so that change comes back in toc_changed. Page 3 is written although page 2
    // conflicts.
    const WriteResult r = db().write(
        {WriteItem{2, 302, {{"uk", "а"}}, source[2].db_sha256}, WriteItem{3, 303, {{"uk", "б"}}, source[3].db_sha256}},
        {TocChange{11, "uk", std::nullopt, "Розділ"}, TocChange{11, "en", "Old", "New"}});
    EXPECT_EQ(r.written, QList<int>({3}));
    EXPECT_EQ(r.conflicts, QList<int>({2})) << "a language added after the read is a conflict";
    EXPECT_EQ(r.toc_written, 1);
    EXPECT_EQ(r.toc_changed, (QList<TocChange>{TocChange{11, "en", "Old", "New"}}));
    EXPECT_EQ(text(3, "uk"), "б");
    EXPECT_THROW(BookDatabase([](auto) {}, "content; DROP"), eklo::core::ValueError);
}

TEST(ChinesePipelineContents, NamesFollowTheTranslatedHeadingLines) {
    // Entry 11 matches its heading as written, and 12 matches 三三 once the space is ignored. Entry
    // 13 finds two equal headings and 14 names a page without texts, so neither gives a change.
    const QList<TocEntry> toc = {{11, 1, {{"cn", "星→小飞挂角"}, {"en", "Old"}}},
                                 {12, 1, {{"cn", "三 三"}}},
                                 {13, 1, {{"cn", "小目"}}},
                                 {14, 9, {{"cn", "目外"}}}};
    const QMap<int, LanguageTexts> texts = {{1,
                                             {{"cn", "# 星→小飞挂角\n# 三三\n# 小目\n# 小目"},
                                              {"en", "# Star point → approach\n# Three-three\n# Komoku\n# Komoku"},
                                              {"uk", "# Хосі → какарі\nне заголовок\n# Комоку\n# Комоку"}}}};
    // Names are paired by line: the second Ukrainian line is not a heading, so entry 12 gets no
    // Ukrainian name. A name equal to the stored one, like the Chinese of entry 11, gives no
    // change.
    EXPECT_EQ(toc_changes(toc, texts), (QList<TocChange>{{11, "en", "Old", "Star point → approach"},
                                                         {11, "uk", std::nullopt, "Хосі → какарі"},
                                                         {12, "cn", "三 三", "三三"},
                                                         {12, "en", std::nullopt, "Three-three"}}));
    EXPECT_EQ(toc_changes(toc, texts, {"uk"}), (QList<TocChange>{TocChange{11, "uk", std::nullopt, "Хосі → какарі"}}));
}
