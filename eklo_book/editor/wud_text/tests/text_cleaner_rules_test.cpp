// The text cleaner without its window: reading, the page-number pass and its statistics, the
// short-line patterns, the output names and a whole run with scripted answers.
#include "eklo_book/editor/wud_text/text_cleaner_rules.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor::wud_text;

namespace {

// A temporary folder that is removed with the object, with helpers that take bare file names and
// work on raw bytes, so that line ends and encodings are tested exactly.
struct Folder {
    QTemporaryDir dir;
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // Opening for writing empties an existing file, so one name can serve a whole table of cases.
    // The bytes are flushed when the QFile is destroyed, before the caller gets to use the
    // returned path.
    QString write(const QString &name, const QByteArray &bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    // An absent file reads as "<missing>", which keeps it apart from an empty one in a comparison.
    QByteArray read(const QString &name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Sorted by name, so a test can compare the whole folder with a fixed list and notice a file
    // too many.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

// Gives the form the number pass works on: blank lines dropped and a line end on each line. The
// last line gets one too, so tests about an unfinished last line build their list by hand.
QStringList lines_of(const QString &text) {
    QStringList lines;
    for (const QString &l : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) lines << l + QLatin1Char('\n');
    return lines;
}

// Answers every sequence question with the next scripted action and records the questions.
struct Answers {
    // Taken from the front, one action for each question. An empty script answers Cancel, so an
    // unexpected question interrupts the pass and shows up in the result.
    QList<SequenceAction> script;
    QList<SequenceBreak> asked;
    // The returned function keeps a pointer to this object, so the Answers must outlive the pass
    // that calls it.
    std::function<SequenceAction(const SequenceBreak &)> hook() {
        return [this](const SequenceBreak &at) {
            asked << at;
            return script.isEmpty() ? SequenceAction::Cancel : script.takeFirst();
        };
    }
};

} // namespace

// CR LF and a lone CR both become LF, and an unfinished last line stays unfinished. A line of
// white space alone is dropped, including the no-break and em space, but spaces around text are
// kept. The mark in the byte-order case is a literal of its own, since a hex escape would
// otherwise swallow the digits 12 after it.
TEST(TextCleanerReading, LinesKeepTheirTextAndLoseBlankLines) {
    Folder f;
    const struct {
        const char *name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"LF", "a\n\nb\n", {"a\n", "b\n"}},
        {"CR LF", "a\r\n \t\r\nb\r\n", {"a\n", "b\n"}},
        {"CR", "a\r\rb", {"a\n", "b"}},
        {"last line without end", "x  \n  y", {"x  \n", "  y"}},
        {"white space of other kinds", "\xc2\xa0\n\xe2\x80\x83\nz\n", {"z\n"}},
        {"byte-order mark kept",
         "\xef\xbb\xbf"
         "12\n",
         {QString(QChar(0xFEFF)) + "12\n"}},
        {"astral characters",
         "\xf0\x9d\x90\x80 \xf0\x9f\x93\x84\n",
         {QString::fromUtf8("\xf0\x9d\x90\x80 \xf0\x9f\x93\x84\n")}},
        {"empty file", "", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(read_cleaner_lines(f.write("in.txt", c.bytes)), c.lines) << c.name;
    }
}

// The position in the message is a byte offset from zero: in "ok" plus a line end, the bad byte is
// number 3. The other cases are a lead byte without a continuation, a sequence cut off by the end
// of the file, and an encoded surrogate, which UTF-8 forbids.
TEST(TextCleanerReading, ATextThatIsNotUtf8IsRefusedWithTheDecodersMessage) {
    Folder f;
    const struct {
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"ok\n\xff", "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte"},
        {"\xcf\xf0\xe8\xe2\xe5\xf2", "'utf-8' codec can't decode byte 0xcf in position 0: invalid continuation byte"},
        {"ab\xe2\x82", "'utf-8' codec can't decode byte 0xe2 in position 2: unexpected end of data"},
        {"\xed\xa0\x80", "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte"},
    };
    for (const auto &c : cases) {
        try {
            read_cleaner_lines(f.write("cp1251.txt", c.bytes));
            ADD_FAILURE() << "read " << c.message;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.message));
        }
    }
    // A missing file raises a different type from a bad encoding, so a caller can tell the two
    // apart.
    EXPECT_THROW(read_cleaner_lines(f.path("missing.txt")), eklo::core::OSError);
}

