#pragma once
// A book's presentation settings (inline diagram placements and the material structure), kept as
// JSON text in the "settings" column of "book_presentation".
#include "eklo_book/db/connection.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace eklo::book {

inline constexpr const char *PRESENTATION_TABLE = "book_presentation";
inline constexpr const char *TEXT_INLINE_BOOK_PLACEMENTS = "text_inline_book_placements";
inline constexpr const char *TEXT_INLINE_PAGE_PLACEMENTS = "text_inline_page_placements";
inline constexpr const char *TEXT_INLINE_STYLE_PLACEMENTS = "text_inline_style_placements";
inline constexpr const char *TEXT_INLINE_PLACEMENTS = "text_inline_placements";

// "book_material_structure_" followed by the book id.
QString material_structure_key(qint64 book_id);

// The parsed settings of the book; an empty mapping when the table or the row is missing or the
// text is not a JSON object. `prefix` is "" or a schema name and "." (PostgreSQL).
QVariantMap read_presentation(const ConnectionPtr &connection, qint64 book_id, const QString &prefix = {});

// Read-only view of a presentation mapping; false when it is empty.
class PresentationSettings {
public:
    explicit PresentationSettings(QVariantMap data = {}) : data_(std::move(data)) {}
    QVariant get(const QString &key, const QVariant &fallback = {}) const { return data_.value(key, fallback); }
    bool empty() const { return data_.isEmpty(); }
    explicit operator bool() const { return !data_.isEmpty(); }
    const QVariantMap &data() const { return data_; }

private:
    QVariantMap data_;
};

} // namespace eklo::book
