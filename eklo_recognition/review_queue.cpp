/*
 * Turns the hints and stones of one recognised diagram into a JSON record for a person to check.
 * The near-threshold points and the item's plain fields are gathered separately, then handed to
 * the function that assembles the payload, which is written out last. Nothing is shared between
 * calls.
 */
#include "eklo_recognition/review_queue.h"

#include "eklo_core/stored_files.h"
#include "eklo_recognition/recognition_settings.h"

#include <QJsonValue>

namespace eklo::recognition {

QJsonArray collect_review_issues(const std::map<GridPoint, OcrHint> &hints, const PointTexts &stones,
                                 const QVariantMap &settings) {
    // Same keys and defaults as in `detect_stones`: with others, the margins below would lie round
    // a cut the stones were not decided by.
    const double black_t = setting_double(settings, QStringLiteral("black_fill_threshold"), 0.8);
    const double white_t = setting_double(settings, QStringLiteral("white_ring_threshold"), 0.6);
    QJsonArray issues;
    for (const auto &[p, h] : hints) {
        QString reason;
        // At the default 0.8 a fill of 0.70 is reported and a solid disc's 1.0 is not. This test
        // comes first, so a point gives one issue at most; the ring is skipped for black stones,
        // for which `detect_stones` does not measure it.
        if (std::abs(h.fill - black_t) < 0.12) reason = QStringLiteral("black fill near threshold");
        else if (h.stone != BLACK_TEXT && std::abs(h.ring - white_t) < 0.1)
            reason = QStringLiteral("white outline near threshold");
        if (reason.isEmpty()) continue;
        const auto s = stones.find(p);
        // Points read as empty have hints too, and get an empty `stone`.
        issues.append(QJsonObject{{QStringLiteral("point"), grid_point_key(p)},
                                  {QStringLiteral("reason"), reason},
                                  {QStringLiteral("stone"), s == stones.end() ? QString() : s->second}});
    }
    return issues;
}

QJsonObject diagram_context(const QVariantMap &item) {
    QJsonObject out;
    for (auto it = item.begin(); it != item.end(); ++it) {
        const QString &k = it.key();
        if (k == u"image") continue;
        if (k.startsWith(u'_') && k != u"_book_geometry") continue;
        // A value with no JSON or text form becomes null here and keeps its key.
        const QJsonValue v = QJsonValue::fromVariant(it.value());
        if (!v.isUndefined()) out.insert(k, v);
    }
    return out;
}

QJsonObject draft(const cv::Mat &image, const GridInfo &grid_info, const PointTexts &stones, const PointTexts &markups,
                  const QJsonArray &review_issues, const QJsonObject &context) {
    return {{QStringLiteral("version"), 1},
            {QStringLiteral("image_size"), QJsonArray{image.cols, image.rows}},
            {QStringLiteral("grid_info"), grid_info.empty() ? QJsonObject() : grid_info.to_json()},
            {QStringLiteral("stones"), point_texts_to_json(stones)},
            {QStringLiteral("markups"), point_texts_to_json(markups)},
            {QStringLiteral("review_issues"), review_issues},
            {QStringLiteral("context"), context},
            {QStringLiteral("status"), QStringLiteral("pending")}};
}

void save_draft(const QString &path, const QJsonObject &payload) { core::write_json_file(path, payload); }

} // namespace eklo::recognition
