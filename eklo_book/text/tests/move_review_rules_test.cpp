/*
 * Runs the move review rules in the order the review uses them: find the candidates in a text,
 * leave out those not worth showing, guess a colour, then propose a replacement. Most tests are
 * tables of short texts, each row pinning one rule or the border between two rules. The spell
 * check is replaced by fixed word lists, so the results depend on no installed dictionary. The
 * last test runs the whole chain over a real OCR reading.
 */
#include "eklo_book/text/move_review_rules.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace eklo::book::move_review;

namespace {

// A spell check that knows a fixed set of words (case-folded) and proposes from a fixed table.
Lookups lookups(const QStringList &known = {}, const QHash<QString, QString> &proposals = {}) {
    Lookups l;
    const QSet<QString> words = [&] {
        QSet<QString> out;
        for (const QString &w : known) out.insert(w.toCaseFolded());
        return out;
    }();
    // The set is captured by value, so the Lookups stays usable after this function has returned.
    l.known_word = [words](const QString &word, const QString &) { return words.contains(word.toCaseFolded()); };
    l.suggestions = [proposals](const QString &word, const QString &, int) {
        return proposals.contains(word) ? QStringList{proposals.value(word)} : QStringList{};
    };
    return l;
}

// Writes the candidates as "kind:text" in the order found, so a comparison also checks their order
// and that nothing else was reported.
QString kinds(const QString &text) {
    QStringList out;
    for (const Candidate &c : find_candidates(text)) out << c.kind + u':' + c.text;
    return out.join(QStringLiteral(" | "));
}

// The first candidate of the kind that starts at `from` or later, counted in UTF-16 units. In "##
// Урок 4 (4)" the numbers stand at 8 and 11, so a `from` of 9 picks the second. When there is
// none, the test is marked failed and an empty candidate lets the remaining rows run.
Candidate first_of(const QString &text, const QString &kind, int from = 0) {
    for (const Candidate &c : find_candidates(text))
        if (c.kind == kind && c.start >= from) return c;
    ADD_FAILURE() << "no " << kind.toStdString() << " in " << text.toStdString();
    return {};
}

const char *name(Colour c) { return c == Colour::black ? "black" : "white"; }

} // namespace

TEST(MoveReviewGrammar, KindsInOrderWithTheExclusions) {
    // Many rows differ in one detail. "б. 5" is one prefixed move, but with the capital "Б" it
    // falls apart into a letter and a number. "Д. 5" hides its number, while two spaces in "д.  5"
    // let it through, and should_skip has to deal with it. Of "1.5 1234 05 7" only 5 and 7 remain:
    // the 1 before the point, the four-digit number and the one with a leading zero are no moves.
    // Numbers already marked, as in "●12 ❶3", give nothing.
    const struct {
        const char *text;
        const char *found;
    } cases[] = {
        {"Д. 5 д.5 ●12 ❶3", "single_cyrillic:Д | single_cyrillic:д"},
        {"д.  5", "single_cyrillic:д | number:5"},
        {"1.5 1234 05 7", "number:5 | number:7"},
        {"б. 5 ч.1З б.0 6.12",
         "prefixed_ocr_move:б. 5 | prefixed_ocr_move:ч.1З | prefixed_ocr_move:б.0 | prefixed_ocr_move:6.12"},
        {"Б. 5", "single_cyrillic:Б | number:5"},
        {"аб.5", "word:аб | number:5"},
        {"«a» «В» «x»", "letter:«a» | letter:«В» | foreign_word:x"},
        {"*см. 5* ***", "italic_noise:*см. 5* | asterisk_noise:***"},
        {"пере-хо**дный", "broken_word:пере-хо**дный"},
        {"\u00AD - I l ", "line_noise:\u00AD - I l "},
        {"■ • a", "board_noise:■ • a"},
        {"ab\n  1|l: .7 \ncd", "foreign_word:ab | artifact_line:  1|l: .7  | foreign_word:cd"},
        {"text, ab: 5x", "foreign_word:text | trailing_noise:, ab: 5x"},
        {"_____ ___", "underline:_____"},
        {"и, Б так", "stray_letter:Б | word:так"},
        {"O12 12ab", "mixed_token:O12 | mixed_token:12ab"},
        {"Go и я", "foreign_word:Go | single_cyrillic:я"},
        {"© ® ¶", "odd_symbol:© | odd_symbol:® | odd_symbol:¶"},
        {"воЗ ьмите", "split_artifact:воЗ ьмите"},
        {"@ и a@b @13 x @.", "artifact:@ | foreign_word:a | foreign_word:b | number:13 | foreign_word:x | artifact:@"},
        {"чёрно-белый ход", "word:чёрно-белый | word:ход"},
        {"<< §", "noise:<< | noise:§"},
    };
    for (const auto &c : cases) EXPECT_EQ(kinds(QString::fromUtf8(c.text)), QString::fromUtf8(c.found)) << c.text;
    // The candidate's text includes the quotation marks; its value is the bare letter.
    EXPECT_EQ(candidate_value(first_of(QStringLiteral("«a»"), QStringLiteral("letter"))), QStringLiteral("a"));
}

