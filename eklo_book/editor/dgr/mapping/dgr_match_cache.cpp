/*
 * Scores one frame's crop against a list of candidate DGR files, taking each score from a database
 * where it is already known and computing and storing it where it is not. frame_key turns the
 * pixels and the settings of the frame into one hash, and compare_cached looks up each pair of
 * that key and a file's content hash. Only a miss makes it prepare the crop, and the prepared
 * frame then serves the remaining candidates. The loop's database work lies in one transaction,
 * committed at the end or on cancellation. Without a usable database the same loop runs and
 * compares every candidate that is not ruled out beforehand.
 */
#include "eklo_book/editor/dgr/mapping/dgr_match_cache.h"

#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_recognition/dgr_arbitrary.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace eklo::book::dgr {

namespace {

// JSON with ", " between elements and every non-ASCII character escaped.
QByteArray key_json(const QJsonValue &v) {
    // Nested arrays recurse, so the numbers 7 and 1.5 followed by a null give [7, 1.5, null]. The
    // text is hashed by frame_key: any change of spacing or number format changes the keys, and
    // stored scores are no longer found.
    if (v.isArray()) {
        QByteArray out = "[";
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i) out += ", ";
            out += key_json(a.at(i));
        }
        return out + "]";
    }
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers are written without a fraction, so 2.0 gives 2. Below 9e15 a double still
        // holds every integer exactly; other values get 17 significant digits, enough to tell any
        // two doubles apart.
        if (d == double(qint64(d)) && std::abs(d) < 9e15) return QByteArray::number(qint64(d));
        return QByteArray::number(d, 'g', 17);
    }
    // QJsonDocument takes only arrays and objects, so the string is wrapped in a one-element array
    // and the two brackets are cut off again, leaving the quoted and escaped text.
    if (v.isString()) return ascii_json(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
    if (v.isBool()) return v.toBool() ? "true" : "false";
    return "null";
}

// These names go into the hashed key, so respelling one invalidates the stored scores of all crops
// with that depth.
const char *depth_name(int depth) {
    switch (depth) {
    case CV_8U: return "uint8";
    case CV_8S: return "int8";
    case CV_16U: return "uint16";
    case CV_16S: return "int16";
    case CV_32S: return "int32";
    case CV_32F: return "float32";
    default: return "float64";
    }
}

// An absent number becomes null and keeps its place in the array, so it differs from 0 and does
// not move its neighbours.
QJsonValue optional_number(const std::optional<int> &v) { return v ? QJsonValue(*v) : QJsonValue(); }

// An absent value leaves its key out, and the cache hit in compare_cached relies on that to leave
// the field unset. A shift of (2, -1) alone is stored as {"shift":[2,-1]}.
QJsonValue json_data_of(const std::optional<QPoint> &shift, const std::optional<recognition::BoardRanges> &ranges) {
    QJsonObject o;
    if (shift) o.insert(QStringLiteral("shift"), QJsonArray{shift->x(), shift->y()});
    if (ranges)
        o.insert(QStringLiteral("matched_ranges"),
                 QJsonArray{ranges->col_from, ranges->col_to, ranges->row_from, ranges->row_to});
    return o;
}

} // namespace

// Equal keys mean that a stored score may be reused, so whatever can change a score must enter the
// hash. The version comes first in the text: raising it makes every earlier row a miss.
QString frame_key(const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                  const GridSteps &grid_steps, int version) {
    QJsonArray box;
    for (const auto &b : item.box) box.append(optional_number(b));
    // An arbitrary view is recorded even when it is empty, because compare_cached compares
    // arbitrary placements in another way.
    const bool has_view = !item.stored.is_empty() || item.stored.is_arbitrary();
    const shared::BoardView &v = item.stored;
    QJsonArray diameter_list, steps;
    for (double d : diameters) diameter_list.append(d);
    for (const auto &[a, b] : grid_steps) steps.append(QJsonArray{a, b});
    // The elements are told apart by position alone, hence the nulls for missing ones. Depth and
    // shape are included because equal bytes can form different images: 2 x 6 with one channel and
    // 2 x 2 with three channels both have 12 bytes.
    const QJsonArray parts{
        version,
        item.page,
        optional_number(item.position),
        QString::fromLatin1(depth_name(crop.depth())),
        QJsonArray{crop.rows, crop.cols, crop.channels()},
        box,
        item.sgf.isEmpty() ? QJsonValue() : QJsonValue(item.sgf),
        has_view ? QJsonValue(QJsonArray{optional_number(v.col_from()), optional_number(v.col_to()),
                                         optional_number(v.row_from()), optional_number(v.row_to()), v.is_arbitrary()})
                 : QJsonValue(),
        diameter_list,
        steps};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(key_json(parts));
    const size_t row_bytes = size_t(crop.cols) * crop.elemSize();
    // Rows are hashed one at a time because a cv::Mat can be a window into a wider image, with
    // foreign bytes between its rows. Only cols * elemSize bytes of each row belong to the crop.
    for (int y = 0; y < crop.rows; ++y) hash.addData(QByteArrayView(crop.ptr<char>(y), qsizetype(row_bytes)));
    return QString::fromLatin1(hash.result().toHex());
}

