/*
 * Checks the wording of the instructions, the requests that run() sends and the result it builds
 * from the answers, without a real agent. A test loads ScriptedAgent with one answer list per
 * expected request, hands its call() to run(), then reads the recorded requests next to the
 * returned changes, rejections, notes, unchecked lines and text. Request bodies are checked both
 * as parsed JSON and as raw text, because the order of their members matters here. The last test
 * also covers relevant_terms(), whose output is fed back into run() as an option.
 */
#include "eklo_book/editor/translator/proofread_run.h"

#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace eklo::book::translator;

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

// The members are filled by position when a call is recorded, and their order differs from the
// parameters of the call (the image comes before the count), so reordering them here means
// changing the append as well.
struct Request {
    QString instruction, json, image;
    int count = 0;
    bool allow_empty = false;
};

// Answers each request with the next scripted list (a missing one throws, as a stop would).
struct ScriptedAgent {
    QList<QStringList> answers;
    QList<Request> requests;

    // The returned function keeps a pointer to this object, so the agent must stay alive and in
    // place while run() uses it. Answers are picked by the number of requests so far, which lets
    // one agent serve several runs in a row.
    ProofreadCall call() {
        return
            [this](const QString &instruction, const QString &json, int count, const QString &image, bool allow_empty) {
                // Recorded before the check below, so a request that ends in the exception is
                // counted too: one scripted answer and a retry give two requests.
                requests.append({instruction, json, image, count, allow_empty});
                if (requests.size() > answers.size()) throw eklo::core::CancelledError(QStringLiteral("Stopped"));
                QJsonArray out;
                for (const auto &a : answers[requests.size() - 1]) out.append(a);
                return out;
            };
    }
    QJsonObject request(int i) const { return QJsonDocument::fromJson(requests[i].json.toUtf8()).object(); }
};

// Lists the top-level keys of a request in written order. This has to read the text, since a
// parsed QJsonObject returns its keys sorted. Brackets inside string values are counted as well,
// so the lines used with it must keep them balanced.
QStringList keys_in_order(const QString &json) {
    QStringList out;
    // The request is written compact with its members in the order they were set.
    const QRegularExpression key(QStringLiteral("[{,]\"([a-z_]+)\":"));
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        if (json[i] == u'{' || json[i] == u'[') ++depth;
        if (json[i] == u'}' || json[i] == u']') --depth;
        // The opening brace has just raised the depth to 1, so the first key is found there and
        // later ones after commas at the same depth. In {"language":"x","lines":["a","b"]} the
        // comma between "a" and "b" is at depth 2 and is passed over.
        if (depth == 1 && (json[i] == u'{' || json[i] == u',')) {
            const auto m = key.match(json, i, QRegularExpression::NormalMatch,
                                     QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) out << m.captured(1);
        }
    }
    return out;
}

} // namespace

