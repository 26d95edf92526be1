/*
 * Stores SGF diagrams in Book_Dias and links them to slot rows that already exist in
 * Book_Pages_Dias, by updating those rows and never inserting new ones. There are three ways in:
 * the file import computes page and slot from the file's index, the task save draws from two
 * running slot sequences, and the problem save fills blocks of two pages. Each opens its own
 * connection and works inside one Transaction, whose scope must end before the connection is
 * closed. The import catches core::Error per file and carries on, while the two saves give up as a
 * whole and keep the reason in last_error_.
 */
#include "eklo_book/generator/db/manager.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <deque>
#include <set>

namespace eklo::book {

namespace {

// The logger is made on first use, so it does not depend on the order in which static objects are
// initialised.
const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.book.generator.db"));
    return logger;
}

// open_checked tests these in order, so the first missing table is the one named in last_error_.
// The file import does not consult the list.
const char *const LEGACY_TABLES[] = {"Books", "Book_Pages", "Book_Dias", "Book_Pages_Dias"};

QString missing_slot_message(int page) {
    return QStringLiteral("Страница %1 не найдена в Book_Pages_Dias. Используйте 'Scan Book' в редакторе.").arg(page);
}

// The page's slots in the order the page scan numbered them.
QList<qint64> page_slots(Connection &c, qint64 book_id, int page, bool by_position) {
    // A bound parameter cannot stand for a column name, so the order is joined in from two fixed
    // texts. The slot id breaks ties between equal or NULL positions and keeps the order
    // repeatable. by_position must be false for a file without N_Position, or the query fails.
    const QString order = by_position ? QStringLiteral("N_Position, Page_Dia_ID") : QStringLiteral("Page_Dia_ID");
    QList<qint64> out;
    for (const auto &r :
         c.run("SELECT Page_Dia_ID FROM Book_Pages_Dias WHERE Book_ID = ? AND N_Page = ? ORDER BY " + order,
               {book_id, page})
             .rows)
        out << r[0].toLongLong();
    return out;
}

// Up to three answers are written out; from four on, the first two and a count: five answers end
// in "(+3 more)".
QString answers_for_log(const QStringList &answers) {
    if (answers.size() <= 3) return answers.join(QStringLiteral(", "));
    return answers.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral(" (+%1 more)").arg(answers.size() - 2);
}

// Links the slot to the diagram as its variant.
void assign_slot_row(Connection &c, qint64 slot_id, qint64 dia_id, int variant) {
    // The slot is found by its id alone and a link it already holds is overwritten. An id that
    // matches no row changes nothing and raises no error here.
    c.run("UPDATE Book_Pages_Dias SET Dia_ID = ?, N_Var = ? WHERE Page_Dia_ID = ?", {dia_id, variant, slot_id});
}

} // namespace

// The result is at least 1 even for a total of zero or less, so it meets the lower limit that
// add_sgfs_to_book sets for its per-page count.
int calculate_optimal_diagrams_per_page(int total) {
    if (total <= 4) return 1;
    if (total <= 20) return 2;
    if (total <= 50) return 4;
    return 5;
}

