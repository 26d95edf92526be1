/*
 * Stores the edited problem's SGF in one slot of a book and re-points the slot's existing link at
 * the record holding it. The constructor takes over the connection and, on PostgreSQL, locks the
 * book. write() then settles the target record, asks the user where a choice is open, writes
 * record, translations, link and task family in one transaction, commits and reads the result
 * back. close() and abandon() drop the shared connection, so write() has to come before either.
 */
#include "eklo_problems/input_window/book_save.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_problems/input_window/book_slot_list.h"
#include "eklo_problems/input_window/book_slot_rules.h"

#include <QRegularExpression>

#include <algorithm>

namespace eklo::problems::input_window {

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input_window");
    return l;
}

// An empty value takes the editor's fallback, while text that is no whole number skips it and
// gives otherwise. With the editor on page 12, an empty page gives 12 and "abc" gives 1.
int whole_or(const QVariant &value, std::optional<int> fallback, int otherwise) {
    if (!value.isValid() || value.isNull() || value.toString().trimmed().isEmpty()) {
        if (fallback) return *fallback;
        return otherwise;
    }
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : otherwise;
}

// Empty or unreadable text keeps the current size; the result is then forced into 5 to 25, so "3"
// gives 5 and "40" gives 25.
int board_dimension(const QVariant &value, int current) {
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return std::clamp(ok ? n : current, 5, 25);
}
} // namespace

// Eight places give the first six followed by " and 2 more"; an empty list gives an empty text.
QString shared_places_text(const QList<SlotRef> &places) {
    QStringList shown;
    for (qsizetype i = 0; i < std::min<qsizetype>(6, places.size()); ++i) {
        shown << QStringLiteral("p. %1 #%2 (Var %3)")
                     .arg(places[i].page_number)
                     .arg(places[i].position)
                     .arg(places[i].variant);
    }
    QString text = shown.join(QStringLiteral(", "));
    if (places.size() > 6) text += QStringLiteral(" and %1 more").arg(places.size() - 6);
    return text;
}

// The lock is taken for this book_id, whereas write() works on the book of its context, so both
// have to name the same book for the lock to cover the save.
BookDiagramSave::BookDiagramSave(book::ConnectionPtr connection, const QString &schema, qint64 book_id)
    : adapter_(std::move(connection), schema), book_id_(book_id) {
    // With commits by the repository itself, a cancelled or failing save could leave its first
    // writes behind; write() commits once for all of them.
    if (adapter_.repository) adapter_.repository->set_commit_writes(false);
    // First of the save's own statements: the transaction it begins lasts until the save ends.
    if (adapter_.is_postgresql) lock_problem_book(*adapter_.conn, book_id_);
}