TEST(ProofreadInstructions, ModesImagesAndRules) {
    // The closing text and its trailing space end every instruction compared below, so endsWith()
    // also proves that nothing follows it.
    const QString closing = u("Return only a JSON array of strings, exactly one per input line in the same order. "
                              "Return a line unchanged when it needs no change. Never merge or split lines. Never "
                              "change numbers, move labels, coordinates, stone symbols, diagram markers "
                              "(@DIAGRAMn:…@, @GOMARK:…@), pgNNN links or Markdown unless this task allows it. ");
    const QString image = u(" The attached image is the original printed page: use it to resolve OCR misreadings, "
                            "including digits, but never invent text that is not on the page.");
    const QString proofread = instruction("Proofread", "uk", {.rules = {"R1", "R2"}});
    EXPECT_TRUE(proofread.startsWith(u("Act as a careful Ukrainian proofreader for a Go (weiqi/baduk) book.")));
    EXPECT_TRUE(proofread.endsWith(u(" stay unchanged. Also apply these book rules:\n- R1\n- R2 ") + closing));
    // An unknown mode falls back to the proofreading text, and an unknown language code stands in
    // the sentence as it was given.
    EXPECT_TRUE(instruction("Unknown", "xx", {.image = true}).endsWith(u("unchanged.") + image + u' ' + closing));
    EXPECT_TRUE(instruction("Unknown", "xx").startsWith(u("Act as a careful xx proofreader")));

    const QString format = instruction("Format", "ru");
    EXPECT_TRUE(format.startsWith(u("You format a Russian Go book in Eklo markup. Paragraph styles are line prefixes: "
                                    "\"# \", ")));
    // Without rules the Format instruction still carries a list, with one rule that keeps the
    // formatting. Rules here are followed by a line break, where Proofread puts a space.
    EXPECT_TRUE(format.endsWith(u("Apply these book rules:\n- Keep the current formatting.\n") + closing));
    EXPECT_TRUE(instruction("Format", "ru", {.rules = {"A"}, .image = true})
                    .endsWith(u("Apply these book rules:\n- A") + image + u'\n' + closing));

    // Moves is itself allowed to change move numbers, so its closing text says "except as
    // described" where the others refer to the task.
    QString moves_closing = closing;
    moves_closing.replace(u(" unless this task allows it"), u(" except as described"));
    const QString moves = instruction("Moves", "en", {.first_colour = QString("white")});
    EXPECT_TRUE(moves.startsWith(u("You prepare a English Go book for typesetting.")));
    EXPECT_TRUE(moves.contains(u("\"empty point\" are not stones. The first move of this problem is white; moves "
                                 "alternate colours. Do not convert diagram numbers")));
    EXPECT_TRUE(moves.endsWith(u("Change nothing else. ") + moves_closing));
    EXPECT_FALSE(instruction("Moves", "en").contains(u("The first move")));

    EXPECT_TRUE(instruction("OCR cleanup", "uk").endsWith(u("diagram markers. ") + closing));
    EXPECT_TRUE(instruction("Terminology", "uk", {.image = true}).endsWith(u("other words.") + image + u' ' + closing));
    // With default options no mode may speak of an attached image.
    for (const auto &mode : MODES()) EXPECT_EQ(instruction(mode, "uk").contains(image), false) << mode.toStdString();
}

TEST(ProofreadRun, BlankLinesAreNeverSentAndKeepTheirPlace) {
    ScriptedAgent agent;
    // No answers are scripted yet, so any request would throw. A page of white space comes back as
    // it was, with every other member of the result empty.
    EXPECT_EQ(run(agent.call(), " \n\n\t"), (ProofreadResult{" \n\n\t", {}, {}, {}, {}, {}, {}}));
    EXPECT_TRUE(agent.requests.isEmpty());

    // Two answers for three lines: the empty line is left out of the request, and the count of 2
    // tells the agent how many strings to return.
    agent.answers = {{u("a"), u("  b  c ")}};
    const auto result = run(agent.call(), u("a\n\n  б  c "), "uk", "Proofread");
    ASSERT_EQ(agent.requests.size(), 1);
    EXPECT_EQ(agent.requests[0].json, u("{\"language\":\"Ukrainian\",\"lines\":[\"a\",\"  б  c \"]}"));
    EXPECT_EQ(agent.requests[0].count, 2);
    EXPECT_FALSE(agent.requests[0].allow_empty);
    EXPECT_EQ(result.changes, (QList<ProofreadChange>{{3, u("  б  c "), u("  b  c ")}}));
    EXPECT_EQ(result.text, u("a\n\n  b  c "));
    EXPECT_TRUE(agent.requests[0].instruction.startsWith(u("Act as a careful Ukrainian")));
}

// Lines are compared without their outer white space, so "x" for "  x " is no change. An accepted
// answer gets the white space of the source line: "new" for "\told " becomes "\tnew ".
TEST(ProofreadRun, OuterWhiteSpaceIsNoChangeAndAcceptedLinesKeepTheirOwn) {
    ScriptedAgent agent{{{u("x"), u("new")}}, {}};
    const auto result = run(agent.call(), u("  x \n\told "), "ru");
    EXPECT_EQ(result.changes, (QList<ProofreadChange>{{2, u("\told "), u("\tnew ")}}));
    EXPECT_EQ(result.text, u("  x \n\tnew "));
}