AddSgfsResult add_sgfs_to_book(const QStringList &sgf_paths, qint64 book_id, int start_page, int start_position,
                               const QString &db_path, int diagrams_per_page) {
    // Both checks throw to the caller instead of filling result.errors, and they run before the
    // database is opened. The second one also protects the division and the modulo below from a
    // zero divisor.
    if (!QFileInfo(db_path).isFile()) throw core::FileNotFoundError(QStringLiteral("Database not found: ") + db_path);
    if (diagrams_per_page < 1) throw core::ValueError(QStringLiteral("diagrams_per_page must be at least 1"));
    log().info(QStringLiteral("Начинаем добавление %1 SGF файлов в книгу ID %2").arg(sgf_paths.size()).arg(book_id));
    log().info(QStringLiteral("Параметры: начальная страница=%1, начальная позиция на странице=%2, диаграмм на "
                              "странице=%3")
                   .arg(start_page)
                   .arg(start_position)
                   .arg(diagrams_per_page));
    AddSgfsResult result;
    const ConnectionPtr c = Connection::open_sqlite(db_path);
    {
        Transaction transaction(*c);
        // Looked up once for the whole run, since the answer holds for each page. The comparison
        // ignores case because SQLite does so for column names.
        const bool by_position = table_columns(c, QStringLiteral("Book_Pages_Dias"))
                                     .contains(QStringLiteral("N_Position"), Qt::CaseInsensitive);
        for (qsizetype i = 0; i < sgf_paths.size(); ++i) {
            const QString &path = sgf_paths[i];
            // g is the file's place counted from the first slot of start_page. With start_page 10,
            // start_position 3 and 5 a page, file 7 has g = 10 and goes to page 12, position 0. A
            // start_position of 5 or more simply carries over to later pages. Because g comes from
            // the index, a file that fails still uses up its place and the files after it do not
            // move up.
            const qint64 g = i + start_position;
            const int page = start_page + static_cast<int>(g / diagrams_per_page);
            const int position = static_cast<int>(g % diagrams_per_page);
            try {
                // Declared inside the try block, so an exception destroys the savepoint, and with
                // it the file's writes, before the handler below runs. The outer transaction and
                // the earlier files stay intact.
                Savepoint savepoint(*c, QStringLiteral("add_sgf"));
                const QString sgf = QString::fromUtf8(core::read_file_bytes(path));
                // completeBaseName drops only the last suffix, so "set.1.sgf" is stored under the
                // name "set.1". The size is passed as 19 by 19 without reading the SGF.
                const qint64 dia = BookDatabaseManager::_save_single_diagram(
                    *c, book_id, QFileInfo(path).completeBaseName(), sgf, 19, 19);
                const QList<qint64> slot_ids = page_slots(*c, book_id, page, by_position);
                // position is a zero-based index into the slot list, not a value of N_Position.
                // The diagram row has been inserted by now and continue leaves the scope without
                // an exception, so the rollback must be explicit; otherwise a diagram without a
                // slot would be committed.
                if (position >= slot_ids.size()) {
                    savepoint.rollback();
                    log().warning(
                        QStringLiteral("ПРОПУСКАЕМ страницу %1, позицию %2: запись не найдена в Book_Pages_Dias")
                            .arg(page)
                            .arg(position));
                    log().warning(
                        QStringLiteral("Используйте 'Scan Book' в редакторе для создания записей для страницы %1")
                            .arg(page));
                    result.errors.append({path, missing_slot_message(page)});
                    continue;
                }
                // Only Dia_ID is set; N_Var keeps the value the slot already had, unlike in
                // assign_slot_row.
                c->run("UPDATE Book_Pages_Dias SET Dia_ID = ? WHERE Page_Dia_ID = ?", {dia, slot_ids[position]});
                ++result.added;
            } catch (const core::Error &e) {
                // Only core::Error is turned into an entry of the result. Any other exception
                // leaves the function and takes the whole transaction with it.
                log().error(QStringLiteral("Ошибка записи диаграммы %1: %2").arg(path, e.message()));
                result.errors.append({path, e.message()});
            }
        }
    }
    c->close();
    log().info(QStringLiteral("Связывание завершено: добавлено %1 диаграмм, ошибок %2")
                   .arg(result.added)
                   .arg(result.errors.size()));
    if (!result.errors.isEmpty()) {
        QStringList texts;
        for (const auto &[path, message] : result.errors) texts << path + QStringLiteral(": ") + message;
        log().warning(QStringLiteral("Ошибки при связывании: ") + texts.join(QStringLiteral("; ")));
    }
    return result;
}

std::pair<int, int> BookDatabaseManager::_extract_board_size(const QString &sgf) {
    return shared::first_tree_board_size(sgf);
}

