/*
 * Fills a small Russian and Ukrainian book and runs the translation repository's load and save
 * checks over it, with the caller choosing the database through a connect function and a schema
 * name. The repository is built from a book id alone, while the checks change and read the same
 * rows through separate connections, so both must reach one database. Units are loaded, drafts are
 * made from them, rows may be changed behind the drafts, and then the drafts are accepted and the
 * stored rows compared. Fixture data is committed before a repository loads it.
 */
#include "eklo_book/editor/translator/tests/translator_shelf.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace eklo::book::testing {

using namespace eklo::book::translator;

namespace {

// With an empty schema the bare table name is used, otherwise the name is qualified with the
// schema.
QString t(const QString &schema, const char *table) {
    return schema.isEmpty() ? QString::fromLatin1(table) : qualified_table(schema, QString::fromLatin1(table));
}

// Returns a marker when nothing is thrown, so a save that wrongly succeeds fails the comparison
// with the expected message. Exceptions other than core::Error pass through.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Reads and changes rows without going through the repository. Each call opens and closes a
// connection of its own, so it sees what has been committed and not a save still in progress.
struct Shelf {
    std::function<ConnectionPtr()> connect;
    QString schema;

    // The SQL must hold %1 where the schema prefix goes, directly before the table name: "UPDATE
    // %1book_contents" stays unprefixed with an empty schema and otherwise gets the schema and a
    // dot.
    void run(const QString &sql, const QVariantList &params = {}) const {
        ConnectionPtr c = connect();
        c->execute(sql.arg(schema.isEmpty() ? QString() : schema + "."), params);
        // Without the commit the change would be lost with the connection, and the repository
        // would not see it.
        c->commit();
        c->close();
    }
    // A missing row and a NULL value both come back as nullopt, so callers cannot tell them apart.
    std::optional<QString> text(const QString &table, const QString &key, qint64 id, const QString &column,
                                const QString &language = "uk") const {
        ConnectionPtr c = connect();
        // The four-argument form of arg fills the places in one pass, so they can be numbered by
        // argument and not by position. Values are bound, while table and column names are pasted
        // into the SQL.
        Cursor cursor = c->execute(QStringLiteral("SELECT %4 FROM %1%2 WHERE %3 = ? AND language = ?")
                                       .arg(schema.isEmpty() ? QString() : schema + ".", table, key, column),
                                   {id, language});
        auto row = cursor.fetchone();
        c->close();
        if (!row || (*row)[0].isNull()) return std::nullopt;
        return (*row)[0].toString();
    }
    std::optional<QString> page_uk(qint64 page_id) const {
        return text("page_translations", "page_id", page_id, "content");
    }
};

// The reference points into the given list, which has to outlive it; the callers copy the unit
// when they need to change it. An unknown key throws and does not return an empty unit.
const TranslationUnit &unit_of(const QList<TranslationUnit> &units, const QString &key) {
    for (const TranslationUnit &u : units)
        if (u.key == key) return u;
    throw core::KeyError(key);
}

} // namespace