// Results follow the candidates' order, but the list is shorter than the input after a
// cancellation. A std::exception raised for one candidate becomes that record's error and the loop
// goes on.
CachedComparison compare_cached(const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                                const Candidates &paths, const QString &database, const Cancelled &cancelled,
                                std::optional<PreparedFrame> prepared, ReferenceCache *reference_cache,
                                const GridSteps &grid_steps) {
    static const auto log = core::get_logger(QStringLiteral("eklo.book.dgr.match_cache"));
    CachedComparison out;
    ReferenceCache own;
    // Without a caller's cache the local one still shares the reference analysis among the
    // candidates of this call. A caller's cache must belong to the same prepared frame, since an
    // analysis already in it is used unchecked.
    ReferenceCache &references = reference_cache ? *reference_cache : own;
    bool index_path = prepared.has_value();
    const QString key = frame_key(crop, item, diameters, grid_steps);

    // A cache file that cannot be opened serves no score: every candidate is compared afresh.
    ConnectionPtr c;
    try {
        c = open_cache(database);
        c->execute(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS scores (frame TEXT, dgr TEXT, score REAL, PRIMARY KEY (frame, dgr))"));
        c->execute(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS score_metadata (frame TEXT, dgr TEXT, data TEXT, PRIMARY KEY (frame, dgr))"));
        // Committed before the transaction below begins, so a rollback there does not take the new
        // tables with it.
        c->commit();
    } catch (const core::Error &e) {
        log.warning(
            QStringLiteral("Visual score cache %1 unusable, comparing without it: %2").arg(database, e.message()));
        // Opening may have succeeded and creating a table failed, so the connection can exist
        // here. From now on a null c means that there is no cache.
        if (c) c->close();
        c.reset();
    }
    const bool arbitrary = item.stored.is_arbitrary();
    const QSize board = placement_board_size(item);
    std::optional<Transaction> guard;
    if (c) guard.emplace(*c);
    try {
        for (const auto &[name, path] : paths) {
            // Leaves the loop instead of returning, so the scores gathered so far are still
            // committed.
            if (cancelled && cancelled()) break;
            CachedScore record;
            try {
                // The row is keyed by content, so a renamed file still finds its score and an
                // edited one is compared again.
                const QString dgr = content_hash(path);
                // Runs before the lookup, so a stored score cannot override it. The zero given
                // here is neither written to the database nor counted as a hit.
                if (arbitrary && !recognition::eligible(path, item.stored, board)) {
                    record.score = 0.0;
                    record.incompatible = true;
                    out.results.push_back({name, record});
                    continue;
                }
                if (c) {
                    const auto rows = c->execute(QStringLiteral("SELECT score FROM scores WHERE frame = ? AND dgr = ?"),
                                                 {key, dgr})
                                          .fetchall();
                    if (!rows.isEmpty()) {
                        record.score = rows.front()[0].toDouble();
                        if (arbitrary) {
                            const auto meta = c->execute(
                                                   QStringLiteral(
                                                       "SELECT data FROM score_metadata WHERE frame = ? AND dgr = ?"),
                                                   {key, dgr})
                                                  .fetchall();
                            // A score without metadata is still a hit; shift and matched_ranges
                            // then stay unset.
                            if (!meta.isEmpty()) {
                                const QJsonObject data = QJsonDocument::fromJson(meta.front()[0].toString().toUtf8())
                                                             .object();
                                const QJsonArray shift = data.value(QLatin1String("shift")).toArray();
                                if (shift.size() == 2) record.shift = QPoint(shift.at(0).toInt(), shift.at(1).toInt());
                                if (data.contains(QLatin1String("matched_ranges")))
                                    record.matched_ranges = ranges_from_json(
                                        data.value(QLatin1String("matched_ranges")));
                            }
                        }
                        ++out.hits;
                        out.results.push_back({name, record});
                        continue;
                    }
                }
                // Prepared at the first miss, so a run of hits alone never pays for it. If
                // preparation throws, prepared stays empty and the next miss tries again.
                if (!prepared) {
                    if (!grid_steps.empty() && c) {
                        const FastFrame fast = prepare_fast(crop, item, diameters, database, grid_steps);
                        const QJsonArray size = fast.data.value(QLatin1String("size")).toArray();
                        prepared = PreparedFrame{fast.normalized,
                                                 ranges_from_json(fast.data.value(QLatin1String("ranges"))),
                                                 QSize(size.at(0).toInt(), size.at(1).toInt()),
                                                 fast.data.value(QLatin1String("diameter")).toDouble(0.9)};
                        index_path = true;
                    } else {
                        const PreparedCrop p = prepare_crop(crop, item, diameters, true, false, grid_steps);
                        prepared = PreparedFrame{p.normalized, p.ranges, p.size, p.diameter.value_or(0.9)};
                    }
                }
                // source_data reads through the connection, so even a frame passed in by the
                // caller falls back to read_visible when there is no database.
                const bool from_index = index_path && c;
                const recognition::VisibleCells cells =
                    from_index ? source_data(*c, path, prepared->ranges, prepared->size).cells
                               : recognition::read_visible(path, prepared->ranges, prepared->size);
                std::optional<recognition::ShiftedResult> shifted;
                // An incompatible board is a valid result, a score of 0 that gets stored. The
                // outer handler would make it an error, which is not stored and is compared again
                // next time.
                try {
                    if (arbitrary) {
                        const shared::BoardView view(prepared->ranges.col_from, prepared->ranges.col_to,
                                                     prepared->ranges.row_from, prepared->ranges.row_to, true);
                        recognition::CellsProvider provider;
                        if (from_index) {
                            // The lambda refers to c and prepared, which both outlive the
                            // compare_shifted call.
                            provider =
                                [&, p = path](
                                    const recognition::BoardRanges &r) -> std::optional<recognition::VisibleCells> {
                                return source_data(*c, p, r, prepared->size).cells;
                            };
                        }
                        shifted = recognition::compare_shifted(prepared->normalized, path, view, prepared->size,
                                                               prepared->diameter, provider, cancelled);
                        record.score = shifted->result.score;
                    } else if (from_index) {
                        if (!references.analysis)
                            references.analysis = recognition::prepare_reference(prepared->normalized,
                                                                                 prepared->diameter);
                        record.score = recognition::compare(prepared->normalized, cells, prepared->diameter,
                                                            references.analysis)
                                           .score;
                    } else {
                        record.score = recognition::compare(prepared->normalized, cells, prepared->diameter).score;
                    }
                } catch (const recognition::IncompatibleBoard &) {
                    record.score = 0.0;
                    shifted.reset();
                }
                if (shifted) {
                    record.shift = shifted->shift;
                    record.matched_ranges = shifted->matched_ranges;
                }
                if (c) {
                    c->execute(QStringLiteral("INSERT OR REPLACE INTO scores (frame, dgr, score) VALUES (?, ?, ?)"),
                               {key, dgr, *record.score});
                    if (arbitrary && shifted)
                        c->execute(
                            QStringLiteral("INSERT OR REPLACE INTO score_metadata (frame, dgr, data) VALUES (?, ?, ?)"),
                            {key, dgr,
                             QString::fromUtf8(
                                 QJsonDocument(json_data_of(record.shift, record.matched_ranges).toObject())
                                     .toJson(QJsonDocument::Compact))});
                }
            } catch (const core::CancelledError &) {
                // Handled ahead of std::exception so that a cancellation does not become a
                // candidate's error. The interrupted candidate gets no record.
                break;
            } catch (const std::exception &e) {
                // Starts from an empty record because the failure may come after the score was
                // set, for instance while storing it.
                record = CachedScore{};
                record.error = core::error_text(e);
            }
            out.results.push_back({name, record});
        }
        if (guard) guard->commit();
    } catch (...) {
        if (guard) guard->rollback();
        if (c) c->close();
        throw;
    }
    // The transaction was built on *c, so it ends before the connection is closed.
    guard.reset();
    if (c) c->close();
    return out;
}

} // namespace eklo::book::dgr
