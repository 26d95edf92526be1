// The translator's terminology, repeated phrases and processing status.
#include "eklo_book/editor/translator/tests/translator_window_fixture.h"
#include "eklo_book/thesaurus/tests/thesaurus_test_peer.h"
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

using eklo::book::thesaurus::SixLanguageThesaurusDialogTestPeer;

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;
using fx::DialogCall;
using fx::on_modal;
using fx::TranslatorWindow;
using thesaurus::ThesaurusEntry;

namespace {

// The term approval dialog with its fields typed in, then "Approve and save".
void approve(const QString &ru, const QString &uk, bool book_only = false, QString *context = nullptr) {
    // The zero timer fires only once an event loop runs, which here is the one term_dialog()
    // starts for its modal dialog. So approve() has to be called before term_dialog(). The lambda
    // copies its arguments because approve() has long returned by then, and a context pointer must
    // stay valid until the dialog has closed.
    QTimer::singleShot(0, [=] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Approve terminology — RU → UK"));
        if (context) *context = dialog->findChild<QLineEdit *>("context")->text();
        dialog->findChild<QLineEdit *>("ru")->setText(ru);
        dialog->findChild<QLineEdit *>("uk")->setText(uk);
        dialog->findChild<QCheckBox *>("book_only")->setChecked(book_only);
        dialog->findChild<QPushButton *>("approve")->click();
        if (QApplication::activeModalWidget() == dialog) dialog->close(); // a refusal keeps it open
    });
}

// Matches the whole visible text and returns the first hit. A miss records a failure and yields
// nullptr, which the callers here dereference at once, so a renamed button ends the test run
// rather than failing softly.
QPushButton *button(QWidget *window, const QString &text) {
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Builds a card with Russian and Ukrainian terms only. Aliases can be given for Russian alone;
// Ukrainian aliases found later in a test were therefore put there by the window.
ThesaurusEntry card(const QString &id, const QString &ru, const QString &uk, const QStringList &ru_aliases = {}) {
    ThesaurusEntry entry;
    entry.entry_id = id;
    thesaurus::set_term(entry.terms, "ru", ru);
    thesaurus::set_term(entry.terms, "uk", uk);
    if (!ru_aliases.isEmpty()) entry.aliases = {{"ru", ru_aliases}};
    return entry;
}

// Adds a thesaurus file and a recorded sync hook to the window fixture. Tests write the cards
// first and then call open(), so the window starts with them; every path handed to the hook ends
// up in synced, in order.
class TranslatorTerms : public TranslatorWindow {
protected:
    QString thesaurus_file() const {
        return QFileInfo(viewer.config).absolutePath() + "/book_six_language_thesaurus.json";
    }
    void write_thesaurus(QList<ThesaurusEntry> cards) { thesaurus::save_thesaurus(thesaurus_file(), cards); }
    // Changes the book's Russian text through its own connection, behind any window. The test that
    // uses it does so before open(), so that the window reads the new text as its source.
    void set_russian(qint64 page_id, const QString &text) {
        auto c = Connection::open_sqlite(home.path("shelf.sqlite"));
        c->execute("UPDATE page_translations SET content = ? WHERE page_id = ? AND language = 'ru'", {text, page_id});
        c->commit();
        c->close();
    }
    std::unique_ptr<TranslatorDialog> open() {
        auto w = std::make_unique<TranslatorDialog>(viewer);
        // Replaces the real synchronisation with a list entry. The lambda holds the fixture's
        // this, which outlives the window because the window is a local of the test body. Syncs
        // requested by the constructor itself would not be recorded.
        w->schedule_thesaurus_sync = [this](const QString &path) { synced << path; };
        return w;
    }
    QStringList synced;
};

} // namespace

