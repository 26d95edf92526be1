#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_book/thesaurus/thesaurus_entry_dialog.h"
#include "eklo_book/thesaurus/thesaurus_merge_dialog.h"

#include "eklo_book/thesaurus/tests/thesaurus_test_peer.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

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

ThesaurusEntry card(const QString &id, const Terms &terms, const QList<QPair<QString, QStringList>> &aliases = {},
                    const QString &note = {}) {
    ThesaurusEntry entry;
    entry.entry_id = id;
    entry.terms = terms;
    entry.aliases = aliases;
    entry.note = note;
    return entry;
}

// Runs `fn` over the next modal window of type T, once its own event loop runs.
template <typename T>
void on_modal(std::function<void(T *)> fn) {
    QTimer::singleShot(0, [fn] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!window) {
            ADD_FAILURE() << "no modal window of the expected kind";
            if (QWidget *other = QApplication::activeModalWidget()) other->close();
            return;
        }
        fn(window);
    });
}

QStringList column(const SixLanguageThesaurusDialog &window, const QString &language) {
    QStringList out;
    for (const QString &iid : window.tree->children()) out << window.tree->value(iid, language);
    return out;
}

QStringList ids(const QList<ThesaurusEntry> &entries) {
    QStringList out;
    for (const ThesaurusEntry &entry : entries) out << entry.entry_id;
    return out;
}

QStringList backups(const QTemporaryDir &dir) {
    return QDir(dir.path()).entryList({QStringLiteral("*.before-merge-*")}, QDir::Files);
}

class ThesaurusWindow : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath("book_six_language_thesaurus.json");
        QList<ThesaurusEntry> entries = {
            card("atari", {{"en", "atari"}, {"ru", "атари"}, {"uk", "атарі"}}, {{"ru", {"шах"}}, {"ja", {"アタリ"}}},
                 "A stone with one liberty."),
            card("ladder", {{"en", "ladder"}, {"ru", "лестница"}}, {}, "Shicho."),
            card("nidan", {{"en", "two-step hane"}, {"ru", "нидан-банэ"}}),
        };
        save_thesaurus(path, entries);
    }
    std::unique_ptr<SixLanguageThesaurusDialog> open() {
        auto window = std::make_unique<SixLanguageThesaurusDialog>(nullptr, path);
        window->schedule_sync = [this](const QString &file) { synced << file; };
        return window;
    }
    void save_elsewhere() {
        QList<ThesaurusEntry> others = load_thesaurus(path);
        others << card("ko", {{"en", "ko"}, {"ru", "ко"}});
        save_thesaurus(path, others);
    }
    QByteArray file_bytes() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString path;
    QStringList synced;
    eklo::toolkit::VirtualScheduler clock;
};

} // namespace

