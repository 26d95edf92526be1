// The collections and sources editors over a unified problem database with a library catalogue.
#include "eklo_problems/unified_editor/collections_editor.h"
#include "eklo_problems/unified_editor/reference_data_actions.h"
#include "eklo_problems/unified_editor/sources_editor.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace eklo::problems;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Adds a library catalogue to the problem database, so collections can be linked to books. The
// editors under test work on the fixture's own repo, whose connection the tests check for
// transactions left open after a failure.
class ReferenceData : public eklo::problems::testing::ProblemRowsTest {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(eklo::problems::testing::ProblemRowsTest::SetUp());
        // This column list has neither normalized_title nor alternate_titles, which the code below
        // uses. The support tables are therefore ensured afterwards, once the catalogue table is
        // there.
        exec("CREATE TABLE IF NOT EXISTS {books}.library_books (library_book_id SERIAL PRIMARY KEY, title TEXT, "
             "author TEXT, publication_year INTEGER, isbn TEXT, source_book_id INTEGER, distribution_status TEXT, "
             "updated_at TIMESTAMPTZ)");
        repo->ensure_support_tables();
    }
    qint64 add_book(const QString &title, const QString &author = {}) {
        // An empty author is stored as a typed null, so the book's label has no author part. The
        // title is bound twice, the second time to be lowercased as the normalised title.
        return scalar("INSERT INTO {books}.library_books (title, author, normalized_title) VALUES (?, ?, lower(?)) "
                      "RETURNING library_book_id",
                      {title, author.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(author), title})
            .toLongLong();
    }
    QStringList collections() {
        // Ordering by id gives the order of the add_collection calls, which the expected lists
        // rely on.
        return rows("SELECT title, catalog_match_status, coalesce(library_book_id::text, '-') FROM "
                    "{problems}.collection ORDER BY collection_id");
    }
    static QStringList shown(const CollectionsEditor &w) {
        QStringList out;
        const auto *m = w.table->table_model();
        // Column 2 holds the title. Rows hidden by the search are not in the model, so they do not
        // appear here.
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 2).data().toString();
        return out;
    }
};