QString BookDatabaseManager::_clean_db_comment(const QString &comment) {
    QString out = comment;
    // The markers are removed wherever they occur, with case respected and no regard to word ends:
    // "@C12" becomes "2".
    for (const char *tag : {"@Q", "@C1", "@TV1", "@C2", "@TV2"}) out.remove(QLatin1String(tag));
    return out.trimmed();
}

// Returns the new row's id, which the caller needs for the slot links. No look is taken for an
// earlier diagram of the same name, so insert and link belong in one transaction or savepoint, or
// a failed link would leave an unlinked diagram.
qint64 BookDatabaseManager::_save_single_diagram(Connection &c, qint64 book_id, const QString &name, const QString &sgf,
                                                 int width, int height) {
    return c
        .run("INSERT INTO Book_Dias (Book_ID, Dia_Name, SGF, Symmetry, W, H) VALUES (?, ?, ?, 0, ?, ?)",
             {book_id, name, sgf, width, height})
        .last_insert_id.toLongLong();
}

// A row that would break a unique key is ignored, so an existing page keeps its Num_Dias. The row
// has to be there before _update_page_diagram_count, whose UPDATE does nothing for a missing page.
void BookDatabaseManager::_ensure_page_exists(Connection &c, qint64 book_id, int page) {
    c.run("INSERT OR IGNORE INTO Book_Pages (Book_ID, N_Page, Num_Dias) VALUES (?, ?, 0)", {book_id, page});
}

// Counts the page's slot rows whether or not they hold a diagram: a page with 10 slots, 3 of them
// linked, gets 10. The placeholders are positional, so book and page are bound twice, first for
// the subquery.
void BookDatabaseManager::_update_page_diagram_count(Connection &c, qint64 book_id, int page) {
    c.run("UPDATE Book_Pages SET Num_Dias = (SELECT COUNT(*) FROM Book_Pages_Dias WHERE Book_ID = ? AND N_Page = ?) "
          "WHERE Book_ID = ? AND N_Page = ?",
          {book_id, page, book_id, page});
}

// The work sits in a free function because _create_links_new, which is not a member, needs it too
// and cannot reach this private method.
void BookDatabaseManager::_assign_slot(Connection &c, qint64 slot_id, qint64 dia_id, int variant) {
    assign_slot_row(c, slot_id, dia_id, variant);
}

// The returned function walks forward through the pages and loads a page's slots when it first
// gets there. If page 7 has slots 41 and 42 and page 8 has slot 50, three calls give 41, 42 and
// 50, and a fourth asks for page 9. The query does not look at Dia_ID, so slots linked earlier are
// handed out again. The connection is captured by reference and must outlive the function.
std::function<PageSlot()> BookDatabaseManager::_make_slot_fetcher(Connection &c, qint64 book_id, int start_page,
                                                                  const QString &slot_kind) {
    struct State {
        int page;
        std::map<int, std::deque<std::pair<qint64, QVariant>>> queues;
    };
    // Held by shared pointer, so copies of the returned std::function continue one sequence
    // instead of each starting again at start_page.
    auto state = std::make_shared<State>(State{start_page, {}});
    return [&c, book_id, slot_kind, state]() -> PageSlot {
        for (int tries = 0; tries < 2000; ++tries) {
            auto it = state->queues.find(state->page);
            if (it == state->queues.end()) {
                std::deque<std::pair<qint64, QVariant>> queue;
                for (const auto &r : c.run("SELECT Page_Dia_ID, N_Position FROM Book_Pages_Dias WHERE Book_ID = ? AND "
                                           "N_Page = ? ORDER BY N_Position, Page_Dia_ID",
                                           {book_id, state->page})
                                         .rows)
                    queue.emplace_back(r[0].toLongLong(), r[1]);
                // A page without slots ends the sequence with an error; it is not stepped over.
                // With slots on pages 5 and 7 but none on 6, the call after the last slot of page
                // 5 throws. Nothing is checked in advance, so this can come up after many slots
                // have been assigned, and the caller's transaction has to undo those.
                if (queue.empty()) {
                    log().warning(QStringLiteral("[DB_SLOT] No slots defined for Book_ID=%1, N_Page=%2 (%3)")
                                      .arg(book_id)
                                      .arg(state->page)
                                      .arg(slot_kind));
                    throw core::RuntimeError(
                        QStringLiteral("No slots defined for Book_ID=%1, N_Page=%2").arg(book_id).arg(state->page));
                }
                it = state->queues.emplace(state->page, std::move(queue)).first;
            }
            if (it->second.empty()) {
                ++state->page;
                continue;
            }
            // These are copies, not references into the queue, since pop_front destroys the front
            // element.
            const auto [id, position] = it->second.front();
            it->second.pop_front();
            // Built before the page number moves on, so the last slot of a page still reports its
            // own page.
            const PageSlot slot{state->page, id, position};
            if (it->second.empty()) ++state->page;
            return slot;
        }
        throw core::RuntimeError(QStringLiteral("Unable to locate an available slot in Book_Pages_Dias"));
    };
}