// Needs a book_id not used before in the database, because all ids below are derived from it and
// inserted as they are.
TranslationShelf fill_translation_shelf(const ConnectionPtr &connection, const QString &schema, qint64 book_id) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(connection, options);
    TranslationShelf s;
    s.book_id = book_id;
    // Each book gets its own block of a hundred ids: book 7 has pages 701, 702, 703 and 707,
    // entries 711 and 712 and diagram 721. Offsets must stay below 100 or two neighbouring books
    // would collide.
    const qint64 base = book_id * 100;
    s.toc_page = base + 1, s.uk_page = base + 2, s.chapter_page = base + 3, s.late_page = base + 7;
    s.chapter_entry = base + 11, s.preface_entry = base + 12, s.diagram = base + 21;
    connection->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (?, ?, ?)").arg(t(schema, "books")),
        {book_id, "Translation", "t.pdf"});
    // An invalid QVariant means no row for that language, which differs from a row with blank
    // text.
    const auto page = [&](qint64 id, int number, const QVariant &ru, const QVariant &uk) {
        connection->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, ?, ?)")
                                .arg(t(schema, "book_pages")),
                            {id, book_id, number});
        for (const auto &[language, text] : {std::pair{"ru", ru}, std::pair{"uk", uk}})
            if (text.isValid())
                connection->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (?, ?, ?)")
                                        .arg(t(schema, "page_translations")),
                                    {id, language, text});
    };
    page(s.toc_page, 1, "Оглавление\n- Глава 1 pg3\n", QVariant());
    // The Russian row exists but is blank, so the repository has to treat this page as Ukrainian
    // only and use that text as the source.
    page(s.uk_page, 2, "  \n", "Лише український текст");
    // The one page with text in both languages, needed for the checks where a saved translation
    // already stands behind the draft.
    page(s.chapter_page, 3, "## Глава 1\n\nЧёрные 3 на D4.\n[D0] @DIAGRAM5: подпись@",
         "## Розділ 1\n\nЧорні 3 на D4.\n[D0] @DIAGRAM5: підпис@");
    page(s.late_page, 7, "Страница 7", QVariant());
    const auto entry = [&](qint64 id, const QVariant &num_page, const char *ru) {
        connection->execute(QStringLiteral("INSERT INTO %1 (content_id, book_id, num_page, level) VALUES (?, ?, ?, 1)")
                                .arg(t(schema, "book_contents")),
                            {id, book_id, num_page});
        connection->execute(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (?, 'ru', ?)")
                                .arg(t(schema, "content_translations")),
                            {id, ru});
    };
    entry(s.chapter_entry, 3, "Глава 1");
    // A null QVariant of type int is bound as NULL, giving an entry without a start page.
    entry(s.preface_entry, QVariant(QMetaType(QMetaType::Int)), "Предисловие");
    connection->execute(QStringLiteral("INSERT INTO %1 (diagram_id, book_id, dia_name) VALUES (?, ?, 'd')")
                            .arg(t(schema, "book_diagrams")),
                        {s.diagram, book_id});
    // The later page is linked first on purpose: the load check expects the comment on page 3, so
    // the order of insertion must not decide its page.
    for (qint64 p : {s.late_page, s.chapter_page})
        connection->execute(QStringLiteral("INSERT INTO %1 (page_id, diagram_id, position_on_page) VALUES (?, ?, 1)")
                                .arg(t(schema, "page_diagram_links")),
                            {p, s.diagram});
    connection->execute(QStringLiteral("INSERT INTO %1 (dia_id, language, comment) VALUES (?, 'ru', 'Комментарий 3')")
                            .arg(t(schema, "diagram_translations")),
                        {s.diagram});
    // The checks read over other connections, which would not see the book before this commit.
    connection->commit();
    return s;
}