// Space around the digits is allowed, but a sign, a dot or an inner space is not. Since a signed
// line is refused, -1 is free to mean "no number". Up to 18 digits count, which fits in a qint64;
// leading zeros are not counted, so the line of 24 digits still gives 12.
TEST(TextCleanerPageNumbers, OnlyLinesOfDigitsArePageNumbers) {
    const struct {
        QString line;
        qint64 number;
    } cases[] = {
        {"12\n", 12},
        {"  7 \t\n", 7},
        {"007", 7},
        {"0", 0},
        {QString::fromUtf8("\xd9\xa1\xd9\xa2"), 12}, // Arabic-Indic digits are decimal digits too
        {QString::fromUtf8("\xf0\x9d\x9f\x8f"), 1},  // mathematical bold one, beyond the BMP
        {"000000000000000000000012", 12},
        {"999999999999999999", 999999999999999999},
        {"1000000000000000000", -1},
        {"12a", -1},
        {"1 2", -1},
        {"-5", -1},
        {"+5", -1},
        {"1.", -1},
        {QString::fromUtf8("\xc2\xb2"), -1}, // a superscript is no decimal digit
        {"", -1},
        {"  \n", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(page_number_of(c.line), c.number) << c.line.toStdString();
}

TEST(TextCleanerPageNumbers, AFallingNumberIsHandledAsAnswered) {
    const QStringList input = lines_of("12\ntext\n13\n5\n14\n");
    const struct {
        const char *name;
        SequenceAction answer;
        QStringList lines;
        QList<qint64> ignored;
    } cases[] = {
        {"ignore", SequenceAction::Ignore, lines_of("@12\ntext\n@13\n5\n@14\n"), {5}},
        {"delete", SequenceAction::Delete, lines_of("@12\ntext\n@13\n@14\n"), {}},
        {"delete_auto", SequenceAction::DeleteAuto, lines_of("@12\ntext\n@13\n@14\n"), {}},
    };
    for (const auto &c : cases) {
        // A fresh set of answers for each case, since the script is used up and the questions pile
        // up.
        Answers answers{{c.answer}, {}};
        const PageNumberResult result = number_pages(input, answers.hook());
        EXPECT_EQ(result.lines, c.lines) << c.name;
        EXPECT_EQ(result.accepted, (QList<qint64>{12, 13, 14})) << c.name;
        EXPECT_EQ(result.ignored, c.ignored) << c.name;
        EXPECT_EQ(result.interrupted_line, 0) << c.name;
        ASSERT_EQ(answers.asked.size(), 1) << c.name;
        // Lines are counted from 1, and the total is that of the input, 5, even when a line is
        // deleted.
        EXPECT_EQ(answers.asked[0].line, 4);
        EXPECT_EQ(answers.asked[0].total, 5);
        EXPECT_EQ(answers.asked[0].counter, 13);
        EXPECT_EQ(answers.asked[0].found, 5);
    }

    Answers ignore{{SequenceAction::Ignore}, {}};
    EXPECT_EQ(page_number_statistics(number_pages(input, ignore.hook())),
              QString::fromUtf8("Обработано страниц: 3\nДиапазон: 12 - 14\nВсе номера в диапазоне присутствуют\n"
                                "Пропущенные (некорректные): 5\n"));
}

// The first answer makes the pass remember the value 5. The later "5" and " 5 " vanish without a
// question, so the value is compared and not the text. The 3 is a different value, is asked about
// anew and stays because it is ignored.
TEST(TextCleanerPageNumbers, DeleteAutoDropsTheNumberFromThenOnWithoutAsking) {
    Answers answers{{SequenceAction::DeleteAuto, SequenceAction::Ignore}, {}};
    const PageNumberResult result = number_pages(lines_of("10\n5\n11\n5\n12\n 5 \n3\n"), answers.hook());
    EXPECT_EQ(result.lines, lines_of("@10\n@11\n@12\n3\n"));
    ASSERT_EQ(answers.asked.size(), 2) << "only the first 5 and the 3 are asked about";
    EXPECT_EQ(answers.asked[1].found, 3);
    EXPECT_EQ(answers.asked[1].line, 7);
}

// A question comes up when a number is below the counter, not when it equals it. The number is
// written back from its value, so "008" becomes "@8".
TEST(TextCleanerPageNumbers, EqualNumbersAreAcceptedAndLeadingZerosGo) {
    Answers answers;
    const PageNumberResult result = number_pages(lines_of("7\na\n7\n008\n"), answers.hook());
    EXPECT_EQ(result.lines, lines_of("@7\na\n@7\n@8\n"));
    EXPECT_TRUE(answers.asked.isEmpty());
    // The count is of accepted lines, not of distinct numbers: 7, 7 and 8 make 3 pages in the
    // range 7 - 8.
    EXPECT_EQ(page_number_statistics(result),
              QString::fromUtf8("Обработано страниц: 3\nДиапазон: 7 - 8\nВсе номера в диапазоне присутствуют\n"));
    // A text line without a line end is passed on as it is, unlike a page number, which is rebuilt
    // with one.
    EXPECT_EQ(number_pages(QStringList{"last"}, answers.hook()).lines, QStringList{"last"});
    EXPECT_EQ(number_pages(QStringList{"9"}, answers.hook()).lines, QStringList{"@9\n"})
        << "a page number on the last line gets its line end";
}

TEST(TextCleanerPageNumbers, StatisticsListTheFirstTwentyMissingNumbers) {
    // Fills in the two lists the statistics use directly, so the ranges can be tested without
    // making input lines for them.
    const auto stats = [](QList<qint64> accepted, QList<qint64> ignored = {}) {
        PageNumberResult r;
        r.accepted = std::move(accepted);
        r.ignored = std::move(ignored);
        return page_number_statistics(r);
    };
    // With no accepted number there is no range, and the ignored 4 is not mentioned either.
    EXPECT_EQ(stats({}, {4}), QString::fromUtf8("Номера страниц не найдены\n"));
    EXPECT_EQ(stats({3, 5, 8}),
              QString::fromUtf8("Обработано страниц: 3\nДиапазон: 3 - 8\nОтсутствующие номера: 4, 6, 7\n"));
    // Between 1 and 22 exactly 20 numbers are missing, which is the longest list printed in full.
    EXPECT_EQ(stats({1, 22}),
              QString::fromUtf8("Обработано страниц: 2\nДиапазон: 1 - 22\nОтсутствующие номера: 2, 3, 4, 5, "
                                "6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21\n"));
    // One more missing number, 21 in all, cuts the list after 21 and adds the total; 22 is the one
    // left out.
    EXPECT_EQ(
        stats({1, 23}, {2, 9}),
        QString::fromUtf8("Обработано страниц: 2\nДиапазон: 1 - 23\nОтсутствующие номера: 2, 3, 4, 5, 6, 7, 8, 9, "
                          "10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21 ... (всего 21)\n"
                          "Пропущенные (некорректные): 2, 9\n"));
    // The total follows from subtraction: the range holds 999999999999999999 numbers and 3 of them
    // are present. Visiting each number would never finish in practice.
    EXPECT_EQ(
        stats({1, 2, 999999999999999999}),
        QString::fromUtf8("Обработано страниц: 3\nДиапазон: 1 - 999999999999999999\nОтсутствующие номера: 3, 4, 5, "
                          "6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22 ... (всего "
                          "999999999999999996)\n"))
        << "a huge range is counted, not walked";
}

TEST(TextCleanerPageNumbers, AnInterruptionKeepsTheRestUnchanged) {
    QStringList input;
    for (int k = 1; k <= 100; ++k)
        input << (k % 10 == 0 ? QString::number(k / 10) + "\n" : QStringLiteral("line %1\n").arg(k));
    input[39] = QStringLiteral("1\n"); // line 40 falls below the counter 3
    Answers answers{{SequenceAction::Cancel}, {}};
    const PageNumberResult result = number_pages(input, answers.hook());
    EXPECT_EQ(result.interrupted_line, 40);
    QStringList expected = input.mid(0, 39);
    for (const int k : {10, 20, 30}) expected[k - 1] = QStringLiteral("@%1\n").arg(k / 10);
    expected << input.mid(39);
    EXPECT_EQ(result.lines, expected);
    // Three numbers were accepted before the stop. The number that caused it is not counted as
    // skipped, so that figure stays 0.
    EXPECT_EQ(interruption_question(result, 100),
              QString::fromUtf8("Обработка прервана на строке 40 из 100.\n\nОбработано номеров страниц: 3\n"
                                "Пропущено строк: 0\n\nЗаписать то, что успели обработать?"));
}

// A preset has to cover the whole line once it is stripped: "12 34 x" is within the limit of 8
// characters, yet stays. Numbers may have one or two digits, one letter may stand before a number,
// and an equality needs something on both sides. The "this = that one" line would fit the equality
// but is too long.
TEST(TextCleanerPatterns, ShortLinesMatchingAPatternGo) {
    const std::vector<CleanerPattern> presets = {preset_pattern(PresetPattern::TwoNumbers),
                                                 preset_pattern(PresetPattern::LetterAndNumber),
                                                 preset_pattern(PresetPattern::Equality)};
    const struct {
        QString line;
        bool removed;
    } cases[] = {
        {"12 34\n", true},
        {"  1\t2  \n", true},
        {"A 12\n", true},
        {QString::fromUtf8("Ж 5\n"), true},
        {QString::fromUtf8("ё 07"), true},
        {"x = y\n", true},
        {"a=b\n", true},
        {"this = that one\n", false}, // 15 characters
        {"123 45\n", false},
        {"12 34 x\n", false},
        {"AB 12\n", false},
        {"A 123\n", false},
        {QString::fromUtf8("Ω 12\n"), false}, // a Greek letter is none of the listed letters
        {"= y\n", false},
        {"12\n", false},
        {"@12\n", false},
    };
    for (const auto &c : cases) {
        QStringList lines{c.line};
        // The list is changed in place and the return value is the number of lines removed, so
        // both are checked.
        EXPECT_EQ(remove_short_lines(lines, presets, 8), c.removed ? 1 : 0) << c.line.toStdString();
        EXPECT_EQ(lines.isEmpty(), c.removed) << c.line.toStdString();
    }
}

// One pattern to a line, blank lines skipped. "(" does not compile and is reported, while the two
// good patterns around it are still returned.
TEST(TextCleanerPatterns, CustomPatternsMatchFromTheFirstCharacterOverUnicode) {
    QList<PatternError> errors;
    const std::vector<CleanerPattern> patterns = custom_patterns("\\d+x\n  \n(\n\\w+\n", &errors);
    // These counts must hold before errors[0] is read, so they stop the test when they fail.
    ASSERT_EQ(patterns.size(), 2u);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].pattern, "(");
    EXPECT_FALSE(errors[0].error.isEmpty());
    const struct {
        QString line;
        bool removed;
    } cases[] = {
        {"12x\n", true},
        {"12xyz\n", true},                       // from the first character, not to the end
        {"a12x\n", true},                        // \w+ takes it
        {QString::fromUtf8("слово\n"), true},    // \w over Cyrillic
        {QString::fromUtf8("«слово»\n"), false}, // not from the first character
        {"- 1\n", false},
    };
    for (const auto &c : cases) {
        QStringList lines{c.line};
        remove_short_lines(lines, patterns, 8);
        EXPECT_EQ(lines.isEmpty(), c.removed) << c.line.toStdString();
    }
    QStringList untouched{"12 34"};
    EXPECT_EQ(remove_short_lines(untouched, {}, 8), 0) << "no patterns, nothing removed";
}

