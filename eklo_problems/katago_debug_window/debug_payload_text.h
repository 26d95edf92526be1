#pragma once
// The texts of the engine debug window, from a candidate payload: the status line, the context
// lines, the list's rows and colours, the details of one candidate and what "Copy PV coords"
// copies. Window-free; values are rendered as the window shows them.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace eklo::problems::katago_debug {

// What stands for a value that is missing.
inline const QString MISSING = QStringLiteral("n/a");

// A point "(x, y)", a rectangle "(x1, y1, x2, y2)", "True"/"False", whole numbers plainly, other
// numbers in their shortest exact form (2.5417), none as MISSING. JSON keeps no difference between
// 3 and 3.0: both print as 3.
QString value_text(const QJsonValue &value);

QString status_text(const QJsonArray &candidates, const QJsonObject &context, const QTime &time);
QStringList context_lines(const QJsonObject &context);

struct CandidateRow {
    QString rank, move, visits, winrate, score_mean;
    QString color; // "#0a7c00", "#b00020" or empty
};
CandidateRow candidate_row(int rank, const QJsonObject &entry);
QStringList detail_lines(int rank, const QJsonObject &entry);
// The variation's board points joined by blanks, else the raw variation; none without either.
std::optional<QString> pv_copy_text(const QJsonObject &entry);

} // namespace eklo::problems::katago_debug
