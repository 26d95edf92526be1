#pragma once
// What the read side of the unified problem database hands out: the filter arguments of the
// problem list, and one problem's full record with its fields in the record's own order (columns in
// table order, then "origins", "texts", "text_origins", "tags"), which QVariantMap would sort.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace eklo::problems {

// The problem type or goal filter value that lists the problems without one.
inline const QString UNCLASSIFIED = QStringLiteral("__unclassified__");

// Every argument is optional: an empty text or a null value applies no condition.
struct ProblemFilters {
    QString region;
    QString to_play;
    std::optional<qint64> source_id;
    std::optional<qint64> collection_id; // that collection and every collection below it
    std::optional<qint64> library_book_id;
    QString problem_type; // a parent type also finds its child types
    QString problem_goal;
    QString difficulty_group;
    std::optional<int> rating_min, rating_max;
    std::optional<bool> rating_uncertain;
    QString quality_status;
    std::optional<int> board_width, board_height;
    std::optional<int> stone_min, stone_max;
    std::optional<bool> has_solution;
    QString normalization; // a transform name, "color+" before it for colour-swapped problems
    QString search_text;   // a case-insensitive LIKE pattern ("%" and "_" keep their meaning)

    // From named values as a window collects them (texts or numbers; absent, null or empty values
    // apply nothing). ValueError "<name> must be an integer: '<value>'" for a value that is no
    // integer, before any query runs.
    static ProblemFilters from_map(const QVariantMap &values);
};

class ProblemRecord {
public:
    using Fields = QList<std::pair<QString, QVariant>>;

    ProblemRecord() = default;
    explicit ProblemRecord(Fields fields) : fields_(std::move(fields)) {}

    bool isEmpty() const { return fields_.isEmpty(); }
    qsizetype size() const { return fields_.size(); }
    bool contains(const QString &key) const;
    // The field's value, or `fallback` when there is no such field.
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    // Replaces in place when present, else appends.
    void set(const QString &key, const QVariant &value);
    QStringList keys() const;
    const Fields &fields() const { return fields_; }
    QVariantMap to_map() const;

private:
    Fields fields_;
};

} // namespace eklo::problems
