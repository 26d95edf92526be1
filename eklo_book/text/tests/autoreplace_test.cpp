/*
 * Checks the abbreviation list from its normal form, through matching at the cursor, to the JSON
 * file that stores it. The file tests write raw JSON or call the savers, then read the result back
 * both through the loader and as a bare JSON object, because the same file also holds the OCR
 * rules and members the loader does not return. Each file test starts in its own temporary folder
 * without a file.
 */
#include "eklo_book/text/autoreplace.h"
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

// path_ is built from dir_, so dir_ must stay declared first. The "cfg" folder does not exist at
// the start: write() makes it, and the first save below has to manage without it.
class AutoReplaceFile : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("cfg/book_text_autoreplace.json"));

    void write(const QByteArray &text) {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        QFile f(path_);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. Text that is no
    // JSON object comes back as an empty object.
    QJsonObject stored() {
        QFile f(path_);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    }
};

} // namespace

TEST(AutoReplace, NormalFormKeepsTheLastOfEqualAbbreviations) {
    // " гк " and "ГК" are equal once trimmed and compared without case, so the later one wins with
    // its own spelling and text. Blank abbreviations drop out, the rest is sorted without regard
    // to case, and the line break in "d\n" is kept.
    EXPECT_EQ(normalize_entries({{" гк ", "a"}, {"", "x"}, {"  ", "y"}, {"ГК", "b"}, {"Бв", "c"}, {"аб", "d\n"}}),
              (QList<AutoReplaceEntry>{{"аб", "d\n"}, {"Бв", "c"}, {"ГК", "b"}}));
}

TEST(AutoReplace, MatchingBeforeTheCursor) {
    // "ГК" finds the stored "гк", so case does not matter. A letter, digit or underscore before
    // the abbreviation blocks it ("1гк"), a full stop does not ("x.гк"). "@x" begins with a sign,
    // not a letter, and so matches even right after "ab".
    const QList<AutoReplaceEntry> entries{{"гк", "го-камень"}, {"к", "камень"}, {"кн", "книга"}, {"@x", "икс"}};
    const struct {
        const char *before;
        const char *abbreviation; // empty: no match
    } cases[] = {
        {"ГК", "гк"}, {"xгк", ""},    {"x.гк", "гк"}, {"гк", "гк"},   {"_гк", ""},    {"1гк", ""},
        {"кн", "кн"}, {"а кн", "кн"}, {"к", "к"},     {"словоk", ""}, {"ab@x", "@x"}, {"", ""},
    };
    for (const auto &c : cases) {
        // No match is turned into an empty string to compare with the table's empty field.
        const auto found = matching_abbreviation_before_cursor(QString::fromUtf8(c.before), entries);
        EXPECT_EQ(found ? found->abbreviation : QString(), QString::fromUtf8(c.abbreviation)) << c.before;
    }
}

TEST_F(AutoReplaceFile, ReadsEveryAcceptedForm) {
    // A file that does not exist is an empty list, not an error.
    EXPECT_TRUE(load_autoreplace_dictionary(path_).isEmpty());
    // Of the rows, "extra" is ignored, and the one-item list and the bare 5 are passed over. The
    // number 12 becomes the text "12" and null an empty replacement; "Гк" comes last and so
    // replaces "гк".
    write(R"([["гк", "го-камень", "extra"], ["one"], {"shortcut": "кн", "text": "книга"}, 5,
             {"abbreviation": 12, "replacement": null}, {"abbreviation": "Гк", "replacement": "last"}])");
    EXPECT_EQ(load_autoreplace_dictionary(path_),
              (QList<AutoReplaceEntry>{{"12", ""}, {"Гк", "last"}, {"кн", "книга"}}));
    // An object without "entries" is merely empty, while an "entries" of the wrong type, or a top
    // level that is neither list nor object, is an error.
    write(R"({"version": 1})");
    EXPECT_TRUE(load_autoreplace_dictionary(path_).isEmpty());
    for (const QByteArray &bad : {QByteArray(R"({"entries": {"a": "b"}})"), QByteArray("\"text\"")}) {
        write(bad);
        try {
            load_autoreplace_dictionary(path_);
            // Reached only when the loader returns instead of throwing.
            ADD_FAILURE() << bad.constData();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Auto-replace JSON must contain an 'entries' list."));
        }
    }
    write("{not json");
    EXPECT_THROW(load_autoreplace_dictionary(path_), eklo::core::ValueError);
}

TEST_F(AutoReplaceFile, SavingKeepsRulesAndOtherMembers) {
    // No file: version 1, the entries and an empty rule list.
    save_autoreplace_dictionary(path_, {{"гк", "го-камень\nвторая"}});
    EXPECT_EQ(
        stored(),
        (QJsonObject{{"version", 1},
                     {"entries", QJsonArray{QJsonObject{{"abbreviation", "гк"}, {"replacement", "го-камень\nвторая"}}}},
                     {"ocr_rules", QJsonArray{}}}));
    // No temporary file may be left beside the saved one.
    EXPECT_FALSE(QFile::exists(path_ + ".tmp"));

    // A bare list file becomes an object with version 1.
    write(R"([["кн", "книга"]])");
    // The load is an argument and so is finished before the save begins to write the same path.
    save_autoreplace_dictionary(path_, load_autoreplace_dictionary(path_));
    EXPECT_EQ(stored().value("version").toInt(), 1);
    EXPECT_EQ(stored().value("entries").toArray().at(0).toObject().value("abbreviation").toString(),
              QStringLiteral("кн"));

    // A rule saved in between survives the abbreviation writer, and entries survive the rule writer.
    const auto rule = ocr_dictionary::save_rule(path_, ocr_dictionary::new_rule("7", "ru", {{"find", "ход"}}));
    // This writer is given only abbreviations, so the rule and version 2 can survive only if it
    // takes them over from the existing file.
    save_autoreplace_dictionary(path_, {{"гк", "x"}});
    EXPECT_EQ(stored().value("version").toInt(), 2);
    EXPECT_EQ(ocr_dictionary::load_rules(path_), QList<ocr_dictionary::Rule>{rule});
    ocr_dictionary::delete_rule(path_, rule.value("id").toString());
    EXPECT_EQ(load_autoreplace_dictionary(path_), (QList<AutoReplaceEntry>{{"гк", "x"}}));
    // With the last rule deleted, saving goes back to version 1.
    save_autoreplace_dictionary(path_, {{"гк", "x"}});
    EXPECT_EQ(stored().value("version").toInt(), 1);

    // A damaged "entries" member is replaced by the new list, while the unrelated "other" is
    // carried over unchanged.
    write(R"({"entries": "broken", "other": [1]})");
    save_autoreplace_dictionary(path_, {{"a", "b"}});
    EXPECT_EQ(stored().value("other"), QJsonValue(QJsonArray{1}));
    EXPECT_EQ(load_autoreplace_dictionary(path_).size(), 1);

    // Text that cannot be parsed has no members to carry over, so saving reports an error.
    write("{not json");
    EXPECT_THROW(save_autoreplace_dictionary(path_, {{"a", "b"}}), eklo::core::ValueError);
}

TEST(AutoReplace, OneLineReplacement) {
    // "\r\n" counts as one break: it gives one arrow, not two.
    EXPECT_EQ(one_line_replacement(QStringLiteral("a\nb\r\nc")), QStringLiteral("a ↵ b ↵ c"));
}
