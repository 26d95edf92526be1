/*
 * Exercises the replacement of old glossary terms in translated drafts, from single strings up to
 * a stored batch. The plain tests pass a source and a translation through the replacement
 * functions and compare the resulting text with the lists of changes and issues. The fixture tests
 * add a DraftStore: terms are remembered under a revision, prepare_update works out one new draft
 * from it, and apply_updates writes a list of such drafts that undo_update can take back. Most
 * cases share the same source sentence and one pair whose Ukrainian side changes. Doubtful text is
 * expected to stay as it was, with an issue that says why.
 */
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_terminology.h"
#include "eklo_book/text/text_inline_atoms.h"
#include "eklo_core/errors.h"

#include "eklo_core/testing/qt_printers.h"
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;

namespace {

// OLD and NEW have the same Russian side, and only the Ukrainian side differs; that difference is
// what makes a replacement. The Russian term is lower case here but capitalised in SOURCE, so the
// cases below also need the source to be matched without regard to case.
const QList<TermPair> OLD{{"угол", "кут"}};
const QList<TermPair> NEW{{"угол", "ріг"}};
const QString SOURCE = QStringLiteral("Угол доски");

// The key is built from the number, so page(1, ...) has the key "page:1", the same one under which
// the batch test stores its draft.
TranslationUnit page(int number, const QString &source) {
    TranslationUnit u;
    u.key = QStringLiteral("page:%1").arg(number);
    u.kind = QStringLiteral("Page");
    u.id = number;
    u.page = number;
    u.source = source;
    return u;
}

// glossary holds the revision of the terms the text was written with, normally revision_of(OLD).
// Words such as "r" or "gone" serve where the old pairs are handed over directly or are meant to
// be absent. The empty agent means that no proposal is pending.
JsonRecord draft(const QString &source, const QString &text, const QString &glossary) {
    JsonRecord d;
    d.set("source", source);
    d.set("text", text);
    d.set("agent", "");
    d.set("status", "Draft");
    d.set("glossary", glossary);
    return d;
}

// One array holding one pair (braces alone would copy the inner array with some compilers).
QJsonArray nested(const QJsonArray &pair) {
    QJsonArray out;
    out.append(pair);
    return out;
}

} // namespace

TEST(TextAtoms, EmphasisAndProtectedReferencesRoundTrip) {
    const QString line = QStringLiteral(
        "Хід **чорних** і *білих* <u>тут</u> ***обидва*** @DIAGRAM3: *кут*@ `a*b` pg12 𝄞");
    const QList<text::Atom> a = text::atoms(line);
    EXPECT_EQ(text::render(a), line);
    EXPECT_EQ(text::visible(a), QStringLiteral("Хід чорних і білих тут обидва @DIAGRAM3: *кут*@ `a*b` pg12 𝄞"));
    // Marks are not atoms of their own: "Хід " fills 0 to 3, so index 4 is the first letter of the
    // bold word and not an asterisk.
    EXPECT_EQ(a[4].flags, text::BOLD);
    // The last character lies outside the basic plane and takes two UTF-16 units. It has to stay
    // one atom, or an edit could cut it in half.
    EXPECT_TRUE(a.back().size() == 2 && !a.back().protected_);
    // In a caption the opening reference is locked while the words stay editable. The last atom is
    // the closing @, so size() - 2 is the final letter of the italic word.
    const QList<text::Atom> caption = editable_atoms(QStringLiteral("@DIAGRAM3: *кут*@"), true);
    EXPECT_TRUE(caption.front().protected_);
    EXPECT_FALSE(caption[caption.size() - 2].protected_);
    EXPECT_EQ(caption[caption.size() - 2].flags, text::ITALIC);
    // Blanks at the edges of an emphasised run stay outside its marks.
    QList<text::Atom> spaced = text::atoms(QStringLiteral("a"));
    spaced += text::atoms(QStringLiteral(" b "), text::BOLD);
    EXPECT_EQ(text::render(spaced), QStringLiteral("a **b** "));
}