// Runs its scenarios one after another, each on a new book, so that rows changed in one cannot
// affect the next. The repository takes its connection from the active profile, which must lead to
// the database that connect opens.
void check_translation_repository(const std::function<ConnectionPtr()> &connect, const QString &schema) {
    const Shelf db{connect, schema};
    // The calls of fresh below use books 7 to 19, which leaves 40 free for the overlapping batches
    // check on the same tables.
    qint64 next_book = 7;
    const auto fresh = [&] {
        ConnectionPtr c = connect();
        TranslationShelf s = fill_translation_shelf(c, schema, next_book++);
        c->close();
        return s;
    };

    {
        SCOPED_TRACE("units");
        const TranslationShelf s = fresh();
        TranslationRepository repo({s.book_id});
        EXPECT_EQ(repo.content_column(), QStringLiteral("content"));
        const QList<TranslationUnit> units = repo.load();
        QStringList keys;
        // Puts key, page and source language into one string, so a single comparison covers the
        // units, their places and their order.
        for (const TranslationUnit &u : units)
            keys << QString("%1@%2/%3").arg(u.key).arg(u.page).arg(u.source_language);
        const auto id = [](qint64 v) { return QString::number(v); };
        // Pages rise through the list, and within a page the comment comes first, then the
        // contents entry, then the page text. The entry without a start page is placed on page 1.
        EXPECT_EQ(keys, QStringList({"toc:" + id(s.preface_entry) + "@1/ru", "page:" + id(s.toc_page) + "@1/ru",
                                     "page:" + id(s.uk_page) + "@2/uk", "comment:" + id(s.diagram) + "@3/ru",
                                     "toc:" + id(s.chapter_entry) + "@3/ru", "page:" + id(s.chapter_page) + "@3/ru",
                                     "page:" + id(s.late_page) + "@7/ru"}));
        // With no Russian text the Ukrainian one serves as source and target alike, whereas the
        // contents page below has no target yet.
        const TranslationUnit &uk = unit_of(units, "page:" + id(s.uk_page));
        EXPECT_EQ(uk.source, QStringLiteral("Лише український текст"));
        EXPECT_EQ(uk.target, uk.source);
        EXPECT_EQ(unit_of(units, "page:" + id(s.toc_page)).target, std::nullopt);
        EXPECT_EQ(repo.toc_snapshot().size(), 2);
        EXPECT_FALSE(repo.text_style_profile().isEmpty());
    }
    {
        SCOPED_TRACE("insert, update, derived contents title, entry without a start page");
        const TranslationShelf s = fresh();
        TranslationRepository repo({s.book_id});
        const QList<TranslationUnit> units = repo.load();
        TranslationUnit toc = unit_of(units, QString("page:%1").arg(s.toc_page));
        JsonRecord draft = new_draft(toc);
        draft.set("text", "Зміст\n- Розділ 1 pg3\n");
        // Accepting the contents page also names the entry it lists: the line "Розділ 1 pg3" gives
        // the entry starting on page 3 the title "Розділ 1". That is the one contents update
        // counted below.
        repo.accept(toc, draft);
        EXPECT_EQ(db.page_uk(s.toc_page), QStringLiteral("Зміст\n- Розділ 1 pg3\n"));
        EXPECT_EQ(db.text("content_translations", "content_id", s.chapter_entry, "name"), QStringLiteral("Розділ 1"));
        EXPECT_EQ(repo.last_toc_updates(), 1);
        JsonRecord again = draft;
        // The first accept has stored this text, so the next draft has to name it as its baseline;
        // an outdated baseline is refused as a change made by somebody else.
        again.set("baseline", "Зміст\n- Розділ 1 pg3\n");
        again.set("text", "Зміст книги\n- Розділ 1 pg3\n");
        repo.accept(toc, again);
        EXPECT_EQ(db.page_uk(s.toc_page), QStringLiteral("Зміст книги\n- Розділ 1 pg3\n"));
        EXPECT_EQ(repo.last_toc_updates(), 1);

        // This entry has no page to be matched by, so its title is saved through a unit of its
        // own.
        TranslationUnit preface = unit_of(units, QString("toc:%1").arg(s.preface_entry));
        JsonRecord p = new_draft(preface);
        p.set("text", "Передмова");
        repo.accept(preface, p);
        EXPECT_EQ(db.text("content_translations", "content_id", s.preface_entry, "name"), QStringLiteral("Передмова"));
    }
    {
        SCOPED_TRACE("all or nothing, failing at each job");
        const TranslationShelf s = fresh();
        TranslationRepository repo({s.book_id});
        const QList<TranslationUnit> units = repo.load();
        // One way to make a job fail, applied to its unit and draft after the drafts are made,
        // with the end of the message it must cause.
        struct Fault {
            const char *what;
            std::function<void(TranslationUnit &, JsonRecord &)> spoil;
            QString message;
        };
        // Gives table, key column and text column for a unit. Kinds other than Comment count as
        // pages, which is enough for the three units picked below.
        const auto table = [](const TranslationUnit &u) {
            return u.kind == "Comment" ? QStringList{"diagram_translations", "dia_id", "comment"}
                                       : QStringList{"page_translations", "page_id", "content"};
        };
        // The structure fault drops the numbers: each picked source holds digits, such as the 3 in
        // "Комментарий 3", and the replacement text has none.
        const QList<Fault> faults = {
            {"structure", [](TranslationUnit &, JsonRecord &d) { d.set("text", "без цифр"); },
             "invalid protected structure."},
            {"source",
             [&](TranslationUnit &u, JsonRecord &) {
                 const QStringList t = table(u);
                 // Passing "%1" for %1 puts the placeholder back, so that Shelf::run can still
                 // fill in the schema prefix.
                 db.run(QString("UPDATE %1%2 SET %4 = 'Другой 1' WHERE %3 = ? AND language = 'ru'")
                            .arg("%1", t[0], t[1], t[2]),
                        {u.id});
             },
             "Russian source changed. Use Translate / Continue to start a new draft from the latest source; previous "
             "versions are kept."},
            {"saved text",
             [&](TranslationUnit &u, JsonRecord &) {
                 const QStringList t = table(u);
                 // An INSERT works here because none of the picked units has a Ukrainian row yet;
                 // the draft was therefore made with no saved text behind it.
                 db.run(QString("INSERT INTO %1%2 (%3, language, %4) VALUES (?, 'uk', 'Інше 1')")
                            .arg("%1", t[0], t[1], t[2]),
                        {u.id});
             },
             "Ukrainian text changed since this draft was created. Reload and review the saved book text before "
             "accepting."},
        };
        // Three faults at three positions give nine runs, so a failure is tried before, between
        // and after jobs that could be saved.
        for (int failing = 0; failing < 3; ++failing)
            for (const Fault &fault : faults) {
                SCOPED_TRACE(QString("%1 at job %2").arg(fault.what).arg(failing).toStdString());
                const TranslationShelf b = fresh();
                TranslationRepository r({b.book_id});
                QList<TranslationUnit> us = r.load();
                // saved in the order comment, contents page, page 7 (and the derived contents title)
                QList<TranslationUnit> picked = {unit_of(us, QString("comment:%1").arg(b.diagram)),
                                                 unit_of(us, QString("page:%1").arg(b.toc_page)),
                                                 unit_of(us, QString("page:%1").arg(b.late_page))};
                const QStringList texts = {"Коментар 3", "Зміст\n- Розділ 1 pg3\n", "Сторінка 7"};
                QList<JsonRecord> drafts;
                for (int i = 0; i < 3; ++i) {
                    JsonRecord d = new_draft(picked[i]);
                    d.set("text", texts[i]);
                    drafts << d;
                }
                // The fault must come after the drafts are made, otherwise they would already
                // include the changed rows and nothing would conflict.
                fault.spoil(picked[failing], drafts[failing]);
                QList<AcceptJob> jobs;
                // Jobs are handed over in reverse, so the saving order noted above cannot come
                // from the caller. They hold pointers into both lists, which must not grow or go
                // away until accept_many returns.
                for (int i = 2; i >= 0; --i) jobs.append({&picked[i], &drafts[i]});
                const QString message = message_of([&] { r.accept_many(jobs); });
                EXPECT_TRUE(message.endsWith(fault.message)) << message.toStdString();
                // Compares with the draft text and not with nullopt, since the saved text fault
                // itself leaves a Ukrainian row behind.
                EXPECT_NE(db.text("diagram_translations", "dia_id", b.diagram, "comment"),
                          std::optional<QString>(texts[0]));
                EXPECT_NE(db.page_uk(b.toc_page), std::optional<QString>(texts[1]));
                EXPECT_NE(db.page_uk(b.late_page), std::optional<QString>(texts[2]));
                // The derived title must be undone too, even when the contents page was saved
                // before the failing job.
                EXPECT_EQ(db.text("content_translations", "content_id", b.chapter_entry, "name"), std::nullopt);
                // Looks at a draft that was not spoiled: number 1 when job 0 fails, otherwise
                // number 0. A failed batch must leave its text as it was.
                EXPECT_EQ(drafts[failing == 0 ? 1 : 0].text("text"), texts[failing == 0 ? 1 : 0]);
            }
        (void)units;
    }
    {
        SCOPED_TRACE("layout-only changes behind the draft");
        const TranslationShelf s = fresh();
        TranslationRepository repo({s.book_id});
        const QList<TranslationUnit> units = repo.load();
        TranslationUnit chapter = unit_of(units, QString("page:%1").arg(s.chapter_page));
        JsonRecord draft = new_draft(chapter);
        // The draft differs from the saved text in one mark, "!" in place of ".", which makes its
        // own edit easy to tell from the layout changes below.
        draft.set("text", "## Розділ 1\n\nЧорні 3 на D4!\n[D0] @DIAGRAM5: підпис@");
        // another window restyled the saved diagram line and the Russian source gained a blank line
        db.run("UPDATE %1page_translations SET content = '## Розділ 1\n\nЧорні 3 на D4.\n\n[D2] @DIAGRAM5: підпис@' "
               "WHERE page_id = ? AND language = 'uk'",
               {s.chapter_page});
        db.run("UPDATE %1page_translations SET content = '## Глава 1\n\nЧёрные 3 на D4.\n\n[D2] @DIAGRAM5: подпись@' "
               "WHERE page_id = ? AND language = 'ru'",
               {s.chapter_page});
        JsonRecord kept = draft;
        TranslationUnit kept_unit = chapter;
        repo.accept(chapter, draft);
        // The result merges both sides: the "!" comes from the draft, the blank line and [D2] from
        // the row saved meanwhile.
        EXPECT_EQ(db.page_uk(s.chapter_page),
                  QStringLiteral("## Розділ 1\n\nЧорні 3 на D4!\n\n[D2] @DIAGRAM5: підпис@"));
        // Accept also brings the caller's unit and draft up to the new Russian source, so a later
        // save compares with the current text.
        EXPECT_EQ(chapter.source, QStringLiteral("## Глава 1\n\nЧёрные 3 на D4.\n\n[D2] @DIAGRAM5: подпись@"));
        EXPECT_EQ(draft.text("source"), chapter.source);

        // a changed word in the saved text blocks the stale draft
        db.run("UPDATE %1page_translations SET content = '## Розділ 1\n\nБілі 3 на D4.\n\n[D2] @DIAGRAM5: підпис@' "
               "WHERE page_id = ? AND language = 'uk'",
               {s.chapter_page});
        EXPECT_TRUE(
            message_of([&] { repo.accept(chapter, draft); }).contains("Ukrainian text changed since this draft"));

        // the Ukrainian-only page: its reference and a Russian text added meanwhile
        TranslationUnit uk = unit_of(units, QString("page:%1").arg(s.uk_page));
        JsonRecord ud = new_draft(uk);
        ud.set("text", "Лише український текст, виправлений");
        // An UPDATE is enough, because the page already has a Russian row with blank text.
        db.run("UPDATE %1page_translations SET content = 'Теперь по-русски' WHERE page_id = ? AND language = 'ru'",
               {s.uk_page});
        EXPECT_EQ(message_of([&] { repo.accept(uk, ud); }),
                  QStringLiteral("Page 2: a Russian source was added. Reload before saving the Ukrainian edit."));
        // The added Russian text is still there, so both conflicts now hold; the message shows
        // that the reference is compared first.
        ud.set("source", "other");
        EXPECT_EQ(message_of([&] { repo.accept(uk, ud); }),
                  QStringLiteral("Page 2: Ukrainian reference changed. Reload before saving."));

        TranslationUnit entry = unit_of(units, QString("toc:%1").arg(s.chapter_entry));
        JsonRecord ed = new_draft(entry);
        ed.set("text", "Розділ 1");
        // The level goes from 1 to 2 while the title stays, so a changed position in the contents
        // is enough to refuse the draft.
        db.run("UPDATE %1book_contents SET level = 2 WHERE content_id = ?", {s.chapter_entry});
        EXPECT_EQ(message_of([&] { repo.accept(entry, ed); }),
                  QStringLiteral("TOC structure changed. Reload before accepting."));
        (void)kept;
        (void)kept_unit;
    }
}