TEST(MoveReviewSkip, PlacesNotShown) {
    const Lookups known = lookups({"ход", "в", "слово", "go"});
    // Rows come in pairs around a border. Numbers are skipped in a "##" heading but not in a
    // "####" one. "д.  5" is skipped as a reference, while in "ад.  5" the "д" ends a longer word
    // and the number is shown. The 2 inside "@DIAGRAM1:Диаграмма 2@" is skipped, but the separate
    // "@" signs around the 5 form no such marker. Bold around one known word is skipped, around
    // two words it is not.
    const struct {
        const char *text;
        const char *kind;
        int from;
        bool skipped;
    } cases[] = {
        {"## Кэйма (4)", "number", 0, true},
        {"## Урок 4 (4)", "number", 0, true},
        {"## Урок 4 (4)", "number", 9, true},
        {"#### Урок (4)", "number", 0, false},
        {"д.  5", "number", 0, true},
        {"Диаграмма. 5", "number", 0, true},
        {"fig. 5", "number", 0, true},
        {"ад.  5", "number", 0, false},
        {"@DIAGRAM1:Диаграмма 2@", "number", 0, true},
        {"затем @ и 5 и @13", "number", 0, false},
        {"**А** и", "asterisk_noise", 0, true},
        {"*Б*", "italic_noise", 0, true},
        {"Б", "single_cyrillic", 0, false},
        {"«В»", "letter", 0, true},
        {"«b»", "letter", 0, false},
        {"**слово** 3", "asterisk_noise", 0, true},
        {"**два слова**", "asterisk_noise", 0, false},
        {"ход", "word", 0, true},
        {"Ход", "word", 0, true},
        {"ПриМер", "word", 0, false},
        {"Go", "foreign_word", 0, true},
        {"ходы", "word", 0, false},
        {"4", "number", 0, false},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(should_skip(text, first_of(text, QString::fromUtf8(c.kind), c.from), known), c.skipped) << c.text;
    }
    // A capital inside the word keeps it on show even when its folded form is known, since it may
    // be a misread letter.
    EXPECT_FALSE(
        should_skip(QStringLiteral("ПриМер"), first_of(QStringLiteral("ПриМер"), "word"), lookups({"пример"})));

    // No word is known here, so the skip comes from the ignored place, which covers the five
    // letters from offset 0.
    Lookups ignoring = lookups();
    ignoring.ignored = {{0, 5}};
    EXPECT_TRUE(should_skip(QStringLiteral("Сэнтэ"), first_of(QStringLiteral("Сэнтэ"), "word"), ignoring));
}

TEST(MoveReviewSkip, NextCandidateTakesTheForcedPlace) {
    const Lookups l = lookups({"ход"});
    // The places are "ход" at 0, 5 at offset 4 and 7 at offset 8. "ход" is known and normally
    // passed over, yet a forced offset of 0 returns it. Searching from 5 gives the 7, and from 9,
    // the end of the text, nothing.
    const QString text = QStringLiteral("ход 5 и 7");
    EXPECT_EQ(next_candidate(text, 0, {}, l)->text, QStringLiteral("5"));
    EXPECT_EQ(next_candidate(text, 0, 0, l)->text, QStringLiteral("ход"));
    EXPECT_EQ(next_candidate(text, 5, {}, l)->text, QStringLiteral("7"));
    EXPECT_FALSE(next_candidate(text, 9, {}, l).has_value());
    // The exclusions still look before the offset.
    EXPECT_EQ(next_candidate(QStringLiteral("Д. 5 6"), 3, {}, l)->text, QStringLiteral("6"));
}