TEST(TermReplacement, FollowsCaseAndFormattingAndFlagsTheDoubtful) {
    struct Case {
        const char *text, *expected;
        QList<QPair<QString, QString>> changes;
        QStringList issues;
    };
    // A replacement copies the case pattern of the word it replaces: first capital or all
    // capitals. "КуТ" fits neither pattern, "кута" has an ending the new term would need too, and
    // "*ку*т" has two formats in one word, so these stay and raise an issue. Each occurrence adds
    // its own entry to changes, even when the words are equal, and the line break characters must
    // come through as they were.
    const std::vector<Case> cases{
        {"Кут дошки", "Ріг дошки", {{"Кут", "Ріг"}}, {}},
        {"КУТ", "РІГ", {{"КУТ", "РІГ"}}, {}},
        {"**кут** і кут", "**ріг** і ріг", {{"кут", "ріг"}, {"кут", "ріг"}}, {}},
        {"кута", "кута", {}, {"Word ending requires review: кута → ріг"}},
        {"КуТ", "КуТ", {}, {"Mixed letter case requires review: КуТ → ріг"}},
        {"*ку*т", "*ку*т", {}, {"Mixed formatting requires review: кут → ріг"}},
        {"@DIAGRAM1: кут@", "@DIAGRAM1: кут@", {}, {"Diagram caption requires review: кут → ріг"}},
        {"кут\r\nдругий кут\rтретій", "ріг\r\nдругий ріг\rтретій", {{"кут", "ріг"}, {"кут", "ріг"}}, {}},
    };
    for (const Case &c : cases) {
        const TermUpdate r = update_text(SOURCE, QString::fromUtf8(c.text), OLD, NEW);
        EXPECT_EQ(r.text, QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(r.changes, c.changes) << c.text;
        EXPECT_EQ(r.issues, c.issues) << c.text;
    }
    // The draft contains the old Ukrainian word but the source lacks the Russian term. The word
    // may then translate something else, so it is neither changed nor reported.
    const TermUpdate untouched = update_text(QStringLiteral("Без термінів"), QStringLiteral("Кут дошки"), OLD, NEW);
    EXPECT_EQ(untouched.text, QStringLiteral("Кут дошки"));
    EXPECT_TRUE(untouched.changes.isEmpty());

    // Both Russian terms were translated by the same word, as "Кут" and "кут" differ only in case.
    // One would now become "ріг" and the other "край", and the draft does not tell which is meant.
    const TermUpdate ambiguous = update_text(QStringLiteral("угол и край"), QStringLiteral("кут"),
                                             {{"угол", "Кут"}, {"край", "кут"}}, {{"угол", "ріг"}, {"край", "край"}});
    EXPECT_EQ(ambiguous.text, QStringLiteral("кут"));
    EXPECT_EQ(ambiguous.issues, QStringList{"Ambiguous old term: кут"});

    // The short term is contained in the long one, so "кут дошки" could become "край дошки" or
    // "ріг дошки". By default both candidates are reported, the longer first, and the text stays.
    const QList<TermPair> old_two{{"угол", "кут"}, {"угол доски", "кут дошки"}};
    const QList<TermPair> new_two{{"угол", "ріг"}, {"угол доски", "край дошки"}};
    const TermUpdate overlapping = update_text(SOURCE, QStringLiteral("кут дошки"), old_two, new_two);
    EXPECT_EQ(overlapping.text, QStringLiteral("кут дошки"));
    EXPECT_EQ(overlapping.issues, (QStringList{"Overlapping term requires review: кут дошки → край дошки",
                                               "Overlapping term requires review: кут → ріг"}));
    // With the last argument true the longer term wins and the text is replaced.
    EXPECT_EQ(update_text(SOURCE, QStringLiteral("кут дошки"), old_two, new_two, false, true).text,
              QStringLiteral("край дошки"));
}

TEST(TermReplacement, ALineWithAReplacementKeepsItsOtherMarkup) {
    for (const char *t : {"[H2] Кут і __жирний__ кінець", "Кут pg12 `код *x*` і <u>підкреслено</u>",
                          "Кут [посилання](http://a_b) ![рис](a_b.png)", "## Кут ***три*** @GOMARK:TRIANGLE@ ❶ ㉑",
                          "> Кут _курсив_ і *нахил*", "Кут @DIAGRAM3: підпис 2@ @17 x"}) {
        // The search is case-sensitive and "Кут" occurs once in each line, so the expected text
        // differs from the input in that word alone. Any other markup that came back in another
        // spelling would fail the comparison.
        QString expected = QString::fromUtf8(t);
        expected.replace(QStringLiteral("Кут"), QStringLiteral("Ріг"));
        EXPECT_EQ(update_text(SOURCE, QString::fromUtf8(t), OLD, NEW).text, expected) << t;
    }
    // Emphasis runs that rendering writes differently change the token sequence: the draft is left.
    const QString source = QStringLiteral("Угол *a**b*** конец");
    const PreparedUpdate p = prepare_update(draft(source, "Кут *a**b*** кінець", revision_of(OLD)), source, NEW, OLD);
    EXPECT_FALSE(p.draft);
    EXPECT_EQ(p.issues, QStringList{"Proposed replacement changes protected structure; skipped."});
}

TEST(TermReplacement, EditorProposalsLoseTheirRussianLeftoversOnlyWhenStructureHolds) {
    // Here the Russian word itself was left in the Ukrainian text. Unlike update_text, which only
    // reports captions, this call also replaces the word inside the diagram caption.
    EXPECT_EQ(enforce_editor_terms(QStringLiteral("Угол доски @DIAGRAM1: угол@"),
                                   QStringLiteral("Угол дошки @DIAGRAM1: угол@"), NEW),
              QStringLiteral("Ріг дошки @DIAGRAM1: ріг@"));
    // The source does not contain the term, so the leftover is kept.
    EXPECT_EQ(enforce_editor_terms(QStringLiteral("Доска"), QStringLiteral("Угол дошки"), NEW),
              QStringLiteral("Угол дошки"));
}

class Terminology : public ::testing::Test {
protected:
    void SetUp() override { store = std::make_unique<DraftStore>(dir.filePath("drafts.sqlite3"), QString(64, u'c')); }
    // dir is declared before store, so the store is destroyed first and its database is closed
    // before the directory is removed. Each test gets a new pair of both.
    QTemporaryDir dir;
    std::unique_ptr<DraftStore> store;
};

TEST_F(Terminology, RevisionsAreKeptAndFoundAgainInGlossaryRecords) {
    // The revision is the digest of this exact JSON text, with one space after each comma. Another
    // spacing or order would give a different revision, and drafts saved earlier would no longer
    // match their terms.
    EXPECT_EQ(revision_of({{"атари", "атарі"}, {"угол", "кут"}}),
              digest(QStringLiteral(R"([["атари", "атарі"], ["угол", "кут"]])")));
    const QString old_revision = remember_terms(*store, OLD);
    EXPECT_EQ(previous_terms(*store, old_revision), OLD);
    // A revision nobody has remembered gives an empty result, not an empty list of pairs.
    EXPECT_FALSE(previous_terms(*store, revision_of(NEW)));
    // The pairs can also be recovered from a glossary record when their revision equals the wanted
    // one. The find is then stored as a terminology record, which the last expectation checks.
    JsonRecord glossary;
    glossary.set("glossary_id", "g1");
    glossary.set("pairs", nested({"угол", "ріг"}));
    store->put("@glossary:abc", glossary);
    EXPECT_EQ(previous_terms(*store, revision_of(NEW)), NEW);
    EXPECT_TRUE(store->get("@terminology:" + revision_of(NEW)));
}

TEST_F(Terminology, PreparingADraftReportsWhyItIsLeft) {
    const QString revision = revision_of(NEW);
    struct Case {
        const char *name;
        JsonRecord d;
        std::optional<QList<TermPair>> old_pairs;
        QString issue;
    };
    // Each of these gives no draft and exactly one issue. In the last one the source has 12 and
    // the translation 13, so the numbers disagree before any term is touched.
    const std::vector<Case> cases{
        {"stale source", draft("Другой", "Кут", "r"), OLD, "Russian source changed; review this draft first."},
        {"blank", draft(SOURCE, "  ", "r"), OLD, "No completed translation."},
        {"broken", draft(SOURCE + " 12", "Кут 13", "r"), OLD,
         "Draft structure requires review before terminology updates."},
    };
    for (const Case &c : cases) {
        // Only the first case is compared with a source other than the one in its draft. The
        // others pass their own source, so they get beyond that check and reach the one they are
        // for.
        const PreparedUpdate p = prepare_update(
            c.d, c.name == std::string("stale source") ? SOURCE : c.d.text("source"), NEW, c.old_pairs);
        EXPECT_FALSE(p.draft) << c.name;
        EXPECT_EQ(p.issues, QStringList{c.issue}) << c.name;
    }
    // Without the old pairs a draft does come back, but with its text and its old revision
    // unchanged. Moving the revision forward would make the draft look up to date although its
    // terms were not replaced.
    const JsonRecord lost = draft(SOURCE, "Кут дошки", "gone");
    const PreparedUpdate missing = prepare_update(lost, SOURCE, NEW, std::nullopt);
    ASSERT_TRUE(missing.draft);
    EXPECT_EQ(missing.draft->text("text"), "Кут дошки");
    EXPECT_EQ(missing.draft->text("glossary"), "gone");
    EXPECT_EQ(missing.issues.front(),
              "Previous terminology snapshot is unavailable; automatic replacements were skipped.");
    EXPECT_EQ(draft_status(*missing.draft, SOURCE, revision), "Terminology changed");

    // The pending proposal belongs to the text before the replacement. It is moved to
    // terminology_previous_agent and the status goes back to "Edited", while repeat_base keeps the
    // former text.
    JsonRecord proposed = draft(SOURCE, "Кут дошки", revision_of(OLD));
    proposed.set("agent", "Кут дошки, вичитаний");
    proposed.set("status", "Agent review");
    const PreparedUpdate done = prepare_update(proposed, SOURCE, NEW, OLD);
    ASSERT_TRUE(done.draft);
    EXPECT_EQ(done.draft->text("text"), "Ріг дошки");
    EXPECT_EQ(done.draft->text("repeat_base"), "Кут дошки");
    EXPECT_EQ(done.draft->text("status"), "Edited");
    EXPECT_EQ(done.draft->text("agent"), "");
    EXPECT_EQ(done.draft->text("terminology_previous_agent"), "Кут дошки, вичитаний");
    EXPECT_EQ(done.draft->text("glossary"), revision);
    EXPECT_EQ(done.draft->text("terminology_review_revision"), revision);
}

TEST_F(Terminology, AnApprovedNumberCorrectionAndAStaleProposalFollowTheUpdate) {
    // The draft corrects the book's number 5 to 6, approved by the user.
    const QString source = QStringLiteral("Угол 5 доски");
    JsonRecord d = draft(source, "Кут 6 дошки", revision_of(OLD));
    // The approval is tied to the digests of both texts. Replacing "Кут" changes the target, so
    // its digest has to be computed again; otherwise the 6 against the source's 5 would count as a
    // structure error.
    QJsonObject approval;
    approval.insert("source_sha256", digest(source));
    approval.insert("target_sha256", digest(QStringLiteral("Кут 6 дошки")));
    d.set("reviewed_numeric_correction", approval);
    const PreparedUpdate moved = prepare_update(d, source, NEW, OLD);
    ASSERT_TRUE(moved.draft) << moved.issues.join("; ").toStdString();
    EXPECT_EQ(moved.draft->text("text"), "Ріг 6 дошки");
    EXPECT_EQ(moved.draft->value("reviewed_numeric_correction").toObject().value("target_sha256").toString(),
              digest(QStringLiteral("Ріг 6 дошки")))
        << "the approval moves to the new text";
    EXPECT_TRUE(approved_numeric_correction(source, moved.draft->text("text"), *moved.draft));

    // The text needs no change, but the proposal still has the old term: the proposal is set aside.
    JsonRecord proposal = draft(SOURCE, "Ріг дошки", revision_of(OLD));
    proposal.set("agent", "Кут дошки, вичитаний");
    proposal.set("status", "Agent review");
    const PreparedUpdate aside = prepare_update(proposal, SOURCE, NEW, OLD);
    ASSERT_TRUE(aside.draft);
    EXPECT_EQ(aside.draft->text("text"), "Ріг дошки");
    EXPECT_EQ(aside.draft->text("agent"), "");
    EXPECT_EQ(aside.draft->text("terminology_previous_agent"), "Кут дошки, вичитаний");
    EXPECT_EQ(aside.draft->text("status"), "Edited");
    // A proposal already in the new terms stays under review.
    proposal.set("agent", "Ріг дошки, вичитаний");
    const PreparedUpdate kept = prepare_update(proposal, SOURCE, NEW, OLD);
    ASSERT_TRUE(kept.draft);
    EXPECT_EQ(kept.draft->text("agent"), "Ріг дошки, вичитаний");
    EXPECT_EQ(kept.draft->text("status"), "Agent review");
}

TEST_F(Terminology, UpdatesAreStoredAllOrNothingAndUndoneOnce) {
    remember_terms(*store, OLD);
    const QString old_revision = revision_of(OLD);
    const JsonRecord one = draft(SOURCE, "Кут дошки", old_revision);
    const QString bold_source = QStringLiteral("**Угол** доски");
    const JsonRecord two = draft(bold_source, "**кут** дошки", old_revision);
    store->put("page:1", one);
    store->put("page:2", two);
    // A job carries the draft as it was read, which lets the store notice a later change. The
    // third page has no draft and must not stop the other two.
    const QList<UpdateJob> jobs{{page(1, SOURCE), one}, {page(2, bold_source), two}, {page(3, SOURCE), std::nullopt}};

    // A draft changed by another writer since it was read fails the whole batch.
    JsonRecord elsewhere = two;
    elsewhere.set("text", "**кут** змінено");
    store->put("page:2", elsewhere);
    EXPECT_THROW(apply_updates(*store, jobs, NEW), eklo::core::ValueError);
    // Page 1 comes first and could have been updated, yet it still has its old text, so nothing is
    // written before the conflict is found.
    EXPECT_EQ(store->get("page:1")->text("text"), "Кут дошки");
    store->put("page:2", two);

    // The report has one record for each job in job order, including the page without a draft.
    const QList<JsonRecord> report = apply_updates(*store, jobs, NEW);
    ASSERT_EQ(report.size(), 3);
    EXPECT_EQ(report[0].value("changes"), QJsonValue(nested({"Кут", "Ріг"})));
    EXPECT_EQ(report[2].value("issues").toArray().first().toString(),
              "No saved translation draft; automatic replacements were skipped.");
    EXPECT_EQ(store->get("page:1")->text("text"), "Ріг дошки");
    EXPECT_EQ(store->get("page:2")->text("text"), "**ріг** дошки");

    // The result counts restored drafts, so it is 2 and not 3. The whole records must be equal
    // again, not just their text, and a second call finds nothing left to undo.
    EXPECT_EQ(undo_update(*store), 2);
    EXPECT_TRUE(store->get("page:1")->same_values(one));
    EXPECT_TRUE(store->get("page:2")->same_values(two));
    EXPECT_EQ(undo_update(*store), 0);

    apply_updates(*store, jobs, NEW);
    JsonRecord edited = *store->get("page:1");
    edited.set("text", "Ріг дошки, ще правка");
    store->put("page:1", edited);
    // Page 1 was edited after the update, so undoing would lose that edit. The refusal covers the
    // batch: page 2 keeps its new term as well.
    EXPECT_THROW(undo_update(*store), eklo::core::ValueError);
    EXPECT_EQ(store->get("page:2")->text("text"), "**ріг** дошки");
}