TEST_F(TranslatorTerms, ApprovedPairsJoinTheirCardOrBecomeBookOverrides) {
    write_thesaurus(
        {card("atari", "атари", "атарі"), card("page", "страница", "сторінка"), card("ladder", "лестница", "драбина")});
    auto w = open();
    // The cases run in order on one thesaurus file and build on each other. The first turns атарі
    // into an alias of the card and makes атарі-шах its preferred term; the second adds the
    // Russian alias шах to that same card, so атарі is still expected among the Ukrainian aliases.
    const struct {
        const char *name;
        QString ru, uk;
        // Without an id the card is looked up by the Russian term, and "Атари" finds "атари"
        // despite the capital. With an id that card is taken even though its preferred Russian
        // term differs, and the typed term becomes a synonym.
        std::optional<QString> entry_id;
        QString expected_ru, expected_uk;
        QStringList ru_aliases, uk_aliases;
    } cases[] = {
        {"a new Ukrainian term for a preferred Russian one",
         "Атари",
         "атарі-шах",
         std::nullopt,
         "атари",
         "атарі-шах",
         {},
         {"атарі"}},
        {"a Russian synonym from the card's list row",
         "шах",
         "атарі-шах",
         QString("atari"),
         "атари",
         "атарі-шах",
         {"шах"},
         {"атарі"}},
        {"a term no card knows", "сэмэаи", "семеаі", std::nullopt, "сэмэаи", "семеаі", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString context;
        approve(c.ru, c.uk, false, &context);
        w->term_dialog("", "", "", c.entry_id);
        EXPECT_EQ(context, QStringLiteral("Book 7, page 7: Страница 7"));
        const QList<ThesaurusEntry> cards = thesaurus::load_thesaurus(thesaurus_file());
        // The search goes by the preferred Russian term in the reloaded file. A term that was
        // wrongly promoted from alias to preferred would make the card impossible to find and stop
        // the test here.
        const auto found = std::find_if(cards.begin(), cards.end(), [&](const ThesaurusEntry &e) {
            return thesaurus::term_of(e.terms, "ru") == c.expected_ru;
        });
        ASSERT_NE(found, cards.end());
        EXPECT_EQ(thesaurus::term_of(found->terms, "uk"), c.expected_uk);
        QStringList ru_aliases, uk_aliases;
        // Every code other than ru is counted as Ukrainian, so an alias filed under a third
        // language would also break the comparison.
        for (const auto &[code, list] : found->aliases) (code == "ru" ? ru_aliases : uk_aliases) += list;
        EXPECT_EQ(ru_aliases, c.ru_aliases);
        EXPECT_EQ(uk_aliases, c.uk_aliases);
        // The context shown in the dialog, with book, page and source text, is stored as the
        // card's note.
        EXPECT_EQ(found->note, context);
    }
    EXPECT_EQ(thesaurus::load_thesaurus(thesaurus_file()).size(), 4) << "one card more, for the unknown term";
    // One sync per approval, whether it changed a card or added one.
    EXPECT_EQ(synced.size(), 3);
    EXPECT_EQ(synced.first(), thesaurus_file());
}

TEST_F(TranslatorTerms, RefusedPairsSaveNothing) {
    write_thesaurus({card("atari", "атари", "атарі"), card("ladder", "лестница", "драбина")});
    auto w = open();
    QFile file(thesaurus_file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes are kept rather than the parsed cards, so even a rewrite with equal content
    // but different formatting would be noticed.
    const QByteArray before = file.readAll();
    file.close();
    // The first three pairs are no single terms: one is blank after trimming, one holds a tab, one
    // a line break. In the last both terms are well formed but belong to different cards, атари to
    // one and драбина to the other, which is a conflict instead of an input error.
    const struct {
        QString ru, uk, title, message;
    } cases[] = {
        {"  ", "драбина", "Terminology", "Enter one Russian and one Ukrainian term."},
        {"лестница\tшах", "драбина", "Terminology", "Enter one Russian and one Ukrainian term."},
        {"лестница", "драбина\nлестниця", "Terminology", "Enter one Russian and one Ukrainian term."},
        {"атари", "драбина", "Terminology conflict", "UK: драбина → драбина"},
    };
    for (const auto &c : cases) {
        // The error box opens while approve() is still inside its click, so its answer must be
        // scripted before term_dialog() starts. Afterwards approve() closes the dialog that the
        // refusal left open, and term_dialog() can return.
        dialogs.expect(DialogCall::Error, c.title);
        approve(c.ru, c.uk);
        w->term_dialog();
        EXPECT_EQ(dialogs.calls().back().message, c.message) << c.ru.toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_TRUE(synced.isEmpty());
}

TEST_F(TranslatorTerms, ABookOnlyPairIsAnOverrideAndTheSecondOneReplacesIt) {
    auto w = open();
    approve("страница", "аркуш", true);
    w->term_dialog();
    approve("страница", "сторінка", true);
    w->term_dialog();
    // No thesaurus was written in this test, so the file would exist only if a book-only approval
    // had created it.
    EXPECT_FALSE(QFile::exists(thesaurus_file()));
    const QJsonObject overrides = w->store->get("@options")->value("overrides").toObject();
    // Overrides are keyed by the Russian term, so сторінка takes the place of аркуш instead of
    // standing beside it.
    EXPECT_EQ(overrides, (QJsonObject{{"страница", "сторінка"}}));
    ASSERT_EQ(w->term_tree->topLevelItemCount(), 0) << "overrides are no thesaurus cards";
    // The override still reaches the pairs the window works with, although the term list, which
    // shows cards, stays empty.
    EXPECT_TRUE(std::any_of(w->pairs.begin(), w->pairs.end(), [](const TermPair &p) {
        return p.first == QStringLiteral("страница") && p.second == QStringLiteral("сторінка");
    }));
}

TEST_F(TranslatorTerms, TheThesaurusWindowOpensOnTheQueryAndItsChangesAreInForceAfterwards) {
    // An empty Ukrainian term still makes a card; the term list shows it with a placeholder
    // instead of leaving it out.
    write_thesaurus({card("page", "страница", "")});
    auto w = open();
    ASSERT_EQ(w->term_tree->topLevelItemCount(), 1);
    EXPECT_EQ(w->term_tree->topLevelItem(0)->text(1), "— missing —");
    // Queued first because open_thesaurus() does not return until the window is closed. The window
    // is found by its type among the top-level widgets, and those already destroyed are passed
    // over.
    QTimer::singleShot(0, [this] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<thesaurus::SixLanguageThesaurusDialog *>(top);
                window && !window->is_destroyed()) {
                EXPECT_EQ(window->query.get(), QStringLiteral("Страница"));
                // The entry is edited in memory and saved through the test peer, so the check
                // covers what happens after a save and not the editing fields.
                window->entries[0].terms = card("page", "страница", "сторінка").terms;
                SixLanguageThesaurusDialogTestPeer(*window).save();
                window->close();
            }
    });
    w->open_thesaurus("Страница");
    // The term list was refilled on return, without reopening the translator window.
    EXPECT_EQ(w->term_tree->topLevelItem(0)->text(1), QStringLiteral("сторінка"));
    EXPECT_EQ(synced, QStringList{thesaurus_file()});
}

TEST_F(TranslatorTerms, DraftTerminologyUpdatesReportEveryUnitAndUndoRestoresOnce) {
    write_thesaurus({card("page", "страница", "листок")});
    auto w = open();
    // No unit has a stored draft yet, so the Book scope replaces nothing and reports each of its 4
    // texts for review instead of skipping them silently.
    w->scope->setCurrentText("Book");
    w->update_draft_terminology();
    EXPECT_EQ(w->status->text(), "Updated 0 term occurrences; 4 texts require review. Book text was not changed.");
    auto *report = w->findChild<QDialog *>("terminology_report");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->windowTitle(), "Draft terminology — update report");
    EXPECT_TRUE(report->findChild<QPlainTextEdit *>()->toPlainText().startsWith(
        "Page 1 · Page\n  Review: No saved translation draft; automatic replacements were skipped.\n\n"));
    report->close();

    JsonRecord d = w->draft(*w->current);
    d.set("text", "Листок 7");
    // Records the terminology revision in force while the card still says листок; the card is
    // changed only after the draft is stored.
    d.set("glossary", w->revision);
    w->store->put(*w->current, d);
    w->show_current(); // the pane, stored first, holds the draft
    write_thesaurus({card("page", "страница", "сторінка")});
    w->scope->setCurrentText("Current page");
    w->update_draft_terminology();
    // The card's term went from листок to сторінка, and the one occurrence in "Листок 7" becomes
    // "Сторінка" with its capital kept.
    EXPECT_EQ(w->status->text(), "Updated 1 term occurrences; 0 texts require review. Book text was not changed.");
    EXPECT_EQ(w->store->get(*w->current)->text("text"), "Сторінка 7");
    // The earlier report was closed but may still be a child of the window, so the last one found
    // is the report of this run.
    EXPECT_TRUE(w->findChildren<QDialog *>("terminology_report")
                    .last()
                    ->findChild<QPlainTextEdit *>()
                    ->toPlainText()
                    .startsWith("Page 7 · Page\n  Листок → Сторінка\n"));
    w->undo_draft_terminology();
    EXPECT_EQ(w->store->get(*w->current)->text("text"), "Листок 7");
    EXPECT_EQ(w->status->text(), "Restored 1 draft versions. Book text was not changed.");
    // The first undo used up the record of the update, so a second one finds nothing and leaves
    // the draft alone.
    w->undo_draft_terminology();
    EXPECT_EQ(w->status->text(), "Restored 0 draft versions. Book text was not changed.");

    // Another window's run: the pane cannot be stored, so nothing is updated or restored.
    GeminiJournal other(w->store);
    // A second journal on the same store competes for the same book lock, just as another window
    // would.
    ASSERT_TRUE(other.acquire());
    write_thesaurus({card("page", "страница", "аркуш")});
    w->update_draft_terminology();
    EXPECT_EQ(w->status->text(), "This book is being processed in another window; local edits were not saved.");
    EXPECT_EQ(w->store->get(*w->current)->text("text"), "Листок 7");
    other.release();
}

