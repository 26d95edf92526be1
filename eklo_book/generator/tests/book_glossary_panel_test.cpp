// The glossary review panel over a SQLite bookshelf and a thesaurus file beside the settings.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/generator/book_glossary_panel.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The order of the members matters: the data home and the settings come before the viewer that is
// given them, and are destroyed after it. The viewer counts pages from zero, so its 39 is the page
// the panel shows as 40.
struct Glossary {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    QWidget main;
    GeneratorViewer viewer{&main, 5, &settings, "/books/glossary.pdf", 39, "ru", {}};
    Glossary() {
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, book_name) VALUES (5, 'Glossary')");
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (1, 5, 40), (2, 5, 41)");
        c->execute("INSERT INTO book_diagrams (diagram_id, book_id) VALUES (10, 5)");
        // Ties diagram 10 to page 41 at position 1, the number that the marker @DIAGRAM1:@ in that
        // page's Russian text refers to.
        c->execute("INSERT INTO page_diagram_links (page_id, position_on_page, diagram_id) VALUES (2, 1, 10)");
        // Page 40 holds two articles, one per line, with the term before the dash. It has no
        // Ukrainian text while page 41 has one, which the PDF test depends on.
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES "
                   "(1, 'ru', 'Атари – угроза взятия.\nКо – повторение позиции.'), "
                   "(2, 'ru', 'Сэки – взаимная жизнь @DIAGRAM1:@.'), (2, 'uk', 'Сэкі – життя.')");
        c->commit();
        c->close();
        // Made the active profile only after the shelf is committed and closed, so whoever opens
        // it next finds the tables filled.
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    }
    // The panel works out this path by itself from the place of the settings file; the first test
    // compares the two.
    QString thesaurus() const { return dir.filePath("book_six_language_thesaurus.json"); }
};

// Each line reads as page, term, matching card and action. The card is empty where the thesaurus
// has none.
QStringList lines(const QTreeWidget *list) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        out << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(" | ");
    }
    return out;
}

} // namespace