TEST(MoveReviewColour, NumbersAndLabels) {
    // The reason is compared as well as the colour, because many rules can arrive at black: it
    // shows which rule decided. Colours alternate, so after a black 1 the move 4 is white, and
    // after a black 2 the move 4 is black again. In "❸ 6 ②" the reason names move 2, with which 6
    // shares parity and so white. The heading between "❶" and "4" starts another diagram, so the
    // black found there is only the default.
    const struct {
        const char *text;
        int from;
        const char *colour;
        const char *reason;
    } cases[] = {
        {"Б. 5", 0, "white", "явная метка цвета"},
        {"Ч. 12", 0, "black", "явная метка цвета"},
        {"Чёрные играют 3", 0, "black", "по фразе «Чёрные …»"},
        {"белые вместо 3", 0, "white", "по фразе «белые …»"},
        {"Чёрные, 3", 0, "black", "цвет не определён — проверьте вручную"},
        {"5 для белых", 0, "white", "по фразе «для белых»"},
        {"❶ и затем 4", 0, "white", "по цвету хода 1 в этой диаграмме"},
        {"① и 3", 0, "white", "по цвету хода 1 в этой диаграмме"},
        {"❶\n### Следующая\n4", 0, "black", "цвет не определён — проверьте вручную"},
        {"❷ и затем 4", 0, "black", "по чётности относительно хода 2"},
        {"❸ 6 ②", 0, "white", "по чётности относительно хода 2"},
        {"просто 7", 0, "black", "цвет не определён — проверьте вручную"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const ColourGuess g = infer_number_colour(text, first_of(text, "number", c.from));
        // Compares the characters; comparing the two pointers would prove nothing.
        EXPECT_STREQ(name(g.colour), c.colour) << c.text;
        EXPECT_EQ(g.reason, QString::fromUtf8(c.reason)) << c.text;
    }
    const ColourGuess label = infer_label_colour(QStringLiteral("Белые, сыграв в «a»"),
                                                 first_of("Белые, сыграв в «a»", "letter"));
    EXPECT_EQ(label.colour, Colour::black); // "сыграв" does not begin with "игра"
    const ColourGuess white = infer_label_colour(QStringLiteral("Белые, играя в «a»"),
                                                 first_of("Белые, играя в «a»", "letter"));
    EXPECT_EQ(white.colour, Colour::white);
    EXPECT_EQ(white.reason, QStringLiteral("по фразе «Белые …»"));
    // The label has no phrase to go by, so the reason tells the user that the colour is only the
    // likeliest.
    EXPECT_EQ(infer_label_colour("Чёрные. «a»", first_of("Чёрные. «a»", "letter")).reason,
              QStringLiteral("наиболее вероятный цвет — проверьте по диаграмме"));
}

TEST(MoveReviewColour, FirstMoveOfThePageAndHistory) {
    const QString text = QStringLiteral("Здесь 3 и 4");
    // Only page 2 says who moves first. Asked from page 12, ten pages on, it still counts.
    const auto pages = [](int page) -> QString {
        if (page == 2) return QStringLiteral("Ход чёрных.");
        return {};
    };
    const std::optional<Colour> first = page_first_colour(text, 12, pages);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, Colour::black);
    EXPECT_FALSE(page_first_colour(text, 14, pages).has_value()); // page 2 is twelve back
    // The text declares the colour itself, so neither a page number nor a page reader is needed.
    EXPECT_EQ(page_first_colour(QStringLiteral("ход белых"), {}, {}), Colour::white);
    int asked = 0;
    // The reader throws on its first call. The error must not reach the caller, and the count of 1
    // shows that no further page is tried.
    EXPECT_FALSE(page_first_colour(text, 9, [&](int) -> QString {
                     ++asked;
                     throw std::runtime_error("gone");
                 }).has_value());
    EXPECT_EQ(asked, 1);

    // With black moving first, odd numbers are black and even ones white: 3 is black, and 4, found
    // from offset 7 on, is white.
    const ColourGuess three = infer_number_colour(text, first_of(text, "number"), {}, first);
    EXPECT_EQ(three.colour, Colour::black);
    EXPECT_EQ(three.reason, QStringLiteral("по первому ходу задачи"));
    EXPECT_EQ(infer_number_colour(text, first_of(text, "number", 7), {}, first).colour, Colour::white);

    // After "3" was accepted as "❸", "4" of the same sentence is white; a full stop between ends it.
    const QString accepted = QStringLiteral("Затем ❸ и 4");
    // The item holds the offset, the text before, the text put in its place and whether it was
    // accepted. Offset 6 is where "❸" now stands in the sentence.
    const QList<HistoryItem> history{{6, QStringLiteral("3"), QStringLiteral("❸"), true}};
    const ColourGuess four = infer_number_colour(accepted, first_of(accepted, "number"), history);
    EXPECT_EQ(four.colour, Colour::white);
    EXPECT_EQ(four.reason, QStringLiteral("по принятому цвету предыдущего хода в предложении"));
    EXPECT_FALSE(_review_accepted_move_colour(QStringLiteral("Затем ❸. И 4"), 11, 4, history).has_value());
    // Moves above ten are a circle followed by digits, and they serve as anchors too: 13 is black
    // and odd, so 4 is white.
    EXPECT_EQ(_review_accepted_move_colour(QStringLiteral("Затем ●13 и 4"), 12, 4,
                                           {{6, QStringLiteral("13"), QStringLiteral("●13"), true}}),
              Colour::white);
    // A skipped place, or one changed since, is no anchor.
    EXPECT_FALSE(_review_accepted_move_colour(accepted, 10, 4, {{6, "3", "❸", false}}).has_value());
    EXPECT_FALSE(_review_accepted_move_colour(accepted, 10, 4, {{6, "3", "❹", true}}).has_value());
}