// On a refusal the connection is closed here, last_error_ is set and null is returned. On success
// the caller owns the closing. Errors thrown by the connection itself pass through, so the callers
// run this inside their try blocks.
ConnectionPtr BookDatabaseManager::open_checked(qint64 book_id, const QString &tag) {
    ConnectionPtr c = Connection::open_sqlite(db_path_);
    for (const char *table : LEGACY_TABLES) {
        if (resolve_table_name(c, QLatin1String(table)).isEmpty()) {
            last_error_ = QStringLiteral("Table %1 not found in database %2").arg(QLatin1String(table), db_path_);
            log().error(tag + u' ' + last_error_);
            c->close();
            return nullptr;
        }
    }
    if (c->run("SELECT 1 FROM Books WHERE Book_ID = ?", {book_id}).rows.isEmpty()) {
        last_error_ = QStringLiteral("Book with ID %1 not found in Books table").arg(book_id);
        log().error(tag + u' ' + last_error_);
        c->close();
        return nullptr;
    }
    return c;
}

bool BookDatabaseManager::save_zev1_tasks(qint64 book_id, const QList<Zev1Task> &tasks, int question_start_page,
                                          int answer_start_page, int board_width, int board_height) {
    const QString tag = QStringLiteral("[DB_SAVE_ZEV1]");
    // An empty last_error_ stands for "no objection" in the checks below, so text left from an
    // earlier call would make this one fail.
    last_error_.clear();
    log().info(QStringLiteral("[DB_SAVE_ZEV1] Saving %1 tasks to book %2 (questions from %3, answers from %4, board "
                              "size %5x%6)")
                   .arg(tasks.size())
                   .arg(book_id)
                   .arg(question_start_page)
                   .arg(answer_start_page)
                   .arg(board_width)
                   .arg(board_height));
    // The first reason that applies is the one reported. These checks need no connection, so a
    // refusal here leaves the database untouched.
    if (tasks.isEmpty()) {
        last_error_ = QStringLiteral("No tasks provided – nothing to save");
    } else if (!QFileInfo(db_path_).isFile()) {
        last_error_ = QStringLiteral("Database not found at ") + db_path_;
    } else if (question_start_page <= 0 || answer_start_page <= 0) {
        last_error_ = QStringLiteral("Start pages must be positive integers");
    }
    if (!last_error_.isEmpty()) {
        log().warning(tag + u' ' + last_error_);
        return false;
    }
    // Lives outside the try block so that the failure path at the end can still close it.
    ConnectionPtr c;
    try {
        c = open_checked(book_id, tag);
        if (!c) return false;
        QList<Zev1Task> ordered = tasks;
        // Slots are handed out in task number order, whatever the order of the input. The sort is
        // stable, so tasks with equal numbers keep their input order, and it works on a copy
        // because the caller's list is const.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Zev1Task &a, const Zev1Task &b) { return a.task_num < b.task_num; });
        {
            // This scope makes the save all or nothing: its normal end commits, an exception
            // undoes the diagrams, links and counts together. It also ends the two slot functions,
            // which refer to the connection.
            Transaction transaction(*c);
            const auto questions = _make_slot_fetcher(*c, book_id, question_start_page, QStringLiteral("questions"));
            const auto answers = _make_slot_fetcher(*c, book_id, answer_start_page, QStringLiteral("answers"));
            // Slot ids handed out in this run by either sequence. With 10 slots a page, questions
            // from page 1, answers from page 3 and one answer per task, the question of task 21
            // meets the slot that holds task 1's answer, and the save is abandoned.
            QSet<qint64> taken;
            std::set<int> pages;
            const auto take = [&](const std::function<PageSlot()> &next) {
                const PageSlot slot = next();
                // The two sequences know nothing of each other: one slot handed to both would lose
                // the question under an answer.
                if (taken.contains(slot.page_dia_id))
                    throw core::RuntimeError(QStringLiteral("Question and answer pages overlap at page %1; choose a "
                                                            "later answer start page.")
                                                 .arg(slot.page));
                taken.insert(slot.page_dia_id);
                // Slots can exist for a page that has no Book_Pages row, so the row is ensured
                // here. The set keeps each touched page once for the recount at the end.
                _ensure_page_exists(*c, book_id, slot.page);
                pages.insert(slot.page);
                return slot;
            };
            int saved = 0;
            for (const Zev1Task &task : ordered) {
                const int n = task.task_num;
                // Skipped before any slot is drawn, so an empty task leaves no gap on the question
                // or answer pages. It is not a failure: a run in which every task is empty still
                // returns true.
                if (task.sgf_content.trimmed().isEmpty()) {
                    log().warning(QStringLiteral("[DB_SAVE_ZEV1] Task %1 has empty SGF content – skipped").arg(n));
                    continue;
                }
                // The number is padded to three digits: task 7 becomes "ZEV-1 задача 007", while
                // 1234 stays as it is.
                const QString name = task.dia_name.isEmpty()
                                         ? QStringLiteral("ZEV-1 задача %1").arg(n, 3, 10, QChar(u'0'))
                                         : task.dia_name;
                int w = board_width, h = board_height;
                // The SGF's own size is used only when the caller passes 0 for a side, and then
                // for both: 0 by 13 does not keep the 13. The default arguments are 19 by 19, so a
                // call without sizes does not read it.
                if (w == 0 || h == 0) {
                    const auto size = _extract_board_size(task.sgf_content);
                    w = size.first;
                    h = size.second;
                }
                // A task without answers is given one made-up text, so it still takes one answer
                // slot. The texts themselves go only to the log here; what reaches the tables is
                // how many there are.
                const QStringList task_answers = task.answers.isEmpty() ? QStringList{QStringLiteral("Ответ %1").arg(n)}
                                                                        : task.answers;
                log().info(QStringLiteral("[DB_SAVE_ZEV1] Task %1: found %2 answers: %3")
                               .arg(n)
                               .arg(task_answers.size())
                               .arg(answers_for_log(task_answers)));
                const qint64 dia = _save_single_diagram(*c, book_id, name, task.sgf_content, w, h);
                const PageSlot q = take(questions);
                _assign_slot(*c, q.page_dia_id, dia, 0);
                // Counting starts at 1 because variant 0 marks the question. A task with three
                // answers fills three answer slots, N_Var 1 to 3, all pointing to the same diagram
                // as the question.
                for (qsizetype k = 1; k <= task_answers.size(); ++k)
                    _assign_slot(*c, take(answers).page_dia_id, dia, static_cast<int>(k));
                log().info(QStringLiteral("[DB_SAVE_ZEV1] Saved Dia_ID=%1 for task %2 (Q: page %3 pos %4, answers=%5)")
                               .arg(dia)
                               .arg(n)
                               .arg(q.page)
                               .arg(q.position.toString())
                               .arg(task_answers.size()));
                ++saved;
            }
            // Done once per page after the links are made, and still inside the transaction, so
            // the counts are committed or undone with them.
            for (const int page : pages) _update_page_diagram_count(*c, book_id, page);
            log().info(QStringLiteral("[DB_SAVE_ZEV1] Completed saving %1 tasks with %2 page updates")
                           .arg(saved)
                           .arg(pages.size()));
        }
        c->close();
        log().info(QStringLiteral("[DB_SAVE_ZEV1] Database connection closed"));
        return true;
    } catch (const core::Error &e) {
        // By now unwinding has ended the transaction, so closing the connection below does not cut
        // into an open one.
        last_error_ = e.message();
        log().error(QStringLiteral("[DB_SAVE_ZEV1] Error while saving ZEV-1 tasks: ") + e.message());
    }
    // Null when opening threw or open_checked refused; in the second case the function has already
    // returned.
    if (c) {
        c->close();
        log().info(QStringLiteral("[DB_SAVE_ZEV1] Database connection closed"));
    }
    return false;
}

