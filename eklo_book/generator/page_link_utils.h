#pragma once
// One diagram placed on one slot of a book page in the legacy capitalised tables (Book_Pages_Dias,
// Book_Pages): its link row moved, an empty slot row reused or a new row made; a clash with another
// diagram refused or resolved; the diagram counts of the touched pages recounted. Runs on the
// caller's connection and never commits.
#include "eklo_book/db/connection.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace eklo::book {

struct PageDiaUpsertResult {
    QString status; // "updated", "created", "reused" or "conflict"
    std::optional<qint64> link_id;
    QList<int> changed_pages; // ascending; empty for a conflict
    std::optional<int> conflict_page;
    std::optional<int> conflict_position;
    std::optional<int> conflict_variant;
    std::optional<qint64> conflict_dia_id;
    std::optional<qint64> conflict_link_id;
    bool operator==(const PageDiaUpsertResult &) const = default;
};

// Sets Num_Dias of each page's Book_Pages row (none is made) to its slots holding a diagram (not
// null, not 0). Values that are not whole numbers above 0 are dropped. Returns the pages, sorted,
// without duplicates.
QList<int> update_page_num_dias(Connection &connection, qint64 book_id, const QVariantList &pages);

struct PreviousReference {
    QVariant page, position, variant;
};

struct PageDiaPlacement {
    qint64 book_id = 0;
    qint64 dia_id = 0;
    QVariant target_page, target_position, variant_number; // whole numbers, or text holding one
    PreviousReference previous_reference;                  // where the diagram's link was, when known
    bool allow_create = true;                              // a new slot row may be inserted
    bool allow_overwrite = false;                          // another diagram may be displaced
};

// ValueError "Not a whole number: <value>" for a target value that does not convert.
PageDiaUpsertResult upsert_page_dia_link(Connection &connection, const PageDiaPlacement &placement);

} // namespace eklo::book
