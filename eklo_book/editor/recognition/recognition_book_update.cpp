/*
 * Writes a batch of recognised SGFs into the diagram rows that the book's page slots already link
 * to, inside one transaction. Each slot's variant number tells an answer from a task or plain
 * diagram; for tasks and answers a merged SGF is joined from the root of one text and the branches
 * of another. Results are handled in list order on one cursor, so a later one reads the rows and
 * links an earlier one has written. Slots that cannot be filled are listed as skipped.
 */
#include "eklo_book/editor/recognition/recognition_book_update.h"

#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/slots/book_sgf_merge.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/slots/task_answer_links.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/trace_points.h"

#include <QRegularExpression>
#include <QSet>

namespace eklo::book {

namespace {

const core::Logger &logger() {
    static const core::Logger log = core::get_logger(QStringLiteral("eklo.book.editor.recognition_book_update"));
    return log;
}

// Marks an SGF that the pairing rules below leave alone: a row containing it is not taken as the
// previous page's task, not gathered as a task's answer, and not overwritten when its slot is an
// answer without a usable task.
const QString FRAME_MARK = QStringLiteral("EKFR[");

struct Parts {
    QString root; // without its ";", trimmed
    QStringList branches;
};

Parts split_sgf(const QString &sgf, const QString &no_root_message) {
    EKLO_TRACE_POINT();
    QString content = _sgf_outer_collection_content(sgf);
    qsizetype lead = 0;
    while (lead < content.size() && content[lead].isSpace()) ++lead;
    content = content.mid(lead);
    if (!content.startsWith(u';')) throw core::ValueError(no_root_message);
    const qsizetype end = _sgf_root_node_end(content);
    // The root node fills [0, end) with its semicolon at 0, so its text is end - 1 characters from
    // index 1. For the content ";SZ[19];B[aa]" end is 7, the root becomes "SZ[19]", and ";B[aa]"
    // goes on as the branch part.
    return {content.mid(1, end - 1).trimmed(), _sgf_merge_branch_payloads(content.mid(end))};
}

QString join_sgf(const QString &root, const QStringList &branches) {
    QString out = QStringLiteral("(;") + root;
    if (!branches.isEmpty()) out += u'\n' + branches.join(u'\n');
    return out + QStringLiteral(")\n");
}

struct TakenLink {
    qint64 link_id = 0;
    qint64 diagram_id = 0;
    int n_var = 0;
};

// The reads of one update, all on the caller's transaction.
class BookReads {
public:
    BookReads(Connection &connection, Cursor &cursor, const SlotDbConfig &config, qint64 book_id)
        : connection_(connection), cursor_(cursor), config_(config), book_id_(book_id),
          links_(_dgr_table_name(config, QStringLiteral("page_diagram_links"))),
          pages_(_dgr_table_name(config, QStringLiteral("book_pages"))),
          diagrams_(_dgr_table_name(config, QStringLiteral("book_diagrams"))), p_(_dgr_placeholder(config)) {}

