/*
 * Checks the translation core without a translation service, from the structural checks and the
 * glossary to the requests, the reading of answers and the batches. check_translation supplies the
 * messages that the batch tests later meet as issues, and glossary entries found in a page's text
 * travel in its request. A scripted agent stands in for the service: it hands out prepared answers
 * in turn and keeps what it was sent, so a test can follow a rejected page into its retry. The
 * order of the scripted answers must therefore match the order in which the batch code asks.
 */
#include "eklo_book/book_workflows/chinese_translation_core.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/translation_corrections.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::book::workflows {

// Passes its arguments straight to TranslationBatches, which lets the tests drive one batch with
// an agent of their own and look at the BatchResult before anything else uses it.
class TranslationBatchesTestPeer {
public:
    static QList<QList<PageItem>> batches(const QList<PageItem> &pages, int size, int max_chars) {
        return TranslationBatches::batches(pages, size, max_chars);
    }
    static BatchResult translate_batch(translator::EditorAgent &agent, const QList<PageItem> &batch,
                                       const QList<GlossaryEntry> &glossary) {
        return TranslationBatches::translate_batch(agent, batch, glossary);
    }
    static BatchResult edit_batch(translator::EditorAgent &agent, const QList<PageItem> &batch,
                                  const QList<GlossaryEntry> &glossary, const QStringList &languages) {
        return TranslationBatches::edit_batch(agent, batch, glossary, languages);
    }
};

} // namespace eklo::book::workflows

using namespace eklo::book;
using namespace eklo::book::workflows;
using Peer = TranslationBatchesTestPeer;

namespace {

// Answers requests in turn from a script, keeping what it was sent.
class ScriptedAgent : public translator::EditorAgent {
public:
    explicit ScriptedAgent(QStringList answers_) : answers(std::move(answers_)) { model = "scripted"; }
    QString call(const QString &instruction, const QString &data_json, const QString & = {}) override {
        // The request is recorded before the script is consulted, so a call that ends in the
        // exception below still counts in instructions and payloads.
        instructions << instruction;
        payloads << QJsonDocument::fromJson(data_json.toUtf8()).object();
        // An exhausted script raises RuntimeError, not the ValueError of an unreadable answer. The
        // batch code must tell the two apart: a bad answer is retried, a service error is passed
        // on.
        if (answers.isEmpty()) throw eklo::core::RuntimeError("no more answers");
        return answers.takeFirst();
    }
    QStringList answers, instructions;
    // Entry i belongs to request i, counted from 0, in step with instructions; payloads[1] is thus
    // the first retry after a batch request.
    QList<QJsonObject> payloads;
};

// Builds an answer in the shape parse_response expects, from tuples of page id, English and
// Ukrainian. QJsonObject holds one value per key, so a repeated id would keep its last text.
QString answer(const QList<std::tuple<QString, QString, QString>> &pages) {
    QJsonObject o;
    for (const auto &[id, en, uk] : pages) o.insert(id, QJsonObject{{"en", en}, {"uk", uk}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"pages", o}}).toJson(QJsonDocument::Compact));
}

const QString HEADING = "### @DIAGRAM1:Diagram A-1-2@";

} // namespace

