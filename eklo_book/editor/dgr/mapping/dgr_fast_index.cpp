/*
 * Ranks candidate files against a diagram frame by feature distance and keeps the costly
 * intermediate results in an SQLite cache file. prepare_fast turns a crop into a FastFrame, whose
 * data object carries the ranges, size, diameter and features that rank_candidates needs. For each
 * candidate it compares, rank_candidates asks source_data for cells and features on its own
 * connection, so new source rows commit or roll back with the ranking. store_prepared overwrites a
 * frame's row and can drop the exact scores that cached_exact_scores would otherwise return.
 * Candidates are identified by content digest, and those digests are memoized for the whole
 * process behind a mutex.
 */
#include "eklo_book/editor/dgr/mapping/dgr_fast_index.h"

#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/dgr/mapping/dgr_match_cache.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_recognition/dgr_arbitrary.h"
#include "eklo_recognition/fast_diagram_features.h"

#include <opencv2/imgcodecs.hpp>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <algorithm>
#include <limits>
#include <tuple>

namespace eklo::book::dgr {

namespace {

// A rewritten file normally changes size or modification time and so gets a new key. The entry for
// its earlier state is not removed until the whole memo is emptied.
struct MemoKey {
    QString path;
    qint64 size;
    qint64 mtime;
    bool operator==(const MemoKey &) const = default;
};
size_t qHash(const MemoKey &k, size_t seed = 0) { return qHashMulti(seed, k.path, k.size, k.mtime); }

// Guards the map returned by memo(); content_hash holds it for each lookup and insert, but not
// while a file is being read.
QMutex memo_mutex;
QHash<MemoKey, QString> &memo() {
    static QHash<MemoKey, QString> digests;
    return digests;
}
// The check comes before the insert and uses ">", so the memo can reach 10001 entries; the next
// insert empties it and leaves one.
constexpr int MEMO_LIMIT = 10000;

QString sha256_hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Qt keeps object keys sorted, so equal contents give equal bytes whatever the order of insertion.
// The hashed keys and fingerprints depend on that. A value that is neither object nor array
// becomes "[]".
QByteArray compact(const QJsonValue &value) {
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
}

// ranges_from_json reads the four numbers back by position, and the same array is hashed into the
// source key, so a new order would both misread stored frames and miss stored sources.
QJsonArray ranges_json(const recognition::BoardRanges &r) {
    return QJsonArray{r.col_from, r.col_to, r.row_from, r.row_to};
}

// PNG is lossless, so a crop taken from the cache has the same pixels as the one that was stored.
QByteArray png(const cv::Mat &image) {
    std::vector<uchar> bytes;
    if (!cv::imencode(".png", image, bytes)) throw core::ValueError("Cannot encode the normalized crop");
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// Returns an empty matrix for empty or undecodable bytes, which prepare_fast takes as a cache
// miss.
cv::Mat from_png(const QByteArray &bytes) {
    if (bytes.isEmpty()) return {};
    // The matrix borrows the buffer of `bytes` without copying it. The const_cast is there because
    // cv::Mat takes a non-const pointer; decoding only reads from it.
    const cv::Mat raw(1, int(bytes.size()), CV_8U, const_cast<char *>(bytes.constData()));
    try {
        return cv::imdecode(raw, cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception &) {
        return {};
    }
}

void create_index_tables(Connection &c) {
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fast_frames (key TEXT PRIMARY KEY, image BLOB, data TEXT)"));
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fast_sources (key TEXT PRIMARY KEY, data TEXT)"));
}

// Lets callers test for "scores", which create_index_tables does not create, before a query on it
// could fail.
bool has_table(Connection &c, const QString &name) {
    return !c.execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {name})
                .fetchall()
                .isEmpty();
}

// An absent bound is stored as null. The arbitrary flag must stay last, because rank_candidates
// reads it from there when a row has no "arbitrary" field.
QJsonArray view_json(const shared::BoardView &view) {
    const auto end = [](const std::optional<int> &v) { return v ? QJsonValue(*v) : QJsonValue(); };
    return QJsonArray{end(view.col_from()), end(view.col_to()), end(view.row_from()), end(view.row_to()),
                      view.is_arbitrary()};
}

} // namespace

// Only the number of elements is checked; an element that is not a number reads as 0.
recognition::BoardRanges ranges_from_json(const QJsonValue &value) {
    const QJsonArray a = value.toArray();
    if (a.size() != 4) throw core::ValueError("Invalid stored ranges");
    return {a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
}

QString content_hash(const QString &path) {
    const auto status = file_status(path);
    if (!status) throw core::FileNotFoundError(QStringLiteral("No such file: %1").arg(path));
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path resolves symbolic links, so different routes to one file share an entry.
    // Qt returns an empty string when it cannot resolve the path, hence the absolute path as
    // fallback.
    const MemoKey key{canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical, status->size,
                      status->mtime_ns};
    {
        QMutexLocker lock(&memo_mutex);
        const auto it = memo().constFind(key);
        if (it != memo().constEnd()) return *it;
    }
    // Computed without the lock so that a large file does not hold up other threads. Two threads
    // that miss on the same file both compute the digest, and the later insert replaces the
    // earlier one.
    const QString value = digest(path);
    QMutexLocker lock(&memo_mutex);
    if (memo().size() > MEMO_LIMIT) memo().clear();
    memo().insert(key, value);
    return value;
}

ConnectionPtr open_cache(const QString &database) {
    if (!QDir().mkpath(QFileInfo(database).absolutePath()))
        throw core::OSError(QStringLiteral("Cannot create the folder of %1").arg(database));
    SqliteOpenOptions options;
    options.timeout = 15.0;
    options.create = true;
    return Connection::open_sqlite(database, options);
}

void with_index_connection(const QString &database, const std::function<void(Connection &)> &block) {
    const ConnectionPtr c = open_cache(database);
    try {
        {
            // The inner braces end the transaction before close() runs, on the normal path and
            // during unwinding alike, so the commit or rollback still has an open connection.
            Transaction guard(*c);
            create_index_tables(*c);
            block(*c);
        }
        c->close();
    } catch (...) {
        c->close();
        throw;
    }
}

// Raising FEATURES_VERSION makes every row stored under the former version miss, without deleting
// it.
QString fast_frame_key(const QString &key) {
    return QString::number(recognition::FEATURES_VERSION) + QLatin1Char(':') + key;
}

// Looks for the frame under the current key, then for a manual one under older key versions, and
// computes it only when neither gives a readable image. from_cache tells the caller which way it
// went.
FastFrame prepare_fast(const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                       const QString &database, const GridSteps &grid_steps) {
    FastFrame out;
    with_index_connection(database, [&](Connection &c) {
        const QString key = fast_frame_key(frame_key(crop, item, diameters, grid_steps));
        auto rows = c.execute(QStringLiteral("SELECT image, data FROM fast_frames WHERE key = ?"), {key}).fetchall();
        if (rows.isEmpty()) {
            // Tries the newer of the two old key versions first. Only rows marked "manual" are
            // carried over; others are computed afresh under the current key.
            for (int version : {6, 5}) {
                const QString old = fast_frame_key(frame_key(crop, item, diameters, grid_steps, version));
                const auto found = c.execute(QStringLiteral("SELECT image, data FROM fast_frames WHERE key = ?"), {old})
                                       .fetchall();
                if (found.isEmpty()) continue;
                const QJsonObject data = QJsonDocument::fromJson(found.front()[1].toString().toUtf8()).object();
                if (!data.value(QLatin1String("manual")).toBool()) continue;
                // Copies the row to the current key, so the next call finds it at the first
                // lookup. The old row stays.
                c.execute(QStringLiteral("INSERT OR REPLACE INTO fast_frames (key, image, data) VALUES (?, ?, ?)"),
                          {key, found.front()[0], found.front()[1]});
                rows = found;
                break;
            }
        }
        if (!rows.isEmpty()) {
            const cv::Mat image = from_png(rows.front()[0].toByteArray());
            if (!image.empty()) {
                out = {image, QJsonDocument::fromJson(rows.front()[1].toString().toUtf8()).object(), true};
                return;
            }
            // The image could not be decoded, so the row goes and the frame is computed below. If
            // that fails, the rollback restores the row.
            c.execute(QStringLiteral("DELETE FROM fast_frames WHERE key = ?"), {key});
        }
        const PreparedCrop p = prepare_crop(crop, item, diameters, true, true, grid_steps);
        QJsonObject data;
        data.insert(QStringLiteral("arbitrary"), item.stored.is_arbitrary());
        data.insert(QStringLiteral("ranges"), ranges_json(p.ranges));
        data.insert(QStringLiteral("size"), QJsonArray{p.size.width(), p.size.height()});
        data.insert(QStringLiteral("diameter"), *p.diameter);
        data.insert(QStringLiteral("auto_safe"), p.geometry->auto_safe);
        data.insert(QStringLiteral("view"), view_json(p.geometry->view));
        // rank_candidates later builds its reference from this same crop and diameter, so the
        // coarse features and the exact comparison describe one picture.
        data.insert(QStringLiteral("features"), recognition::image_features(p.normalized, *p.diameter));
        c.execute(QStringLiteral("INSERT OR REPLACE INTO fast_frames (key, image, data) VALUES (?, ?, ?)"),
                  {key, png(p.normalized), QString::fromUtf8(compact(data))});
        out = {p.normalized, data, false};
    });
    return out;
}

// The key hashes feature version, content digest, ranges and size. Identical files under different
// names therefore share a row, while an edited file or another window of the same board gets its
// own.
SourceData source_data(Connection &c, const QString &path, const recognition::BoardRanges &ranges, QSize size) {
    // Repeated here because the caller may pass a connection that did not come from
    // with_index_connection.
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fast_sources (key TEXT PRIMARY KEY, data TEXT)"));
    const QJsonArray id{recognition::FEATURES_VERSION, content_hash(path), ranges_json(ranges),
                        QJsonArray{size.width(), size.height()}};
    const QString key = sha256_hex(compact(id));
    const auto rows = c.execute(QStringLiteral("SELECT data FROM fast_sources WHERE key = ?"), {key}).fetchall();
    if (!rows.isEmpty()) {
        const QJsonObject data = QJsonDocument::fromJson(rows.front()[0].toString().toUtf8()).object();
        try {
            return {recognition::VisibleCells::from_json(data.value(QLatin1String("cells")).toArray(), ranges, size),
                    data.value(QLatin1String("features")).toObject()};
        } catch (const core::ValueError &) {
            // A damaged row is read again from the file below.
        }
    }
    const recognition::VisibleCells cells = recognition::read_visible(path, ranges, size);
    const QJsonObject features = recognition::cell_features(cells);
    c.execute(QStringLiteral("INSERT OR REPLACE INTO fast_sources (key, data) VALUES (?, ?)"),
              {key, QString::fromUtf8(compact(QJsonObject{{QStringLiteral("cells"), cells.to_json()},
                                                          {QStringLiteral("features"), features}}))});
    return {cells, features};
}

// Returns candidates from nearest to farthest. Those that are not eligible for an arbitrary
// diagram are left out entirely, while those that fail stay in the order, at the end, with an
// entry in `errors`.
Ranking rank_candidates(const FastFrame &prepared, const Candidates &paths, const QString &database,
                        const Cancelled &cancelled) {
    Ranking out;
    std::vector<std::tuple<double, int, QString, QString>> ranked;
    with_index_connection(database, [&](Connection &c) {
        const QJsonObject &data = prepared.data;
        // A row without its own "arbitrary" field falls back to the last element of its stored
        // view.
        bool arbitrary = false;
        if (data.contains(QLatin1String("arbitrary"))) {
            arbitrary = data.value(QLatin1String("arbitrary")).toBool();
        } else if (data.value(QLatin1String("view")).isArray()) {
            arbitrary = data.value(QLatin1String("view")).toArray().last().toBool();
        }
        const recognition::BoardRanges ranges = ranges_from_json(data.value(QLatin1String("ranges")));
        const QJsonArray size_json = data.value(QLatin1String("size")).toArray();
        const QSize size(size_json.at(0).toInt(19), size_json.at(1).toInt(19));
        const QJsonObject frame_features = data.value(QLatin1String("features")).toObject();
        const shared::BoardView view(ranges.col_from, ranges.col_to, ranges.row_from, ranges.row_to, true);
        // The exact comparison reads the same normalized crop with the same diameter.
        out.reference = recognition::prepare_reference(prepared.normalized,
                                                       data.value(QLatin1String("diameter")).toDouble(0.9));
        for (int index = 0; index < int(paths.size()); ++index) {
            // Cancelling ends the loop but not the transaction: source rows read so far are
            // committed, and the partial ranking is sorted and returned.
            if (cancelled && cancelled()) break;
            const auto &[name, path] = paths[size_t(index)];
            try {
                QJsonObject kept;
                double ceiling = 0;
                if (arbitrary) {
                    if (!recognition::eligible(path, view, size)) continue;
                    double best = std::numeric_limits<double>::infinity();
                    bool any = false;
                    // Keeps the features of the nearest window but the highest ceiling of all
                    // windows, since the best exact score may belong to another window. With
                    // distances 0.4 and 0.2 and ceilings 0.9 and 0.7, the second window's features
                    // are kept with a ceiling of 0.9.
                    for (const auto &[shift, shifted] : recognition::shifted_ranges(view, size)) {
                        const SourceData s = source_data(c, path, shifted, size);
                        ceiling = std::max(ceiling, recognition::score_ceiling(*out.reference, s.cells));
                        const double d = recognition::distance(frame_features, s.features);
                        // `any` lets the first window in even when its distance is infinite, which
                        // "<" alone would refuse.
                        if (!any || d < best) {
                            best = d;
                            kept = s.features;
                            any = true;
                        }
                    }
                    if (!any)
                        throw recognition::IncompatibleBoard(QStringLiteral("No window of the board fits the diagram"));
                } else {
                    const SourceData s = source_data(c, path, ranges, size);
                    kept = s.features;
                    ceiling = recognition::score_ceiling(*out.reference, s.cells);
                }
                const double d = recognition::distance(frame_features, kept);
                ranked.emplace_back(d, index, name, path);
                out.distances[name] = d;
                out.fingerprints[name] = sha256_hex(compact(kept));
                out.ceilings[name] = ceiling;
            } catch (const std::exception &e) {
                // One unreadable candidate must not end the ranking or roll back the rows of the
                // others. Its infinite distance sorts it behind every finite one.
                out.errors[name] = core::error_text(e);
                out.distances[name] = std::numeric_limits<double>::infinity();
                ranked.emplace_back(std::numeric_limits<double>::infinity(), index, name, path);
            }
        }
    });
    // The input index breaks ties, so equal distances, infinite ones included, keep the caller's
    // order. Distances 0.3, 0.1, infinity, 0.1 give the indices 1, 3, 0, 2.
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (const auto &[d, index, name, path] : ranked) out.order.push_back({name, path});
    return out;
}

// Writes to the key that prepare_fast looks up first, so the next call for the same crop,
// placement, diameters and steps returns this frame. A "manual" flag in its data is what lets
// prepare_fast carry the row over to a later key version.
void store_prepared(const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                    const QString &database, const FastFrame &prepared, const GridSteps &grid_steps,
                    bool invalidate_scores) {
    const QString key = frame_key(crop, item, diameters, grid_steps);
    with_index_connection(database, [&](Connection &c) {
        c.execute(QStringLiteral("INSERT OR REPLACE INTO fast_frames (key, image, data) VALUES (?, ?, ?)"),
                  {fast_frame_key(key), png(prepared.normalized), QString::fromUtf8(compact(prepared.data))});
        // Scores are filed under the bare frame key, without the feature version. Deleting them in
        // the same transaction keeps scores of the replaced frame from surviving beside the new
        // one.
        if (invalidate_scores && has_table(c, QStringLiteral("scores")))
            c.execute(QStringLiteral("DELETE FROM scores WHERE frame = ?"), {key});
    });
}

std::map<QString, double> cached_exact_scores(const cv::Mat &crop, const Placement &item,
                                              const std::vector<double> &diameters, const Candidates &paths,
                                              const QString &database, const GridSteps &grid_steps) {
    std::map<QString, double> out;
    // Checked first so that a missing cache simply means no scores.
    if (!QFileInfo(database).isFile()) return out;
    const QString key = frame_key(crop, item, diameters, grid_steps);
    QHash<QString, double> rows;
    try {
        SqliteOpenOptions options;
        options.timeout = 15.0;
        // Opened read-only and not through with_index_connection, which would create the file and
        // its tables.
        options.readonly = true;
        const ConnectionPtr c = Connection::open_sqlite(database, options);
        if (has_table(*c, QStringLiteral("scores"))) {
            for (const Row &row :
                 c->execute(QStringLiteral("SELECT dgr, score FROM scores WHERE frame = ?"), {key}).fetchall())
                rows.insert(row[0].toString(), row[1].toDouble());
        }
        c->close();
    } catch (const core::Error &) {
        // A cache that cannot be opened or read counts as having no scores; the caller gets an
        // empty map, not an error.
        return out;
    }
    for (const auto &[name, path] : paths) {
        try {
            // Rows are matched by content digest, so a renamed file still finds its score. A
            // candidate whose file cannot be read is left out, just like one that has no score
            // yet.
            const QString digest_value = content_hash(path);
            if (rows.contains(digest_value)) out[name] = rows.value(digest_value);
        } catch (const core::Error &) {
        }
    }
    return out;
}

} // namespace eklo::book::dgr