namespace {

// The block linking of the two-page scheme: entries (page, problem, diagram).
void _create_links_new(Connection &c, qint64 book_id, const std::map<int, std::vector<std::pair<int, qint64>>> &by_page,
                       size_t entries, QList<int> &skipped) {
    // Takes the pages in pairs, so by_page must hold both pages of each block, as
    // save_problems_to_database fills it. Problems A, B and C from page 1 give pages 1 and 2 with
    // A and B, then pages 3 and 4 with C alone. Odd counts only cause warnings.
    log().info(QStringLiteral("[DB_SAVE] Creating links for %1 diagrams to existing pages").arg(entries));
    std::vector<int> pages;
    for (const auto &[page, list] : by_page) pages.push_back(page);
    for (size_t i = 0; i < pages.size(); i += 2) {
        const int p1 = pages[i];
        const bool has_second = i + 1 < pages.size();
        const auto &problems = by_page.at(p1);
        if (has_second && by_page.at(pages[i + 1]).size() != problems.size())
            log().warning(QStringLiteral("[DB_SAVE] Block pages %1, %2 have different diagram counts: %3 vs %4")
                              .arg(p1)
                              .arg(pages[i + 1])
                              .arg(problems.size())
                              .arg(by_page.at(pages[i + 1]).size()));
        if (problems.size() != 2)
            log().warning(QStringLiteral("[DB_SAVE] Block starting at page %1 has %2 diagrams, expected 2")
                              .arg(p1)
                              .arg(problems.size()));
        log().info(QStringLiteral("[DB_SAVE] Processing block: pages %1-%2 with %3 diagrams")
                       .arg(p1)
                       .arg(has_second ? QString::number(pages[i + 1]) : QStringLiteral("N/A"))
                       .arg(problems.size()));
        // Ordered by problem number, which decides who gets the first slots. The first page's list
        // serves both sides of the block.
        std::vector<std::pair<int, qint64>> sorted = problems;
        std::sort(sorted.begin(), sorted.end());
        for (int side = 0; side < (has_second ? 2 : 1); ++side) {
            const int page = side == 0 ? p1 : pages[i + 1];
            // Only this side of the block is passed over; the other page is still linked and the
            // diagrams stay in Book_Dias. Pages are visited in ascending order, which keeps the
            // skipped list ascending.
            if (c.run("SELECT 1 FROM Book_Pages WHERE Book_ID = ? AND N_Page = ?", {book_id, page}).rows.isEmpty()) {
                log().warning(
                    QStringLiteral("[DB_SAVE] Page %1 does not exist for Book %2, skipping").arg(page).arg(book_id));
                skipped << page;
                continue;
            }
            // Here slots are taken in id order even where N_Position exists, unlike in the file
            // import.
            const QList<qint64> slot_ids = page_slots(c, book_id, page, false);
            log().info(QStringLiteral("[DB_SAVE] Found %1 existing records on page %2").arg(slot_ids.size()).arg(page));
            if (slot_ids.isEmpty()) {
                log().warning(
                    QStringLiteral("[DB_SAVE] No records found on page %1, page not scanned yet, skipping").arg(page));
                skipped << page;
                continue;
            }
            // Runs on across the problems of the page, so each link takes the following slot.
            qsizetype next = 0;
            int updated = 0;
            for (const auto &[problem, dia] : sorted) {
                for (const int variant : side == 0 ? std::vector<int>{0} : std::vector<int>{1, 2}) {
                    // Leaves only the inner loop, but the remaining problems stop here too, as
                    // next no longer changes. An answer page with three slots gets (A, 1), (A, 2)
                    // and (B, 1), and (B, 2) is dropped. Slots beyond the last link are left
                    // untouched.
                    if (next >= slot_ids.size()) break;
                    assign_slot_row(c, slot_ids[next++], dia, variant);
                    ++updated;
                }
            }
            log().info(QStringLiteral("[DB_SAVE] Updated %1 existing records on page %2 (%3 page of block)")
                           .arg(updated)
                           .arg(page)
                           .arg(side == 0 ? "first" : "second"));
        }
    }
}

} // namespace

