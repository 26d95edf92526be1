#pragma once
// Helpers shared by the fuseki maintenance runs.
#include "eklo_book/db/connection.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace eklo::study::fuseki_run {

using core::error_text;

// The C++ errors carry no stack: the trace line names the error's kind and text.
inline QString error_trace(const std::exception &e) {
    const auto *error = dynamic_cast<const core::Error *>(&e);
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(error ? error->kind() : "Error"), error_text(e));
}

inline std::optional<qint64> whole_number(const QString &text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

struct GameRow {
    QString record;
    std::optional<QString> result;
};

// The records of some selected ids, read by id in one statement (the ids are numbers we formatted).
inline QHash<qint64, GameRow> read_records(book::Connection &c, const QString &games_table, const QList<qint64> &ids) {
    QStringList list;
    list.reserve(ids.size());
    for (qint64 id : ids) list << QString::number(id);
    QHash<qint64, GameRow> rows;
    const auto read = c.run(QStringLiteral("SELECT game_id, game_record, result FROM %1 WHERE game_id IN (%2)")
                                .arg(games_table, list.join(QLatin1Char(','))));
    for (const auto &row : read.rows) {
        rows.insert(row.value(0).toLongLong(),
                    GameRow{row.value(1).toString(),
                            row.value(2).isNull() ? std::nullopt : std::optional(row.value(2).toString())});
    }
    return rows;
}

class Clock {
public:
    explicit Clock(std::function<double()> source) : source_(std::move(source)) {
        if (!source_) {
            source_ = [] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            };
        }
        start_ = source_();
    }
    double now() const { return source_(); }
    double elapsed() const { return source_() - start_; }
    double start() const { return start_; }

private:
    std::function<double()> source_;
    double start_ = 0;
};

} // namespace eklo::study::fuseki_run