TEST(MoveReviewReplacement, EveryRule) {
    // "переход" is known so that joining a broken word can succeed; "переходный" is not, which is
    // why "пере-хо**дный" stays as it is. "пеР еход" also stays, although "переход" is known.
    const Lookups l = lookups({"переход", "взять", "на", "доске", "ход"}, {{"хот", "ход"}});
    // In "ч.1З" the letter "З" is read as the digit 3, giving 13, and the 6 of "6.12" as a misread
    // "б". "б.0" is returned unchanged because there is no move 0. Moves up to ten have a sign of
    // their own ("⑦", "❿"), while 12 becomes a circle and digits. "надоске" is split into two
    // known words, "хот" takes the dictionary's proposal, and "абв", with neither, stays. The
    // label flag chooses between a quoted letter ("●«b»") and a bold one ("●**a**"), in both cases
    // with a Latin letter in place of the Cyrillic one.
    const struct {
        const char *value;
        Colour colour;
        bool label;
        const char *proposal;
    } cases[] = {
        {"@", Colour::black, false, "@GOMARK:BLACK_TRIANGLE@"},
        {"@", Colour::white, false, "@GOMARK:WHITE_TRIANGLE@"},
        {"б. 5", Colour::white, false, "⑤"},
        {"ч.1З", Colour::black, false, "●13"},
        {"б.0", Colour::white, false, "б.0"},
        {"6.12", Colour::white, false, "○12"},
        {"В", Colour::black, true, "●«b»"},
        {"b", Colour::white, true, "○«b»"},
        {"*см. 5*", Colour::black, false, "см. 5"},
        {"***", Colour::black, false, ""},
        {"пере-хо**дный", Colour::black, false, "пере-хо**дный"},
        {"пере-ab*ход", Colour::black, false, "переход"},
        {"\u00AD - I ", Colour::black, false, ""},
        {"■ • a", Colour::black, false, ""},
        {"_____", Colour::black, false, ""},
        {", ab: 5x", Colour::black, false, ""},
        {"Б", Colour::black, false, ""},
        {"Go", Colour::black, false, ""},
        {"©", Colour::black, false, ""},
        {"O12", Colour::black, false, ""},
        {"  1|l: .7 ", Colour::black, false, ""},
        {"взЯ ять", Colour::black, false, "взять"},
        {"пеР еход", Colour::black, false, "пеР еход"},
        {"7", Colour::white, false, "⑦"},
        {"10", Colour::black, false, "❿"},
        {"12", Colour::white, false, "○12"},
        {"надоске", Colour::black, false, "на доске"},
        {"хот", Colour::black, false, "ход"},
        {"абв", Colour::black, false, "абв"},
        {"<</", Colour::black, false, ""},
        {"А", Colour::black, false, "●**a**"},
        {"С", Colour::white, false, "○**c**"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replacement(QString::fromUtf8(c.value), c.colour, c.label, l), QString::fromUtf8(c.proposal))
            << c.value;
}

TEST(MoveReviewReplacement, StrayLettersAfterAComma) {
    const Lookups l = lookups();
    // After a comma "Б" has no Latin letter of the same shape and gets an empty proposal, while
    // "А" becomes a marked "a".
    for (const auto &[text, proposal] : {std::pair{"и, Б так", ""}, std::pair{"и, А так", "●**a**"}}) {
        const QString source = QString::fromUtf8(text);
        const QList<Candidate> found = find_candidates(source);
        // The two letters may be reported under different kinds, so either is accepted.
        const auto it = std::find_if(found.begin(), found.end(), [](const Candidate &c) {
            return c.kind == QStringLiteral("stray_letter") || c.kind == QStringLiteral("single_cyrillic");
        });
        // Must stop the test here, as the iterator is dereferenced next.
        ASSERT_NE(it, found.end()) << text;
        EXPECT_EQ(replacement(candidate_value(*it), Colour::black, false, l), QString::fromUtf8(proposal)) << text;
    }
}

// The checked-in Tesseract reading of a printed page of commentary (its own test reads the page again).
TEST(MoveReviewOverOcrText, CandidatesColoursAndProposals) {
    QFile fixture(QStringLiteral(EKLO_TEXT_TEST_DATA "/go_commentary_ocr.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(fixture.readAll()).trimmed();
    // The words of the page that were read correctly. They are skipped as known, which leaves only
    // the misread places in the list below.
    const Lookups l = lookups(
        {"ход",      "чёрных", "чёрные",      "начинают", "ходом", "в",    "углу",    "белые",    "отвечают", "и",
         "затем",    "на",     "краю",        "доски",    "после", "у",    "белых",   "остаётся", "слабая",   "группа",
         "защищает", "но",     "захватывает", "камни",    "лучше", "было", "сыграть", "вместо",   "простого", "хода"});
    QStringList shown;
    for (const Candidate &c : find_candidates(text)) {
        if (should_skip(text, c, l)) continue;
        // There is no history, so the colours rest on the text and on the first move it declares.
        const ColourGuess g = suggested_colour(text, c, {}, declared_first_move_colour(text));
        shown << QStringLiteral("%1 %2 → %3")
                     .arg(c.kind, c.text, replacement(candidate_value(c), g.colour, c.kind == "letter", l));
    }
    // The circled numbers of the first three lines came out as "®", "©" and "@". The symbols get
    // an empty proposal, since their number is lost. "○12" was read as "O12" and is dropped too,
    // but the 13 survives and is black by parity with black moving first. The printed "б. 5", read
    // as "6. 5", is still recognised as white's move 5.
    EXPECT_EQ(shown, (QStringList{"odd_symbol ® → ", "odd_symbol © → ", "artifact @ → @GOMARK:BLACK_TRIANGLE@",
                                  "odd_symbol © → ", "odd_symbol © → ", "mixed_token O12 → ", "number 13 → ●13",
                                  "prefixed_ocr_move 6. 5 → ⑤"}));
    // The "@" standing alone is an artefact whose colour the user may choose; "@13" leaves its number.
    const Candidate at = first_of(text, "artifact");
    EXPECT_TRUE(is_colour_kind(at.kind));
    EXPECT_FALSE(is_move_kind(at.kind));
    EXPECT_EQ(replacement("@", Colour::white, false, l), QStringLiteral("@GOMARK:WHITE_TRIANGLE@"));
    EXPECT_EQ(infer_number_colour(text, first_of(text, "number"), {}, Colour::black).reason,
              QStringLiteral("по первому ходу задачи"));
}
