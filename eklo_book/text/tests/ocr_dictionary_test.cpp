/*
 * Checks the rule engine on strings and the dictionary file on disk. Rules are JSON objects built
 * by new_rule and checked by validate_rule; scan turns a text and its rules into places,
 * apply_changes turns places into a new text and a journal, and undo works back from that journal.
 * The file tests save, load and import rules in a temporary folder of their own. Many expectations
 * compare the exact error message, so rewording a message breaks them.
 */
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/ocr_dictionary_scan.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::ocr_dictionary;
using eklo::core::ValueError;

namespace {

// Book "7" and Russian are only defaults: a "book_id" or "language" among the fields overrides
// them, which is how the tables below build rules without a book or a language.
Rule rule(const QJsonObject &fields) { return new_rule(QStringLiteral("7"), QStringLiteral("ru"), fields); }

// An empty result means that nothing was thrown, so the tables use "" for valid input. An
// exception of another type is not caught and fails the test.
QString error_of(const std::function<void()> &run) {
    try {
        run();
    } catch (const ValueError &e) {
        return e.message();
    }
    return {};
}

// The text after applying every place of a scan with its first alternative.
QString applied(const QString &source, const QList<Rule> &rules) {
    // The places go in unfiltered, so rules that would ask the user first are applied here as
    // well.
    return apply_changes(source, scan(source, rules, QStringLiteral("7"), QStringLiteral("ru"))).first;
}

QJsonObject read_json(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
}

void write_text(const QString &path, const QByteArray &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Members are initialised in declaration order and path_ is computed from dir_, so dir_ must stay
// first. The dictionary file does not exist until a test writes it.
class OcrDictionaryFile : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("book_text_autoreplace.json"));
};

} // namespace

TEST(OcrRules, NewRuleHasDefaultsAndKeepsFurtherKeys) {
    const Rule r = rule({{"find", "x"}, {"note", "kept"}, {"action", "auto"}});
    // The id is exactly 32 lowercase hex digits. "\z" matches only at the very end, while "$"
    // would also accept a trailing newline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A[0-9a-f]{32}\\z")).match(r.value("id").toString()).hasMatch());
    EXPECT_EQ(r.value("mode").toString(), QStringLiteral("word"));
    EXPECT_EQ(r.value("action").toString(), QStringLiteral("auto"));
    EXPECT_EQ(r.value("book_id").toString(), QStringLiteral("7"));
    EXPECT_EQ(r.value("note").toString(), QStringLiteral("kept"));
    // Identical input still gives two ids, so an id cannot tell whether two rules mean the same;
    // rule_key does that.
    EXPECT_NE(new_rule("7", "ru").value("id"), new_rule("7", "ru").value("id"));
}

