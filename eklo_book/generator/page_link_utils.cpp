/*
 * Turns loosely typed placement values into integers, looks up both the diagram's own row and the
 * row on the target slot, and picks one of three write paths from which of the two exist. Both
 * lookups and the permission checks come before the first write, so a conflict result leaves the
 * tables as they were. Each successful path collects the pages it touched and ends in
 * update_page_num_dias, because the recount reads the rows just written. The statements run one by
 * one without a transaction of their own, so a caller that needs all or nothing must hold one
 * around the call.
 */
#include "eklo_book/generator/page_link_utils.h"

#include "eklo_core/errors.h"

#include <algorithm>
#include <cmath>

namespace eklo::book {

namespace {

// Null, infinite and unreadable values give nullopt instead of an error. Floating values are cut
// toward zero, so 3.9 gives 3, while text must be an integer once trimmed: " 12 " gives 12, "3.9"
// and "" give nullopt.
std::optional<qint64> whole_number(const QVariant &value) {
    if (value.isNull() || !value.isValid()) return std::nullopt;
    bool ok = false;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return qint64(std::trunc(d));
    }
    // Handled before the text route, since a bool turns into "true" or "false" there and would not
    // parse.
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// Used for the target values only, ahead of any query. An unusable previous reference goes through
// whole_number instead and merely skips the exact lookup.
int required_number(const QVariant &value) {
    const auto n = whole_number(value);
    if (!n) throw core::ValueError("Not a whole number: " + value.toString());
    return int(*n);
}

// An empty optional stands for a null or non-numeric column. A stored Dia_ID of 0 stays 0 here, so
// a test for an empty slot has to cover both forms.
struct SlotRow {
    qint64 id = 0;
    std::optional<int> page;
    std::optional<qint64> dia_id;
};

// The where text is joined into the SQL, so callers pass fixed conditions and bind their values
// through params. Ordering by Page_Dia_ID makes the choice repeatable when several rows match: the
// lowest id wins.
std::optional<SlotRow> first_row(Connection &c, const QString &where, const QVariantList &params) {
    const auto rows = c.run("SELECT Page_Dia_ID, N_Page, Dia_ID FROM Book_Pages_Dias WHERE " + where +
                                " ORDER BY Page_Dia_ID LIMIT 1",
                            params)
                          .rows;
    if (rows.isEmpty()) return std::nullopt;
    SlotRow row;
    row.id = rows[0][0].toLongLong();
    if (const auto p = whole_number(rows[0][1])) row.page = int(*p);
    if (const auto d = whole_number(rows[0][2])) row.dia_id = *d;
    return row;
}

// Page, position and variant are the requested ones, while dia_id and link_id describe the row in
// the way. Both ids are empty when the slot has no row and creating one is not allowed.
PageDiaUpsertResult conflict(int page, int position, int variant, std::optional<qint64> dia_id,
                             std::optional<qint64> link_id) {
    PageDiaUpsertResult r;
    r.status = QStringLiteral("conflict");
    r.conflict_page = page;
    r.conflict_position = position;
    r.conflict_variant = variant;
    r.conflict_dia_id = dia_id;
    r.conflict_link_id = link_id;
    return r;
}

} // namespace

QList<int> update_page_num_dias(Connection &connection, qint64 book_id, const QVariantList &pages) {
    QList<int> kept;
    // The upper bound is tested before the cast, so a number too large for int is dropped and not
    // wrapped to another page.
    for (const QVariant &value : pages)
        if (const auto n = whole_number(value); n && *n > 0 && *n <= INT_MAX) kept.append(int(*n));
    // std::unique removes only neighbouring duplicates, hence the sort first: 7, 3, 7 becomes 3, 7
    // and each page is updated once.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    for (const int page : kept)
        connection.run("UPDATE Book_Pages SET Num_Dias = (SELECT COUNT(*) FROM Book_Pages_Dias WHERE Book_ID = ? AND "
                       "N_Page = ? AND Dia_ID IS NOT NULL AND Dia_ID <> 0) WHERE Book_ID = ? AND N_Page = ?",
                       {book_id, page, book_id, page});
    return kept;
}

PageDiaUpsertResult upsert_page_dia_link(Connection &c, const PageDiaPlacement &p) {
    const int page = required_number(p.target_page);
    const int position = required_number(p.target_position);
    const int variant = required_number(p.variant_number);
    std::optional<qint64> previous_page = whole_number(p.previous_reference.page);
    if (previous_page && *previous_page <= 0) previous_page.reset();
    const std::optional<qint64> previous_position = whole_number(p.previous_reference.position);
    const std::optional<qint64> previous_variant = whole_number(p.previous_reference.variant);
    // The exact lookup needs all three parts, with a page above 0 and a position other than 0.
    // Variant 0 is accepted.
    const bool has_previous = previous_page && previous_position && *previous_position != 0 && previous_variant;

    std::optional<SlotRow> link;
    if (has_previous)
        link = first_row(c, "Book_ID = ? AND Dia_ID = ? AND N_Page = ? AND N_Position = ? AND N_Var = ?",
                         {p.book_id, p.dia_id, *previous_page, *previous_position, *previous_variant});
    // Reached without a usable previous reference or when it matches no row. A diagram linked
    // several times in the book is then represented by its lowest row id.
    if (!link) link = first_row(c, "Book_ID = ? AND Dia_ID = ?", {p.book_id, p.dia_id});
    const std::optional<SlotRow> target = first_row(c, "Book_ID = ? AND N_Page = ? AND N_Position = ?",
                                                    {p.book_id, page, position});

    PageDiaUpsertResult result;
    QVariantList changed;
    if (link) {
        // The old page comes from the row as read before the update. Moving a diagram from page 12
        // to 15 must recount both, or page 12 would still count it.
        if (link->page && *link->page > 0) changed << *link->page;
        // When both lookups found the same row, the diagram already sits on the slot, so nothing
        // is displaced and at most the variant changes.
        if (target && target->id != link->id) {
            if (!p.allow_overwrite) return conflict(page, position, variant, target->dia_id, target->id);
            c.run("UPDATE Book_Pages_Dias SET Dia_ID = 0, N_Var = 0 WHERE Page_Dia_ID = ?", {target->id});
            changed << page;
        }
        c.run("UPDATE Book_Pages_Dias SET N_Page = ?, N_Position = ?, N_Var = ?, Dia_ID = ? WHERE Page_Dia_ID = ?",
              {page, position, variant, p.dia_id, link->id});
        changed << page;
        result.status = QStringLiteral("updated");
        result.link_id = link->id;
    } else if (target) {
        // Null and 0 both mean an empty slot, which may be filled without allow_overwrite. A slot
        // holding diagram 42 needs that permission when another diagram is placed.
        const bool other = target->dia_id && *target->dia_id != 0 && *target->dia_id != p.dia_id;
        if (other && !p.allow_overwrite) return conflict(page, position, variant, target->dia_id, target->id);
        c.run("UPDATE Book_Pages_Dias SET Dia_ID = ?, N_Var = ? WHERE Page_Dia_ID = ?",
              {p.dia_id, variant, target->id});
        changed << page;
        result.status = QStringLiteral("reused");
        result.link_id = target->id;
    } else {
        if (!p.allow_create) return conflict(page, position, variant, std::nullopt, std::nullopt);
        const auto inserted = c.run("INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Position, Dia_ID, N_Var, X0, Y0, "
                                    "X1, Y1) VALUES (?, ?, ?, ?, ?, 0, 0, 0, 0)",
                                    {p.book_id, page, position, p.dia_id, variant});
        changed << page;
        result.status = QStringLiteral("created");
        result.link_id = inserted.last_insert_id.toLongLong();
    }
    result.changed_pages = update_page_num_dias(c, p.book_id, changed);
    return result;
}

} // namespace eklo::book
