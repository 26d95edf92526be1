#include "eklo_book/thesaurus/thesaurus_merge.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace eklo::book::thesaurus;

namespace {

ThesaurusEntry card(const QString &id, Terms terms, QList<QPair<QString, QStringList>> aliases = {},
                    const QString &note = {}, const QJsonObject &definitions = {}) {
    ThesaurusEntry e;
    e.entry_id = id;
    e.terms = std::move(terms);
    e.aliases = std::move(aliases);
    e.note = note;
    e.definitions = definitions;
    return e;
}

QStringList aliases(const ThesaurusEntry &e, const QString &language) {
    for (const auto &[code, list] : e.aliases)
        if (code == language) return list;
    return {};
}

const QJsonObject SHARED{{"text", "A stone with one liberty."}, {"status", "checked"}};

} // namespace

TEST(ThesaurusMerge, KeepsEveryFormNoteAndDefinitionOnce) {
    const QList<ThesaurusEntry> cards = {
        card("term-a", {{"en", "atari"}, {"ru", "атари"}}, {{"ru", {"шах"}}}, " First note ",
             {{"en", QJsonArray{SHARED}}, {"ru", QJsonArray{QJsonObject{{"text", "Под угрозой."}}}}}),
        card("term-b", {{"en", "atari"}, {"ru", "атари-шах"}, {"uk", "атарі"}}, {{"ru", {"шах", "Атари"}}},
             "Second note", {{"en", QJsonArray{SHARED, QJsonObject{{"text", "Other."}}}}}),
        card("term-c", {{"ru", "атари"}}, {}, "First note"),
    };
    const ThesaurusEntry merged = merged_entry(cards, {{"ru", "атари-шах"}});
    EXPECT_EQ(merged.entry_id, QStringLiteral("term-a")) << "the first card's id, though another gave the term";
    EXPECT_EQ(term_of(merged.terms, "ru"), QStringLiteral("атари-шах"));
    EXPECT_EQ(term_of(merged.terms, "en"), QStringLiteral("atari"));
    EXPECT_EQ(term_of(merged.terms, "uk"), QStringLiteral("атарі"));
    EXPECT_EQ(term_of(merged.terms, "ja"), QString());
    // "Атари" folds like "атари": the normalised aliases keep the first spelling only
    EXPECT_EQ(aliases(merged, "ru"), QStringList({"атари", "шах"}));
    EXPECT_EQ(aliases(merged, "en"), QStringList());
    EXPECT_EQ(merged.note, QStringLiteral("First note\n\nSecond note"));
    EXPECT_EQ(merged.definitions.value("en").toArray(), (QJsonArray{SHARED, QJsonObject{{"text", "Other."}}}));
    EXPECT_EQ(merged.definitions.value("ru").toArray().size(), 1);
    EXPECT_EQ(cards[0].definitions.value("en").toArray().size(), 1) << "the given cards stay as they were";
}

TEST(ThesaurusMerge, RefusesTooFewCardsAndForeignForms) {
    const QList<ThesaurusEntry> two = {card("a", {{"ru", "атари"}}), card("b", {{"ru", "шах"}})};
    const struct {
        QList<ThesaurusEntry> cards;
        QMap<QString, QString> preferred;
        QString message;
    } cases[] = {
        {{}, {}, "Select at least two cards."},
        {{two[0]}, {}, "Select at least two cards."},
        {two, {{"ru", "цуке"}}, "Choose a preferred form from the merged cards."},
        {two, {{"en", "atari"}}, "Choose a preferred form from the merged cards."},
    };
    for (const auto &c : cases) {
        try {
            merged_entry(c.cards, c.preferred);
            ADD_FAILURE() << c.message.toStdString();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(term_of(merged_entry(two, {{"en", ""}}).terms, "en"), QString()) << "an empty choice is no choice";
}

TEST(ThesaurusMerge, PreviewListsEachCard) {
    const QList<ThesaurusEntry> cards = {
        card("term-a", {{"en", "hane"}, {"ru", "ханэ"}}, {{"ru", {"загиб"}}}, "Note",
             {{"ru", QJsonArray{QJsonObject{{"text", "Загиб."}}}}}),
        card("", {{"ja", "ハネ"}}),
    };
    EXPECT_EQ(merge_preview(cards), QStringLiteral("Card 1 · term-a\nEN: hane\nRU: ханэ; загиб\nNote\n"
                                                   "RU definition (draft): Загиб.\n\nCard 2 · new\n日本語: ハネ\n"));
    EXPECT_EQ(merge_forms(cards, "ru"), QStringList({"ханэ", "загиб"}));
}
