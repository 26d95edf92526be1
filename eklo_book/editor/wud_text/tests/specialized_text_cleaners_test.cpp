/*
 * Checks three text cleaners, first as functions from text to cleaned text and statistics, then as
 * operations on files and through the command line. Tables of short inputs pin down the line
 * rules: which lines become markers or headings, which are dropped and which are joined. Separate
 * tests trace the counters and the sequence warnings. The file tests rely on a fresh temporary
 * directory, so they can compare its entire contents.
 */
#include "eklo_book/editor/wud_text/specialized_text_cleaners.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace tc = eklo::book::editor::text_cleaners;

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

// Edits a copy of the options and returns it. The copy starts from plain CleanOptions unless a
// base is given; the Mav cases pass mav_life_death_defaults(), so that only the one option under
// test differs from that cleaner's own settings.
tc::CleanOptions with(std::function<void(tc::CleanOptions &)> change, tc::CleanOptions options = {}) {
    change(options);
    return options;
}

struct TextCase {
    const char *name;
    // Empty means that the cleaner picks its own defaults, which is not the same as passing a
    // default-made CleanOptions for each cleaner.
    std::optional<tc::CleanOptions> options;
    const char *input;
    const char *output;
};

// Takes the cleaner as a function pointer, so one table form serves the three cleaners, which
// share a signature. Only the text is compared; the statistics have their own tests.
void expect_cleaned(tc::Cleaned (*clean)(const QString &, const std::optional<tc::CleanOptions> &),
                    std::initializer_list<TextCase> cases) {
    for (const auto &c : cases) EXPECT_EQ(clean(u8(c.input), c.options).first, u8(c.output)) << c.name;
}

// A printed number in the middle of a broken word cannot become a marker on the spot, as it would
// split the word. It is held back until the sentence ends: "нас-", 12, "таивала. Дальше" gives
// "настаивала.", then "@12", then the rest as a new paragraph. If no full stop comes, the held
// marker is put out before the next marker or at the end of the text, so markers keep their page
// order.
TEST(OneKyuCleaner, PageNumbersBecomeMarkersInPageOrder) {
    // Only a full stop ends a paragraph; question marks and blank lines do not. Markers come from
    // printed numbers alone, so "PAGE 4" disappears without leaving "@4".
    expect_cleaned(
        &tc::clean_1kyu_text,
        {
            {"a dashed number", {}, "Текст.\n– 12 –\nДальше.", "Текст.\n@12\nДальше.\n"},
            {"leading zeros dropped", {}, "007\nТекст", "@7\nТекст\n"},
            {"separators and extractor headers go", {}, "=====\nPAGE 4\n===.\nТекст", "Текст\n"},
            {"wrapped lines joined until a full stop",
             {},
             "Первая строка\nвторая строка.\nНовый абзац",
             "Первая строка вторая строка.\nНовый абзац\n"},
            {"question marks do not end a paragraph", {}, "Кто?\nМы.", "Кто? Мы.\n"},
            {"a word broken over the page end: the marker follows its sentence",
             {},
             "Это нас-\n12\nтаивала. Дальше текст\nи конец.",
             "Это настаивала.\n@12\nДальше текст и конец.\n"},
            {"a pending marker without full stop comes before the next marker",
             {},
             "Это нас-\n12\nтаивала без точки\n13\nНовое",
             "Это настаивала без точки\n@12\n@13\nНовое\n"},
            {"a pending marker at the end of the text follows the last paragraph",
             {},
             "Слово раз-\n5\nрыв",
             "Слово разрыв\n@5\n"},
            {"page-number conversion off: numbers are text",
             with([](auto &o) { o.convert_page_numbers_to_markers = false; }), "Глава\n12\nтекст.",
             "Глава 12 текст.\n"},
            {"joining off: every line a paragraph, hyphens still join",
             with([](auto &o) { o.join_wrapped_lines_after_periods = false; }), "раз\nдва-\nтри", "раз\nдватри\n"},
            {"hyphen joining off", with([](auto &o) { o.join_hyphenated_line_breaks = false; }), "нас-\nтаивала",
             "нас- таивала\n"},
            {"an empty text", {}, "", "\n"},
            {"blank lines do not break paragraphs", {}, "раз\n\n   \nдва", "раз два\n"},
        });
}