TEST(OcrRules, ValidationMessagesInOrder) {
    // The "mode" row also carries a bad action, and the mode message has to win. That row is what
    // pins the order of the checks.
    const struct {
        const char *name;
        QJsonObject fields;
        const char *message;
    } cases[] = {
        {"blank find", {{"find", "  "}}, "Заполните поле «Искать»"},
        {"mode", {{"find", "x"}, {"mode", "regex"}, {"action", "bad"}}, "Неверное поле mode"},
        {"action", {{"find", "x"}, {"action", "bad"}}, "Неверное поле action"},
        {"target", {{"find", "x"}, {"target", "grey"}}, "Неверное поле target"},
        {"language", {{"find", "x"}, {"language", ""}}, "Выберите язык"},
        {"book", {{"find", "x"}, {"book_id", ""}}, "Не выбрана книга"},
        {"language scope needs no book", {{"find", "x"}, {"book_id", ""}, {"scope", "language"}}, ""},
        {"placeholder twice",
         {{"find", "{число}-{число}"}, {"mode", "template"}},
         "Шаблон: допустимы {число} и {буква}, каждый не более одного раза"},
        {"other placeholder",
         {{"find", "{цифра}"}, {"mode", "template"}},
         "Шаблон: допустимы {число} и {буква}, каждый не более одного раза"},
        {"single brace", {{"find", "{число}}"}, {"mode", "template"}}, "Неизвестная подстановка в шаблоне"},
        {"braces are literal outside templates", {{"find", "{x}"}, {"mode", "exact"}}, ""},
        {"replacement names a missing placeholder",
         {{"find", "6.{число}"}, {"mode", "template"}, {"replacement", "{буква}"}},
         "Подстановка замены отсутствует в поиске: буква"},
        {"ignore needs no placeholder check",
         {{"find", "6.{число}"}, {"mode", "template"}, {"replacement", "{буква}"}, {"action", "ignore"}},
         ""},
        {"stone needs a number",
         {{"find", "{буква}"}, {"mode", "template"}, {"target", "black"}},
         "Для камня нужен шаблон с {число}"},
    };
    for (const auto &c : cases) {
        // Building a broken rule succeeds: new_rule runs outside error_of here, so the message can
        // come only from validate_rule.
        const Rule r = rule(c.fields);
        EXPECT_EQ(error_of([&] { validate_rule(r); }), QString::fromUtf8(c.message)) << c.name;
    }
    // A rule that lost its id is refused with the same message as one with blank search text.
    Rule no_id = rule({{"find", "x"}});
    no_id.remove("id");
    EXPECT_EQ(error_of([&] { validate_rule(no_id); }), QStringLiteral("Заполните поле «Искать»"));
}