bool BookDatabaseManager::save_problems_to_database(qint64 book_id, const std::map<int, QString> &problems,
                                                    int start_page, const QString &) {
    const QString tag = QStringLiteral("[DB_SAVE]");
    last_error_.clear();
    // Cleared before the checks, so a refused save does not show the pages of an earlier one.
    skipped_pages_.clear();
    log().info(QStringLiteral("[DB_SAVE] Using database path: ") + db_path_);
    if (!QFileInfo(db_path_).isFile()) {
        last_error_ = QStringLiteral("Database not found at ") + db_path_;
        log().error(tag + u' ' + last_error_);
        log().error(QStringLiteral("[DB_SAVE] Please create the database first using the Books DB Manager"));
        return false;
    }
    ConnectionPtr c;
    try {
        c = open_checked(book_id, tag);
        if (!c) return false;
        log().info(QStringLiteral("[DB_SAVE] Starting database save: %1 tasks to Book_ID=%2")
                       .arg(problems.size())
                       .arg(book_id));
        log().info(QStringLiteral("[DB_SAVE] Starting from page number: %1").arg(start_page));
        {
            Transaction transaction(*c);
            std::map<int, std::vector<std::pair<int, qint64>>> by_page;
            size_t entries = 0;
            // Counts the problems saved, not their numbers. Empty ones do not raise it, so the
            // blocks stay packed: if problem 2 is empty, problems 1 and 3 share the first block.
            int k = 0;
            for (const auto &[n, sgf] : problems) {
                log().info(QStringLiteral("[DB_SAVE] Processing task %1").arg(n));
                if (sgf.trimmed().isEmpty()) {
                    log().warning(QStringLiteral("[DB_SAVE] Task %1 has empty SGF content, skipping").arg(n));
                    continue;
                }
                const auto [w, h] = _extract_board_size(sgf);
                const qint64 dia = _save_single_diagram(*c, book_id, QStringLiteral("Задача %1").arg(n), sgf, w, h);
                // The integer division puts two problems in a block and each block advances by two
                // pages. From start_page 5, k = 0 and 1 give page 5, k = 2 and 3 give page 7.
                const int first = start_page + 2 * (k / 2);
                // One diagram row serves both pages; the answer page refers to it again under
                // other variants.
                by_page[first].emplace_back(n, dia);
                by_page[first + 1].emplace_back(n, dia);
                // Counts page entries, two for each diagram, so three saved problems give 6 in the
                // log lines below.
                entries += 2;
                ++k;
                log().info(QStringLiteral("[DB_SAVE] Saved diagram for task %1, Dia_ID=%2, pages=%3,%4")
                               .arg(n)
                               .arg(dia)
                               .arg(first)
                               .arg(first + 1));
            }
            log().info(QStringLiteral("[DB_SAVE] Total diagrams created: %1").arg(entries));
            // No problems, or only empty ones, is still a success: the function warns, links
            // nothing and returns true.
            if (entries > 0) {
                log().info(QStringLiteral("[DB_SAVE] Starting diagram links creation..."));
                _create_links_new(*c, book_id, by_page, entries, skipped_pages_);
                log().info(QStringLiteral("[DB_SAVE] Diagram links creation completed"));
            } else {
                log().warning(QStringLiteral("[DB_SAVE] No diagrams created, skipping links creation"));
            }
            log().info(QStringLiteral("[DB_SAVE] Successfully saved %1 diagrams with new schema").arg(entries));
        }
        c->close();
        log().info(QStringLiteral("[DB_SAVE] Database connection closed"));
        return true;
    } catch (const core::Error &e) {
        // The rollback does not reach skipped_pages_: pages noted before the error remain listed.
        last_error_ = e.message();
        log().error(QStringLiteral("[DB_SAVE] Error saving to database: ") + e.message());
    }
    if (c) {
        c->close();
        log().info(QStringLiteral("[DB_SAVE] Database connection closed"));
    }
    return false;
}