// Goes through one review from start to end: analysis, editing a row, saving with a backup, saving
// again, and a save refused because the file has changed.
TEST(BookGlossaryPanel, AnalyzesReviewsAndSavesWithABackup) {
    Glossary g;
    // A card with a term but no definition, saved before the analysis, so that "Ко" is matched and
    // gets a definition appended while the other two terms are new.
    QList<thesaurus::ThesaurusEntry> cards(1);
    thesaurus::set_term(cards[0].terms, "ru", "Ко");
    thesaurus::save_thesaurus(g.thesaurus(), cards);
    WUDBookGeneratorWindow window(g.viewer);
    BookGlossaryPanel &panel = *window.glossary_panel;
    EXPECT_EQ(panel.path, g.thesaurus());
    EXPECT_EQ(panel.first_page->text(), "40");
    panel.last_page->setText("41");
    panel.analyze();
    // The language is Russian, so the Ukrainian article on page 41 does not appear.
    EXPECT_EQ(lines(panel.list),
              (QStringList{"40 | Атари |  | Add", "40 | Ко | Ко | Append definition", "41 | Сэки |  | Add"}));
    EXPECT_EQ(panel.status->text(),
              "3 articles found. Multiple matching cards are skipped until merged. Review before saving.");
    EXPECT_EQ(panel.term->text(), "Атари") << "the first row is shown";
    // Selecting a row loads it into the fields, which the edits below rely on: commit_row() writes
    // them to the selected row, here index 2.
    panel.list->setCurrentItem(panel.list->topLevelItem(2));
    EXPECT_EQ(panel.diagram_status->text(), "Related diagrams: 1; available: 1");
    // The parts are trimmed and the blank one between the semicolons is dropped, leaving two
    // aliases.
    panel.synonyms->setText("сэки ; ; взаимная жизнь");
    // Takes "Сэки" out of the save, which is why the question and the status speak of two
    // definitions and not of three.
    panel.action->setCurrentText("Skip");
    panel.commit_row();
    EXPECT_EQ(panel.rows[2].aliases, (QStringList{"сэки", "взаимная жизнь"}));

    ScriptedDialogs boxes;
    QStringList scheduled;
    // Replaces the real scheduling with a recorder, so the test can see that one save asks for one
    // sync, with the thesaurus path.
    panel.schedule_thesaurus_sync = [&scheduled](const QString &file) { scheduled << file; };
    boxes.expect(DialogCall::YesNo, "Save glossary definitions").answer_with(true);
    panel.save();
    EXPECT_EQ(boxes.calls().at(0).message,
              "Add 2 definition versions to the thesaurus? Existing definitions and book text are retained.");
    EXPECT_EQ(panel.status->text(), "Saved 2 definitions. Book text was not changed.");
    EXPECT_EQ(scheduled, QStringList{g.thesaurus()});
    const QList<thesaurus::ThesaurusEntry> saved = thesaurus::load_thesaurus(g.thesaurus());
    // The existing card keeps its place and the new one is added after it; the skipped "Сэки" is
    // absent.
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].definitions.value("ru").toArray().size(), 1) << "Ко got a version";
    EXPECT_EQ(thesaurus::term_of(saved[1].terms, "ru"), "Атари");
    const QStringList backups = QDir(g.dir.path())
                                    .entryList({"book_six_language_thesaurus.json.before-glossary-*.bak"});
    ASSERT_EQ(backups.size(), 1);
    // The wildcard above accepts any suffix, so the pattern also fixes the form of the stamp:
    // groups of eight, six and six digits.
    EXPECT_TRUE(QRegularExpression("^book_six_language_thesaurus\\.json\\.before-glossary-\\d{8}-\\d{6}-\\d{6}\\.bak$")
                    .match(backups[0])
                    .hasMatch())
        << backups[0].toStdString();
    // The save refreshes the matches. "Атари" now has a card, so its action turns from adding to
    // appending.
    EXPECT_EQ(lines(panel.list).at(0), "40 | Атари | Атари | Append definition");

    panel.save();
    EXPECT_EQ(panel.status->text(), "No new definitions to save.") << "saving twice adds nothing";

    // A thesaurus changed after the analysis is not overwritten.
    QFile file(g.thesaurus());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // A trailing space changes nothing in the JSON, yet the save is refused, so it is the file
    // that is compared and not the cards in it. No question is expected here, only the error.
    file.write(" ");
    file.close();
    boxes.expect(DialogCall::Error, "Save glossary");
    panel.save();
    EXPECT_EQ(boxes.calls().back().message, "Thesaurus changed. Analyze again before saving.");
}

// Another window saves the thesaurus while the question is open.
struct SavingWhileAsked : ScriptedDialogs {
    QString file;
    // Saves first and then gives the scripted answer, so the file changes after the panel has
    // decided to ask and before it writes.
    bool ask_yes_no(QWidget *parent, const QString &title, const QString &message,
                    eklo::toolkit::DefaultAnswer default_answer) override {
        QList<thesaurus::ThesaurusEntry> other(1);
        thesaurus::set_term(other[0].terms, "ru", "Дзосэки");
        thesaurus::save_thesaurus(file, other);
        return ScriptedDialogs::ask_yes_no(parent, title, message, default_answer);
    }
};

TEST(BookGlossaryPanel, ASaveMadeWhileAskingIsKeptAndAFailedSyncSaysSo) {
    Glossary g;
    WUDBookGeneratorWindow window(g.viewer);
    BookGlossaryPanel &panel = *window.glossary_panel;
    panel.last_page->setText("41");
    panel.analyze();
    {
        SavingWhileAsked boxes;
        boxes.file = g.thesaurus();
        // The question is still asked, because nothing has changed up to then. The error after a
        // yes shows that the file is checked again once the answer is in.
        boxes.expect(DialogCall::YesNo, "Save glossary definitions").answer_with(true);
        boxes.expect(DialogCall::Error, "Save glossary");
        panel.save();
        EXPECT_EQ(boxes.calls().back().message, "Thesaurus changed. Analyze again before saving.");
        // The one card of the other save is all there is: nothing was merged into it or written
        // over it.
        const auto kept = thesaurus::load_thesaurus(g.thesaurus());
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(thesaurus::term_of(kept[0].terms, "ru"), "Дзосэки");
    }
    // Takes the changed file as the new starting point; without it the next save would be refused
    // again.
    panel.analyze();
    // The sync is asked for after the definitions are written, so its failure must not look like a
    // failed save. It ends up in the status line, and no error box is expected.
    panel.schedule_thesaurus_sync = [](const QString &) { throw eklo::core::RuntimeError("no corpus"); };
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "Save glossary definitions").answer_with(true);
    panel.save();
    EXPECT_TRUE(panel.status->text().endsWith("definitions locally. Knowledge sync could not be scheduled."))
        << panel.status->text().toStdString();
}

