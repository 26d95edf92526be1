#pragma once
// The corner problem database: one SQLite file (write-ahead log) of corner problems, their
// sources and a fixed vocabulary of problem types, beside the solver tables. Each object owns one
// connection; every write commits before it returns. Several objects may share one file.
#include "eklo_book/db/connection.h"
#include "eklo_shared/go/types.h"

#include <QJsonValue>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace eklo::problems::corner {

using Coords = std::vector<go::Point>;

// The fields of a problem after its stones; empty texts are absent.
struct ProblemFields {
    QString question, sgf, level, ptype, cod_source, page, solution_sgf;
    QStringList tags;
    QJsonValue extra; // null or an empty value: none
    std::optional<qint64> n_prob;
    std::optional<int> difficulty;
};

// Only the given fields change.
struct ProblemMetadata {
    std::optional<QString> question, level, ptype, cod_source, page;
    std::optional<QStringList> tags;
    std::optional<qint64> n_prob;
};

struct SourceRecord {
    QString cod, source, author, cover, cover2, pdf, sgf;
};

class CornerProblemDB {
public:
    explicit CornerProblemDB(const QString &db_path);
    ~CornerProblemDB();
    CornerProblemDB(const CornerProblemDB &) = delete;
    CornerProblemDB &operator=(const CornerProblemDB &) = delete;

    // The per-user file; a file under "problems_db" of `legacy_folder` is copied there once when
    // the user has none.
    static QString default_path(const QString &legacy_folder);

    void close();
    book::Connection &conn() const { return *connection_; }

    QString add_source(const QString &cod, const QString &source_name, const QString &author = {});
    bool update_source(const QString &cod, const QString &source_name, const QString &author = {},
                       const QString &cover = {}, const QString &cover2 = {}, const QString &pdf = {},
                       const QString &sgf = {});
    bool delete_source(const QString &cod);
    QList<QVariantList> list_sources() const;
    std::optional<SourceRecord> get_source_full(const QString &cod) const;

    QList<QVariantList> list_types() const;
    std::optional<int> resolve_type(const QVariant &name_or_id) const;

    // The new Num_Prob, or 0 when a unique key refused the row.
    qint64 insert_problem(const Coords &black, const Coords &white, const ProblemFields &fields = {});
    bool update_problem(qint64 num_prob, const Coords &black, const Coords &white, const ProblemFields &fields = {});
    bool update_problem_metadata(qint64 num_prob, const ProblemMetadata &change);
    // Every column by name, or nothing.
    std::optional<QVariantMap> get_problem(qint64 num_prob) const;
    // (Num_Prob, Source, Author, N_Prob, Page, Level, Difficulty, Type, RealWidth, RealHeight,
    // Question), newest first.
    QList<QVariantList> list_recent(int limit = 50, const QString &cod_source = {},
                                    std::optional<int> diff_min = std::nullopt,
                                    std::optional<int> diff_max = std::nullopt) const;
    bool delete_problem(qint64 num_prob);
    bool wipe_all_problems();
    // (processed, changed).
    std::pair<int, int> normalize_all_sgf(bool reorient = true, std::optional<int> limit = std::nullopt);
    // The problems whose setup has these canonical codes, by number.
    QList<qint64> find_duplicate(const Coords &black, const Coords &white) const;

    std::optional<qint64> next_n_prob(const QString &cod_source) const;
    static std::optional<int> compute_difficulty(const QString &level);
    static std::pair<std::optional<int>, std::optional<int>> compute_dimensions(const Coords &black,
                                                                                const Coords &white);
    static std::optional<int> extract_board_size(const QString &sgf);

private:
    void create_schema();
    void fill_dimensions();
    void fill_difficulties();
    void fill_correct_variations();
    QStringList problem_columns() const;

    book::ConnectionPtr connection_;
};

// JSON text with non-ASCII characters as \u escapes, ", " between items and ": " after keys.
QString stored_json(const QJsonValue &value);

} // namespace eklo::problems::corner