// An exception leaving a destructor would end the program, so a failed rollback or close is logged
// instead.
BookDiagramSave::~BookDiagramSave() {
    try {
        abandon();
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Closing the book save failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

void BookDiagramSave::abandon() {
    if (!adapter_.conn) return;
    if (adapter_.conn->in_transaction()) adapter_.conn->rollback();
    close();
}

// The cleared pointer marks the save as finished: abandon(), the destructor and repeated calls
// test it and do nothing more.
void BookDiagramSave::close() {
    if (!adapter_.conn) return;
    adapter_.conn->close();
    adapter_.conn.reset();
}

BookSaveOutcome BookDiagramSave::write(const BookSaveContext &context, const BookSaveParameters &parameters,
                                       const BookSgfWriter &make_sgf, BookSaveQuestions &questions) {
    DatabaseAdapter &db = adapter_;
    const qint64 book = context.book_id;
    BookSaveOutcome out;
    // The target slot, pinned by a recognition target when there is one.
    const BookSaveTarget target = resolve_book_save_target(
        context.recognition_target, whole_or(parameters.page, context.page_num, 1),
        whole_or(parameters.position, context.dia_position, 1),
        whole_or(parameters.variant, context.n_var.value_or(0), 0), parameters.share);
    const int page = target.page, position = target.position, variant = target.variant;
    const int width = board_dimension(parameters.board_width, context.board_width);
    const int height = board_dimension(parameters.board_height, context.board_height);
    // This one string is validated, stored, handed to the translations and compared in the
    // read-back.
    const QString sgf = make_sgf(parameters.symmetry, parameters.normalise, std::max(1, parameters.first_move_number));
    validate_sgf_variation(sgf, variant);

    // The write transaction: on PostgreSQL the one the lock began; on SQLite it begins with the
    // first write, so the questions below never hold the file's write lock.
    book::Transaction transaction(*db.conn, book::TransactionLock::Deferred);
    // A save re-points an existing link and does not add one. A slot without a link is refused,
    // with the variants known there listed in the message.
    const auto link = db.get_existing_link_for_slot(book, page, position);
    if (!link) {
        QStringList known;
        for (int v : db.existing_variants_for_slot(book, page, position)) known << QString::number(v);
        throw core::RuntimeError(
            QStringLiteral("Для выбранного места нет ссылки, созданной разметкой: стр.%1, поз.%2.\n"
                           "Для этой позиции уже есть варианты: %3.\n\n"
                           "Сначала исправьте разметку страницы или выберите существующий вариант.")
                .arg(page)
                .arg(position)
                .arg(known.isEmpty() ? QStringLiteral("нет") : known.join(QStringLiteral(", "))));
    }
    // A link without a diagram, or with an id of 0 or less, leaves target_id unset; unless the
    // user shares, a new record is then created below.
    std::optional<qint64> target_id;
    if (link->diagram_id && *link->diagram_id > 0) target_id = link->diagram_id;
    const bool same_opened_slot = context.page_num && context.dia_position && *context.page_num == page &&
                                  *context.dia_position == position;
    const auto exists = [&db](qint64 id) { return db.check_diagram_exists(id); };
    const std::optional<qint64> source_id = resolve_book_source_diagram_id(
        context.loaded_dia_id, context.dia_id, target_id, target.share, same_opened_slot, exists);

    // Read from the record the slot holds now: target_id may be switched to the source or dropped
    // further down, and the family sync still needs this task's number.
    std::optional<int> sequence;
    if (target_id) {
        if (const auto stored = db.get_diagram(*target_id)) sequence = generated_problem_sequence(stored->name);
    }
    // The slot's record must be named like a generated task: "Problem 12" passes, "Diagram_12_3"
    // or a missing record is refused.
    if (context.replacement_record) {
        const auto stored = target_id ? db.get_diagram(*target_id) : std::nullopt;
        static const QRegularExpression task(QStringLiteral(R"(^problem\s+(\d+)$)"),
                                             QRegularExpression::CaseInsensitiveOption);
        if (!stored || !task.match(stored->name).hasMatch()) {
            throw core::RuntimeError("A Problems DB record can replace only the generated task diagram (Var 0).");
        }
    }
    const bool sharing = target.share && source_id.has_value();
    if (target.share && !source_id) {
        throw core::RuntimeError("The current SGF is not linked to a Book DB diagram. Open the source with File -> "
                                 "Open SGF from DB before linking it to another place.");
    }
    // The source record becomes the target, so the edited SGF is written into it as well as linked
    // to this slot.
    if (sharing) target_id = source_id;
    bool existing = target_id && db.check_diagram_exists(*target_id);

    bool editing_shared_source = !context.recognition_target && same_opened_slot && source_id && target_id &&
                                 *source_id == *target_id;
    // Say Dia_ID 40 was opened at p. 12 #3 and is also shown at p. 15 #1. No keeps the flag, so 40
    // is updated for both places; Yes clears it, so the check below gives p. 12 #3 its own record.
    // No answer cancels the save.
    if (editing_shared_source && existing && !sharing) {
        const QList<SlotRef> elsewhere = db.diagram_links_elsewhere(book, *target_id, page, position);
        if (!elsewhere.isEmpty()) {
            const auto answer = questions.shared_sgf(
                QStringLiteral("This SGF (Dia_ID %1) is also shown at %2.\n\n"
                               "Yes: save a separate SGF for p. %3 #%4 only; the other places keep the current SGF.\n"
                               "No: update the shared SGF everywhere.")
                    .arg(*target_id)
                    .arg(shared_places_text(elsewhere))
                    .arg(page)
                    .arg(position));
            if (!answer) {
                transaction.rollback();
                return out;
            }
            if (*answer) editing_shared_source = false;
        }
    }
    // Besides the Yes answer, this covers saves into a slot other than the opened one, which split
    // off without a question.
    if (existing && !sharing && !editing_shared_source &&
        db.diagram_is_linked_elsewhere(book, *target_id, page, position)) {
        // Another slot keeps its SGF: this slot gets a record of its own.
        existing = false;
        target_id.reset();
    }

    qint64 record = 0;
    if (existing) {
        record = *target_id;
        // With confirm_updates off the question is skipped; otherwise it also follows a No to the
        // shared-SGF question.
        if (context.confirm_updates &&
            !questions.update_diagram(QStringLiteral("Diagram %1 already exists. Update it?").arg(record))) {
            transaction.rollback();
            return out;
        }
        db.update_diagram(record, sgf, parameters.symmetry, width, height);
    } else {
        record = db.create_diagram(book, QStringLiteral("Diagram_%1_%2").arg(page).arg(position), sgf,
                                   parameters.symmetry, width, height);
        out.created = true;
    }
    step_done("diagram");
    // Needs the record's id, and runs before the commit on the save's own connection.
    if (save_translations) save_translations(db.conn, record, sgf, parameters, width, height);
    // Throwing here, before the commit, keeps a new record from being stored without its slot.
    if (!db.replace_existing_link_diagram(book, page, record, position, variant)) {
        throw core::RuntimeError("Pre-marked page link disappeared before save.");
    }
    step_done("link");
    // Takes the sequence read earlier, since a record created above is named Diagram_page_position
    // and carries no task number.
    const FamilySyncOutcome family = sync_generated_problem_family(db, book, sequence, sgf, parameters.symmetry,
                                                                   context.replacement_record);
    step_done("family");
    transaction.commit();

    // The data is already committed here: a failed check still throws, but does not undo the save.
    verify_book_diagram_link(db, book, page, position, record, variant);
    const auto stored = db.get_diagram(record);
    if (!stored || stored->sgf != sgf) {
        throw core::RuntimeError(QStringLiteral("Diagram %1 was not updated in the selected Book DB. The stored SGF "
                                                "does not match the edited diagram.")
                                     .arg(record));
    }
    // The read-backs may have opened another transaction; it is ended here so the connection does
    // not stay inside one.
    if (db.is_postgresql && db.conn->in_transaction()) db.conn->commit();
    out.saved = true;
    out.dia_id = record;
    out.page = page;
    out.position = position;
    out.variant = variant;
    out.sgf = sgf;
    out.replacement_pages = family.updated_pages;
    out.replacement_problem_id = family.replacement_problem_id;
    out.width = width;
    out.height = height;
    out.notice = out.created ? QStringLiteral("New diagram saved to Book DB with Dia_ID=%1, variant=%2, symmetry=%3\n"
                                              "Location: Book %4, Page %5, Position %6")
                                   .arg(record)
                                   .arg(variant)
                                   .arg(parameters.symmetry)
                                   .arg(book)
                                   .arg(page)
                                   .arg(position)
                             : QStringLiteral("Diagram %1 updated in Book DB (page %2, position %3, var %4)")
                                   .arg(record)
                                   .arg(page)
                                   .arg(position)
                                   .arg(variant);
    return out;
}

} // namespace eklo::problems::input_window