// The pattern ".*" fits any line, so the outcome depends on the length alone. The stripped text is
// measured in whole characters, and the limit is first brought into the range 1 to 100: with 0 a
// single letter still goes, and with 5000 a line of 101 characters stays.
TEST(TextCleanerPatterns, TheLengthIsTestedFirstAndNeverAboveAHundred) {
    const std::vector<CleanerPattern> everything = custom_patterns(".*", nullptr);
    const QString hundred(100, QLatin1Char('a'));
    const struct {
        QString line;
        int max_length;
        bool removed;
    } cases[] = {
        {"12345678", 8, true},
        {"123456789", 8, false},
        {"  12345678  \n", 8, true},                                      // counted after stripping
        {QString::fromUtf8("\xf0\x9f\x93\x84\xf0\x9f\x93\x84"), 2, true}, // two characters, four UTF-16 units
        {"ab", 1, false},
        {"a", 0, true}, // below the spin box's range: 1
        {hundred, 100, true},
        {hundred + "a", 100, false},
        {hundred + "a", 5000, false}, // a longer limit than the box allows is bounded to 100
    };
    for (const auto &c : cases) {
        QStringList lines{c.line};
        remove_short_lines(lines, everything, c.max_length);
        EXPECT_EQ(lines.isEmpty(), c.removed) << c.line.size() << " characters, limit " << c.max_length;
    }
}