TEST_F(ReferenceData, CollectionsAreSearchedLinkedAndMadeIntoCatalogueBooks) {
    const qint64 source = add_source("book:1", "Books");
    const qint64 book = add_collection(source, "Life & Death");
    // A child of the "Life & Death" collection, so changes to the parent's link can be seen to
    // reach it.
    const qint64 chapter = add_collection(source, "Chapter One", book);
    const qint64 other = add_collection(source, "Openings");
    const qint64 ko_book = add_book("Get Strong at Ko", "Nakayama");
    const qint64 plain = add_book("Life and Death");
    int changes = 0;
    // The callback counts completed changes. Refused actions must not raise the count.
    CollectionsEditor w(nullptr, *repo, [&] { ++changes; });
    EXPECT_EQ(w.windowTitle(), "Book Collections and Catalog Links");
    EXPECT_EQ(w.status->text(), "Collections: 3 of 3; library books: 2");
    ASSERT_EQ(w.library_book->count(), 2);
    EXPECT_EQ(w.library_book->itemText(0), QStringLiteral("Get Strong at Ko — Nakayama [#%1]").arg(ko_book));
    EXPECT_EQ(w.library_book->itemText(1), QStringLiteral("Life and Death [#%1]").arg(plain));

    boxes.expect(DialogCall::Warning, "Catalog Link");
    // Nothing is selected yet, so this warns and writes nothing.
    w.link();
    EXPECT_EQ(boxes.calls().back().message, "Select a collection and a library book.");

    // Linking the book links and confirms its chapter; the collection's own title differs from the
    // book's after normalisation, so it joins the book's alternate titles.
    w.table->selection_set({book});
    // Selecting a collection without a link clears the book choice, so a link cannot be made to a
    // book left over from an earlier selection.
    EXPECT_EQ(w.library_book->currentIndex(), -1);
    w.library_book->setCurrentIndex(1);
    w.link();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(collections(), (QStringList{"Life & Death|confirmed|" + QString::number(plain),
                                          "Chapter One|confirmed|" + QString::number(plain), "Openings|unmatched|-"}));
    EXPECT_EQ(rows("SELECT alternate_titles::text FROM {books}.library_books WHERE library_book_id = ?", {plain}),
              QStringList{"[\"Life & Death\"]"});

    // The linked title is searched too: "ko" finds the collection linked to the Ko book only.
    w.table->selection_set({other});
    w.library_book->setCurrentIndex(0);
    w.link();
    // The match ignores case: "ko" finds "Get Strong at Ko". The list is filtered as the keys
    // arrive, with no need to advance the clock.
    QTest::keyClicks(w.search, "ko");
    EXPECT_EQ(shown(w), QStringList{"Openings"});
    EXPECT_EQ(w.status->text(), "Collections: 1 of 3; library books: 2");
    // The search still hides the chapter, so it must be cleared before that row can be selected.
    w.search->clear();
    w.table->selection_set({chapter});
    EXPECT_EQ(w.library_book->currentIndex(), 1); // follows the selected collection's link

    w.table->selection_set({book});
    // Unlinking the parent also unlinks its chapter, while the link of the unrelated "Openings"
    // stays.
    w.unlink();
    EXPECT_EQ(collections(), (QStringList{"Life & Death|unmatched|-", "Chapter One|unmatched|-",
                                          "Openings|confirmed|" + QString::number(ko_book)}));

    boxes.expect(DialogCall::YesNo, "Create Catalog Book").answer_with(true);
    boxes.expect(DialogCall::Info, "Create Catalog Book");
    w.create_catalog_book();
    // Ids are handed out in rising order, so the highest one belongs to the book just made.
    const QString created = rows("SELECT max(library_book_id) FROM {books}.library_books").value(0);
    // The question is the last but one call, because the success message follows it.
    EXPECT_EQ(boxes.calls().at(boxes.calls().size() - 2).message,
              "Create a new Library Catalog record for:\n\nLife & Death?");
    EXPECT_EQ(boxes.calls().back().message, "Created library book #" + created + ".");
    // The new book is linked at once, to the collection and its chapter alike.
    EXPECT_EQ(collections().mid(0, 2),
              (QStringList{"Life & Death|confirmed|" + created, "Chapter One|confirmed|" + created}));
    EXPECT_EQ(w.library_book->count(), 3);
    // Two links, one unlink and one created book make four. The refused first link did not count.
    EXPECT_EQ(changes, 4);

    w.table->selection_set({});
    boxes.expect(DialogCall::Warning, "Create Catalog Book");
    w.create_catalog_book();
    EXPECT_EQ(boxes.calls().back().message, "Select a collection first.");
}