// Runs two savers in threads, each with its own repository, over the same two units. The outcome
// may go either way, so the checks ask for one winner and for rows that all carry its tag.
void check_overlapping_batches(const std::function<ConnectionPtr()> &connect, const QString &schema) {
    const Shelf db{connect, schema};
    ConnectionPtr c = connect();
    const TranslationShelf s = fill_translation_shelf(c, schema, 40);
    c->close();
    // Two savers with overlapping batches: one saves all of its batch, the other none of its own.
    // Both read before either saves; a saver that read after the other saved would rightly win too.
    std::latch both_loaded(2);
    const auto saver = [&](const QStringList &keys, const QString &tag, QString &message) {
        bool arrived = false;
        try {
            TranslationRepository repo({s.book_id});
            QList<TranslationUnit> units = repo.load();
            // Set before the wait, because each saver may count the latch down only once. An error
            // before this point is counted in the handler instead, so the other saver does not
            // wait forever; a later error must not count again.
            arrived = true;
            both_loaded.arrive_and_wait();
            QList<TranslationUnit> picked;
            for (const QString &key : keys) picked << unit_of(units, key);
            QList<JsonRecord> drafts;
            for (const TranslationUnit &u : picked) {
                JsonRecord d = new_draft(u);
                // The tag shows whose text was stored, while the number from the source is kept
                // because the repository protects it.
                d.set("text", u.kind == "Comment" ? "Коментар 3 " + tag
                              : u.page == 1       ? "Зміст\n- Розділ 1 pg3\n"
                                                  : "Сторінка 7 " + tag);
                drafts << d;
            }
            QList<AcceptJob> jobs;
            for (int i = 0; i < picked.size(); ++i) jobs.append({&picked[i], &drafts[i]});
            repo.accept_many(jobs);
            message = QStringLiteral("saved");
        } catch (const core::Error &e) {
            if (!arrived) both_loaded.count_down();
            message = e.message();
        }
    };
    const QString late = QString("page:%1").arg(s.late_page), comment = QString("comment:%1").arg(s.diagram);
    QString first, second;
    // The two batches name the units in opposite orders, so saving in the order given could leave
    // each thread waiting for a row the other holds.
    std::thread a([&] { saver({late, comment}, "A", first); });
    std::thread b([&] { saver({comment, late}, "B", second); });
    // Both threads write to locals of this function, so they must end before the messages are
    // read.
    a.join();
    b.join();
    const QStringList outcomes = {first, second};
    EXPECT_EQ(outcomes.count("saved"), 1) << first.toStdString() << " / " << second.toStdString();
    // Both rows must carry the winner's tag; one of each would mean that the batches were mixed.
    const QString winner = first == "saved" ? "A" : "B";
    EXPECT_EQ(db.page_uk(s.late_page), "Сторінка 7 " + winner);
    EXPECT_EQ(db.text("diagram_translations", "dia_id", s.diagram, "comment"), "Коментар 3 " + winner);
}

} // namespace eklo::book::testing