TEST(OcrRules, MatchingOfModesEdgesStonesAndCase) {
    // In "6.15 и 16.15" the second number stays, because its "6.15" begins inside a longer number.
    // Rows with a target give no replacement: the stone sign and the number found make up the
    // result. So the black rule turns "ч. 25", "ч12" and "Ч 3" into "●25", "●12" and "●3", but
    // leaves "ач5", where the colour letter is the end of another word.
    const struct {
        const char *name;
        QJsonObject fields;
        const char *source;
        const char *expected;
    } cases[] = {
        {"template keeps the number",
         {{"find", "6.{число}"}, {"mode", "template"}, {"replacement", "б.{число}"}},
         "6.15 и 16.15",
         "б.15 и 16.15"},
        {"word mode needs word edges", {{"find", "ко"}, {"replacement", "КО"}}, "ко кольцо ко.", "КО кольцо КО."},
        {"exact without whole word matches inside",
         {{"find", "ко"}, {"replacement", "КО"}, {"mode", "exact"}, {"whole_word", false}},
         "ко кольцо",
         "КО КОльцо"},
        {"case folded by default", {{"find", "Бело"}, {"replacement", "бело"}}, "БЕЛО бело", "бело бело"},
        {"case sensitive", {{"find", "Бело"}, {"replacement", "x"}, {"case_sensitive", true}}, "БЕЛО Бело", "БЕЛО x"},
        {"black stone template from the colour letter",
         {{"find", "●{число}"}, {"mode", "template"}, {"target", "black"}},
         "ч. 25, ч12, Ч 3, ●25 и ач5",
         "●25, ●12, ●3, ●25 и ач5"},
        {"white stone rule for a fixed number",
         {{"find", "○12"}, {"replacement", "○12"}, {"mode", "exact"}},
         "б.12 Б 12 x.б12",
         "○12 ○12 x.б12"},
        {"stone letter", {{"find", "●a"}, {"replacement", "●«a»"}, {"mode", "exact"}}, "чa ●A ча", "●«a» ●«a» ча"},
        {"letter placeholder",
         {{"find", "«{буква}»"}, {"mode", "template"}, {"replacement", "**{буква}**"}},
         "«В» «1»",
         "**В** «1»"},
        {"template target white",
         {{"find", "O{число}"}, {"mode", "template"}, {"target", "white"}},
         "O12 и DO12",
         "○12 и DO12"},
    };
    for (const auto &c : cases) {
        const Rule r = rule(c.fields);
        // An invalid rule ends the whole test here, so the rows after it do not run.
        ASSERT_EQ(error_of([&] { validate_rule(r); }), QString()) << c.name;
        EXPECT_EQ(applied(QString::fromUtf8(c.source), {r}), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(OcrRules, KeyIdentifiesTheEntry) {
    const Rule a = rule({{"find", "Бело"}, {"replacement", "x"}});
    // The search text is folded to one case for the key, and replacement and action stay out of
    // it. These two rules therefore count as one entry, and saving the second replaces the first.
    EXPECT_EQ(rule_key(a), rule_key(rule({{"find", "бело"}, {"replacement", "y"}, {"action", "auto"}})));
    EXPECT_NE(rule_key(a), rule_key(rule({{"find", "бело"}, {"case_sensitive", true}})));
    EXPECT_NE(rule_key(a), rule_key(rule({{"find", "бело"}, {"context", "body"}})));
    EXPECT_NE(rule_key(a), rule_key(new_rule("8", "ru", {{"find", "бело"}})));
    // With language scope the book drops out of the key, so the same rule made from book 7 and
    // from book 8 is one entry.
    EXPECT_EQ(rule_key(rule({{"find", "x"}, {"scope", "language"}})),
              rule_key(new_rule("8", "ru", {{"find", "x"}, {"scope", "language"}})));
}

TEST(OcrRules, ApplicableByLanguageScopeAndSwitch) {
    EXPECT_TRUE(applicable(rule({{"find", "x"}}), "7", "ru"));
    EXPECT_FALSE(applicable(rule({{"find", "x"}}), "8", "ru"));
    EXPECT_FALSE(applicable(rule({{"find", "x"}}), "7", "uk"));
    // Language scope frees a rule from its book: stored with book 7, it still applies to book 8.
    EXPECT_TRUE(applicable(rule({{"find", "x"}, {"scope", "language"}}), "8", "ru"));
    EXPECT_FALSE(applicable(rule({{"find", "x"}, {"enabled", false}}), "7", "ru"));
    EXPECT_TRUE(applicable(rule({{"find", "x"}, {"book_id", 7}}), "7", "ru")); // stored as a number
}

TEST(OcrScan, ProtectedTextIsNeverChanged) {
    // "ход" occurs five times and only the first and last change. The ones in the diagram token,
    // the web address and the backquotes are protected, and so are the page markers, but ordinary
    // text after "@12" on the same line is not.
    const Rule r = rule({{"find", "ход"}, {"replacement", "ХОД"}});
    const QString source = QStringLiteral("ход @DIAGRAM1:ход@ https://x.ru/ход `ход`\n@12\n@12 ход");
    EXPECT_EQ(applied(source, {r}), QStringLiteral("ХОД @DIAGRAM1:ход@ https://x.ru/ход `ход`\n@12\n@12 ХОД"));
    // Two stray "@" of OCR debris on one line are no token.
    EXPECT_EQ(applied(QStringLiteral("затем @ ход и @13"), {r}), QStringLiteral("затем @ ХОД и @13"));
}

TEST(OcrScan, Contexts) {
    // A caption has to fill its line, apart from bold marks and a closing colon, so "Диаграмма 5
    // ход" is none; a "[D2]" line counts even with text after it. Body text excludes captions and
    // headings, yet "#не заголовок" is body, since no space follows the "#".
    const struct {
        const char *text;
        const char *context;
        bool matches;
    } cases[] = {
        {"Диаграмма 5", "caption", true},
        {"**Диа. 12**:", "caption", true},
        {"[D2] Ход x", "caption", true},
        {"Fig. 3", "caption", true},
        {"Диаграмма 5 ход", "caption", false},
        {"Диаграмма 5", "body", false},
        {"## Диаграмма x", "body", false},
        {"[H2] x", "body", false},
        {"#не заголовок", "body", true},
        {"обычный текст", "body", true},
        {"x", "all", true},
    };
    for (const auto &c : cases) {
        // The tested line stands between two others and is padded with spaces, so the context must
        // come from the line that holds the place, with its edges trimmed.
        const QString text = QStringLiteral("первая\n  ") + QString::fromUtf8(c.text) + QStringLiteral("  \nпоследняя");
        // Skips the newline and two spaces: "первая" puts the newline at index 6, so the place
        // starts at 9, the first character of the tested text.
        const int start = int(text.indexOf(u'\n')) + 3;
        EXPECT_EQ(context_matches(text, start, start + 1, QString::fromUtf8(c.context)), c.matches) << c.text;
    }
    // Here the place is the whole string. A colour letter needs a number after it, so "б. 5"
    // passes and "б." does not. "6.5" and "4 5" pass without any colour letter.
    const struct {
        const char *text;
        bool matches;
    } moves[] = {{"б. 5", true}, {"Ч12", true}, {"6.5", true}, {"●12", true},
                 {"4 5", true},  {"x5", false}, {"б.", false}};
    for (const auto &m : moves) {
        const QString text = QString::fromUtf8(m.text);
        EXPECT_EQ(context_matches(text, 0, int(text.size()), QStringLiteral("move")), m.matches) << m.text;
    }
}

TEST(OcrScan, OverlappingRulesFormOnePlace) {
    const Rule to_a = rule({{"find", "кот"}, {"replacement", "кит"}, {"action", "auto"}});
    const Rule to_b = rule({{"find", "кот"}, {"replacement", "код"}, {"action", "auto"}});
    // The same correction as to_a but without the automatic action, to show that agreement on the
    // text is enough for the place to become automatic.
    const Rule same = rule({{"find", "кот"}, {"replacement", "кит"}});
    const Rule ignore_inner = rule({{"find", "ер"}, {"action", "ignore"}, {"mode", "exact"}, {"whole_word", false}});
    const Rule longer = rule({{"find", "перо"}, {"replacement", "пера"}, {"action", "auto"}});
    // Unlike the rule above, this one may match inside a word, which "перок" needs.
    const Rule longer_inside = rule(
        {{"find", "перо"}, {"replacement", "пера"}, {"mode", "exact"}, {"whole_word", false}});
    const Rule ignore_overlap = rule({{"find", "рок"}, {"action", "ignore"}, {"mode", "exact"}, {"whole_word", false}});
    const Rule ignore_same = rule({{"find", "перо"}, {"action", "ignore"}});

    // Places that cross are joined. In "перок" the correction covers 0 to 4 and the ignored "рок"
    // covers 2 to 5, so the place is 0 to 5, with the corrected "перак" and the unchanged "перок"
    // as alternatives. In "перо" the ignored "ер" covers 1 to 3, wholly inside the longer match,
    // and drops out without a conflict.
    const struct {
        const char *name;
        QList<Rule> rules;
        const char *source;
        QStringList alternatives;
        const char *action;
    } cases[] = {
        {"disagreeing automatic rules ask", {to_a, to_b}, "кот", {"кит", "код"}, "ask"},
        {"agreeing rules, one automatic", {same, to_a}, "кот", {"кит"}, "auto"},
        {"ignore inside a longer correction drops out", {ignore_inner, longer}, "перо", {"пера"}, "auto"},
        {"ignore overlapping a correction is a conflict",
         {longer_inside, ignore_overlap},
         "перок",
         {"перак", "перок"},
         "ask"},
        {"ignore equal to a correction is a conflict", {longer, ignore_same}, "перо", {"пера", "перо"}, "ask"},
        {"ignore alone", {ignore_same}, "перо", {"перо"}, "ignore"},
    };
    for (const auto &c : cases) {
        const QList<Hit> hits = scan(QString::fromUtf8(c.source), c.rules, "7", "ru");
        // The checks below index hits[0], so a wrong count must end the test first.
        ASSERT_EQ(hits.size(), 1) << c.name;
        QStringList expected = c.alternatives;
        expected.removeDuplicates();
        EXPECT_EQ(hits[0].alternatives, expected) << c.name;
        EXPECT_EQ(hits[0].action, QString::fromUtf8(c.action)) << c.name;
        // A conflict means more than one distinct result. The first alternative doubles as the
        // default replacement, so the order of the rules decides what is offered first.
        EXPECT_EQ(hits[0].conflict, expected.size() > 1) << c.name;
        EXPECT_EQ(hits[0].replacement, expected.front()) << c.name;
    }
    // A rule passed twice is listed once, in the order of first appearance.
    const QList<Hit> hits = scan(QStringLiteral("кот"), {to_a, same, to_a}, "7", "ru");
    EXPECT_EQ(hits[0].rule_ids, (QStringList{to_a.value("id").toString(), same.value("id").toString()}));
}

TEST(OcrScan, TouchingPlacesAndGenericTemplates) {
    const Rule ab = rule({{"find", "ab"}, {"replacement", "x"}, {"mode", "exact"}, {"whole_word", false}});
    const Rule cd = rule({{"find", "cd"}, {"replacement", "y"}, {"mode", "exact"}, {"whole_word", false}});
    // "ab" ends at 2, where "cd" begins. Places that only touch share no character, so they stay
    // separate and can be accepted one by one.
    EXPECT_EQ(scan(QStringLiteral("abcd"), {ab, cd}, "7", "ru").size(), 2);

    // A template that is nothing but a placeholder gives way to one with fixed text around it.
    // Otherwise "6.15" would be a conflict between the two rules; the lone "7" is left to the
    // generic one.
    const Rule any_number = rule({{"find", "{число}"}, {"mode", "template"}, {"replacement", "#{число}"}});
    const Rule specific = rule({{"find", "6.{число}"}, {"mode", "template"}, {"replacement", "б.{число}"}});
    const QList<Hit> hits = scan(QStringLiteral("6.15 и 7"), {any_number, specific}, "7", "ru");
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].alternatives, QStringList{QStringLiteral("б.15")});
    EXPECT_EQ(hits[1].replacement, QStringLiteral("#7"));
}

TEST(OcrScan, PagesFromMarkers) {
    const Rule r = rule({{"find", "ход"}, {"replacement", "ХОД"}});
    // The last argument is the page of the text before the first marker, so the first hit is on
    // page 4. After that the nearest marker above counts: the second hit is on 12, not 11.
    const QList<Hit> hits = scan(QStringLiteral("ход\n@11\nтекст\n\n@12\nход"), {r}, "7", "ru", 4);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].page, 4);
    EXPECT_EQ(hits[1].page, 12);
}

