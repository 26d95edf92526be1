/*
 * Small builders used by the layout tests: JSON literals, a minimal book, and errors turned into
 * comparable text.
 */
#pragma once
#include "eklo_book/layouts/layouts.h"
#include "eklo_core/errors.h"

#include <QJsonDocument>

namespace eklo::book::layouts::testing {

// Text that does not parse yields an empty object instead of an error, so a typo in a literal
// shows up as missing settings.
inline QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }
inline QJsonArray json_array(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).array(); }

template <typename F>
QString failure(F &&f) {
    try {
        f();
    } catch (const core::Error &e) {
        // Exceptions of other types pass through and fail the test.
        return QString::fromLatin1(e.kind()) + ": " + e.message();
    }
    return "no failure";
}

// A book of one chapter, one section and one unit of the kind.
inline BookPlan one_unit_book(ContentKind kind, const QString &layout_id = "L") {
    BookPlan book{.id = "book", .title = "Book", .layout_id = layout_id};
    ContentUnit unit{.id = "u", .kind = kind};
    Section section{.id = "s", .units = {unit}};
    book.chapters = {Chapter{.id = "c", .title = "C", .sections = {section}}};
    return book;
}

} // namespace eklo::book::layouts::testing