TEST(ProofreadRun, SecondRequestForRejectedLines) {
    // Line 1 fixed on retry, line 2 rejected twice, line 3 unchanged on retry.
    ScriptedAgent agent{{{u("Хід 13"), u("a 5"), u("b 7")}, {u("Хід 12!"), u("a 6"), u("b 1")}}, {}};
    const auto result = run(agent.call(), u("Хід 12\na 1\nb 1"), "uk", "Proofread", {.image = QString("/tmp/p.png")});
    // With a page image changed numbers are offered for review instead of rejected: no second request.
    ASSERT_EQ(agent.requests.size(), 1);
    EXPECT_EQ(agent.requests[0].image, "/tmp/p.png");
    EXPECT_TRUE(result.rejected.isEmpty());
    // All three lines had a number changed, so each is marked for checking, yet the text below
    // already contains the proposals.
    EXPECT_EQ(result.unchecked, (QSet<int>{1, 2, 3}));
    EXPECT_EQ(result.text, u("Хід 13\na 5\nb 7"));

    // The same script without an image. All three first proposals change a digit and are asked
    // again. "Хід 12!" then keeps its number and is accepted, "a 6" fails again, and "b 1" equals
    // its source, so it is neither a change nor a rejection.
    ScriptedAgent plain{{{u("Хід 13"), u("a 5"), u("b 7")}, {u("Хід 12!"), u("a 6"), u("b 1")}}, {}};
    const auto second = run(plain.call(), u("Хід 12\na 1\nb 1"), "uk", "Proofread");
    ASSERT_EQ(plain.requests.size(), 2);
    EXPECT_TRUE(plain.requests[1].instruction.endsWith(retry_sentence()));
    EXPECT_EQ(keys_in_order(plain.requests[1].json),
              (QStringList{"language", "lines", "rejected_proposals", "problems"}));
    EXPECT_EQ(plain.requests[1].count, 3);
    const auto retry = plain.request(1);
    EXPECT_EQ(retry.value("lines").toArray(), (QJsonArray{u("Хід 12"), u("a 1"), u("b 1")}));
    EXPECT_EQ(retry.value("rejected_proposals").toArray(), (QJsonArray{u("Хід 13"), u("a 5"), u("b 7")}));
    EXPECT_EQ(retry.value("problems").toArray().at(0).toString(), "Numbers, symbols or markup changed");
    EXPECT_EQ(second.changes, (QList<ProofreadChange>{{1, u("Хід 12"), u("Хід 12!")}}));
    // The rejection shows the first proposal, "a 5", and not the "a 6" of the retry.
    EXPECT_EQ(second.rejected,
              (QList<ProofreadRejection>{{2, u("a 1"), u("a 5"), u("Numbers, symbols or markup changed")}}));
    EXPECT_EQ(second.text, u("Хід 12!\na 1\nb 1"));
}

// Without a first answer there is no result to return, so its exception is passed on. When the
// retry throws, the result of the first request still stands and the refused line keeps its source
// text.
TEST(ProofreadRun, FailuresOfTheFirstCallReachTheCallerOfTheSecondAreSwallowed) {
    ScriptedAgent none;
    EXPECT_THROW(run(none.call(), "a"), eklo::core::CancelledError);

    ScriptedAgent once{{{u("a 2")}}, {}};
    const auto result = run(once.call(), u("a 1"));
    EXPECT_EQ(once.requests.size(), 2);
    EXPECT_EQ(result.rejected.size(), 1);
    EXPECT_EQ(result.text, u("a 1"));
}

TEST(ProofreadRun, OcrCleanupRemovalsAndUnacceptedChangesInTheText) {
    ScriptedAgent agent{{{u(""), u(""), u("Hello")}}, {}};
    const auto result = run(agent.call(), u("~~\nМove 12\nHel*lo"), "en", "OCR cleanup");
    EXPECT_TRUE(agent.requests[0].allow_empty);
    EXPECT_EQ(result.changes,
              (QList<ProofreadChange>{
                  {1, u("~~"), std::nullopt}, {2, u("Мove 12"), std::nullopt}, {3, u("Hel*lo"), u("Hello")}}));
    EXPECT_EQ(result.notes, (QMap<int, QString>{{1, "The whole line is removed."},
                                                {2, "Digits are removed; check that they are not moves."},
                                                {3, "Markup symbols are removed."}}));
    EXPECT_EQ(result.unchecked, QSet<int>{2});
    // Removed lines take their line breaks with them, so no blank lines are left before "Hello".
    EXPECT_EQ(result.text, u("Hello"));
}