TEST(OcrScan, StoneFoundAsItselfChangesNothing) {
    // The black stone rule also matches a stone sign that is already there. That gives a hit whose
    // replacement equals the original, and apply_changes records no edit for it, so running the
    // rule again over its own result leaves nothing to undo.
    const Rule r = rule({{"find", "●{число}"}, {"mode", "template"}, {"target", "black"}, {"action", "auto"}});
    const QList<Hit> hits = scan(QStringLiteral("●25"), {r}, "7", "ru");
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].replacement, hits[0].original);
    const auto [text, journal] = apply_changes(QStringLiteral("●25"), hits);
    EXPECT_EQ(text, QStringLiteral("●25"));
    EXPECT_TRUE(journal.edits.isEmpty());
}

TEST(OcrScan, ApplyRefusesStalePlacesAndUndoRestores) {
    const Rule r = rule({{"find", "{число}"}, {"mode", "template"}, {"replacement", "<{число}>"}});
    const QString source = QStringLiteral("1 2 3");
    const QList<Hit> hits = scan(source, {r}, "7", "ru");
    ASSERT_EQ(hits.size(), 3);
    // The hits hold positions and originals from the scanned text. The second place now reads "9"
    // instead of "2", and the whole call is refused, although the other two places would still
    // fit.
    EXPECT_EQ(error_of([&] { apply_changes(QStringLiteral("1 9 3"), hits); }),
              QStringLiteral("Текст изменился: обновите просмотр"));
    // The same place given twice is refused like a stale one, as it cannot be replaced a second
    // time.
    EXPECT_EQ(error_of([&] {
                  apply_changes(source, {hits[0], hits[0]});
              }),
              QStringLiteral("Текст изменился: обновите просмотр"));

    const auto [after, journal] = apply_changes(source, hits);
    EXPECT_EQ(after, QStringLiteral("<1> <2> <3>"));
    EXPECT_EQ(journal.before, source);
    // Undoing edit 0 turns "<1>" into "1" and shortens the text by two, so the third edit moves
    // from position 8 to 6. Edits keep their numbers all the same: the next call still names it 2,
    // and the journal lists what is already undone.
    const auto [one, j1] = undo(after, journal, 0);
    EXPECT_EQ(one, QStringLiteral("1 <2> <3>"));
    const auto [two, j2] = undo(one, j1, 2);
    EXPECT_EQ(two, QStringLiteral("1 <2> 3"));
    EXPECT_EQ(j2.undone, (QList<int>{0, 2}));
    EXPECT_EQ(j2.before, source);
    // Without an edit number, undo takes back all that is left, here only edit 1.
    EXPECT_EQ(undo(two, j2).first, source);
    // The added letter stands after every edit and shifts none of them, yet undo refuses: the text
    // must equal the journal's latest state exactly.
    const QString changed = two + QStringLiteral("x");
    const Journal last = j2;
    EXPECT_EQ(error_of([&] { undo(changed, last, 1); }),
              QStringLiteral("Текст изменён после замены. Автоматическая отмена небезопасна."));
}