// "Clean" goes before the last extension, so "a.b.txt" gives "a.bClean.txt", and the leading dot
// of ".hidden" starts no extension. A name that already ends in "Clean" does not get it twice, but
// "clean" in small letters does not count as that ending. From k = 1 on the number is added.
TEST(TextCleanerOutput, NamesEndInCleanAndTakeTheFirstFreeSuffix) {
    const struct {
        const char *input;
        int k;
        const char *output;
    } cases[] = {
        {"/d/book.txt", 0, "/d/bookClean.txt"},   {"/d/bookClean.txt", 0, "/d/bookClean.txt"},
        {"/d/book.txt", 1, "/d/bookClean_1.txt"}, {"/d/bookClean.txt", 2, "/d/bookClean_2.txt"},
        {"/d/notes", 0, "/d/notesClean"},         {"/d/.hidden", 0, "/d/.hiddenClean"},
        {"/d/a.b.txt", 0, "/d/a.bClean.txt"},     {"/d/CleanClean.md", 0, "/d/CleanClean.md"},
        {"/d/clean.txt", 0, "/d/cleanClean.txt"},
    };
    for (const auto &c : cases) EXPECT_EQ(clean_output_candidate(c.input, c.k), c.output) << c.input;

    Folder f;
    const QString book = f.write("book.txt", "x\n");
    EXPECT_EQ(write_clean_output(book, "one\n"), f.path("bookClean.txt"));
    EXPECT_EQ(write_clean_output(book, "two\n"), f.path("bookClean_1.txt")) << "an existing output is never replaced";
    // For this input the first candidate is the input file itself. It exists, as does the one
    // ending in _1, so the third name is taken.
    EXPECT_EQ(write_clean_output(f.path("bookClean.txt"), QString::fromUtf8("три\n")), f.path("bookClean_2.txt"));
    EXPECT_EQ(f.read("bookClean.txt"), "one\n");
    EXPECT_EQ(f.read("bookClean_1.txt"), "two\n");
    EXPECT_EQ(f.read("bookClean_2.txt"), "три\n");
    EXPECT_EQ(f.files(), (QStringList{"book.txt", "bookClean.txt", "bookClean_1.txt", "bookClean_2.txt"}))
        << "no temporary file is left";
}