TEST_F(ThesaurusWindow, ShowsEveryCardWithItsFormsAndRefusesADamagedFile) {
    auto window = open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Шестиязычный тезаурус"));
    EXPECT_EQ(window->size(), QSize(1180, 620));
    EXPECT_EQ(window->file_label->text(), QStringLiteral("Файл: ") + path);
    EXPECT_EQ(window->tree->headerItem()->text(0), QStringLiteral("EN"));
    EXPECT_EQ(window->tree->headerItem()->text(6), QStringLiteral("Примечание"));
    EXPECT_EQ(column(*window, "ru"), (QStringList{"атари; шах", "лестница", "нидан-банэ; нидан банэ; ниданбанэ"}));
    EXPECT_EQ(column(*window, "note").first(), QStringLiteral("A stone with one liberty."));
    shot(*window, "thesaurus.png");

    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{not json");
    damaged.close();
    EXPECT_THROW(SixLanguageThesaurusDialog(nullptr, path), eklo::core::ValueError);
}

TEST_F(ThesaurusWindow, SearchFoldsCaseAndSpansFields) {
    auto window = open();
    const struct {
        QString query;
        QStringList english;
    } cases[] = {
        {"", {"atari", "ladder", "two-step hane"}},
        {"  ЛЕСТ ", {"ladder"}},
        {"ри ат", {"atari"}}, // the end of the Russian term, the joining space, the Ukrainian one
        {"лестница  shicho", {}},
        {"ладдер", {}},
        {"アタリ a stone", {"atari"}}, // an alias, then the note
    };
    for (const auto &c : cases) {
        window->query.set(c.query);
        QStringList english;
        for (const QString &iid : window->tree->children())
            english << window->entries[iid.toInt()].terms.first().second;
        EXPECT_EQ(english, c.english) << c.query.toStdString();
    }
}

TEST_F(ThesaurusWindow, SortsByALanguageWithoutSaving) {
    auto window = open();
    const QByteArray before = file_bytes();
    window->sort_by("ru");
    EXPECT_EQ(ids(window->entries), (QStringList{"atari", "ladder", "nidan"}));
    window->sort_by("ru");
    EXPECT_EQ(ids(window->entries), (QStringList{"nidan", "ladder", "atari"}));
    window->sort_by("en");
    EXPECT_EQ(ids(window->entries), (QStringList{"atari", "ladder", "nidan"}));
    window->sort_by("ru");
    EXPECT_EQ(ids(window->entries), (QStringList{"atari", "ladder", "nidan"})) << "ascending again after English";
    window->entries[1].terms = {{"en", "ladder"}};
    window->sort_by("ru");
    EXPECT_EQ(ids(window->entries), (QStringList{"nidan", "atari", "ladder"})) << "descending: no term last";
    window->sort_by("ru");
    EXPECT_EQ(ids(window->entries).first(), QStringLiteral("ladder")) << "ascending: no term first";
    EXPECT_EQ(file_bytes(), before);
    EXPECT_TRUE(synced.isEmpty());
}

TEST_F(ThesaurusWindow, EditAndDeleteTakeTheFirstSelectedRowMergeTakesAll) {
    auto window = open();
    window->tree->selection_set({"1", "2"});
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "Тезаурус").answer_with(true);
    window->delete_selected();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Удалить выбранный термин?"));
    EXPECT_EQ(ids(load_thesaurus(path)), (QStringList{"atari", "nidan"}));
    EXPECT_EQ(synced, QStringList{path});

    window->tree->selection_set({"0", "1"});
    QString edited_english;
    on_modal<EntryDialog>([&](EntryDialog *editor) {
        edited_english = editor->term_edits["en"]->text();
        editor->cancel_button->click();
    });
    window->edit_selected();
    EXPECT_EQ(edited_english, QStringLiteral("atari"));

    int reviewed = 0;
    on_modal<MergeDialog>([&](MergeDialog *merge) {
        reviewed = merge->choices["en"]->count();
        merge->cancel_button->click();
    });
    window->merge_selected();
    EXPECT_EQ(reviewed, 2);

    window->tree->selection_set({"0"});
    boxes.expect(DialogCall::Info, "Merge cards");
    window->merge_selected();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Select two or more cards with Ctrl or Shift."));
}

TEST_F(ThesaurusWindow, EditKeepsTheIdAndTheAliasesWithoutABox) {
    auto window = open();
    window->tree->selection_set({"0"});
    on_modal<EntryDialog>([&](EntryDialog *editor) {
        EXPECT_EQ(editor->alias_boxes["ru"]->toPlainText(), QStringLiteral("шах"));
        EXPECT_FALSE(editor->alias_boxes.contains("ja"));
        editor->term_edits["uk"]->setText("  атарі-шах ");
        editor->alias_boxes["en"]->setPlainText("one liberty\n\n");
        editor->note_box->setPlainText("  Edited. ");
        shot(*editor, "thesaurus_card_editor.png");
        editor->save_button->click();
    });
    window->edit_selected();
    const QList<ThesaurusEntry> saved = load_thesaurus(path);
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].entry_id, QStringLiteral("atari"));
    EXPECT_EQ(term_of(saved[0].terms, "uk"), QStringLiteral("атарі-шах"));
    EXPECT_EQ(saved[0].note, QStringLiteral("Edited."));
    EXPECT_EQ(saved[0].forms("ja"), QStringList{"アタリ"});
    EXPECT_EQ(saved[0].forms("en"), (QStringList{"atari", "one liberty"}));
    EXPECT_EQ(synced, QStringList{path});
}