TEST(OcrScan, IgnoredSpans) {
    const Rule ignore = rule({{"find", "Сэнтэ"}, {"action", "ignore"}});
    const Rule fix = rule({{"find", "сэнте"}, {"replacement", "сэнтэ"}});
    // The end is exclusive: the ignored word takes positions 8 to 12. The place of the correcting
    // rule at 0 is not reported.
    EXPECT_EQ(ignored_spans(QStringLiteral("сэнте и Сэнтэ"), {ignore, fix}, "7", "ru"),
              (QList<std::pair<int, int>>{{8, 13}}));
}

TEST_F(OcrDictionaryFile, PayloadForms) {
    const auto payload = [&](const QByteArray &text) {
        write_text(path_, text);
        return read_payload(path_).to_value().toObject();
    };
    // A missing file reads as an empty version 2 dictionary, so the first save needs no special
    // case.
    EXPECT_EQ(read_payload(dir_.filePath("missing.json")).to_value().toObject(),
              (QJsonObject{{"version", 2}, {"entries", QJsonArray{}}, {"ocr_rules", QJsonArray{}}}));
    // A bare top-level array is the version 1 form: its pairs become the entries, and no
    // "ocr_rules" key is added.
    EXPECT_EQ(payload(R"([["гк","го-камень"]])"),
              (QJsonObject{{"version", 1}, {"entries", QJsonArray{QJsonValue(QJsonArray{"гк", "го-камень"})}}}));
    EXPECT_EQ(payload(R"({"entries": [], "other": 1})").value("other").toInt(), 1);
    // A string and a number are valid JSON but neither an object nor an array, and they get the
    // same message as broken JSON. load_rules passes the error on, since an empty list would hide
    // the damage from its caller.
    for (const QByteArray &bad : {QByteArray("\"text\""), QByteArray("{not json"), QByteArray("12")}) {
        write_text(path_, bad);
        EXPECT_EQ(error_of([&] { read_payload(path_); }), QStringLiteral("Неверный формат словаря")) << bad.constData();
        EXPECT_EQ(error_of([&] { load_rules(path_); }), QStringLiteral("Неверный формат словаря"));
    }
}

