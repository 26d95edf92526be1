/*
 * Checks how texts for problems are drawn from three kinds of input: the properties of an SGF root
 * node, the markup of book pages, and single marked-up strings. The cases need no database; they
 * build expected entries with entry() and page rows with row() and compare whole results. Most
 * expectations therefore also fix the order of languages and which fields stay empty.
 */
#include "eklo_problems/ingest/problem_texts.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace eklo::problems {
// Stands in the namespace of ProblemTextEntry because GoogleTest finds PrintTo by
// argument-dependent lookup. A missing text prints as none without quotes, which tells it apart
// from an empty one.
void PrintTo(const ProblemTextEntry &e, std::ostream *os) {
    const auto text = [](const std::optional<QString> &s) {
        return s ? '"' + s->toStdString() + '"' : std::string("none");
    };
    *os << e.language_code.toStdString() << " title=" << text(e.title) << " question=" << text(e.question)
        << " hint=" << text(e.hint) << " explanation=" << text(e.explanation);
}
} // namespace eklo::problems

namespace {

// The hint is left empty in every expected entry.
ProblemTextEntry entry(const char *lang, std::optional<QString> title, std::optional<QString> question,
                       std::optional<QString> explanation = std::nullopt) {
    return ProblemTextEntry{QString::fromLatin1(lang), std::move(title), std::move(question), std::nullopt,
                            std::move(explanation)};
}

BookTextRow row(qint64 page, int number, const QString &content, int position, int n_var, qint64 diagram,
                const char *lang = "en") {
    return BookTextRow{page, number, QString::fromLatin1(lang), content, position, n_var, diagram};
}

} // namespace

TEST(ProblemTexts, RootCommentAndNameBecomeQuestionsAndTitles) {
    // After C++ escaping, the comment holds \] for a literal bracket, and a backslash before a
    // real line break, which SGF removes: the Russian text joins up to "Чёрные живут!". The
    // comment of the move B[aa] must not show up. The name gives en and uk, the comment en and ru,
    // and the result comes in the order en, ru, uk.
    const QString sgf = QStringLiteral("(;GM[1]N[EN: Life | UK: Життя]C[EN: Black to live\nmore [1\\] text\nRU: Чёрные "
                                       "живут\\\n!];B[aa]C[EN: answer])");
    const QList<ProblemTextEntry> texts = extract_problem_texts(sgf);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], entry("en", QStringLiteral("Life"), QStringLiteral("Black to live\nmore [1] text")));
    EXPECT_EQ(texts[1], entry("ru", std::nullopt, QStringLiteral("Чёрные живут!")));
    EXPECT_EQ(texts[2], entry("uk", QStringLiteral("Життя"), std::nullopt));

    // Text without a language prefix takes the language passed in, trimmed and in lower case: " RU
    // " becomes "ru".
    EXPECT_EQ(extract_problem_texts(QStringLiteral("(;C[Просто текст])"), QStringLiteral(" RU ")),
              QList<ProblemTextEntry>{entry("ru", std::nullopt, QStringLiteral("Просто текст"))});
    EXPECT_TRUE(extract_problem_texts(QStringLiteral("(;SZ[19];C[only an answer node])")).isEmpty());
    // With an empty language the entry falls back to "en", and the trimmed third argument becomes
    // the title where the root has no name.
    EXPECT_EQ(extract_problem_texts(QStringLiteral("(;SZ[19])"), QString(), QStringLiteral(" Diagram 4 ")),
              QList<ProblemTextEntry>{entry("en", QStringLiteral("Diagram 4"), std::nullopt)});
    EXPECT_TRUE(extract_problem_texts(QString()).isEmpty());
}

// The reader's books keep the languages of a comment apart with the two characters "\n" (escaped
// once more inside the SGF value); the question of each language is its own text.
TEST(ProblemTexts, CommentsInTheReadersFormAreSplitByLanguage) {
    // In this raw string the separator is two backslashes and an n. Undoing the SGF escape leaves
    // one backslash and an n, which ends up as a real line break inside the English question and
    // as the border before "UK:".
    const QString sgf = QStringLiteral(
        R"((;N[EN:Ladder|UK:Сходи]C[EN: Black to capture\\nthe cutting stone\\nUK: Чорні ловлять];B[aa]))");
    const QList<ProblemTextEntry> texts = extract_problem_texts(sgf);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], entry("en", QStringLiteral("Ladder"), QStringLiteral("Black to capture\nthe cutting stone")));
    EXPECT_EQ(texts[1], entry("uk", QStringLiteral("Сходи"), QStringLiteral("Чорні ловлять")));
}

TEST(ProblemTexts, BookPagesGiveProblemsTheirTexts) {
    const QString page1 = QStringLiteral(
        "# Chapter 1\nBlack to play and *live*.\n@DIAGRAM1:Problem 1@\n@DIAGRAM2:**Problem 2**@\nKill the corner.\n"
        "@DIAGRAM3:Figure@\n");
    const QString page2 = QStringLiteral(
        "## Problem set\n@DIAGRAM1:Problem 3@\n@diagram2:Answer 1@\nThe hane lives.\n");
    // One row per diagram, with the full page text repeated in each. The fourth argument matches
    // the number in the marker; 105 and 106 share marker 2 of the second page and differ only in
    // the variation, 0 and 1.
    const QList<BookTextRow> rows = {
        row(10, 1, page1, 1, 0, 101), row(10, 1, page1, 2, 0, 102), row(10, 1, page1, 3, 0, 103),
        row(20, 2, page2, 1, 0, 104), row(20, 2, page2, 2, 0, 105), row(20, 2, page2, 2, 1, 106),
    };
    const BookTextAssociation a = associate_book_text(rows);
    EXPECT_EQ(a.problem_diagrams, (QSet<qint64>{101, 102, 104}));
    EXPECT_EQ(a.texts.value(101),
              QList{entry("en", QStringLiteral("Problem 1"), QStringLiteral("Black to play and live."))});
    // Nothing stands between the markers of problems 1 and 2, so problem 2 is expected to take the
    // text after its own marker. Diagram 103 is labelled as a figure and gets no text.
    EXPECT_EQ(a.texts.value(102), QList{entry("en", QStringLiteral("Problem 2"), QStringLiteral("Kill the corner."))});
    EXPECT_FALSE(a.texts.contains(103));
    // Only a heading naming problems before the marker: the question carries over.
    EXPECT_EQ(a.texts.value(104),
              QList{entry("en", QStringLiteral("Problem 3"), QStringLiteral("Black to play and live."))});
    // The answer picks the diagram of variation 1.
    EXPECT_EQ(a.texts.value(106), QList{entry("en", std::nullopt, std::nullopt, QStringLiteral("The hane lives."))});
    EXPECT_FALSE(a.texts.contains(105));
}

TEST(ProblemTexts, PlainForm) {
    // The heading marks and one to three asterisks go, the four line breaks shrink to two, and
    // blank space at both ends is cut.
    EXPECT_EQ(plain_text_form("\n\n### Title\n\n\n\nSome ***bold*** and *it*\n  \n"), "Title\n\nSome bold and it");
}