TEST(OneKyuCleaner, CountsWhatItDid) {
    const auto [text, stats] = tc::clean_1kyu_text(u8("=====\nPAGE 1\nраз-\nдва\nтри.\n– 2 –\n"));
    EXPECT_EQ(text, u8("раздва три.\n@2\n"));
    // The six lines are a separator, a header, "раз-", "два", "три." and the printed number.
    // Joining "раз-" with "два" counts as a hyphen join, adding "три." as a wrapped line, so
    // neither join is counted twice.
    EXPECT_EQ(stats.input_lines, 6);
    EXPECT_EQ(stats.output_lines, 2);
    EXPECT_EQ(stats.separators_removed, 1);
    EXPECT_EQ(stats.extractor_page_headers_removed, 1);
    EXPECT_EQ(stats.page_markers_added, 1);
    EXPECT_EQ(stats.hyphen_joins, 1);
    EXPECT_EQ(stats.wrapped_lines_joined, 1);
    const auto [empty, empty_stats] = tc::clean_1kyu_text(QString());
    // An empty input still yields a single line break as text, as the table above shows, but it
    // counts as 0 output lines.
    EXPECT_EQ(empty_stats.output_lines, 0);
    EXPECT_EQ(empty_stats.input_lines, 0);
}

// A bare number is tried as the next chapter first and as a page number after that. In "PAGE 2",
// 2, 1, 2 the first 2 is dropped as the printed page number, because chapter 1 is still due; 1
// becomes "## 1", and now the second 2 is the next chapter and becomes "## 2". Once a header has
// been seen, a number that is neither, like 9 on page 7, stays text.
TEST(MeijinCleaner, ChapterNumbersPageHeadersAndPrintedNumbers) {
    expect_cleaned(
        &tc::clean_meijin_text,
        {
            {"a number before any header is a marker unless it is the next chapter",
             {},
             "1\n5\nТекст.",
             "## 1\n@5\nТекст.\n"},
            {"the next chapter wins even over the current page",
             {},
             "PAGE 2\n2\n1\n2\nТекст",
             "@2\n## 1\n## 2\nТекст\n"},
            {"after a header its own number goes, other numbers are text",
             {},
             "PAGE 7\nТекст\n7\n9\nконец.",
             "@7\nТекст 9 конец.\n"},
            {"header conversion off: headers dropped while removal is on",
             with([](auto &o) { o.convert_page_numbers_to_markers = false; }), "PAGE 3\n8\nТекст", "8 Текст\n"},
            {"header conversion and removal off: headers are text", with([](auto &o) {
                 // Both options must be off for a header to survive: with conversion alone
                 // switched off, the removal of extractor lines still drops it.
                 o.convert_page_numbers_to_markers = false;
                 o.remove_extractor_separators = false;
             }),
             "PAGE 3\nТекст", "PAGE 3 Текст\n"},
        });
}

TEST(MeijinCleaner, NoChapterAfterFortyOne) {
    QString text;
    // The text runs one number past the last chapter. With chapter 41 taken, 42 cannot be a
    // chapter, and as no page header was seen it becomes the marker "@42". The chapter sequence is
    // complete and a lone marker cannot break the page order, so no warning is due.
    for (int chapter = 1; chapter <= 42; ++chapter) text += QStringLiteral("%1\nТекст главы.\n").arg(chapter);
    const auto [cleaned, stats] = tc::clean_meijin_text(text);
    EXPECT_EQ(stats.chapter_headers_added, 41);
    EXPECT_TRUE(cleaned.contains(u8("## 41\nТекст главы.\n@42\n"))) << cleaned.right(60).toStdString();
    EXPECT_TRUE(stats.validation_warnings.isEmpty()) << stats.validation_warnings.join(u'|').toStdString();
}