// Lays one flat list of links over the book's slots from start_page on, without looking at page
// borders. The links fall on the intended pages only if question pages have two slots and answer
// pages four; with three slots on a question page, (A, 1) would land there. Of each pair in
// diagrams only the second value, the diagram id, is used.
void BookDatabaseManager::_create_page_links_new_scheme(Connection &c, qint64 book_id,
                                                        const QList<std::pair<int, qint64>> &diagrams, int start_page) {
    log().info(QStringLiteral("[PAGE_LINKS] Updating page links for %1 diagrams starting from page %2")
                   .arg(diagrams.size())
                   .arg(start_page));
    if (diagrams.isEmpty()) {
        log().warning(QStringLiteral("[PAGE_LINKS] No diagrams provided, nothing to link"));
        return;
    }
    const auto rows = c.run("SELECT Page_Dia_ID, Dia_ID, N_Var FROM Book_Pages_Dias WHERE Book_ID = ? AND N_Page >= ? "
                            "ORDER BY N_Page, Page_Dia_ID",
                            {book_id, start_page})
                          .rows;
    log().info(QStringLiteral("[PAGE_LINKS] Found %1 existing page links to update").arg(rows.size()));
    if (rows.isEmpty()) {
        log().warning(
            QStringLiteral("[PAGE_LINKS] No existing page links found starting from page %1").arg(start_page));
        return;
    }
    // A full pair gives six links, two for the question page and four for the answer page; a last
    // single diagram gives three. Three diagrams therefore need 6 + 3 = 9 slots.
    QList<std::pair<qint64, int>> assignments;
    for (qsizetype i = 0; i < diagrams.size(); i += 2) {
        const qint64 a = diagrams[i].second;
        if (i + 1 < diagrams.size()) {
            const qint64 b = diagrams[i + 1].second;
            assignments << std::pair{a, 0} << std::pair{b, 0} << std::pair{a, 1} << std::pair{a, 2} << std::pair{b, 1}
                        << std::pair{b, 2};
        } else {
            assignments << std::pair{a, 0} << std::pair{a, 1} << std::pair{a, 2};
        }
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qint64 id = rows[i][0].toLongLong();
        // Surplus slots keep the link they had. In the opposite case, more links than slots, the
        // loop ends with the rows and the remaining links are not made.
        if (i >= assignments.size()) {
            log().warning(QStringLiteral("[UPDATE] No new assignment for existing Page_Dia_ID=%1").arg(id));
            continue;
        }
        const auto [dia, variant] = assignments[i];
        // The old values come from the rows read before the first update, so the log shows each
        // slot as it was.
        log().info(QStringLiteral("[UPDATE] Page_Dia_ID=%1: Dia_ID %2->%3, N_Var %4->%5")
                       .arg(id)
                       .arg(rows[i][1].toString())
                       .arg(dia)
                       .arg(rows[i][2].toString())
                       .arg(variant));
        _assign_slot(c, id, dia, variant);
    }
    log().info(QStringLiteral("[PAGE_LINKS] Completed updating page links"));
}

} // namespace eklo::book
