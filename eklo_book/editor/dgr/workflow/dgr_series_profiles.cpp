#include "eklo_book/editor/dgr/workflow/dgr_series_profiles.h"

#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

namespace eklo::book::editor::dgr_workflows {

const QList<std::pair<QString, QString>> &SERIES_PROFILES() {
    static const QList<std::pair<QString, QString>> profiles{
        {QStringLiteral("Chapters: initial position variations"), QStringLiteral("chapter_positions")},
        {QString::fromUtf8("Chapters 1\u20132: positions (dynamic)"), QStringLiteral("positions")},
        {QStringLiteral("Chapter 3: problems (tree)"), QStringLiteral("tasks")},
        {QStringLiteral("Chapter 4: games / figures"), QStringLiteral("games")},
    };
    return profiles;
}

const QList<std::pair<QString, QString>> &LEGACY_PROFILE_NAMES() {
    static const QList<std::pair<QString, QString>> names{
        {QString::fromUtf8("Главы: варианты исходной позиции"), SERIES_PROFILES()[0].first},
        {QString::fromUtf8("Главы 1\u20132: позиции (dynamic)"), SERIES_PROFILES()[1].first},
        {QString::fromUtf8("Глава 3: задачи (tree)"), SERIES_PROFILES()[2].first},
        {QString::fromUtf8("Глава 4: партии / фигуры"), SERIES_PROFILES()[3].first},
    };
    return names;
}

namespace {
QString current_label(const QString &label) {
    for (const auto &[earlier, current] : LEGACY_PROFILE_NAMES())
        if (earlier == label) return current;
    return label;
}
} // namespace

QJsonObject migrate_profile_settings(const QJsonObject &saved) {
    QJsonObject out = migrate_structure_settings(saved);
    const QJsonValue profile = out.value(QStringLiteral("profile"));
    out.insert(QStringLiteral("profile"), profile.isString() && !profile.toString().isEmpty()
                                              ? current_label(profile.toString())
                                              : SERIES_PROFILES().front().first);
    if (out.value(QStringLiteral("profiles")).isObject()) {
        const QJsonObject profiles = out.value(QStringLiteral("profiles")).toObject();
        QJsonObject renamed;
        for (auto it = profiles.begin(); it != profiles.end(); ++it)
            if (current_label(it.key()) == it.key()) renamed.insert(it.key(), it.value());
        for (auto it = profiles.begin(); it != profiles.end(); ++it) {
            const QString label = current_label(it.key());
            if (label != it.key() && !renamed.contains(label)) renamed.insert(label, it.value());
        }
        out.insert(QStringLiteral("profiles"), renamed);
    }
    return out;
}

} // namespace eklo::book::editor::dgr_workflows