// The first page may have any number; checking starts with the second, so 3 followed by 5 reports
// that 4 was expected. The first case gives two warnings, page order before chapters, and the
// error counter must equal the length of the list.
TEST(MeijinCleaner, ValidationWarnings) {
    const struct {
        const char *input;
        QStringList warnings;
    } cases[] = {
        {"PAGE 3\nтекст\nPAGE 5\nтекст", {"Page sequence break: expected 4, found 5", "No chapter headers detected"}},
        {"1\nтекст\n2\nтекст", {"Chapter sequence incomplete: expected chapters 1..41, found up to 2"}},
    };
    for (const auto &c : cases) {
        const auto [text, stats] = tc::clean_meijin_text(u8(c.input));
        EXPECT_EQ(stats.validation_warnings, c.warnings) << c.input;
        EXPECT_EQ(stats.validation_errors, c.warnings.size()) << c.input;
        // The same input with validation off must be silent, which shows that the warnings depend
        // on the option alone.
        const auto [quiet_text, quiet] = tc::clean_meijin_text(u8(c.input),
                                                               with([](auto &o) { o.validate_sequences = false; }));
        EXPECT_TRUE(quiet.validation_warnings.isEmpty()) << c.input;
    }
}

// Markup depends on the current page marker. Page 15 lies before the default start page, so its
// "Форма 1" stays text, while the same line on page 17 becomes a heading. Before any marker
// nothing is treated as main text, so even the single letter "а" is kept there.
TEST(MavLifeDeathCleaner, MarkupOnMainTextPages) {
    // The line right after a form heading becomes its caption, even in lower case, as "белые"
    // after "Форма 4" shows; an empty line in between cancels that. An open caption takes in
    // following lower-case lines and ends at a capital, a marker or a form line.
    expect_cleaned(&tc::clean_mav_life_death_text,
                   {
                       {"before the first marker nothing is main text",
                        {},
                        "Форма 1\nРешение 1. Белые\nа",
                        "Форма 1 Решение 1. Белые а\n"},
                       {"markers kept without blanks and leading zeros; pages before the start stay text",
                        {},
                        "@ 015\nФорма 1\n@017\nФорма 1\nЖивут белые\nа\n\uf021",
                        "@15\nФорма 1\n@17\n## Форма 1\n### Живут белые\n"},
                       {"a caption runs on over a lower-case line and stops at a capital",
                        {},
                        "@20\nРешение 2. Белые\nживут\nДальше текст",
                        "@20\n### Решение 2. Белые живут\nДальше текст\n"},
                       {"a hyphen inside a caption joins the word",
                        {},
                        "@20\nВариант. Выст-\nроенных камней",
                        "@20\n### Вариант. Выстроенных камней\n"},
                       {"a form header followed by an empty line gets no caption",
                        {},
                        "@20\nФорма 3\n\nТекст",
                        "@20\n## Форма 3\nТекст\n"},
                       {"a caption stops at a control line",
                        {},
                        "@20\nОшибка.\nФорма 4\nбелые",
                        "@20\n### Ошибка.\n## Форма 4\n### белые\n"},
                       {"single letters stay when their removal is off",
                        with([](auto &o) { o.remove_single_letter_lines = false; }, tc::mav_life_death_defaults()),
                        "@20\nа\nб", "@20\nа б\n"},
                       {"a start page of 0 counts as 1",
                        with([](auto &o) { o.regular_text_start_page = 0; }, tc::mav_life_death_defaults()),
                        "@1\nФорма 1", "@1\n## Форма 1\n"},
                       {"markup off: form headers are text",
                        with([](auto &o) { o.add_book_markup_headings = false; }, tc::mav_life_death_defaults()),
                        "@20\nФорма 1\nтекст", "@20\nФорма 1 текст\n"},
                   });
}

