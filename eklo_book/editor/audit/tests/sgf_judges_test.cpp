/*
 * Table-driven checks of three functions that take SGF text and a variation number and return an
 * optional error message, a list of pass labels or a branch summary. Each test loops over a local
 * table with EXPECT_EQ, so a failing row does not stop the rows after it, and the streamed text
 * names the row.
 */
#include "eklo_book/editor/audit/sgf_judges.h"

#include <gtest/gtest.h>

using namespace eklo::book;

namespace {
// Expected labels are a filled or hollow circle plus the move number: B + "1" is a pass by Black
// at move 1.
const QString B = QString(QChar(0x25CF)), W = QString(QChar(0x25CB));
}

// With EKFR marks the number must sit on exactly one node: 1 does, 2 is on two nodes and 3 on
// none. Without marks it counts variations, and a record with no branches still accepts 1.
TEST(AuditSgfDisplayFrame, Table) {
    const QString frames = "(;GM[1]SZ[19];B[pd]EKFR[1];W[dd]EKFR[2](;B[dp]EKFR[2])(;B[pp]))";
    struct Case {
        QString sgf;
        int n_var;
        std::optional<QString> message;
    } cases[] = {
        {frames, 0, std::nullopt},
        {frames, 1, std::nullopt},
        {frames, 2, "SGF display frame 2 is missing or duplicated"},
        {frames, 3, "SGF display frame 3 is missing or duplicated"},
        {"(;GM[1](;B[aa])(;B[bb]))", 2, std::nullopt},
        {"(;GM[1](;B[aa])(;B[bb]))", 3, "SGF has no variation for Var 3"},
        {"(;GM[1]SZ[19])", 1, std::nullopt},
        {"(;GM[1]SZ[19])", 2, "SGF has no variation for Var 2"},
        {"   ", 0, "Invalid or empty SGF"},
        {"(;GM[1];B[aa]EKFR[x])", 1, "EKFR value is not a whole number: x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_audit_sgf_display_frame(c.sgf, c.n_var), c.message) << c.sgf.toStdString() << " " << c.n_var;
}

// The value tt is a pass on a 19x19 board but a point on larger ones. With initial_only a pass
// counts only as the first move, or the first after a restart.
TEST(AuditSgfTenuki, Table) {
    struct Case {
        const char *sgf;
        int n_var;
        bool initial_only;
        QStringList labels;
    } cases[] = {
        {"(;GM[1](;B[];W[dd]))", 1, false, {B + "1"}},
        {"(;GM[1](;B[];W[dd]))", 1, true, {B + "1"}},
        {"(;GM[1](;B[aa];W[]))", 1, false, {W + "2"}},
        {"(;GM[1](;B[aa];W[]))", 1, true, {}},
        {"(;GM[1]SZ[19](;B[tt]))", 1, false, {B + "1"}},
        {"(;GM[1]SZ[21](;B[tt]))", 1, false, {}},
        {"(;GM[1]SZ[19:21](;B[tt]))", 1, false, {}},
        // A restart drops the passes before it; the next move has its number.
        {"(;GM[1](;B[];W[aa];B[bb];W[]EKST[5]))", 1, false, {W + "5"}},
        {"(;GM[1](;B[];W[aa];B[bb];W[]EKST[5]))", 1, true, {W + "5"}},
        {"(;GM[1](;B[];W[aa]EKST[5];B[]))", 1, true, {}},
        {"(;GM[1](;B[aa];W[]MN[7]))", 1, false, {W + "7"}},
        // Variant 0 is the root alone.
        {"(;GM[1]B[](;W[]))", 0, false, {B + "1"}},
        {"(;GM[1](;W[]))", 0, false, {}},
        // Frames: the path to the node carrying the number; a later node wins.
        {"(;GM[1](;B[]EKFR[1])(;B[aa];W[]EKFR[1]))", 1, false, {W + "2"}},
        {"(;GM[1](;B[]EKFR[1]))", 2, false, {}},
        {"(;GM[1](;B[]MN[x]))", 1, false, {}},
        {"(;GM[1]", 1, false, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_audit_sgf_tenuki(QString::fromUtf8(c.sgf), c.n_var, c.initial_only), c.labels)
            << c.sgf << " var " << c.n_var << " initial " << c.initial_only;
}

// The expected triple is branch found, moves in it, error. A node holding just a comment adds no
// move, so (;C[note];B[cc]) counts 1.
TEST(AuditSgfAnswerBranch, Table) {
    struct Case {
        const char *sgf;
        int n_var;
        AnswerBranch branch;
    } cases[] = {
        {"(;GM[1];B[aa];W[bb];B[cc])", 1, {true, 3, std::nullopt}},
        {"(;GM[1];B[aa];W[bb];B[cc])", 2, {false, 0, std::nullopt}},
        {"(;GM[1](;B[aa];W[bb])(;C[note];B[cc]))", 2, {true, 1, std::nullopt}},
        {"(;GM[1](;B[aa])(;C[only a comment]))", 2, {true, 0, std::nullopt}},
        {"(;GM[1];B[aa])", 0, {false, 0, std::nullopt}},
        {"", 1, {false, 0, QString("invalid or empty SGF")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_audit_sgf_answer_branch(QString::fromUtf8(c.sgf), c.n_var), c.branch) << c.sgf;
}