TEST_F(OcrDictionaryFile, WritesThroughTmpKeepingOrderAndNonAscii) {
    // "zeta" stands before "alpha" on purpose: QJsonObject sorts its keys, so a save that simply
    // went through it would swap the two. The file also has no version, which the save has to add.
    write_text(path_,
               "{\"zeta\": 1, \"entries\": [{\"abbreviation\": \"гк\", \"replacement\": \"x\"}], \"alpha\": 2}\n");
    save_rule(path_, rule({{"find", "ход"}}));
    QFile f(path_);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_LT(text.indexOf("\"zeta\""), text.indexOf("\"alpha\""));
    EXPECT_TRUE(text.contains(QStringLiteral("\"find\": \"ход\"")));
    EXPECT_TRUE(text.endsWith(u'\n'));
    EXPECT_EQ(read_json(path_).value("entries").toArray().size(), 1);
    EXPECT_EQ(read_json(path_).value("version").toInt(), 2);
    EXPECT_FALSE(QFile::exists(path_ + ".tmp"));
}

TEST_F(OcrDictionaryFile, FailedWriteLeavesTheOldFile) {
    save_rule(path_, rule({{"find", "ход"}}));
    // The lambda closes the file before the next save tries to replace it.
    const QByteArray before = [&] {
        QFile f(path_);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ASSERT_TRUE(QDir().mkdir(path_ + ".tmp")); // the temporary file cannot be made
    EXPECT_THROW(save_rule(path_, rule({{"find", "ходы"}})), eklo::core::OSError);
    QFile f(path_);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The dictionary is replaced only once the temporary file is complete, so a failure before
    // that leaves the old bytes.
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(OcrDictionaryFile, SaveReplacesTheEntryWithTheSameKey) {
    const Rule first = save_rule(path_, rule({{"find", "Ход"}, {"replacement", "a"}}));
    const Rule again = save_rule(path_, rule({{"find", "ход"}, {"replacement", "b"}, {"action", "auto"}}));
    // The new content takes over the id of the stored entry. A caller must therefore go on with
    // the returned rule, not with the one it passed in.
    EXPECT_EQ(again.value("id"), first.value("id"));
    QList<Rule> rules = load_rules(path_);
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].value("replacement").toString(), QStringLiteral("b"));

    // Changing a rule so that its key meets another entry's removes that entry.
    const Rule other = save_rule(path_, rule({{"find", "ходы"}}));
    // This copy keeps the id of "ходы", but its new search text gives it the key of the "ход"
    // entry. Two entries become one, and the id of the rule being saved survives.
    Rule changed = other;
    changed.insert("find", "ХОД");
    save_rule(path_, changed);
    rules = load_rules(path_);
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].value("id"), other.value("id"));

    const Rule ignored = save_rule(path_, rule({{"find", "сэнтэ"}, {"replacement", "x"}, {"action", "ignore"}}));
    // Saving an ignore rule clears its replacement: the "x" passed in does not come back.
    EXPECT_EQ(ignored.value("replacement").toString(), QString());
    delete_rule(path_, ignored.value("id").toString());
    EXPECT_EQ(load_rules(path_).size(), 1);
}