    std::optional<SlotLink> link_at(int page, int position) {
        auto link = _dgr_existing_link(cursor_, config_, book_id_, page, position);
        // A link without a diagram counts as no link, which lets the callers dereference
        // diagram_id without a check.
        if (link && !link->diagram_id) return std::nullopt;
        return link;
    }
    int n_var_of(qint64 link_id) {
        const auto row = cursor_.execute("SELECT n_var FROM " + links_ + " WHERE link_id = " + p_, {link_id})
                             .fetchone();
        return row ? (*row)[0].toInt() : 0;
    }
    QString sgf_of(qint64 diagram_id) {
        const auto row = cursor_
                             .execute("SELECT sgf FROM " + diagrams_ + " WHERE diagram_id = " + p_ +
                                          " AND book_id = " + p_,
                                      {diagram_id, book_id_})
                             .fetchone();
        return row ? (*row)[0].toString() : QString();
    }
    // Links of the book that show the diagram: (link id, page number, position, variant), by link id.
    QList<std::tuple<qint64, int, int, int>> users_of(qint64 diagram_id) {
        QList<std::tuple<qint64, int, int, int>> out;
        const auto rows = cursor_
                              .execute("SELECT pdl.link_id, bp.page_number, pdl.position_on_page, pdl.n_var FROM " +
                                           links_ + " pdl JOIN " + pages_ +
                                           " bp ON bp.page_id = pdl.page_id WHERE bp.book_id = " + p_ +
                                           " AND pdl.diagram_id = " + p_ + " ORDER BY pdl.link_id",
                                       {book_id_, diagram_id})
                              .fetchall();
        for (const Row &r : rows) out.append({r[0].toLongLong(), r[1].toInt(), r[2].toInt(), r[3].toInt()});
        return out;
    }
    // A slot reader whose failure must not spoil the transaction: nothing then.
    template <class F>
    auto guarded(const QString &what, F &&f) -> decltype(f()) {
        try {
            // PostgreSQL rejects further statements after an error until the transaction goes back
            // to a savepoint, so the lookup runs inside one. The failure is logged, an empty value
            // is returned, and the update goes on with its next way of finding the answer.
            Savepoint sp(connection_, QStringLiteral("recognition_lookup"));
            return f();
        } catch (const std::exception &e) {
            logger().debug(QStringLiteral("[BATCH_RECOGNITION] %1 failed: %2").arg(what, QString::fromUtf8(e.what())));
            return {};
        }
    }

private:
    Connection &connection_;
    Cursor &cursor_;
    const SlotDbConfig &config_;
    qint64 book_id_;
    QString links_, pages_, diagrams_, p_;
};

} // namespace

QString _merge_recognized_answer_variation(const QString &task_sgf, const QString &answer_sgf, int n_var) {
    EKLO_TRACE_POINT();
    const QString message = QStringLiteral("task or answer SGF has no root node");
    Parts task = split_sgf(task_sgf, message);
    const Parts answer = split_sgf(answer_sgf, message);
    if (answer.branches.isEmpty()) throw core::ValueError(QStringLiteral("recognized answer SGF has no move branch"));
    // Variant numbers count from 1, so n_var 2 is index 1; 0 and 1 both mean the first branch.
    // With two task branches n_var 2 replaces the second by the answer's first branch; with one,
    // index 1 is past the end and all the answer's branches are appended.
    const qsizetype index = std::max(0, n_var - 1);
    if (index < task.branches.size()) task.branches[index] = answer.branches.first();
    else task.branches += answer.branches;
    return join_sgf(task.root, task.branches);
}

QString _merge_recognized_task_position(const QString &existing_sgf, const QString &recognized_task_sgf) {
    EKLO_TRACE_POINT();
    const QString message = QStringLiteral("existing or recognized task SGF has no root node");
    const Parts existing = split_sgf(existing_sgf, message);
    const Parts recognized = split_sgf(recognized_task_sgf, message);
    // Only the root is taken from the recognised text: moves it may carry are dropped, and the
    // branches already stored are kept, now starting from the new position.
    return join_sgf(recognized.root, existing.branches);
}

bool recognized_sgf_has_move(const QString &sgf) {
    // The B or W must follow a semicolon or a closing bracket, so ";B[dd]" and "C[x]W[dd]" match
    // while setup stones such as "AB[dd]" do not. Two letters from a to s cover a 19-line board;
    // an empty value or "tt" is a pass and does not match.
    static const QRegularExpression move(QStringLiteral("[;\\]]\\s*[BW]\\s*\\[[a-s]{2}\\]"));
    return move.match(sgf).hasMatch();
}

RecognitionBookUpdate _replace_batch_recognized_diagrams_in_book(const RecognitionBookTarget &target,
                                                                 const QList<RecognizedDiagram> &recognized_items,
                                                                 bool link_answers_to_tasks) {
    EKLO_TRACE_POINT();
    RecognitionBookUpdate result;
    if (recognized_items.isEmpty()) return result;
    if (!target.book_id) {
        result.skipped.append(QStringLiteral("no current book"));
        return result;
    }
    const qint64 book_id = *target.book_id;
    int updated = 0, linked = 0, detached = 0;
    try {
        on_books_connection(target.open_connection, [&](BooksConnection &books) {
            // Work pending on the connection is committed first, so the new transaction starts on
            // its own. The immediate lock is asked for before the reads that decide what is
            // written.
            if (books.connection->in_transaction()) books.connection->commit();
            Transaction tx(books.connection, TransactionLock::Immediate);
            Cursor cursor = books.connection->cursor();
            for (const char *table : {"book_pages", "book_diagrams", "page_diagram_links"})
                if (!_viewer_table_exists(cursor, QString::fromLatin1(table), books.config))
                    throw core::RuntimeError(QStringLiteral("book diagram tables are unavailable"));
            const SlotDbConfig &config = books.config;
            BookReads reads(*books.connection, cursor, config, book_id);

            QList<TaskAnswerTarget> groups;
            try {
                // The contents are only one source of task and answer pairs. If reading them
                // fails, groups stays empty and the other rules still apply.
                Savepoint sp(*books.connection, QStringLiteral("recognition_toc"));
                groups = _book_task_answer_targets(cursor, config, book_id);
            } catch (const std::exception &e) {
                logger().debug(QStringLiteral("[BATCH_RECOGNITION] TOC task/answer lookup failed: %1")
                                   .arg(QString::fromUtf8(e.what())));
                groups.clear();
            }

            auto write_row = [&](qint64 diagram_id, const QString &dia_name, const QString &sgf) {
                _dgr_update_diagram_row(cursor, config, book_id, diagram_id, dia_name, sgf,
                                        QStringLiteral("recognized_sgf"));
            };

            for (const RecognizedDiagram &item : recognized_items) {
                const int page = item.page;
                const int position = item.index;
                const QString name = item.name.isEmpty() ? QStringLiteral("diagram") : item.name;
                // The printed caption is preferred, then the batch name, then a generated one:
                // book 7, page 12, position 3 gives "book_7_p012_03".
                const QString dia_name = !item.caption.trimmed().isEmpty() ? item.caption.trimmed()
                                         : !item.name.isEmpty()            ? item.name
                                                                           : QStringLiteral("book_%1_p%2_%3")
                                                                      .arg(book_id)
                                                                      .arg(page, 3, 10, QChar(u'0'))
                                                                      .arg(position, 2, 10, QChar(u'0'));
                const auto link = reads.link_at(page, position);
                if (!link) {
                    result.skipped.append(QStringLiteral("%1: page %2, position %3 has no markup link")
                                              .arg(name)
                                              .arg(page)
                                              .arg(position));
                    continue;
                }
                const qint64 own_diagram = *link->diagram_id;
                // The variant expected for the slot comes first; the number stored in the link is
                // used only when the lookup gives none or fails.
                const auto expected = reads.guarded(QStringLiteral("variant lookup"), [&] {
                    return _dgr_expected_n_var_for_slot(cursor, config, book_id, page, position);
                });
                const int n = expected ? *expected : reads.n_var_of(link->link_id);

                // Above 0 the slot is an answer, and its task is looked for in three steps:
                // another link to the same diagram with variant 0, the task named by the task
                // lookup, and, when the option is on and the page is even, the same position one
                // page back.
                if (n > 0) {
                    std::optional<SlotLink> task;
                    for (const auto &[other, other_page, other_position, other_var] : reads.users_of(own_diagram)) {
                        if (other != link->link_id && other_var == 0) {
                            task = SlotLink{other, own_diagram};
                            break;
                        }
                    }
                    if (!task) {
                        const auto toc_task = reads.guarded(QStringLiteral("task lookup"), [&] {
                            return _dgr_task_target_for_answer(cursor, config, book_id, page, position);
                        });
                        if (toc_task) task = reads.link_at(toc_task->page, toc_task->position);
                    }
                    if (!task && link_answers_to_tasks && page % 2 == 0) {
                        const auto previous = reads.link_at(page - 1, position);
                        if (previous && !reads.sgf_of(*previous->diagram_id).contains(FRAME_MARK)) task = previous;
                    }
                    const QString task_sgf = task ? reads.sgf_of(*task->diagram_id) : QString();
                    // The answer goes into the task's row as a branch and the slot's link is moved
                    // to that row with variant n, so both slots show one diagram and a later root
                    // change reaches both.
                    if (task && task_sgf.trimmed().startsWith(u'(')) {
                        const QString merged = _merge_recognized_answer_variation(task_sgf, item.sgf, n);
                        write_row(*task->diagram_id, dia_name, merged);
                        _dgr_update_link(cursor, config, link->link_id, *task->diagram_id, n);
                        ++updated;
                        ++linked;
                        continue;
                    }
                    // Without a usable task only a first variant in a row without the frame mark
                    // goes on, to be written like any other slot. The rest are skipped and keep
                    // their present link and row.
                    if (reads.sgf_of(own_diagram).contains(FRAME_MARK) || n > 1) {
                        result.skipped.append(
                            QStringLiteral("%1: matching task SGF is unavailable; answer was not detached").arg(name));
                        continue;
                    }
                }

                QList<SlotTarget> targets;
                for (const TaskAnswerTarget &group : groups) {
                    if (group.task.page == page && group.task.position == position) {
                        targets = group.answers;
                        break;
                    }
                }
                // Without a group from the contents an odd page is paired with the one after it: a
                // task at page 11, position 2 looks for its answer at page 12, position 2.
                if (targets.isEmpty() && link_answers_to_tasks && page % 2 == 1)
                    targets.append(SlotTarget{page + 1, position, {}, {}});
                QList<TakenLink> answers;
                QSet<qint64> taken;
                for (const SlotTarget &t : targets) {
                    const auto answer = reads.link_at(t.page, t.position);
                    if (!answer || taken.contains(answer->link_id)) continue;
                    const qint64 diagram = *answer->diagram_id;
                    if (reads.sgf_of(diagram).contains(FRAME_MARK)) continue;
                    bool shown_elsewhere = false;
                    // Writing a root changes every slot that shows the diagram, so an answer is
                    // left out when its diagram is the variant-0 picture of any slot but this one.
                    // That includes the answer's own link if it is stored with variant 0.
                    for (const auto &[user, user_page, user_position, user_var] : reads.users_of(diagram))
                        if (user_var == 0 && (user_page != page || user_position != position)) shown_elsewhere = true;
                    if (shown_elsewhere) continue;
                    taken.insert(answer->link_id);
                    answers.append({answer->link_id, diagram, reads.n_var_of(answer->link_id)});
                }
                if (!answers.isEmpty()) {
                    // The gathered links all end up on one row: the slot's own diagram if an
                    // answer already uses it, else the first answer's.
                    qint64 shared = answers.first().diagram_id;
                    for (const TakenLink &a : answers)
                        if (a.diagram_id == own_diagram) shared = own_diagram;
                    const QString merged = _merge_recognized_task_position(reads.sgf_of(shared), item.sgf);
                    write_row(shared, dia_name, merged);
                    _dgr_update_link(cursor, config, link->link_id, shared, 0);
                    for (const TakenLink &a : answers) _dgr_update_link(cursor, config, a.link_id, shared, a.n_var);
                    ++updated;
                    linked += int(answers.size());
                    continue;
                }

                // A slot with no answers to keep. If other slots show the row too, this link gets
                // its own copy first, so the write below does not change theirs.
                const auto [diagram, copied] = _dgr_detach_shared_link(cursor, config, book_id, link->link_id,
                                                                       own_diagram);
                if (copied) ++detached;
                write_row(diagram, dia_name, item.sgf);
                // An SGF with moves is linked as variant 1, a bare position as variant 0; the task
                // search above relies on that difference.
                _dgr_update_link(cursor, config, link->link_id, diagram, recognized_sgf_has_move(item.sgf) ? 1 : 0);
                ++updated;
            }
            tx.commit();
        });
        // Copied only after the commit has succeeded, so a failed update cannot report rows that
        // were never stored.
        result.updated = updated;
        result.linked_tasks = linked;
        result.detached = detached;
    } catch (const std::exception &e) {
        // Skipped messages gathered before the failure stay in the result, followed by the
        // database error; the exception itself does not reach the caller.
        result.updated = result.linked_tasks = result.detached = 0;
        const QString message = QString::fromUtf8(e.what());
        // Read before anything else traced runs (the rollback and the log below do not trace).
        const QString trace = core::failure_trace_text();
        result.skipped.append(QStringLiteral("database update failed: %1").arg(message));
        logger().error(QStringLiteral("[BATCH_RECOGNITION] Failed to replace diagrams in current book: %1\n%2")
                           .arg(message, trace.isEmpty() ? QStringLiteral("  (no traced frames)") : trace));
    }
    return result;
}

} // namespace eklo::book
