// File hints: the number range grammar, From/To ranges by numbers and by names, name filters as
// wildcards only, the next block, and which candidates a hint admits.
#include "eklo_book/editor/dgr/mapping/dgr_file_hint.h"
#include "eklo_core/testing/qt_printers.h"

#include "test_support.h"
#include <gtest/gtest.h>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;

namespace {

// numbered(3) gives k1 = 1, k2 = 2 and k3 = 3, so the count is also the largest number a range may
// name.
FileNumbers numbered(int count) {
    FileNumbers out;
    for (int i = 1; i <= count; ++i) out.insert(QStringLiteral("k%1").arg(i), i);
    return out;
}

TEST(NumberedRanges, ParseMergeAndWriteBack) {
    const FileNumbers numbers = numbered(10);
    struct Case {
        QString text;
        std::vector<NumberRange> ranges;
        QString written;
    };
    // Ranges are sorted, then joined where they overlap or touch. In "7, 1-3, 4" the 4 follows
    // directly on 1-3, which gives 1-4 and 7; in "9-10, 1-2, 2-4" the shared 2 joins two ranges.
    // En and em dashes count as hyphens.
    for (const Case &c :
         {Case{"7, 1-3, 4", {{1, 4}, {7, 7}}, "1-4, 7"}, Case{QString::fromUtf8("1\u20135"), {{1, 5}}, "1-5"},
          Case{QString::fromUtf8(" 1 \u2014 5 "), {{1, 5}}, "1-5"}, Case{"3-3,2", {{2, 3}}, "2-3"},
          Case{"9-10, 1-2, 2-4", {{1, 4}, {9, 10}}, "1-4, 9-10"}}) {
        const FileHint hint = numbered_ranges(numbers, c.text);
        EXPECT_EQ(hint.mode, "numbers");
        EXPECT_EQ(hint.ranges, c.ranges) << c.text.toStdString();
        EXPECT_EQ(format_number_ranges(hint.ranges), c.written);
    }
    // Two kinds of refusal are kept apart: text that does not fit the grammar, and well-formed
    // numbers that name no valid range. "-2" belongs to the first kind, because the hyphen is read
    // as a range sign without a start. "3-1", "0" and "11" parse, but are reversed or outside 1 to
    // 10.
    const QString malformed = "Enter file numbers or ranges, e.g. 1-40, 900-920.";
    const QString outside = "Enter inclusive ranges within the displayed file numbers.";
    for (const auto &c : std::vector<std::pair<QString, QString>>{{"", malformed},
                                                                  {"1-5,,7", malformed},
                                                                  {"1-5,", malformed},
                                                                  {"a-3", malformed},
                                                                  {"1-", malformed},
                                                                  {"1.5", malformed},
                                                                  {"3-1", outside},
                                                                  {"0", outside},
                                                                  {"11", outside},
                                                                  {"-2", malformed}})
        EXPECT_EQ(error_of([&] { numbered_ranges(numbers, c.first); }), c.second) << c.first.toStdString();
    // the largest number ever given may be named after its file is used
    EXPECT_EQ(numbered_ranges(numbers, "12", 12).ranges, (std::vector<NumberRange>{{12, 12}}));
    // With no files the message speaks of the files, although "1" is well formed; otherwise the
    // user would be told to correct a range that cannot be corrected.
    EXPECT_EQ(error_of([&] { numbered_ranges({}, "1"); }), "No remaining files to check.");
}

TEST(NumberedRange, FromAndToNumbers) {
    const FileNumbers numbers = numbered(20);
    // A blank From means the smallest number, a blank To the largest, here 1 and 20. Blanks around
    // a number are ignored.
    FileHint hint = numbered_range(numbers, "", " 7 ");
    // number_intervals() gives a From/To hint the same shape as a list of ranges, so both kinds
    // can be compared alike.
    EXPECT_EQ(number_intervals(hint), (std::vector<NumberRange>{{1, 7}}));
    hint = numbered_range(numbers, "15", "");
    EXPECT_EQ(number_intervals(hint), (std::vector<NumberRange>{{15, 20}}));
    struct Case {
        QString first, last, error;
    };
    // Text that is no whole number is refused before the limits are looked at. 0, a reversed pair
    // and 21 of 20 files share the second message.
    for (const Case &c : {Case{"x", "3", "Enter whole file numbers."}, Case{"1.5", "3", "Enter whole file numbers."},
                          Case{"0", "3", "Enter an inclusive range within the displayed file numbers."},
                          Case{"5", "4", "Enter an inclusive range within the displayed file numbers."},
                          Case{"5", "21", "Enter an inclusive range within the displayed file numbers."}})
        EXPECT_EQ(error_of([&] { numbered_range(numbers, c.first, c.last); }), c.error) << c.first.toStdString();
    EXPECT_EQ(error_of([&] { numbered_range({}, "1", "2"); }), "No remaining files to check.");
}

TEST(NextNumberedRange, TheNextBlockAsWideWrappingAtTheEnd) {
    FileNumbers numbers = numbered(950);
    const FileHint block = numbered_ranges(numbers, "900-920");
    // 900-920 holds 21 numbers, so the next block starts at 921 and ends at 921 + 20 = 941.
    EXPECT_EQ(next_numbered_range(numbers, block), (std::pair<QString, QString>{"921", "941"}));
    // This block holds 11 numbers and ends at the last file. The next one would start at 951, so
    // it wraps to the front and keeps its width: 1 to 11.
    EXPECT_EQ(next_numbered_range(numbers, numbered_ranges(numbers, "940-950")),
              (std::pair<QString, QString>{"1", "11"}));
    // A hint without numbers has no width to carry on, so the whole span is offered. With no files
    // both texts are empty.
    EXPECT_EQ(next_numbered_range(numbers, FileHint{}), (std::pair<QString, QString>{"1", "950"}));
    EXPECT_EQ(next_numbered_range({}, block), (std::pair<QString, QString>{}));
}

// A query is a list of parts separated by commas, and one match admits the file. A plain part may
// occur anywhere in the name; a part with wildcards has to cover the whole name. Case is ignored,
// and a query with nothing but blanks and commas admits the file.
TEST(NameFilter, PlainPartsAnywhereAndPatternsAsWholeWildcards) {
    struct Case {
        const char *label, *query;
        bool admitted;
    };
    const Case cases[] = {
        {"Book_CH1_017.dgr", "ch1, *_0??.dgr", true},
        {"book_ch2_017.DGR", "ch1, *_0??.dgr", true},
        {"book_ch2_0170.dgr", "ch1, *_0??.dgr", false},
        {"anything.dgr", " , ,", true},
        {"a.dgr", "", true},
        // no text reaches a regular expression: these are ordinary characters
        {"x(1).dgr", "(1)", true},
        {"a+b.dgr", "a+b", true},
        {"a.dgr", ".*", false},
        {"a[1.dgr", "a[1*", true}, // an unclosed "[" is literal
        {"a1.dgr", "a[1*", false},
        {"a1.dgr", "a[0-2].dgr", true},
        {"a3.dgr", "a[0-2].dgr", false},
        {"a3.dgr", "a[!0-2].dgr", true},
        {"a].dgr", "a[]].dgr", true},
        {"back\\slash.dgr", "back\\slash*", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filename_matches_filter(c.label, c.query), c.admitted) << c.label << " / " << c.query;
}

TEST(FilenameRange, BoundsByNaturalOrder) {
    // Natural order compares digits as numbers: A-2, A-3, A-10, B-1. Plain text order would put
    // A-10 first and break the bounds below.
    const FileLabels labels{{"a", "A-2.dgr"}, {"b", "A-10.dgr"}, {"c", "A-3.dgr"}, {"d", "B-1.dgr"}};
    FileHint hint = filename_range(labels, "a-3*", "");
    // The pattern is resolved to a real name, A-3.dgr, and the blank To becomes the last name. The
    // typed pattern is kept in first as well.
    EXPECT_EQ(hint.lower, "A-3.dgr");
    EXPECT_EQ(hint.upper, "B-1.dgr");
    EXPECT_EQ(hint.first, "a-3*");
    const CandidatePaths paths{{"a", "/a"}, {"b", "/b"}, {"c", "/c"}, {"d", "/d"}};
    CandidatePaths admitted = apply_hint(paths, labels, hint);
    // A-2 lies below the lower bound. A-10 is admitted although it sorts before A-3 as text, and
    // the result keeps the order of the candidates, not that of the names.
    EXPECT_EQ(admitted, (CandidatePaths{{"b", "/b"}, {"c", "/c"}, {"d", "/d"}}));
    hint = filename_range(labels, "", "A-1?.dgr");
    // The blank From becomes the first name, and "A-1?.dgr" fits A-10 alone.
    EXPECT_EQ(hint.lower, "A-2.dgr");
    EXPECT_EQ(hint.upper, "A-10.dgr");
    struct Case {
        QString first, last, error;
    };
    // Each bound has its own message when its pattern matches nothing. In the last case both
    // match, but B-1 comes after A-2, so the pair is refused rather than swapped.
    for (const Case &c : {Case{"zz*", "", "From pattern matches no remaining files."},
                          Case{"", "zz*", "To pattern matches no remaining files."},
                          Case{"B-*", "A-2.dgr", "From file must precede To file."}})
        EXPECT_EQ(error_of([&] { filename_range(labels, c.first, c.last); }), c.error);
}

TEST(ApplyHint, EachModeAdmitsItsFilesInTheCandidatesOrder) {
    // k3 stands first so that a sorted result would be noticed. "new" has neither label nor
    // number, like a file that turned up after the numbers were given.
    const CandidatePaths paths{{"k3", "/3"}, {"k1", "/1"}, {"k2", "/2"}, {"new", "/n"}};
    const FileLabels labels{{"k1", "ch1_a.dgr"}, {"k2", "ch2_b.dgr"}, {"k3", "ch1_c.dgr"}};
    const FileNumbers numbers{{"k1", 1}, {"k2", 2}, {"k3", 3}};
    FileHint numbers_hint = numbered_ranges(numbers, "1, 3");
    EXPECT_EQ(apply_hint(paths, labels, numbers_hint, numbers), (CandidatePaths{{"k3", "/3"}, {"k1", "/1"}}))
        << "a file without a display number is never admitted";
    FileHint filter;
    filter.mode = "filter";
    filter.query = "CH1";
    EXPECT_EQ(apply_hint(paths, labels, filter), (CandidatePaths{{"k3", "/3"}, {"k1", "/1"}}));
    FileHint selected;
    selected.mode = "selected";
    // A selected key that is no longer a candidate is passed over without an error.
    selected.selected = {"k2", "gone"};
    EXPECT_EQ(apply_hint(paths, labels, selected), (CandidatePaths{{"k2", "/2"}}));
    // An unknown mode restricts nothing, so an unfamiliar saved hint leaves the user with the full
    // list rather than an empty one.
    FileHint unknown;
    unknown.mode = "something";
    EXPECT_EQ(apply_hint(paths, labels, unknown), paths);
}

TEST(FileHintRecord, RoundTripsAndToleratesWrongTypes) {
    const FileNumbers numbers = numbered(40);
    // One hint for each shape the record can take: ranges, From/To numbers, From/To names and the
    // default. Comparing whole hints catches a member left out of either direction.
    for (const FileHint &hint : {numbered_ranges(numbers, "1-3, 9"), numbered_range(numbers, "2", "5"),
                                 filename_range({{"a", "x1"}, {"b", "x2"}}, "x1", "x2"), FileHint{}}) {
        EXPECT_EQ(FileHint::from_json(hint.to_json()), hint) << hint.mode.toStdString();
    }
    // Damage is handled member by member. A wrong type falls back to that member's default, and in
    // the list just the bad element goes: 1 is dropped, "k" stays.
    const QJsonObject damaged{{"mode", 5}, {"ranges", "1-3"}, {"first_number", "x"}, {"selected", QJsonArray{1, "k"}}};
    const FileHint read = FileHint::from_json(damaged);
    EXPECT_EQ(read.mode, "all");
    EXPECT_TRUE(read.ranges.empty());
    EXPECT_FALSE(read.first_number);
    EXPECT_EQ(read.selected, QStringList{"k"});
}

TEST(FileRangeState, DisplayNumbersOnlyGrowAndFollowTheLabelsNaturalOrder) {
    FileRangeState state;
    const FileLabels labels{{"x", "A-10.dgr"}, {"y", "A-2.dgr"}, {"z", "a-2.dgr"}, {"w", "B-1.dgr"}};
    // Numbers are handed out in the labels' natural order, not in the order of the paths, so A-10
    // comes last with 3 although its key x is listed first.
    const FileNumbers first = state.file_numbers_for({{"x", "/x"}, {"y", "/y"}, {"z", "/z"}}, labels);
    // A-2 and a-2 compare equal: ties by key
    EXPECT_EQ(first, (FileNumbers{{"y", 1}, {"z", 2}, {"x", 3}}));
    state.file_numbers.remove("z"); // a used file keeps no row, but its number is never reused below
    // Raises the highest number on record to 7 for a file that is no longer a candidate.
    state.file_numbers.insert("gone", 7);
    const FileNumbers later = state.file_numbers_for({{"w", "/w"}, {"x", "/x"}}, labels);
    // x keeps its 3, and the newcomer w gets 7 + 1 = 8; the gaps at 2 and 4 to 6 are not filled.
    // The result covers the files asked about, so y and "gone" are absent.
    EXPECT_EQ(later, (FileNumbers{{"w", 8}, {"x", 3}}));
}

TEST(FileRangeState, AfterAMatchTheHintIsKeptAwaitedOrDropped) {
    const FileNumbers numbers = numbered(10);
    // Three outcomes are covered: keep leaves the hint in force, neither flag leaves it but waits
    // for a new range, and expand goes back to all files.
    struct Case {
        bool keep, expand;
        QString mode;
        bool awaiting;
    };
    for (const Case &c :
         {Case{true, false, "numbers", false}, Case{false, false, "numbers", true}, Case{false, true, "all", false}}) {
        FileRangeState state;
        state.file_hint = numbered_ranges(numbers, "1-3");
        // Starting from true shows that the two cases expecting false really reset the flag.
        state.awaiting_file_range = true;
        state.finish_file_hint(c.keep, c.expand);
        EXPECT_EQ(state.file_hint.mode, c.mode) << c.keep << c.expand;
        EXPECT_EQ(state.awaiting_file_range, c.awaiting);
    }
}

TEST(FileRangeState, SavedPerFolderAndReadBackWithoutDamagedMembers) {
    FileRangeState state;
    state.file_hint = numbered_ranges(numbered(5), "2-4");
    state.file_range_text = "2-4";
    state.file_filter = "ch1";
    state.file_numbers = {{"a", 1}, {"b", 2}};
    QJsonObject settings{{"folder", "/dgr"}};
    // The state is written into the settings object together with its folder; load() gives it back
    // for that folder alone.
    state.save(settings, "/dgr");
    const FileRangeState read = FileRangeState::load(settings, "/dgr");
    EXPECT_EQ(read.file_hint, state.file_hint);
    EXPECT_EQ(read.file_numbers, state.file_numbers);
    EXPECT_EQ(read.file_range_text, "2-4");
    EXPECT_TRUE(read.hint_explicit);
    EXPECT_FALSE(read.awaiting_file_range);
    // another folder starts afresh
    EXPECT_TRUE(FileRangeState::load(settings, "/other").file_numbers.isEmpty());
    // wrong types and numbers that would collide or fall below 1 are left out
    settings["file_numbers"] = QJsonObject{{"a", 1}, {"b", "2"}, {"c", 1}, {"d", 0}, {"e", 2.5}, {"f", 4}};
    // Each member is damaged separately, so one bad value must not cost the good ones: the text
    // becomes empty and the hint falls back to "all", while sound numbers survive.
    settings["file_range_text"] = 12;
    settings["file_hint"] = "numbers";
    const FileRangeState damaged = FileRangeState::load(settings, "/dgr");
    // JSON objects run in key order, so a claims 1 before c does and c is dropped. "2" is a
    // string, 0 is below 1 and 2.5 is not whole; a and f remain.
    EXPECT_EQ(damaged.file_numbers, (FileNumbers{{"a", 1}, {"f", 4}}));
    EXPECT_EQ(damaged.file_range_text, "");
    EXPECT_EQ(damaged.file_hint.mode, "all");
    // A folder member of the wrong type counts as no match.
    EXPECT_EQ(FileRangeState::load({{"file_hint_folder", 3}}, "/dgr").file_hint.mode, "all");
}

} // namespace
