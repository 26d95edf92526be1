/*
 * Exercises loading, saving and committing a structure review against a real database reached
 * through the shelf's connect function, so one set of assertions serves both backends. The shelf
 * must be filled first, because the helpers and checks read the ids and book id stored there. Each
 * check changes stored rows, then compares what the database and the settings hold before and
 * after a refusal. The helpers open a connection of their own per call, so they see only what the
 * tested code has committed. Changes stay behind, and the commit check starts by expecting no
 * relations, so every check needs a newly filled shelf.
 */
#include "eklo_book/editor/wud_text/tests/structure_review_checks.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace eklo::book::editor;
using namespace eklo::book::editor::structure_review;

namespace eklo::book::testing {

namespace {

// On PostgreSQL the name needs the configured schema in front; with another backend, or with no
// config at all, the bare name is used.
QString table(const ReviewShelf &shelf, const char *name) {
    const auto &config = shelf.database.config;
    if (config && config->db_type == DatabaseType::POSTGRESQL)
        return qualified_table(config->pg_schema, QString::fromLatin1(name));
    return QString::fromLatin1(name);
}

// Commits before returning, so a review the caller loaded earlier is at once out of date against
// the database.
void execute(const ReviewShelf &shelf, const QString &sql, const QVariantList &values) {
    ConnectionPtr c = shelf.database.connect();
    Cursor cursor(c);
    cursor.execute(sql, values);
    c->commit();
    c->close();
}

// Plays the part of another user's edit. Changing x0 alone is enough to make a loaded box differ
// from the stored one, but the new value must stay left of x1 (200 for links a and b), or loading
// would refuse the box before any comparison.
void move_link(const ReviewShelf &shelf, qint64 link_id, double x0) {
    execute(shelf, "UPDATE " + table(shelf, "page_diagram_links") + " SET x0 = ? WHERE link_id = ?", {x0, link_id});
}

QList<RelationRecord> stored_relations(const ReviewShelf &shelf) {
    ConnectionPtr c = shelf.database.connect();
    Cursor cursor(c);
    // read_records takes the placeholder as text, so it has to be chosen for the backend here.
    const QString ph = c->is_postgresql() ? QStringLiteral("%s") : QStringLiteral("?");
    QList<RelationRecord> out = diagram_relation_store::read_records(
        cursor, table(shelf, diagram_relation_store::TABLE), ph, shelf.database.book_id);
    c->close();
    return out;
}

// Keyed by page number. A page without a translation in this language drops out of the join, so
// looking it up gives an empty string.
QMap<int, QString> stored_texts(const ReviewShelf &shelf, const QString &language) {
    ConnectionPtr c = shelf.database.connect();
    Cursor cursor(c);
    cursor.execute("SELECT p.page_number, t.content FROM " + table(shelf, "book_pages") + " p JOIN " +
                       table(shelf, "page_translations") +
                       " t ON t.page_id = p.page_id WHERE p.book_id = ? AND t.language = ?",
                   {shelf.database.book_id, language});
    QMap<int, QString> out;
    for (const Row &row : cursor.fetchall()) out.insert(row[0].toInt(), row[1].toString());
    c->close();
    return out;
}

// Reads the frames at the moment of the call. A stale review is therefore made by calling this
// first and moving a link afterwards; the order decides what is tested.
Review review_of_page_one(const ReviewShelf &shelf, Mode mode = Mode::TasksInARow) {
    Review review;
    review.database = shelf.database;
    review.first = review.last = 1;
    review.mode = mode;
    review.frames = load_frames(shelf.database, 1, 1);
    review.records = numbered_records(mode, review.frames);
    return review;
}

// Writes on the connection it is handed instead of opening one, which lets the texts share a
// transaction with the relations. The database is captured by value, so the writer does not depend
// on the caller's reference.
PageTextWriter page_writer(const ReviewDatabase &database) {
    return [database](const ConnectionPtr &connection, const QList<std::pair<int, QString>> &blocks) {
        wud_text::ImportWindow window;
        window.book_id = database.book_id;
        wud_text::write_extra_text_blocks_to_db(connection, database.config, blocks, QStringLiteral("ru"), {}, window);
    };
}

} // namespace

// The connect function must already be set. The book id is copied from the new ids because loading
// and saving take it from the database value, not from the ids.
void fill_review_shelf(ReviewShelf &shelf, const QString &schema) {
    ConnectionPtr c = shelf.database.connect();
    shelf.ids = make_current_bookshelf(c, {.schema = schema});
    c->close();
    shelf.database.book_id = shelf.ids.book_en;
}

void check_frames_are_loaded_and_bad_boxes_refused(const ReviewShelf &shelf) {
    const Frames frames = load_frames(shelf.database, 1, 1);
    ASSERT_EQ(frames.keys(), QList<int>{1});
    const QList<Frame> &page = frames.value(1);
    ASSERT_EQ(page.size(), 2);
    // Ordered by stored position: b (1) first, counted 1, 2 on the page.
    EXPECT_EQ(page[0], (Frame{shelf.ids.link_b, 1, 1, {10, 20, 200, 210}, shelf.ids.diagram19, 1}));
    EXPECT_EQ(page[1], (Frame{shelf.ids.link_a, 2, 2, {10, 300, 200, 480}, shelf.ids.diagram9, std::nullopt}));

    // Gives the refusal text, or an empty string when loading succeeds. Only ValueError is caught,
    // so an error of another type fails the test instead of passing for a refusal.
    auto failure = [&](int first, int last) -> QString {
        try {
            load_frames(shelf.database, first, last);
        } catch (const core::ValueError &error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    };
    // The range now takes in page 2, whose frame has no box. Page 1 loaded alone above, so frames
    // outside the range do not block it.
    EXPECT_EQ(failure(1, 2), "Страница 2: у рамки 1 нет координат.");
    // x runs from 50 back to 40 while y is in order, so one reversed axis is enough for a refusal.
    execute(shelf,
            "UPDATE " + table(shelf, "page_diagram_links") +
                " SET x0 = 50, y0 = 50, x1 = 40, y1 = 60 "
                "WHERE link_id = ?",
            {shelf.ids.link_c});
    EXPECT_EQ(failure(1, 2), "Страница 2: неверная рамка 1.");
    // Now x runs from 50 to 60, but y0 and y1 are both 50: a box without height is refused too.
    execute(shelf, "UPDATE " + table(shelf, "page_diagram_links") + " SET x1 = 60, y1 = 50 WHERE link_id = ?",
            {shelf.ids.link_c});
    EXPECT_EQ(failure(2, 2), "Страница 2: неверная рамка 1.");
}

void check_relation_scheme_is_saved_and_a_stale_review_refused(const ReviewShelf &shelf) {
    BookEditorSettings settings(shelf.settings_file);
    Review review = review_of_page_one(shelf);
    save_relation_scheme(review, settings);
    const QList<RelationRecord> saved = stored_relations(shelf);
    ASSERT_EQ(saved.size(), 2);
    for (const RelationRecord &record : saved) {
        EXPECT_EQ(record.mode, mode_label(Mode::TasksInARow));
        // Each task is its own origin in tasks in a row.
        EXPECT_EQ(record.task_link_id, record.link_id);
    }
    // Saving also leaves a plan in the settings, under a key made from the book and page range,
    // and that key is entered in the book's key list.
    const QString key = plan_key(shelf.ids.book_en, 1, 1);
    EXPECT_EQ(settings.get(key).toObject().value("records").toArray().size(), 2);
    EXPECT_EQ(settings.get(plan_keys_key(shelf.ids.book_en)).toArray(), QJsonArray{key});

    // A record whose frame stands elsewhere in the database: the store refuses, nothing changes.
    Review stale_record = review_of_page_one(shelf, Mode::Positions);
    // Only the record differs from the stored x0 of 10; the review's frames still match the
    // database. The refusal therefore comes from the relation store's own comparison, as its
    // message shows.
    stale_record.records[0].box = Box{11, 20, 200, 210};
    // Clears the plan left by the successful save, so that any value found later must come from a
    // refused one.
    settings.set(key, QJsonValue());
    try {
        save_relation_scheme(stale_record, settings);
        ADD_FAILURE() << "a moved frame was saved";
    } catch (const core::RuntimeError &error) {
        EXPECT_STREQ(error.what(), diagram_relation_store::MOVED_FRAMES);
    }
    // The refused review was in another mode than the saved one, so even a partial write would
    // show here.
    EXPECT_EQ(stored_relations(shelf), saved);
    EXPECT_TRUE(settings.get(key).isNull());

    // Another user moved a frame after the review opened.
    Review opened = review_of_page_one(shelf, Mode::Positions);
    // x0 goes from 10 to 12 in the database, while the opened review still holds 10 in both its
    // frames and its records.
    move_link(shelf, shelf.ids.link_a, 12);
    try {
        save_relation_scheme(opened, settings);
        ADD_FAILURE() << "a stale review was saved";
    } catch (const core::RuntimeError &error) {
        EXPECT_STREQ(error.what(), FRAMES_CHANGED);
    }
    EXPECT_EQ(stored_relations(shelf), saved);
    EXPECT_TRUE(settings.get(key).isNull());
}

void check_texts_and_relations_are_committed_together(const ReviewShelf &shelf) {
    BookEditorSettings settings(shelf.settings_file);
    const QMap<int, QString> before = stored_texts(shelf, "ru");
    const PageTextWriter writer = page_writer(shelf.database);

    // A frame moved meanwhile: refused before any text is written.
    Review stale = review_of_page_one(shelf);
    move_link(shelf, shelf.ids.link_b, 15);
    EXPECT_THROW(commit(stale, settings, "@1\nНовый текст", writer), core::RuntimeError);
    EXPECT_EQ(stored_texts(shelf, "ru"), before);
    EXPECT_TRUE(stored_relations(shelf).isEmpty());
    EXPECT_TRUE(settings.get(plan_key(shelf.ids.book_en, 1, 1)).isNull());

    // The text writer fails after the relations were written: both roll back.
    Review review = review_of_page_one(shelf);
    // This review was loaded after the move, so it passes the frame comparison and gets as far as
    // the writer.
    EXPECT_THROW(commit(review, settings, "@1\nНовый текст",
                        [](const ConnectionPtr &, const QList<std::pair<int, QString>> &) {
                            // The exception must leave commit with its type unchanged, since the
                            // caller expects a DatabaseError.
                            throw core::DatabaseError("disk full");
                        }),
                 core::DatabaseError);
    EXPECT_TRUE(stored_relations(shelf).isEmpty());
    EXPECT_EQ(stored_texts(shelf, "ru"), before);

    // Bad page markers are refused before the database is touched.
    EXPECT_THROW(commit(review, settings, "@1\nа\n@1\nб", writer), core::ValueError);

    // The same review is accepted after two refusals. The result is 1 for the single page block,
    // not 2 for the relations written with it.
    EXPECT_EQ(commit(review, settings, "@1\nНовый текст", writer), 1);
    // Trimmed, so the comparison does not depend on white space around the stored text.
    EXPECT_EQ(stored_texts(shelf, "ru").value(1).trimmed(), "Новый текст");
    EXPECT_EQ(stored_relations(shelf).size(), 2);
    EXPECT_EQ(settings.get(plan_key(shelf.ids.book_en, 1, 1)).toObject().value("mode").toString(),
              mode_label(Mode::TasksInARow));
}

} // namespace eklo::book::testing