TEST_F(ThesaurusWindow, ANewCardNamingAnExistingFormIsMergedIntoIt) {
    auto window = open();
    QStringList reviewed;
    on_modal<EntryDialog>([&](EntryDialog *editor) {
        editor->term_edits["ru"]->setText("лестница");
        editor->term_edits["uk"]->setText("драбина");
        on_modal<MergeDialog>([&](MergeDialog *merge) {
            reviewed = merge->preview->toPlainText().split(u'\n').filter(QStringLiteral("Card "));
            merge->merge_button->click();
        });
        editor->save_button->click();
    });
    window->add_entry();
    ASSERT_EQ(reviewed.size(), 2);
    EXPECT_TRUE(reviewed[0].endsWith(QStringLiteral("ladder"))) << "the existing card first";
    const QList<ThesaurusEntry> saved = load_thesaurus(path);
    EXPECT_EQ(ids(saved), (QStringList{"atari", "nidan", "ladder"})) << "the merged card at the end";
    EXPECT_EQ(term_of(saved[2].terms, "uk"), QStringLiteral("драбина"));
    EXPECT_EQ(backups(dir).size(), 1);
    EXPECT_EQ(synced, QStringList{path});
}

TEST_F(ThesaurusWindow, AMergeRefusesAFileChangedElsewhereAndBacksUpOnlyAFileThatExists) {
    auto window = open();
    window->tree->selection_set({"0", "1"});
    save_elsewhere();
    const QByteArray elsewhere = file_bytes();
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Merge cards");
    on_modal<MergeDialog>([](MergeDialog *merge) { merge->merge_button->click(); });
    window->merge_selected();
    EXPECT_EQ(boxes.calls().back().message,
              QStringLiteral("Thesaurus changed in another window. Reopen it before merging."));
    EXPECT_EQ(file_bytes(), elsewhere);
    EXPECT_TRUE(backups(dir).isEmpty());
    EXPECT_EQ(window->entries.size(), 3);

    const QString fresh = dir.filePath("fresh.json");
    SixLanguageThesaurusDialog empty(nullptr, fresh);
    empty.schedule_sync = [](const QString &) {};
    empty.entries = {card("a", {{"en", "tesuji"}}), card("b", {{"en", "tesuji"}, {"ru", "тесудзи"}})};
    on_modal<MergeDialog>([](MergeDialog *merge) { merge->merge_button->click(); });
    EXPECT_TRUE(SixLanguageThesaurusDialogTestPeer(empty).merge_cards({0, 1}));
    EXPECT_EQ(load_thesaurus(fresh).size(), 1);
    EXPECT_TRUE(backups(dir).isEmpty());
}

TEST_F(ThesaurusWindow, AChangeAfterAnotherWindowSavedStaysUnsaved) {
    auto window = open();
    save_elsewhere();
    const QByteArray elsewhere = file_bytes();
    window->tree->selection_set({"2"});
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "Тезаурус").answer_with(true);
    boxes.expect(DialogCall::Error, "Тезаурус");
    window->delete_selected();
    EXPECT_EQ(boxes.calls().back().message,
              QStringLiteral("Thesaurus changed in another window. Reopen it before saving."));
    EXPECT_EQ(file_bytes(), elsewhere);
    EXPECT_EQ(ids(window->entries), (QStringList{"atari", "ladder"})) << "the list keeps the change";
    EXPECT_EQ(window->tree->children().size(), 2);
    EXPECT_TRUE(synced.isEmpty());
}

TEST_F(ThesaurusWindow, AFailedSaveIsShownAndAFailedSyncOnlyLogged) {
    auto window = open();
    window->schedule_sync = [](const QString &) { throw eklo::core::RuntimeError(QStringLiteral("no queue")); };
    window->entries.removeLast();
    SixLanguageThesaurusDialogTestPeer(*window).save(); // the sync failure goes no further
    EXPECT_EQ(load_thesaurus(path).size(), 2);

    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SixLanguageThesaurusDialog blocked(nullptr, dir.filePath("blocker/book_six_language_thesaurus.json"));
    blocked.schedule_sync = [](const QString &) { ADD_FAILURE() << "nothing was saved"; };
    blocked.entries << card("x", {{"en", "x"}});
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Тезаурус");
    EXPECT_FALSE(blocked.save_or_report());
    EXPECT_EQ(blocked.entries.size(), 1);
}