TEST_F(OcrDictionaryFile, ExistingRulePrefersTheAutomaticOne) {
    Rule ask = rule({{"find", "ход"}});
    Rule automatic = rule({{"find", "ход"}, {"action", "auto"}});
    // Written straight to the file, because save_rule would merge two rules with one key. The
    // automatic rule comes second, so returning the first match would fail.
    write_text(path_, QJsonDocument(QJsonObject{{"ocr_rules", QJsonArray{ask, automatic}}}).toJson());
    EXPECT_EQ(existing_rule(path_, rule({{"find", "ХОД"}}))->value("id"), automatic.value("id"));
    EXPECT_FALSE(existing_rule(path_, rule({{"find", "ходы"}})).has_value());
}

TEST_F(OcrDictionaryFile, InvalidStoredRuleFailsEveryLoad) {
    Rule broken = rule({{"find", "{x}"}, {"mode", "template"}});
    // The valid rule in front shows that a load is all or nothing: one broken rule gives an error,
    // not a shorter list.
    write_text(path_, QJsonDocument(QJsonObject{{"ocr_rules", QJsonArray{rule({{"find", "a"}}), broken}}}).toJson());
    EXPECT_EQ(error_of([&] { load_rules(path_); }),
              QStringLiteral("Шаблон: допустимы {число} и {буква}, каждый не более одного раза"));
}