// Reading drops the blank line and turns CR LF into LF. The number pass then marks 12, 13 and 14
// and asks about 5, and the patterns take out "12 34" and "x = y", which makes the 2 removed lines
// in the report. The last line also has an equals sign but is longer than the limit.
TEST(TextCleanerRun, CleansIntoANewFileAndReportsIt) {
    Folder f;
    const QString input = f.write("bookClean.txt",
                                  "12\r\ntext\r\n\r\n13\r\n5\r\n12 34\r\n14\r\nx = y\r\nkept = longer line\r\n");
    // An empty result means that the input can be used; otherwise the text is what the user is to
    // be told.
    EXPECT_EQ(cleaner_input_problem(""), QString::fromUtf8("Выберите файл для обработки"));
    EXPECT_EQ(cleaner_input_problem(f.path("none.txt")), QString::fromUtf8("Файл не найден: ") + f.path("none.txt"));
    EXPECT_EQ(cleaner_input_problem(input), QString());

    Answers answers{{SequenceAction::Ignore}, {}};
    CleanerSettings settings;
    settings.input = input;
    // The other two hooks may stay empty here, since this run is not interrupted and has no custom
    // patterns.
    const CleanerReport report = clean_text_file(settings, {answers.hook(), {}, {}});
    EXPECT_EQ(report.output, f.path("bookClean_1.txt"));
    EXPECT_EQ(f.read("bookClean_1.txt"), "@12\ntext\n@13\n5\n@14\nkept = longer line\n");
    // The message names files without their folder, although the report holds the full output
    // path.
    EXPECT_EQ(cleaner_report_message(report),
              QString::fromUtf8("Обработка завершена успешно!\n\nВходной файл: bookClean.txt\nВыходной файл: "
                                "bookClean_1.txt\n\nСтатистика номеров страниц:\nОбработано страниц: 3\nДиапазон: "
                                "12 - 14\nВсе номера в диапазоне присутствуют\nПропущенные (некорректные): 5\n\n"
                                "Удалено коротких строк: 2"));

    CleanerSettings plain;
    plain.input = input;
    // With all passes off the result is still not a byte copy: blank lines go and line ends become
    // LF. The message then has neither statistics nor a count of removed lines.
    plain.page_numbers = false;
    plain.two_numbers = plain.letter_and_number = plain.equality = false;
    const CleanerReport copy = clean_text_file(plain, {});
    EXPECT_EQ(f.read("bookClean_2.txt"), "12\ntext\n13\n5\n12 34\n14\nx = y\nkept = longer line\n");
    EXPECT_EQ(cleaner_report_message(copy), QString::fromUtf8("Обработка завершена успешно!\n\nВходной файл: "
                                                              "bookClean.txt\nВыходной файл: bookClean_2.txt\n\n"));
    EXPECT_EQ(f.read("bookClean.txt"), "12\r\ntext\r\n\r\n13\r\n5\r\n12 34\r\n14\r\nx = y\r\nkept = longer line\r\n")
        << "the input is untouched";
}