// After a break the count goes on from the number found, so 5 in place of 4 warns once and 6 is
// accepted. Headings out of sequence are still written and counted: 40, 1, 2 make three. Page
// markers only have to rise, so a repeated @19 is reported as well as a step back.
TEST(MavLifeDeathCleaner, FormSequencesAndPageOrder) {
    const struct {
        const char *input;
        QStringList warnings;
        int forms;
    } cases[] = {
        {"@20\nФорма 40\n@21\nФорма 1\nФорма 2", {"Form sequence break: expected 1, found 40"}, 3},
        {"@20\nФорма 1\nФорма 2\nФорма 3\nФорма 5\nФорма 6", {"Form sequence break: expected 4, found 5"}, 5},
        {"@20\n@19\n@19", {"Page marker order break: @19 follows @20", "Page marker order break: @19 follows @19"}, 0},
    };
    for (const auto &c : cases) {
        const auto [text, stats] = tc::clean_mav_life_death_text(u8(c.input));
        EXPECT_EQ(stats.validation_warnings, c.warnings) << c.input;
        EXPECT_EQ(stats.validation_errors, c.warnings.size()) << c.input;
        EXPECT_EQ(stats.form_headers_added, c.forms) << c.input;
    }
    // Form 1 after form 40 begins a new part without a warning.
    const auto [text, stats] = tc::clean_mav_life_death_text(u8("@20\nФорма 1\nФорма 2\n@30\nФорма 1"));
    EXPECT_TRUE(stats.validation_warnings.isEmpty());
}

TEST(MavLifeDeathCleaner, CountsHeadingsAndRemovedLetters) {
    // The two diagram headings are "Живут белые", joined from two lines and so the one wrapped
    // join, and "Решение. Да". The letter "а" and the line of two symbols count as one removed
    // line each. @20 was there already, so no marker counts as added.
    const auto [text, stats] = tc::clean_mav_life_death_text(
        u8("PAGE 3\n@20\nФорма 1\nЖивут\nбелые\nа\n\uf0b7\uf0b7\nРешение. Да"));
    EXPECT_EQ(text, u8("@20\n## Форма 1\n### Живут белые\n### Решение. Да\n"));
    EXPECT_EQ(stats.extractor_page_headers_removed, 1);
    EXPECT_EQ(stats.form_headers_added, 1);
    EXPECT_EQ(stats.diagram_headers_added, 2);
    EXPECT_EQ(stats.single_letter_lines_removed, 2);
    EXPECT_EQ(stats.wrapped_lines_joined, 1);
    EXPECT_EQ(stats.page_markers_added, 0);
    EXPECT_EQ(stats.output_lines, 4);
}