TEST_F(ReferenceData, ALinkToAVanishedBookIsReportedAndTheListReadAgain) {
    const qint64 source = add_source("book:1", "Books");
    const qint64 c = add_collection(source, "Tesuji");
    const qint64 gone = add_book("Tesuji Book");
    int changes = 0;
    CollectionsEditor w(nullptr, *repo, [&] { ++changes; });
    // The editor filled its book list when it was built, so the deleted book is still offered
    // there.
    exec("DELETE FROM {books}.library_books");
    w.table->selection_set({c});
    w.library_book->setCurrentIndex(0);
    boxes.expect(DialogCall::Error, "Catalog Link");
    w.link();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("library book #%1 was not found").arg(gone));
    // The failure must not leave a transaction open on the shared connection, or later work would
    // run inside it.
    EXPECT_FALSE(repo->conn().in_transaction());
    // The list was read again after the error, so the stale book is gone from it.
    EXPECT_EQ(w.library_book->count(), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(ReferenceData, SourcesAreAddedEditedAndDeletedAndFailuresRolledBack) {
    add_source("goproblems", "GoProblems", "website");
    SourcesEditor w(nullptr, *repo);
    EXPECT_EQ(w.windowTitle(), "Problem Sources");
    std::optional<SourceFields> answer;
    // Stands in for showing the dialog. The callback owns the dialog it is given and so deletes
    // it. It captures answer by reference, so each assignment below sets what the next add or edit
    // receives.
    w.set_ask([&](SourceItemDialog *d) {
        delete d;
        return answer;
    });
    const auto listed = [&] {
        QStringList out;
        // Drops the first column and keeps code, name and kind.
        for (const QString &iid : w.table->children()) out << w.table->values(iid).mid(1).join(u'|');
        return out;
    };
    // A new source under an existing code renames that source and adds no row; its kind stays.
    answer = SourceFields{"goproblems", "Go Problems Site", "archive", QString("https://goproblems.com"), std::nullopt};
    w.add();
    EXPECT_EQ(listed(), QStringList{"goproblems|Go Problems Site|website"});
    answer = SourceFields{"manual", "By hand", "manual", std::nullopt, QString("en")};
    w.add();
    // Listed by name.
    EXPECT_EQ(listed(), (QStringList{"manual|By hand|manual", "goproblems|Go Problems Site|website"}));
    const auto id_of = [&](const char *code) {
        return rows("SELECT source_id FROM {problems}.source WHERE code = ?", {code}).value(0);
    };
    // Ids are taken now because the codes change below. The table uses the same id, as text, to
    // name its rows.
    const QString manual = id_of("manual"), site = id_of("goproblems");

    // Editing to a code another source has fails in the database: rolled back, shown, read again.
    w.table->selection_set({manual});
    answer = SourceFields{"goproblems", "By hand", "manual", std::nullopt, std::nullopt};
    boxes.expect(DialogCall::Error, "Edit Source");
    w.edit();
    EXPECT_FALSE(repo->conn().in_transaction());
    EXPECT_EQ(listed().size(), 2);
    answer = SourceFields{"hand", "Made by hand", "book", std::nullopt, std::nullopt};
    // The list was read again after the failure, so the row is selected anew.
    w.table->selection_set({manual});
    w.edit();
    // An edit overwrites the whole record, unlike adding under an existing code: the kind changes
    // to book, and the missing language replaces the stored "en" with null.
    EXPECT_EQ(rows("SELECT code, name, source_kind, coalesce(language_code, '-') FROM {problems}.source "
                   "WHERE source_id = ?",
                   {manual}),
              QStringList{"hand|Made by hand|book|-"});

    // A source whose staged items are stored cannot go.
    add_origin(add_problem(), site.toLongLong(), "1");
    w.refresh();
    w.table->selection_set({site});
    boxes.expect(DialogCall::YesNo, "Delete Source").answer_with(true);
    boxes.expect(DialogCall::Error, "Delete Source");
    w.remove();
    EXPECT_TRUE(boxes.calls().back().message.startsWith("The source may still be referenced.\n\n"));
    EXPECT_FALSE(repo->conn().in_transaction());
    EXPECT_EQ(listed().size(), 2);
    // Nothing refers to this source, so the same steps delete it.
    w.table->selection_set({manual});
    boxes.expect(DialogCall::YesNo, "Delete Source").answer_with(true);
    w.remove();
    EXPECT_EQ(listed(), QStringList{"goproblems|Go Problems Site|website"});
}

TEST_F(ReferenceData, TheItemDialogTrimsAndNeedsCodeAndName) {
    SourceItemDialog empty(nullptr);
    EXPECT_EQ(empty.kind->currentText(), "other");
    EXPECT_TRUE(empty.code->text().isEmpty());
    empty.code->setText(" x ");
    // Spaces alone are trimmed to nothing and count as a missing name.
    empty.name->setText("   ");
    boxes.expect(DialogCall::Warning, "Source");
    empty.save();
    EXPECT_EQ(boxes.calls().back().message, "Code and name are required.");
    // A refused save leaves no result, so the caller has nothing to store.
    EXPECT_FALSE(empty.result());

    SourceItemDialog d(nullptr, QVariantMap{{"code", "gp"},
                                            {"name", "GoProblems"},
                                            {"source_kind", "website"},
                                            {"base_url", "https://a"},
                                            {"language_code", QVariant()}});
    EXPECT_EQ(d.kind->currentText(), "website");
    EXPECT_EQ(d.base_url->text(), "https://a");
    d.code->setText("  gp2 ");
    d.base_url->setText("  ");
    d.language->setText(" ru ");
    d.save();
    // The text is trimmed, and a URL box with only spaces becomes no value rather than an empty
    // string.
    EXPECT_EQ(d.result(), (SourceFields{"gp2", "GoProblems", "website", std::nullopt, QString("ru")}));
}

TEST_F(ReferenceData, TheEditorsToolbarOpensBothEditors) {
    UnifiedProblemsEditor *editor = UnifiedProblemsEditor::open(nullptr, params(), {}, schemas);
    ASSERT_TRUE(editor);
    editor->run_action("sources", "Sources");
    editor->run_action("collections", "Collections");
    // Both editors are descendants of the main window, so deleting it below deletes them too. The
    // actions return while the editors are open, so no queued answer is needed.
    EXPECT_TRUE(editor->findChild<SourcesEditor *>());
    EXPECT_TRUE(editor->findChild<CollectionsEditor *>());
    delete editor;
}

} // namespace