TEST(TextCleanerRun, AnInterruptedPassIsWrittenOnlyWhenKept) {
    Folder f;
    QByteArray text;
    for (int k = 1; k <= 100; ++k) text += k == 10 ? "3\n" : k == 40 ? "1\n" : k == 90 ? "12 34\n" : "line\n";
    const QString input = f.write("book.txt", text);
    CleanerSettings settings;
    settings.input = input;
    settings.custom_patterns = "(\n";

    QStringList questions;
    QList<PatternError> bad;
    // The hooks cover the three moments a run can stop for: the falling number, whether to keep a
    // partial result, and a pattern that does not compile. The last two record what they were
    // given.
    CleanerHooks refuse{[](const SequenceBreak &) { return SequenceAction::Cancel; },
                        [&](const QString &q) {
                            questions << q;
                            return false;
                        },
                        [&](const PatternError &e) { bad << e; }};
    try {
        clean_text_file(settings, refuse);
        ADD_FAILURE() << "an interruption answered No wrote the file";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8("Обработка отменена без сохранения"));
    }
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QString::fromUtf8("Обработка прервана на строке 40 из 100.")));
    EXPECT_TRUE(bad.isEmpty()) << "the run ends before the patterns";
    // Declining must leave no output at all, not even an empty file.
    EXPECT_EQ(f.files(), QStringList{"book.txt"});

    // The copied hooks still write to the same bad list by reference, so the pattern error of the
    // second run lands there.
    CleanerHooks keep = refuse;
    keep.keep_partial = [](const QString &) { return true; };
    const CleanerReport report = clean_text_file(settings, keep);
    ASSERT_EQ(bad.size(), 1) << "a pattern that does not compile is named, the others are used";
    QByteArray expected;
    for (int k = 1; k <= 100; ++k)
        if (k != 90) expected += k == 10 ? "@3\n" : k == 40 ? "1\n" : "line\n";
    EXPECT_EQ(f.read("bookClean.txt"), expected) << "lines after the interruption still meet the patterns";
    EXPECT_EQ(report.removed, 1);
    // The statistics cover what was accepted before the stop, here the single number 3.
    EXPECT_EQ(report.statistics,
              QString::fromUtf8("Обработано страниц: 1\nДиапазон: 3 - 3\nВсе номера в диапазоне присутствуют\n"));
}

// The input is decoded in full before an output name is taken, so a failure leaves the folder as
// it was. Empty hooks are enough, since no question can come up first.
TEST(TextCleanerRun, AFileThatIsNotUtf8IsNeitherReadNorWritten) {
    Folder f;
    CleanerSettings settings;
    settings.input = f.write("book.txt", "\xcf\xf0\xe8\n");
    EXPECT_THROW(clean_text_file(settings, {}), eklo::core::ValueError);
    EXPECT_EQ(f.files(), QStringList{"book.txt"});
}