// GoogleTest builds a new fixture for each test, and with it a new directory, so the exact file
// lists below cannot be upset by another test.
class CleanerFiles : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files, QDir::Name); }
    // A file that cannot be opened reads as empty, which then shows up as a mismatch against the
    // expected bytes.
    static QByteArray read(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

TEST_F(CleanerFiles, InPlaceCleaningKeepsATimestampedBackup) {
    // The input begins with a UTF-8 byte order mark and uses CRLF line ends. The cleaned file must
    // have neither, while the backup must keep the original byte for byte.
    const QByteArray original = "\xEF\xBB\xBFPAGE 1\r\n=====\r\n\xD0\xA2\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82\r\n";
    const QString path = write(QStringLiteral("notes.txt"), original);
    // With no output path the input is overwritten, and its own path is returned as the output.
    const auto [output, stats] = tc::clean_file_1kyu(path);
    EXPECT_EQ(output, path);
    EXPECT_EQ(read(path), u8("Текст\n").toUtf8());
    const QStringList names = files();
    ASSERT_EQ(names.size(), 2) << names.join(u' ').toStdString();
    // The list is sorted by name, and "notes.bak_..." comes before "notes.txt".
    const QString backup = names.first();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\Anotes\\.bak_\\d{8}_\\d{6}\\.txt\\z")).match(backup).hasMatch())
        << backup.toStdString();
    EXPECT_EQ(read(dir_.filePath(backup)), original);
}

TEST_F(CleanerFiles, NoBackupForAnotherOutputOrWhenSwitchedOff) {
    const QString input = write(QStringLiteral("book.txt"), "a-\nb\n");
    const QString output = dir_.filePath(QStringLiteral("out.txt"));
    // A separate output leaves the input in place, so there is nothing to back up.
    tc::clean_file_meijin(input, output);
    EXPECT_EQ(files(), (QStringList{"book.txt", "out.txt"}));
    EXPECT_EQ(read(output), "ab\n");
    // An empty output path means cleaning in place, and false switches the backup off, so the
    // directory still holds the same two names.
    tc::clean_file_mav_life_death(input, QString(), false);
    EXPECT_EQ(files(), (QStringList{"book.txt", "out.txt"}));
    EXPECT_EQ(read(input), "ab\n");
}

TEST_F(CleanerFiles, UnreadableInputChangesNothing) {
    // These bytes are not valid UTF-8: reading works but decoding fails, hence ValueError. A
    // missing path or a directory fails on reading and gives OSError. No backup may appear in
    // either case, so the whole input has to be decoded before anything is written.
    const QString latin1 = write(QStringLiteral("old.txt"), "\xC4\xE8\xE0\xE3\xF0\xE0\xEC\xEC\xE0 \xFF\xFE");
    EXPECT_THROW(tc::clean_file_1kyu(latin1), eklo::core::ValueError);
    EXPECT_THROW(tc::clean_file_1kyu(dir_.filePath(QStringLiteral("missing.txt"))), eklo::core::OSError);
    EXPECT_THROW(tc::clean_file_1kyu(dir_.path()), eklo::core::OSError);
    EXPECT_EQ(files(), QStringList{"old.txt"});
}

TEST_F(CleanerFiles, CommandLineInfersTheProfileFromTheFileName) {
    // One text goes through different profiles, and the output shows which rules applied. The Mav
    // name turns "Форма 1" into a heading and 12 into its caption; the plain name joins the form
    // line to "@20" and makes 12 a marker. Start page 30 keeps page 20 free of headings although
    // the profile is named.
    const QByteArray text = "@20\n\xD0\xA4\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB0 1\n12\n";
    const struct {
        const char *file;
        QStringList extra;
        int status;
        const char *output;
    } cases[] = {
        {"MavAll_vol1.txt", {"--no-backup"}, 0, "@20\n## Форма 1\n### 12\n"},
        {"plain.txt", {"--no-backup"}, 0, "@20 Форма 1\n@12\n"},
        {"plain2.txt",
         {"--no-backup", "--profile", "mav-life-death", "--regular-start-page", "30"},
         0,
         "@20\nФорма 1 12\n"},
        {"meijin.txt", {"--no-backup"}, 0, "@20 Форма 1\n@12\n"},
        {"bad.txt", {"--profile", "other"}, 2, nullptr},
    };
    for (const auto &c : cases) {
        const QString path = write(QString::fromUtf8(c.file), text);
        QString out_text, err_text;
        QTextStream out(&out_text), err(&err_text);
        EXPECT_EQ(tc::clean_text_main(QStringList{path} + c.extra, out, err), c.status) << c.file;
        // A null output marks the refused profile name, where only status 2 is checked.
        if (!c.output) continue;
        EXPECT_EQ(QString::fromUtf8(read(path)), u8(c.output)) << c.file;
        EXPECT_TRUE(out_text.startsWith(QStringLiteral("Cleaned: ") + path + u'\n')) << out_text.toStdString();
        EXPECT_TRUE(out_text.contains(QStringLiteral("CleanStats(input_lines=3, output_lines=")))
            << out_text.toStdString();
    }
    QString out_text, err_text;
    QTextStream out(&out_text), err(&err_text);
    // A file that cannot be read gives status 1 with a message on the error stream, distinct from
    // 2 for bad arguments.
    EXPECT_EQ(tc::clean_text_main({dir_.filePath(QStringLiteral("none.txt"))}, out, err), 1);
    EXPECT_FALSE(err_text.isEmpty());
}

} // namespace