// Shows when the panel turns to the PDF: only if the range has a page without saved text in the
// chosen language.
TEST(BookGlossaryPanel, PagesWithoutSavedTextComeFromThePdf) {
    Glossary g;
    WUDBookGeneratorWindow window(g.viewer);
    BookGlossaryPanel &panel = *window.glossary_panel;
    int extracted = 0;
    // Pages are counted from zero here, so index 41 is page 42. Any other index gives an empty
    // text, which must yield no article and no error.
    g.viewer.extract_page_text = [&](const QString &pdf, int index) {
        ++extracted;
        EXPECT_EQ(pdf, "/books/glossary.pdf");
        return index == 41 ? QStringLiteral("Гэта – сеть.") : QString();
    };
    panel.first_page->setText("40");
    panel.last_page->setText("41");
    panel.analyze();
    EXPECT_EQ(extracted, 0) << "a range with saved text never reads the PDF";
    panel.language->setCurrentText("uk");
    panel.last_page->setText("42");
    panel.analyze();
    // In Ukrainian the range 40 to 42 has saved text for page 41 alone, so pages 40 and 42 are
    // read from the PDF. Page 40 comes back empty and adds no row.
    EXPECT_EQ(extracted, 2);
    EXPECT_EQ(lines(panel.list), (QStringList{"41 | Сэкі |  | Add", "42 | Гэта |  | Add"}));

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Glossary analysis");
    panel.first_page->setText("0");
    panel.analyze();
    EXPECT_EQ(boxes.calls().back().message, "Enter a valid page range.");
    // Without an extractor the same range cannot be completed. The first page goes back to 40 so
    // that the range is valid and the missing extractor is what gets reported.
    g.viewer.extract_page_text = nullptr;
    panel.first_page->setText("40");
    boxes.expect(DialogCall::Error, "Glossary analysis");
    panel.analyze();
    EXPECT_EQ(boxes.calls().back().message, "Page text extraction from the PDF is not built yet.");
}

TEST(BookGlossaryPanel, TheThesaurusWindowOpensOnTheCurrentTermAndIsWaitedFor) {
    Glossary g;
    WUDBookGeneratorWindow window(g.viewer);
    BookGlossaryPanel &panel = *window.glossary_panel;
    panel.last_page->setText("41");
    panel.analyze();
    panel.list->setCurrentItem(panel.list->topLevelItem(2));
    QString query, path;
    // Armed before the call because open_thesaurus() does not return until the window is closed;
    // the timer fires while it waits.
    QTimer::singleShot(0, [&] {
        // Looks through the top-level windows, since the panel does not hand this one out, and
        // passes over those already destroyed but still listed.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *thesaurus_window = qobject_cast<SixLanguageThesaurusDialog *>(top);
                thesaurus_window && !thesaurus_window->is_destroyed()) {
                query = thesaurus_window->query.get();
                path = thesaurus_window->path;
                // Ends the wait. Without it open_thesaurus() would not return.
                thesaurus_window->close();
            }
    });
    panel.open_thesaurus();
    EXPECT_EQ(query, "Сэки");
    EXPECT_EQ(path, g.thesaurus());
    EXPECT_EQ(panel.status->text(), "After changing or merging cards, Analyze again to refresh matches.");

    QFile damaged(g.thesaurus());
    // Opening for writing alone empties the file first, so the broken text is all it holds. The
    // call below must report it and return without a window, as no timer is set to close one.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("[not json");
    damaged.close();
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Thesaurus");
    panel.open_thesaurus();
}