TEST(ProofreadRun, MovesWithDiagramMarks) {
    // Move 1 is white while 3 and 5 are black. The label without a colour is sent as "empty
    // point".
    FrameMarks first{{{1, "white"}, {3, "black"}, {5, "black"}}, {{"a", std::nullopt}}};
    // Line 2: the agent changes a word twice, so the line is converted from the marks.
    ScriptedAgent agent{
        {{u("@DIAGRAM1:x@"), u("Білі 3 і 5"), u("білих ⑤"), u("@DIAGRAM2:y@"), u("white 2")}, {u("Білі 3 і 5")}}, {}};
    const auto result = run(agent.call(), u("@DIAGRAM1:x@\nбілих 3 і 5\nбілих 5\n@DIAGRAM2:y@\nwhite 2"), "uk", "Moves",
                            {.diagrams = {first, std::nullopt}});
    const auto request = agent.request(0);
    EXPECT_EQ(keys_in_order(agent.requests[0].json),
              (QStringList{"language", "lines", "diagrams", "line_diagrams", "first_move_colour"}));
    // No first colour is passed in the options; it comes from move 1 of the first diagram.
    EXPECT_EQ(request.value("first_move_colour").toString(), "white");
    EXPECT_EQ(request.value("line_diagrams").toArray(), (QJsonArray{1, 1, 1, 2, 2}));
    EXPECT_TRUE(agent.requests[0].json.contains(
        u("\"diagrams\":{\"1\":{\"moves\":{\"1\":\"white\",\"3\":\"black\",\"5\":\"black\"},\"labels\":{\"a\":"
          "\"empty point\"}}}")));
    EXPECT_EQ(agent.request(1).value("line_diagrams").toArray(), QJsonArray{1});
    EXPECT_EQ(result.changes,
              (QList<ProofreadChange>{{2, u("білих 3 і 5"), u("білих ❸ і ❺")}, {3, u("білих 5"), u("білих ❺")}}));
    EXPECT_EQ(result.notes.value(2), u("Converted from the diagram SGF without the agent."));
    EXPECT_EQ(result.notes.value(3), u("Colour of 5 taken from the diagram SGF."));
    EXPECT_TRUE(result.rejected.isEmpty());
    EXPECT_TRUE(result.unchecked.isEmpty());

    ScriptedAgent plain{{{u("x")}}, {}};
    run(plain.call(), u("x"), "uk", "Moves");
    EXPECT_EQ(keys_in_order(plain.requests[0].json), (QStringList{"language", "lines"}));
}

TEST(ProofreadRun, TerminologyRequestAndRelevantTerms) {
    using eklo::book::thesaurus::ThesaurusEntry;
    QList<ThesaurusEntry> entries;
    // 200 entries share one stem, more than the 150 that may be returned, and each has six aliases
    // where five are kept. Numbers are padded to three digits, so entry 7 is "атарі007".
    for (int i = 0; i < 200; ++i) {
        ThesaurusEntry entry;
        entry.terms = {{"uk", QStringLiteral("атарі%1").arg(i, 3, 10, QChar(u'0'))}};
        entry.aliases = {{"uk", {"a1", "a2", "a3", "a4", "a5", "a6"}}};
        entries << entry;
    }
    ThesaurusEntry other;
    other.terms = {{"ru", u("атари")}};
    // Placed first, this entry would lead the list if terms of another language were taken. The
    // first result is "атарі000" instead.
    entries.prepend(other);
    const auto terms = relevant_terms(u("Тут АТАРІ0 і АТАРІ1"), entries, "uk");
    ASSERT_EQ(terms.size(), 150);
    EXPECT_EQ(terms[0].preferred, u("атарі000"));
    EXPECT_EQ(terms[0].variants, (QStringList{"a1", "a2", "a3", "a4", "a5"}));
    EXPECT_TRUE(relevant_terms(u("нічого"), entries, "uk").isEmpty());
    EXPECT_TRUE(relevant_terms({}, entries, "uk").isEmpty());

    // One agent serves both runs: the first takes answer 0 and the second answer 1. The same terms
    // are given each time, but the Proofread request leaves them out.
    ScriptedAgent agent{{{u("x")}, {u("x")}}, {}};
    run(agent.call(), u("x"), "uk", "Terminology", {.terminology = terms});
    EXPECT_EQ(agent.request(0).value("terminology").toArray().size(), 150);
    run(agent.call(), u("x"), "uk", "Proofread", {.terminology = terms});
    EXPECT_FALSE(agent.request(1).contains("terminology"));
}