TEST_F(OcrDictionaryFile, ImportAddsOnlyNewRulesAndStopsOnAnInvalidOne) {
    const Rule kept = save_rule(path_, rule({{"find", "ход"}, {"replacement", "a"}}));
    const QString source = dir_.filePath("import.json");
    // "same" equals the stored rule and is skipped. "clash" shares its key and id but replaces
    // with "b", so it is added under a new id. With "fresh" that makes two added and three stored.
    // Import keeps both "ход" rules, where save_rule would have replaced one.
    Rule same = kept;
    Rule clash = rule({{"find", "ход"}, {"replacement", "b"}});
    clash.insert("id", kept.value("id"));
    const Rule fresh = rule({{"find", "ходы"}});
    write_text(source, QJsonDocument(QJsonObject{{"ocr_rules", QJsonArray{same, clash, fresh}}}).toJson());
    EXPECT_EQ(import_rules(path_, source), 2);
    const QList<Rule> rules = load_rules(path_);
    ASSERT_EQ(rules.size(), 3);
    EXPECT_EQ(rules[0], kept);
    EXPECT_NE(rules[1].value("id"), kept.value("id"));
    EXPECT_EQ(rules[2].value("id"), fresh.value("id"));

    // The valid rule comes before the blank one, yet the count stays at three: an import that
    // fails adds nothing at all.
    write_text(source,
               QJsonDocument(QJsonObject{{"ocr_rules", QJsonArray{rule({{"find", "новое"}}), rule({{"find", ""}})}}})
                   .toJson());
    EXPECT_EQ(error_of([&] { import_rules(path_, source); }), QStringLiteral("Заполните поле «Искать»"));
    EXPECT_EQ(load_rules(path_).size(), 3);
}

TEST_F(OcrDictionaryFile, JournalRoundTrip) {
    const Rule r = rule({{"find", "ход"}, {"replacement", "ХОД"}});
    const auto [text, journal] = apply_changes(QStringLiteral("ход и ход"),
                                               scan(QStringLiteral("ход и ход"), {r}, "7", "ru"));
    const QString path = dir_.filePath("history/book7-page1-ru.json");
    // A page without a journal is a normal state and gives no value instead of an error. The
    // history folder does not exist yet either, so write_journal has to create it.
    EXPECT_FALSE(read_journal(path).has_value());
    write_journal(path, journal);
    const Journal back = *read_journal(path);
    EXPECT_EQ(back.after, text);
    EXPECT_EQ(back.edits, journal.edits);
    // A journal without its texts is an error, unlike a missing one.
    write_text(path, "{\"version\": 1}");
    EXPECT_EQ(error_of([&] { read_journal(path); }), QStringLiteral("Журнал относится к другой версии текста"));
}

TEST(OcrDictionaryPath, BesideTheSettingsFile) {
    // The folder of the settings file is kept and only the file name replaced. Without a settings
    // path the current folder is used, and a leading "~" becomes the home folder.
    EXPECT_EQ(dictionary_path(QStringLiteral("/srv/cfg/book_editor_config.json")),
              QStringLiteral("/srv/cfg/book_text_autoreplace.json"));
    EXPECT_EQ(dictionary_path(), QDir::current().absoluteFilePath(QStringLiteral("book_text_autoreplace.json")));
    EXPECT_EQ(dictionary_path(QStringLiteral("~/e/c.json")),
              QDir::homePath() + QStringLiteral("/e/book_text_autoreplace.json"));
}
