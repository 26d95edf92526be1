#pragma once
// The permission snapshot of an account: its rights per product, as the central server sends it
// with every sign-in and token check:
//   {"reader": {"enabled": true, "all_books": false, "allowed_books": [1, 3]},
//    "study": {"enabled": false}, "games_db": {...}, "problems": {...}, "study_web": {...}}
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace eklo::core {

inline const QStringList PERMISSION_PRODUCTS = {"reader", "study", "games_db", "problems", "study_web"};

// The snapshot from a mapping or from JSON text of one; anything else gives an empty snapshot.
QVariantMap normalize_permissions(const QVariant &snapshot);

// Whether the product is enabled in the snapshot (false when the product is not named).
bool product_enabled(const QVariantMap &snapshot, const QString &product);

// A list of book ids from a list or from JSON text of one; nothing when the value names no list
// (missing, null, unreadable text). Entries that are not whole numbers are left out.
std::optional<QList<int>> book_id_list(const QVariant &value);

// The books the reader product allows: nothing when the snapshot does not restrict them (no reader
// entry, "all_books" true or no list given), else the listed ids.
std::optional<QList<int>> reader_allowed_books(const QVariantMap &snapshot);

} // namespace eklo::core