TEST_F(ThesaurusWindow, TheLookUpRunsTheLastRequestAfterAQuarterSecond) {
    auto window = open();
    EntryDialog editor(window.get());
    const struct {
        QString language, text, status;
        QStringList first_row;
    } cases[] = {
        {"ru", "ЛЕСТНИЦА", "RU: уже есть (1)", {"Уже есть", "лестница", "лестница"}},
        {"ru", "лес", "RU: похожие варианты (1)", {"Похожий вариант", "лестница", "лестница"}},
        {"ru", "нидан банэ", "RU: уже есть (1)", {"Уже есть", "нидан банэ", "нидан-банэ"}},
        {"ja", "アタリ", "JA: уже есть (1)", {"Уже есть", "アタリ", "atari"}},
        {"en", "tengen", "EN: совпадений нет", {}},
        {"uk", "  ", "Введите термин или синоним для проверки.", {}},
    };
    for (const auto &c : cases) {
        const QString before = editor.lookup_status->text();
        editor.queue_lookup("en", "atari");
        editor.queue_lookup(c.language, c.text);
        clock.advance(249);
        EXPECT_EQ(editor.lookup_status->text(), before);
        clock.advance(1);
        EXPECT_EQ(editor.lookup_status->text(), c.status) << c.text.toStdString();
        const QStringList rows = editor.matches_list->children();
        EXPECT_EQ(rows.isEmpty() ? QStringList() : editor.matches_list->values(rows.first()), c.first_row)
            << c.text.toStdString();
        EXPECT_FALSE(editor.open_match_button->isEnabled());
    }
    editor.term_edits["en"]->setText("ladder");
    clock.advance(250);
    EXPECT_EQ(editor.lookup_status->text(), QStringLiteral("EN: уже есть (1)"));
    editor.matches_list->selection_set({editor.matches_list->children().first()});
    EXPECT_TRUE(editor.open_match_button->isEnabled());
    shot(editor, "thesaurus_lookup.png");
}

TEST_F(ThesaurusWindow, AMatchOpenedFromTheEditorIsSavedInItsPlace) {
    auto window = open();
    EntryDialog editor(window.get(), 0);
    editor.queue_lookup("en", "ladder");
    clock.advance(250);
    editor.matches_list->selection_set({editor.matches_list->children().first()});
    on_modal<EntryDialog>([](EntryDialog *other) {
        other->term_edits["uk"]->setText("драбина");
        other->save_button->click();
    });
    editor.open_match();
    const QList<ThesaurusEntry> saved = load_thesaurus(path);
    EXPECT_EQ(ids(saved), (QStringList{"atari", "ladder", "nidan"}));
    EXPECT_EQ(term_of(saved[1].terms, "uk"), QStringLiteral("драбина"));
    EXPECT_EQ(editor.lookup_status->text(), QStringLiteral("EN: уже есть (1)")) << "looked up again";
}

TEST_F(ThesaurusWindow, TheEditorRefusesACardWithoutTerms) {
    auto window = open();
    EntryDialog editor(window.get());
    editor.alias_boxes["ru"]->setPlainText("шах");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Warning, "Тезаурус");
    editor.save_card();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Введите термин хотя бы на одном языке."));
    EXPECT_FALSE(editor.result.has_value());
    EXPECT_EQ(editor.alias_boxes["ru"]->toPlainText(), QStringLiteral("шах"));
}

TEST_F(ThesaurusWindow, ClosingReportsTheGeometry) {
    QStringList reported;
    auto *window = new SixLanguageThesaurusDialog(nullptr, path, QStringLiteral("900x500+30+40"),
                                                  [&](const QString &geometry) { reported << geometry; });
    EXPECT_EQ(window->size(), QSize(900, 500));
    window->close();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith(QStringLiteral("900x500+"))) << reported[0].toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TermCard, ShowsDashesForMissingTextsAndTheSynonyms) {
    ThesaurusEntry entry = card("atari", {{"en", "atari"}, {"ru", "атари"}}, {{"ru", {"шах", "угроза"}}});
    QStringList texts;
    QTimer::singleShot(0, [&] {
        QWidget *view = QApplication::activeModalWidget();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->windowTitle(), QStringLiteral("Карточка термина"));
        for (QLabel *label : view->findChildren<QLabel *>()) texts << label->text();
        shot(*view, "term_card.png");
        view->close();
    });
    show_term_card(nullptr, entry);
    EXPECT_TRUE(texts.contains(QStringLiteral("атари\nСинонимы: шах, угроза")));
    EXPECT_TRUE(texts.contains(QStringLiteral("atari")));
    EXPECT_EQ(texts.count(QStringLiteral("—")), 5) << "four languages without a term and the note";
}