TEST(ChineseTranslationChecks, StructuralMessages) {
    struct Case {
        const char *name;
        QString source, target, language;
        QStringList messages;
    };
    // The messages are compared as a whole list, so their order counts too. Where the heading
    // marks are dropped, the line is no longer read as a heading: A-1-2 becomes an extra
    // reference, and the 1 of @DIAGRAM1 an extra move number beside Black 1. Numbers are compared
    // by how often they occur: 8, 11, 9 against 9, 9, 9 lacks 11 and 8 and has two 9s too many.
    const Case cases[] = {
        {"a faithful page",
         HEADING + "\n黑1扳，A位好。\n8 = A",
         HEADING + "\nBlack 1 is a hane; A is good.\n8 = A",
         "en",
         {}},
        {"blank target, even with other line counts", HEADING + "\n黑1", " \n", "en", {"Empty translation"}},
        {"digits added", "黑1两子", "Black 1, 2 stones", "en", {"Move numbers differ: extra 2"}},
        {"point names are no move numbers", "黑1，3-3", "Black 1 at the 3-3 point", "en", {}},
        {"an English article beside a label", "黑1在A", "A strong reply to Black 1 is at A.", "en", {}},
        {"articles do not cover a second label",
         "黑1在A",
         "After that, a strong reply to Black 1 is at A and A.",
         "en",
         {"Point labels differ: extra A"}},
        {"Cyrillic label",
         "黑1在A",
         "Чорні 1 на А",
         "uk",
         {"Point labels differ: missing A", "Possible Cyrillic letter used as a point label"}},
        {"changed diagram token",
         HEADING + "\n黑1",
         "### @DIAGRAM2:Diagram A-1-2@\nBlack 1",
         "en",
         {"Diagram heading changed"}},
        {"heading marks dropped",
         HEADING + "\n黑1",
         "@DIAGRAM1:Diagram A-1-2@\nBlack 1",
         "en",
         {"Diagram heading changed", "Heading markers differ", "Diagram references differ: extra A-1-2",
          "Move numbers differ: extra 1"}},
        {"a link after a Chinese character is no link",
         "见pg12",
         "see pg12",
         "en",
         {"Page links differ: extra pg12", "Move numbers differ: missing 12"}},
        {"details sorted as text",
         "黑8，白11，黑9",
         "Black 9, White 9, Black 9",
         "en",
         {"Move numbers differ: missing 11, 8; extra 9, 9"}},
        {"lines, Chinese left and marked stones",
         "黑×\n白2",
         "Black 黑",
         "en",
         {"Line count 1 differs from source 2", "Chinese characters left in translation",
          "Move numbers differ: missing 2", "Marked-stone symbols (×) differ"}},
        {"contents headings",
         "# 星\n小目（pg12）",
         "Star\n# Komoku (pg12)",
         "en",
         {"Heading markers differ", "Heading markers differ"}},
        {"diagram ids of four groups",
         "变化图A-1-1-2",
         "Diagram A-1-1-3",
         "en",
         {"Diagram references differ: missing A-1-1-2; extra A-1-1-3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_translation(c.source, c.target, c.language), c.messages);
    }
}

TEST(ChineseTranslationGlossary, ThesaurusFormsThenCorrections) {
    eklo::book::testing::TemporaryDataHome home;
    QTemporaryDir dir;
    const QString thesaurus_path = dir.filePath("book_six_language_thesaurus.json");
    // Makes a card with English, Ukrainian and Chinese terms; the aliases are further Chinese
    // forms that lead to the same translations.
    const auto card = [](QString en, QString uk, QString cn, QStringList aliases, QString note = {}) {
        thesaurus::ThesaurusEntry e;
        e.terms = {{"en", en}, {"uk", uk}, {"cn", cn}};
        if (!aliases.isEmpty()) e.aliases = {{"cn", aliases}};
        e.note = note;
        return e;
    };
    // The alias 扳 repeats the card's own term and must not give a second entry. The two cards for
    // 跳 differ in both languages, so neither can be chosen.
    QList<thesaurus::ThesaurusEntry> cards = {
        card("hane", "хане", "扳", {"扳头", "扳"}, "short note"),
        card("small knight", "кейма", "小飞", {}, QString(300, u'x')),
        card("jump", "стрибок", "跳", {}),
        card("one-space jump", "стрибок на один", "跳", {}), // disagrees: the form is left out
        card("", "сенте", "先手", {}),                       // no English term: nothing
    };
    thesaurus::save_thesaurus(thesaurus_path, cards);
    const QString corrections = dir.filePath("translation_corrections.sqlite3");
    translator::CorrectionStore store(corrections);
    // Saves one correction from Chinese into the target language. With book_only the rule is tied
    // to the namespace book-a, which the later loads use to tell one book from another.
    const auto rule = [&](const char *target, QString source, QString forms, QString preferred, QString avoid,
                          QString note, bool book_only = false) {
        JsonRecord r;
        r.set("source_language", "cn");
        r.set("target_language", target);
        r.set("source", source);
        r.set("forms", forms);
        r.set("preferred", preferred);
        r.set("avoid", avoid);
        r.set("note", note);
        if (book_only) {
            r.set("book_only", true);
            r.set("namespace", "book-a");
        }
        store.save(r);
    };
    rule("uk", "跳", "", "стрибок", "скачок", "");
    // The forms are split at semicolons, and the blank part between them must add no entry. The
    // rule reaches both 扳 and 扳头, forms that already exist.
    rule("en", "扳", "扳头; ;扳", "hane", "turn", "long rule note");
    rule("uk", "尖", "", "косумі", "", "", true);

    const QList<GlossaryEntry> without = load_glossary(thesaurus_path);
    // Five cards leave three entries: 扳 and its alias 扳头 from the first, and 小飞 from the second.
    // The 跳 cards cancel each other and the last card has no English term.
    ASSERT_EQ(without.size(), 3);
    EXPECT_EQ(without[0], (GlossaryEntry{"扳", "hane", "хане", {}, {}, "short note"}));
    EXPECT_EQ(without[1].cn, "扳头");
    EXPECT_EQ(without[2], (GlossaryEntry{"小飞", "small knight", "кейма", {}, {}, {}})) << "a long note is dropped";

    const QList<GlossaryEntry> other_book = load_glossary(thesaurus_path, corrections, QString("book-b"));
    QStringList forms;
    for (const GlossaryEntry &e : other_book) forms << e.cn;
    EXPECT_EQ(forms, QStringList({"扳", "扳头", "小飞", "跳"})) << "a rule of another book does not count";
    // The correction is merged into the thesaurus entry: it sets the English side, the word to
    // avoid and the note, while the Ukrainian term stays. Its note is kept although it comes from
    // a rule and replaces the card's.
    EXPECT_EQ(other_book[0], (GlossaryEntry{"扳", "hane", "хане", "turn", {}, "long rule note"}));
    EXPECT_EQ(other_book[3], (GlossaryEntry{"跳", {}, "стрибок", {}, "скачок", {}}))
        << "a correction brings an ambiguous form back with its language only";
    // The fifth entry is 尖, whose rule belongs to book-a and was skipped for book-b.
    EXPECT_EQ(load_glossary(thesaurus_path, corrections).size(), 5) << "without a namespace every rule counts";
    // Missing files count as an empty glossary, not as an error.
    EXPECT_TRUE(load_glossary(dir.filePath("missing.json"), dir.filePath("missing.sqlite3")).isEmpty());
}

// A shorter form inside a longer match is dropped, but it still counts where it stands alone
// elsewhere in the text: 小飞 is hit in the second text before the comma, and not in the first.
TEST(ChineseTranslationGlossary, HitsPreferLongerFormsAndComeInTextOrder) {
    const QList<GlossaryEntry> entries = {{"小飞", "small knight", "", {}, {}, {}},
                                          {"小飞守角", "small knight enclosure", "", {}, {}, {}},
                                          {"守角", "enclosure", "", {}, {}, {}},
                                          {"角", "corner", "", {}, {}, {}}};
    const auto hits = [&](const QString &text) {
        QStringList out;
        for (const GlossaryEntry &e : glossary_hits(text, entries)) out << e.cn;
        return out;
    };
    EXPECT_EQ(hits("小飞守角"), QStringList({"小飞守角"}));
    EXPECT_EQ(hits("小飞，小飞守角"), QStringList({"小飞", "小飞守角"}));
    EXPECT_EQ(hits("守角小飞守角"), QStringList({"守角", "小飞守角"}));
    EXPECT_EQ(hits("白"), QStringList());
    // Empty fields are left out of the JSON altogether, so the agent is never shown an empty
    // Ukrainian term here.
    EXPECT_EQ(QString::fromUtf8(glossary_hits("角", entries)[0].to_json().to_text(-1)), R"({"cn":"角","en":"corner"})");
}

TEST(ChineseTranslationRequests, PayloadsInTheirOrderAndAnswersRead) {
    const QList<GlossaryEntry> glossary = {{"扳", "hane", "хане", {}, "загин", {}}};
    const QList<PageItem> pages = {PageItem::of(9, "黑1扳"), PageItem::of(12345, "白2")};
    // The number is padded to at least four digits and never cut, so 9 gives p0009 and 12345 keeps
    // its five digits. Answers are matched to pages by this id.
    EXPECT_EQ(pages[0].id, "p0009");
    EXPECT_EQ(pages[1].id, "p12345");
    const Request first = translation_request(pages, glossary);
    EXPECT_EQ(first.instruction, INSTRUCTION());
    EXPECT_TRUE(INSTRUCTION().endsWith("Return only JSON: {\"pages\": {\"<page id>\": {\"en\": \"...\", \"uk\": "
                                       "\"...\"}}} with every input id and nothing else."));
    // The payload is compared as text, which fixes the order of the members as well as their
    // values; a comparison of parsed objects would not notice a changed order.
    EXPECT_EQ(first.payload_text(), R"({"glossary":[{"cn":"扳","en":"hane","uk":"хане","avoid_uk":"загин"}],)"
                                    R"("pages":[{"id":"p0009","cn":"黑1扳"},{"id":"p12345","cn":"白2"}]})");
    eklo::core::OrderedJson problems = eklo::core::OrderedJson::make_array({"x"});
    // The glossary is filtered by the pages sent: 扳 does not occur in 白2, so the list is empty
    // though the same glossary was passed in. The problems go last, and the instruction grows by
    // the sentence that explains them.
    const Request retry = translation_request({pages[1]}, glossary, problems);
    EXPECT_EQ(retry.payload_text(),
              R"({"glossary":[],"pages":[{"id":"p12345","cn":"白2"}],"previous_problems":["x"]})");
    EXPECT_EQ(retry.instruction, INSTRUCTION() + "\nA previous answer for these pages was rejected; previous_problems "
                                                 "lists why. Fix exactly those problems.");
    // An edit request carries the present texts beside the Chinese, and names in edit the
    // languages that may change.
    PageItem edit = pages[0];
    edit.en = "Black 1 hane";
    edit.uk = "Хане чорних 1";
    EXPECT_EQ(edit_request({edit}, glossary, {"en", "uk"}).payload_text(),
              R"({"edit":["en","uk"],"glossary":[{"cn":"扳","en":"hane","uk":"хане","avoid_uk":"загин"}],)"
              R"("pages":[{"id":"p0009","cn":"黑1扳","en":"Black 1 hane","uk":"Хане чорних 1"}]})");
    EXPECT_TRUE(edit_request({edit}, {}, {"uk"}, problems)
                    .instruction.endsWith("\nA previous edit of these pages was rejected; previous_problems lists why. "
                                          "Fix exactly those problems."));

    // answers: text after the JSON, missing members and foreign ids
    const QMap<QString, Texts> read = parse_response(
        R"({"pages": {"p0009": {"en": " Black 1 ", "uk": "Чорні 1\n"}, "p12345": {"en": "White 2"}, "p7": {"en": "", "uk": ""}}})",
        pages);
    // Page p12345 lacks its Ukrainian text and p7 was never asked for, so neither is returned; the
    // caller sees a missing key, which it treats as a page without an answer.
    ASSERT_EQ(read.keys(), QStringList({"p0009"}));
    EXPECT_EQ(read["p0009"], (Texts{{"en", "Black 1"}, {"uk", "Чорні 1"}}));
    // An edit may hold a single language, whereas a translation needs both.
    EXPECT_EQ(parse_edit_response(R"({"pages": {"p0009": {"uk": "Так"}}})", pages)["p0009"], (Texts{{"uk", "Так"}}));
    // These are valid JSON, but have no object under pages: an array in its place, an array at the
    // top, and another member name.
    for (const char *raw : {R"({"pages": []})", R"([1, 2])", R"({"page": {}})"}) {
        SCOPED_TRACE(raw);
        EXPECT_THROW(
            {
                try {
                    parse_response(raw, pages);
                } catch (const eklo::core::ValueError &e) {
                    EXPECT_EQ(e.message(), "Translator answer has no pages object");
                    // Thrown on so that EXPECT_THROW still sees the type after the message was
                    // compared.
                    throw;
                }
            },
            eklo::core::ValueError);
    }
    EXPECT_THROW(parse_response("Sorry, no.", pages), eklo::core::ValueError);
}

TEST(ChineseTranslationBatches, CutByPagesAndCharacters) {
    // Turns text lengths into pages, cuts them and gives the lengths back batch by batch, so a
    // result shows both where the cuts fall and that the order is kept.
    const auto sizes = [](const QList<int> &lengths, int size, int max_chars) {
        QList<PageItem> items;
        for (qsizetype i = 0; i < lengths.size(); ++i) items << PageItem::of(int(i) + 1, QString(lengths[i], u'黑'));
        QList<QList<int>> out;
        for (const QList<PageItem> &batch : Peer::batches(items, size, max_chars)) {
            QList<int> b;
            for (const PageItem &p : batch) b << int(p.cn.size());
            out << b;
        }
        return out;
    };
    // 700 and 700 make 1400; another 300 would give 1700, over the limit of 1600, and opens a new
    // batch. A single page of 2000 is over the limit by itself and still goes out, alone.
    EXPECT_EQ(sizes({700, 700, 300}, 8, 1600), (QList<QList<int>>{{700, 700}, {300}}));
    EXPECT_EQ(sizes({2000}, 8, 1600), (QList<QList<int>>{{2000}}));
    EXPECT_EQ(sizes({10, 2000, 10}, 8, 1600), (QList<QList<int>>{{10}, {2000}, {10}}));
    EXPECT_EQ(sizes({1, 1, 1, 1, 1}, 2, 1600), (QList<QList<int>>{{1, 1}, {1, 1}, {1}}));
    EXPECT_EQ(sizes({}, 8, 1600), (QList<QList<int>>{}));
}

TEST(ChineseTranslationBatches, TranslationRetriesEachRejectedPageOnce) {
    const QList<PageItem> batch = {PageItem::of(1, "黑1"), PageItem::of(2, "白2"), PageItem::of(3, "黑3")};
    // the first answer is not JSON: one single-page retry for every page
    ScriptedAgent garbage({"no JSON here", answer({{"p0001", "Black 1", "Чорні 1"}}), "still nothing",
                           answer({{"p0003", "Black 4", "Чорні 4"}})});
    const BatchResult r = Peer::translate_batch(garbage, batch, {});
    // One request for the batch and one for each of the three pages. No page is asked for a third
    // time, even when its retry fails as p0002 and p0003 do.
    EXPECT_EQ(garbage.payloads.size(), 4);
    // With nothing readable to quote, issues is a plain text and rejected_answer is null. After a
    // readable answer both are objects keyed by language, as checked further down.
    EXPECT_EQ(
        garbage.payloads[1].value("previous_problems").toArray()[0].toObject(),
        (QJsonObject{{"page", "p0001"}, {"issues", "missing or invalid answer"}, {"rejected_answer", QJsonValue()}}));
    EXPECT_EQ(r.keys(), QStringList({"p0001", "p0003"})) << "a page without any answer is left out";
    EXPECT_TRUE(r["p0001"].issues.isEmpty());
    // The two entries are one per language, English first; 4 instead of 3 fails in both.
    ASSERT_EQ(r["p0003"].issues.size(), 2) << "an answer with problems is kept for review";
    EXPECT_EQ(r["p0003"].issues[0].second, QStringList({"Move numbers differ: missing 3; extra 4"}));

    // a retry with as many messages replaces the first answer; one with more does not
    struct Case {
        QString retry_en;
        QString kept_en;
    };
    // The first answer has one message, missing 1 and extra 4. Black 5 also has one, so the later
    // text wins the tie. 黑 Black 5 adds the message about Chinese characters left, and two
    // messages lose to one.
    for (const Case &c : {Case{"Black 5", "Black 5"}, Case{"黑 Black 5", "Black 4"}}) {
        SCOPED_TRACE(c.retry_en.toStdString());
        ScriptedAgent agent({answer({{"p0001", "Black 4", "Чорні 1"}}), answer({{"p0001", c.retry_en, "Чорні 1"}})});
        const BatchResult one = Peer::translate_batch(agent, {batch[0]}, {});
        EXPECT_EQ(text_of(*one["p0001"].text, "en"), c.kept_en);
        const QJsonObject problem = agent.payloads[1].value("previous_problems").toArray()[0].toObject();
        // The Ukrainian text passed and is still listed, with an empty array, so the agent can see
        // which language to leave as it is.
        EXPECT_EQ(problem.value("issues").toObject(),
                  (QJsonObject{{"en", QJsonArray{"Move numbers differ: missing 1; extra 4"}}, {"uk", QJsonArray{}}}));
        EXPECT_EQ(problem.value("rejected_answer").toObject(), (QJsonObject{{"en", "Black 4"}, {"uk", "Чорні 1"}}));
    }

    // a service error escapes the batch
    ScriptedAgent silent({});
    EXPECT_THROW(Peer::translate_batch(silent, batch, {}), eklo::core::RuntimeError);
}

TEST(ChineseTranslationBatches, EditsAreAcceptedOnlyWhenTheyPass) {
    PageItem a = PageItem::of(1, "黑1"), b = PageItem::of(2, "白2"), c = PageItem::of(3, "黑3");
    // An edit starts from pages that already have both texts.
    for (PageItem *p : {&a, &b, &c}) p->en = "x", p->uk = "y";
    // Answers with the Ukrainian text alone, since uk is the only language these edits ask for.
    const auto edit = [](const QList<std::pair<QString, QString>> &pages) {
        QJsonObject o;
        for (const auto &[id, uk] : pages) o.insert(id, QJsonObject{{"uk", uk}});
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"pages", o}}).toJson(QJsonDocument::Compact));
    };
    // The first answer settles p0001, gives p0002 a 5 where the source has 2, and omits p0003.
    // Each of the latter two gets a retry of its own; the 6 fails again, while p0003 passes.
    ScriptedAgent agent(
        {edit({{"p0001", "Чорні 1"}, {"p0002", "Білі 5"}}), edit({{"p0002", "Білі 6"}}), edit({{"p0003", "Чорні 3"}})});
    const BatchResult r = Peer::edit_batch(agent, {a, b, c}, {}, {"uk"});
    EXPECT_EQ(agent.payloads.size(), 3) << "each failing page is retried before the next";
    EXPECT_EQ(agent.payloads[2].value("pages").toArray()[0].toObject().value("id"), "p0003");
    EXPECT_EQ(r["p0001"].text, (Texts{{"uk", "Чорні 1"}}));
    // Unlike a translation, which is kept together with its issues, a failed edit leaves the text
    // unset.
    EXPECT_FALSE(r["p0002"].text) << "an edit is never accepted with problems";
    EXPECT_EQ(r["p0002"].issues, (Issues{{"uk", {"Move numbers differ: missing 2; extra 6"}}}))
        << "the retry's messages";
    EXPECT_EQ(r["p0003"].text, (Texts{{"uk", "Чорні 3"}}));

    // Two empty answers are needed: one for the batch request and one for the retry.
    ScriptedAgent nothing({"", ""});
    EXPECT_EQ(Peer::edit_batch(nothing, {a}, {}, {"uk"})["p0001"].issues,
              (Issues{{"uk", {"No usable edit returned"}}}));
}