TEST_F(TranslatorTerms, AChangedPhraseIsOfferedToTheOtherDraftsThatHoldIt) {
    // Both pages share the sentence "Чёрные начинают и живут."; the rest differs. That makes the
    // phrase, and not the whole page, the thing to be carried over.
    set_russian(shelf.late_page, "Чёрные начинают и живут.\nХод 5.");
    set_russian(shelf.chapter_page, "Далее. Чёрные начинают и живут.");
    auto w = open();
    const QString other_key = QString("page:%1").arg(shelf.chapter_page);
    JsonRecord other = w->draft(other_key);
    other.set("text", "Далі. Чорні починають і живуть.");
    // Marks the phrase as reused in this draft, so that the test can see this list follow when the
    // phrase is replaced.
    other.set("memory_replacements", QJsonArray{"Чорні починають і живуть."});
    w->store->put(other_key, other);
    JsonRecord mine = w->draft(*w->current);
    mine.set("text", "Чорні починають і живуть.\nХід 5.");
    w->store->put(*w->current, mine);
    // The window has to show the stored draft before the edit. The change is measured from that
    // text: "починають" becomes "ходять" in the first line, while "Хід 5." stays.
    w->show_current();
    w->translation->set_text("Чорні ходять і живуть.\nХід 5.");
    w->changed();
    clock.advance(500);
    EXPECT_EQ(w->repeat_button->text(), "Review repeated phrase changes (1)");
    EXPECT_TRUE(w->repeat_button->isEnabled());
    // Set by hand, so the notice has to be refreshed explicitly; it must be cleared again or the
    // review below would stay disabled.
    w->busy = true;
    w->update_repeat_notice();
    EXPECT_FALSE(w->repeat_button->isEnabled()) << "not during a run";
    w->busy = false;

    // A draft changed while the review is open: nothing is written.
    on_modal("repeat_review", [&](QWidget *review) {
        EXPECT_TRUE(review->findChild<QPlainTextEdit *>()->toPlainText().startsWith(
            "Page 3 · Page\nRU: Чёрные начинают и живут.\nBefore: Чорні починають і живуть.\n"
            "After: Чорні ходять і живуть.\nOccurrences: 1\n"));
        JsonRecord meanwhile = w->store->get(other_key).value();
        // Only a space is added at the end and the phrase itself is intact, so this shows that the
        // whole draft text is compared before writing.
        meanwhile.set("text", "Далі. Чорні починають і живуть. ");
        w->store->put(other_key, meanwhile);
        dialogs.expect(DialogCall::Error, "Draft changed");
        button(review, "Apply to all listed drafts")->click();
        EXPECT_EQ(QApplication::activeModalWidget(), review) << "the review stays open";
        // The refused apply leaves the modal review running; without this click review_repeats()
        // would not return.
        button(review, "Later")->click();
    });
    w->review_repeats();
    EXPECT_EQ(w->store->get(other_key)->text("text"), "Далі. Чорні починають і живуть. ");
    EXPECT_EQ(w->repeat_button->text(), "Review repeated phrase changes (1)") << "Later keeps the notice";

    // Puts back the text the offer was made for, so the second review can apply it.
    other = w->store->get(other_key).value();
    other.set("text", "Далі. Чорні починають і живуть.");
    w->store->put(other_key, other);
    on_modal("repeat_review", [&](QWidget *review) { button(review, "Apply to all listed drafts")->click(); });
    w->review_repeats();
    const JsonRecord taken = w->store->get(other_key).value();
    EXPECT_EQ(taken.text("text"), "Далі. Чорні ходять і живуть.");
    // The base moves along with the text, both here and in the current draft. If it stayed behind,
    // the same change would be offered again.
    EXPECT_EQ(taken.text("repeat_base"), "Далі. Чорні ходять і живуть.");
    EXPECT_EQ(taken.text("status"), "Edited");
    EXPECT_EQ(taken.value("memory_replacements").toArray(), QJsonArray{"Чорні ходять і живуть."});
    EXPECT_EQ(w->store->get(*w->current)->text("repeat_base"), "Чорні ходять і живуть.\nХід 5.");
    EXPECT_EQ(w->repeat_button->text(), "No repeated phrase changes");
    EXPECT_FALSE(w->repeat_button->isEnabled());

    w->translation->set_text("Чорні стоять і живуть.\nХід 5.");
    w->changed();
    clock.advance(500);
    EXPECT_EQ(w->repeat_button->text(), "Review repeated phrase changes (1)");
    // Switching the tracking off clears the notice at once, with no clock step in between.
    w->track_repeats->setChecked(false);
    EXPECT_EQ(w->repeat_button->text(), "No repeated phrase changes");
    EXPECT_FALSE(w->repeat_button->isEnabled());
}

