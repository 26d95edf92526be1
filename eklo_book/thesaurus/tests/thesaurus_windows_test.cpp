#include "eklo_book/thesaurus/thesaurus_definitions_dialog.h"
#include "eklo_book/thesaurus/thesaurus_merge_dialog.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QJsonArray>
#include <QLabel>

#include <gtest/gtest.h>

using namespace eklo::book::thesaurus;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

void shot(QWidget &window, const char *name) {
    if (const char *dir = std::getenv("EKLO_SCREENSHOTS")) {
        window.show();
        window.grab().save(QString::fromUtf8(dir) + u'/' + QString::fromUtf8(name));
    }
}

const QJsonObject SOURCE{{"kind", "glossary"},
                         {"book_id", 7},
                         {"page", 12},
                         {"diagrams", QJsonArray{QJsonObject{{"page", 12}, {"diagram_id", 501}, {"variation", 0}},
                                                 QJsonObject{{"page", 13}, {"diagram_id", 502}, {"variation", 1}}}}};

} // namespace

TEST(DefinitionsDialog, TypesANewVersionKeepsSwitchedTextAndOpensSources) {
    const QJsonObject definitions{
        {"en", QJsonArray{QJsonObject{{"text", "Imported."}, {"status", "draft"}, {"source", SOURCE}},
                          QJsonObject{{"text", "Second."}, {"status", "checked"}}}},
        {"ko", QJsonArray{QJsonObject{{"text", "단수"}}}}};
    QList<std::pair<QJsonObject, std::optional<QJsonObject>>> opened;
    DefinitionsDialog dialog(nullptr, definitions, false,
                             [&](QWidget *, const QJsonObject &version, const std::optional<QJsonObject> &diagram) {
                                 opened.append({version, diagram});
                             });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Term definitions"));
    ASSERT_EQ(dialog.tabs->count(), 3);
    EXPECT_EQ(dialog.tabs->tabText(0), QStringLiteral("EN"));
    EXPECT_EQ(dialog.tabs->tabText(2), QStringLiteral("RU"));
    const auto &en = dialog.fields["en"];
    EXPECT_EQ(en.selector->currentText(), QStringLiteral("Version 2 · checked · book — · page —"));
    EXPECT_EQ(en.text->toPlainText(), QStringLiteral("Second."));
    EXPECT_EQ(en.diagrams->currentText(), QStringLiteral("No linked diagrams"));
    EXPECT_EQ(dialog.fields["ru"].selector->currentText(), QStringLiteral("New definition"));

    en.text->setPlainText("Second, edited.");
    en.selector->setCurrentIndex(0);
    emit en.selector->activated(0);
    EXPECT_EQ(en.text->toPlainText(), QStringLiteral("Imported."));
    EXPECT_EQ(dialog.diagram_selectors["en"]->count(), 2);
    en.diagrams->setCurrentIndex(1);
    en.open_diagram->click();
    en.open_page->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].second, std::optional<QJsonObject>(SOURCE.value("diagrams").toArray()[1].toObject()));
    EXPECT_EQ(opened[1].first.value("text").toString(), QStringLiteral("Imported."));
    EXPECT_EQ(opened[1].second, std::nullopt);
    en.selector->setCurrentIndex(1);
    emit en.selector->activated(1);
    EXPECT_EQ(en.text->toPlainText(), QStringLiteral("Second, edited.")) << "what was typed before the switch";
    dialog.fields["ru"].text->setPlainText("Под угрозой взятия.");
    shot(dialog, "definitions.png");
    dialog.use_button->click();
    ASSERT_TRUE(dialog.result.has_value());
    EXPECT_EQ(dialog.result->value("en").toArray().size(), 3);
    EXPECT_EQ(dialog.result->value("en").toArray()[2].toObject().value("text").toString(),
              QStringLiteral("Second, edited."));
    EXPECT_EQ(dialog.result->value("ru").toArray().size(), 1);
    EXPECT_EQ(dialog.result->value("ko"), definitions.value("ko"));
    EXPECT_FALSE(dialog.result->contains("uk"));
}

TEST(DefinitionsDialog, ReadOnlyOffersCloseOnlyAndGivesNoResult) {
    DefinitionsDialog dialog(nullptr, QJsonObject{{"uk", QJsonArray{QJsonObject{{"text", "Атарі."}}}}}, true);
    EXPECT_EQ(dialog.use_button, nullptr);
    EXPECT_EQ(dialog.close_button->text(), QStringLiteral("Close"));
    for (const auto &tab : dialog.fields) {
        EXPECT_FALSE(tab.text->isEnabled());
        EXPECT_FALSE(tab.status->isEnabled());
    }
    EXPECT_EQ(dialog.fields["uk"].text->toPlainText(), QStringLiteral("Атарі."));
    dialog.close_button->click();
    EXPECT_FALSE(dialog.result.has_value());
}

TEST(MergeDialog, ChoosesPreferredFormsAndShowsWhyItStays) {
    ThesaurusEntry a, b;
    a.entry_id = "term-a";
    a.terms = {{"en", "atari"}, {"ru", "атари"}};
    a.note = "One";
    b.entry_id = "term-b";
    b.terms = {{"en", "atari"}, {"ru", "шах"}};
    b.note = "Two";
    b.definitions = QJsonObject{{"ru", QJsonArray{QJsonObject{{"text", "Угроза."}}}}};
    MergeDialog dialog(nullptr, {a, b});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Merge thesaurus cards"));
    EXPECT_EQ(dialog.choices["ru"]->count(), 2);
    EXPECT_EQ(dialog.choices["en"]->count(), 1) << "a form of both cards is offered once";
    EXPECT_EQ(dialog.choices["ja"]->count(), 1);
    EXPECT_EQ(dialog.choices["ja"]->currentText(), QString());
    EXPECT_TRUE(dialog.preview->toPlainText().contains("Card 2 · term-b\nEN: atari\nRU: шах\nTwo\n"
                                                       "RU definition (draft): Угроза.\n"));
    dialog.choices["ru"]->setCurrentIndex(1);
    shot(dialog, "merge.png");
    dialog.merge_button->click();
    ASSERT_TRUE(dialog.result.has_value());
    EXPECT_EQ(term_of(dialog.result->terms, "ru"), QStringLiteral("шах"));
    EXPECT_EQ(dialog.result->entry_id, QStringLiteral("term-a"));
    EXPECT_EQ(dialog.result->note, QStringLiteral("One\n\nTwo"));

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Merge");
    MergeDialog one(nullptr, {a});
    one.merge_button->click();
    EXPECT_FALSE(one.result.has_value());
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Select at least two cards."));
}
