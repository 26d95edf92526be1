/*
 * Checks the audit on inputs built by hand, the choice of mode on profile labels, and the
 * gathering on a SQLite shelf. The link helper builds rows, codes turns findings into short
 * strings in their given order, so one comparison covers both content and sorting, and find
 * fetches a finding for its details. Only the last test needs a database.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/audit/diagrams_audit.h"
#include "eklo_book/editor/audit/tests/audit_gathering_check.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Var 1 has two moves and Var 2 has one. Tests use Var 3 or higher for a variation that does not
// exist.
const QString ANSWER_SGF = "(;GM[1]SZ[19](;B[aa];W[bb])(;B[cc]))";

AuditLinkRow link(int page, int position, int n_var, qint64 link_id, std::optional<qint64> diagram,
                  const QString &sgf = ANSWER_SGF, const QString &name = {}) {
    return {page, position, n_var, link_id, diagram, sgf, name};
}

// "CODE pPAGE/POSITION vVAR" per finding, in order.
std::vector<std::string> codes(const QList<AuditFinding> &findings) {
    std::vector<std::string> out;
    for (const AuditFinding &f : findings)
        out.push_back(
            QStringLiteral("%1 p%2/%3 v%4").arg(f.code).arg(f.page).arg(f.position).arg(f.n_var).toStdString());
    return out;
}
using Codes = std::vector<std::string>;

// Points into the given list, which must outlive the result. The first match wins, and null means
// that the code was not reported.
const AuditFinding *find(const QList<AuditFinding> &findings, const QString &code) {
    for (const AuditFinding &f : findings)
        if (f.code == code) return &f;
    return nullptr;
}

} // namespace

TEST(DiagramsAudit, SlotsTokensAndSgfAreCheckedAndSortedErrorsFirst) {
    AuditInput input;
    // The lower-case token must count as well: it is the source of MISSING_LINK at page 1,
    // position 2.
    input.page_texts = {{1, "Look at @DIAGRAM1: the task@ and @diagram2: its answer@."}, {99, "@DIAGRAM4:x@"}};
    input.links = {
        link(1, 1, 0, 10, 7),
        // A slot linked twice: one DUPLICATE_SLOT, each row judged on its own.
        link(3, 1, 0, 11, 8, " ( ;GM[1]\n FF[4]\t SZ[19] ) "),
        link(3, 1, 0, 12, std::nullopt, QString()),
        link(99, 4, 0, 13, 9, "(;GM[1]B[])"), // a pass in the root: the task shows it
        link(99, 5, 2, 14, 9, "(;GM[1];B[aa])"),
    };
    const QList<AuditFinding> findings = audit_diagrams(input);
    // The two MISSING_DIAGRAM entries differ in diagram id, 8 and none, so neither is dropped as a
    // repeat. Page 99, position 5 asks for Var 2 of a tree with one branch; it has no
    // ANSWER_NO_TASK_LINK because position 4 shows diagram 9 as Var 0.
    EXPECT_EQ(codes(findings), Codes({"MISSING_LINK p1/2 v0", "DUPLICATE_SLOT p3/1 v0", "MISSING_DIAGRAM p3/1 v0",
                                      "MISSING_DIAGRAM p3/1 v0", "ANSWER_NO_VARIATION p99/5 v2",
                                      "INITIAL_TENUKI p99/4 v0", "TENUKI p99/4 v0"}))
        << "an Info on page 99 after every Error; Warning and Info together by page, position, variant, code";
    EXPECT_EQ(find(findings, "DUPLICATE_SLOT")->details, "The page slot has 2 database links");
    EXPECT_EQ(find(findings, "DUPLICATE_SLOT")->diagram_id, 8) << "the slot's first row";
    EXPECT_EQ(find(findings, "MISSING_LINK")->diagram_id, std::nullopt);
    EXPECT_EQ(find(findings, "ANSWER_NO_VARIATION")->details, "SGF has no root branch for Var 2");
    EXPECT_EQ(find(findings, "TENUKI")->details, QString::fromUtf8("Тэнуки: ●1"));
    EXPECT_EQ(find(findings, "INITIAL_TENUKI")->details,
              QString::fromUtf8("Вариант начинается с тэнуки: ●1; требуется проверка источника"));
    // Equal findings are one: a second equal row of a slot adds only the slot's DUPLICATE_SLOT.
    input.links.push_back(link(99, 5, 2, 15, 9, "(;GM[1];B[aa])"));
    Codes twice = codes(findings);
    // The new error shares page, position and variant with ANSWER_NO_VARIATION and follows it by
    // code. That puts it at index 5, after the five errors and before the Warning.
    twice.insert(twice.begin() + 5, "DUPLICATE_SLOT p99/5 v2");
    EXPECT_EQ(codes(audit_diagrams(input)), twice);
}

// The reader and the printed book show a framed tree's answer by its display frame, so the audit
// judges that frame, not the root branch of the same number.
TEST(DiagramsAudit, AnAnswerOfATreeWithDisplayFramesIsItsFrame) {
    struct Case {
        const char *name;
        const char *sgf;
        int n_var;
        std::optional<std::pair<const char *, const char *>> error; // code, details
    } cases[] = {
        {"a second frame further down the one line", "(;GM[1];B[aa]EKFR[1];W[bb];B[cc]EKFR[2])", 2, std::nullopt},
        {"a frame on another branch than its number", "(;GM[1](;B[aa])(;B[bb];W[cc]EKFR[1]))", 1, std::nullopt},
        {"a root branch without its frame", "(;GM[1](;B[aa]EKFR[1])(;B[cc]))", 2,
         std::pair{"ANSWER_NO_VARIATION", "SGF display frame 2 is missing or duplicated"}},
        {"a frame carried twice", "(;GM[1](;B[aa]EKFR[2])(;B[cc]EKFR[2]))", 2,
         std::pair{"ANSWER_NO_VARIATION", "SGF display frame 2 is missing or duplicated"}},
        {"a frame that only sets stones up", "(;GM[1];AB[aa]EKFR[1])", 1,
         std::pair{"ANSWER_NO_MOVES", "The linked answer variation contains no moves"}},
        {"a frame number that is no number", "(;GM[1];B[aa]EKFR[x])", 1,
         std::pair{"INVALID_SGF", "EKFR value is not a whole number: x"}},
    };
    for (const Case &c : cases) {
        AuditInput input;
        // The Var 0 link on the same diagram keeps ANSWER_NO_TASK_LINK away, so an error can come
        // only from judging the answer.
        input.links = {link(1, 1, 0, 1, 5, c.sgf), link(1, 2, c.n_var, 2, 5, c.sgf)};
        std::optional<std::pair<std::string, std::string>> error;
        for (const AuditFinding &f : audit_diagrams(input))
            if (f.severity == "Error") error = {f.code.toStdString(), f.details.toStdString()};
        std::optional<std::pair<std::string, std::string>> expected;
        if (c.error) expected = {c.error->first, c.error->second};
        EXPECT_EQ(error, expected) << c.name;
    }
}

TEST(DiagramsAudit, AnswerLinksAndTheirPairingWithTasks) {
    AuditInput input;
    input.links = {
        link(1, 1, 0, 1, 50),                    // task A
        link(2, 1, 1, 2, 50),                    // answer of A, sound
        link(2, 2, 3, 3, 50),                    // answer of A, expected Var 2
        link(2, 3, 1, 4, 60),                    // answer pointing elsewhere; 60 has no Var 0 link
        link(4, 1, 2, 5, 70),                    // task linked as an answer
        link(5, 1, 1, 6, 80, "(;GM[1](;C[x]))"), // its answer: a branch without moves
        link(6, 1, 1, 7, 90, "not an sgf"),      // unreadable
        link(7, 1, 0, 8, 95, ANSWER_SGF, "chapter_tree_3"),
        link(7, 2, 5, 9, 96, ANSWER_SGF),
    };
    // The first inner pair is the task's page and position. Each answer starts with its page and
    // position and ends with the variant expected there, so slot 2/2 expects Var 2 but is linked
    // as Var 3.
    TaskAnswerTarget a{1, 1, {1, 1}, {{2, 1, {}, 1}, {2, 2, {}, 2}, {2, 3, {}, 1}}};
    TaskAnswerTarget b{1, 2, {4, 1}, {{5, 1, {}, 1}}};
    // Slot 8/1 has no link, so the answer at 6/1 gets MISSING_TASK_LINK.
    TaskAnswerTarget orphan{1, 3, {8, 1}, {{6, 1, {}, 1}}};
    // The answer at 7/2 is linked as Var 5 where Var 1 is expected, yet no ANSWER_WRONG_VAR may
    // follow, since the task row is a chapter tree.
    TaskAnswerTarget tree{1, 4, {7, 1}, {{7, 2, {}, 1}}};
    input.groups = {a, b, orphan, tree};
    const QList<AuditFinding> findings = audit_diagrams(input);
    // Rows can fail several checks at once, and codes of one slot are in alphabetical order. Slot
    // 5/1 has a branch with only a comment, no Var 0 link for diagram 80, and a task that points
    // to diagram 70.
    EXPECT_EQ(codes(findings),
              Codes({"ANSWER_NO_VARIATION p2/2 v3", "ANSWER_WRONG_VAR p2/2 v3", "ANSWER_NO_TASK_LINK p2/3 v1",
                     "BROKEN_ANSWER_LINK p2/3 v1", "ANSWER_NO_TASK_LINK p4/1 v2", "TASK_WRONG_VAR p4/1 v2",
                     "ANSWER_NO_MOVES p5/1 v1", "ANSWER_NO_TASK_LINK p5/1 v1", "BROKEN_ANSWER_LINK p5/1 v1",
                     "ANSWER_NO_TASK_LINK p6/1 v1", "INVALID_SGF p6/1 v1", "MISSING_TASK_LINK p6/1 v1",
                     "ANSWER_NO_TASK_LINK p7/2 v5", "ANSWER_NO_VARIATION p7/2 v5"}))
        << "the chapter tree's group gives no pairing finding; its row is checked as a display frame";
    EXPECT_EQ(find(findings, "ANSWER_WRONG_VAR")->details, "Expected Var 2, linked as Var 3");
    EXPECT_EQ(find(findings, "BROKEN_ANSWER_LINK")->details, "Answer points to diagram 60; task points to 50");
    EXPECT_EQ(find(findings, "INVALID_SGF")->details, "invalid or empty SGF");

    input.task_mode = false; // every row a display frame, no pairing
    // Var 3 and Var 5 exceed the two branches, and 6/1 cannot be read. Slot 5/1 passes now,
    // because a display frame needs its branch to exist but not to hold moves.
    EXPECT_EQ(codes(audit_diagrams(input)), Codes({"INVALID_DISPLAY_FRAME p2/2 v3", "INVALID_DISPLAY_FRAME p6/1 v1",
                                                   "INVALID_DISPLAY_FRAME p7/2 v5"}));
}

TEST(DiagramsAudit, TheSavedProfileChoosesTheMode) {
    // The two long labels that expect false are not codes themselves, so they test the lookup
    // through the profile tables. "positions" is a code and must work without it.
    const std::pair<QString, bool> cases[] = {
        {"", true},
        {"Chapter 3: problems (tree)", true},
        {"Chapter 4: games / figures", false},
        {QString::fromUtf8("Главы: варианты исходной позиции"), false},
        {"positions", false},
        {"anything else", true},
    };
    for (const auto &[label, task_mode] : cases)
        EXPECT_EQ(audit_task_mode(QJsonObject{{"profile", label}}), task_mode) << label.toStdString();
    // A missing "profile" key reads as an empty label and so gives task mode.
    EXPECT_TRUE(audit_task_mode({}));
}

TEST(DiagramsAudit, GathersTheBookFromTheDatabase) {
    fx::SqliteTestShelf shelf;
    // SQLite needs no schema name, hence the empty last argument.
    fx::check_audit_gathering(shelf.home, shelf.shelf, {});
}