TEST_F(TranslatorTerms, ProcessingStatusMarksUnitsAndLiftsOnlyAnAutomaticPause) {
    auto w = open();
    // Queues the answers and then opens the dialog. Both arguments are row numbers in the dialog's
    // lists: choice 0 asks for a new translation, 1 needs an existing one, and 3 clears the
    // pending task. The close covers a refused apply.
    const auto set_status = [&](int choice, int extent) {
        on_modal("processing_status", [=](QWidget *dialog) {
            dialog->findChild<QListWidget *>("choice")->setCurrentRow(choice);
            dialog->findChild<QListWidget *>("extent")->setCurrentRow(extent);
            dialog->findChild<QPushButton *>("apply")->click();
            if (QApplication::activeModalWidget() == dialog) dialog->close();
        });
        w->set_processing_status();
    };
    dialogs.expect(DialogCall::Error, "Processing status");
    set_status(1, 0);
    EXPECT_EQ(dialogs.calls().back().message, "Some selected pages have no translation to edit.");
    // The refusal came before any write, so the unit has not even got an empty draft.
    EXPECT_FALSE(w->store->get(*w->current).has_value());

    JsonRecord options = w->store->get("@options").value_or(JsonRecord());
    // Automatic resuming is switched on first; otherwise a manual pause that stays would prove
    // nothing about its reason.
    options.set("gemini_auto_resume", true);
    w->store->put("@options", options);
    JsonRecord pause;
    pause.set("paused", true);
    pause.set("pause_reason", "manual");
    w->journal->update(pause);
    set_status(0, 0);
    EXPECT_EQ(w->store->get(*w->current)->text("pending_task"), "translate");
    EXPECT_EQ(w->tree->currentItem()->text(2), "Needs retranslation");
    EXPECT_TRUE(w->journal->state().value("paused").toBool()) << "a manual pause stays";
    // Only the reason changes and the same choice is applied again, so the lifted pause can be due
    // to nothing else.
    pause.set("pause_reason", "quota");
    w->journal->update(pause);
    set_status(0, 0);
    EXPECT_FALSE(w->journal->state().value("paused").toBool());

    set_status(3, 0);
    EXPECT_FALSE(w->store->get(*w->current)->contains("pending_task"));
    // With no pending task the list goes back to the status computed from the draft, its source
    // and the terminology revision.
    EXPECT_EQ(w->tree->currentItem()->text(2), draft_status(*w->store->get(*w->current), "Страница 7", w->revision));
    QFile log(w->journal->path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The journal file holds one JSON object per line. Trimming drops the final line break,
    // without which the last element of the split would be empty.
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    EXPECT_EQ(last.value("event").toString(), "processing_status_set");
    EXPECT_EQ(last.value("task").toString(), "");
    EXPECT_EQ(last.value("pages").toArray(), QJsonArray{7});
}
