#include "eklo_recognition/markup_utils.h"

#include <QStringList>

namespace eklo::recognition {

QString escape_sgf_text(const QString &text) {
    QString out = text;
    out.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    out.replace(QStringLiteral("]"), QStringLiteral("\\]"));
    return out;
}

QString normalized_mark_name(const QString &label) {
    const QString l = label.trimmed().toLower();
    if (l == u"triangle" || l == u"tr") return QStringLiteral("triangle");
    if (l == u"square" || l == u"sq") return QStringLiteral("square");
    if (l == u"circle" || l == u"cr") return QStringLiteral("circle");
    if (l == u"cross" || l == u"x" || l == u"ma") return QStringLiteral("cross");
    return {};
}

QString sgf_markup_properties(const PointTexts &markups, const PointCoder &coord, const LabelEscaper &escape_label) {
    static const QStringList names{QStringLiteral("triangle"), QStringLiteral("square"), QStringLiteral("circle"),
                                   QStringLiteral("cross")};
    static const QStringList props{QStringLiteral("TR"), QStringLiteral("SQ"), QStringLiteral("CR"),
                                   QStringLiteral("MA")};
    QStringList marks[4];
    QStringList labels;
    for (const auto &[p, raw] : markups) {
        const QString label = raw.trimmed();
        if (label.isEmpty()) continue;
        const QString point = coord(p.x, p.y);
        if (point.isEmpty()) continue;
        const qsizetype kind = names.indexOf(normalized_mark_name(label));
        if (kind >= 0) marks[kind] << point;
        else labels << QStringLiteral("[%1:%2]").arg(point, escape_label ? escape_label(label) : label);
    }
    QString out;
    for (int k = 0; k < 4; ++k) {
        if (marks[k].isEmpty()) continue;
        out += props[k];
        for (const QString &pt : marks[k]) out += u'[' + pt + u']';
    }
    if (!labels.isEmpty()) out += QStringLiteral("LB") + labels.join(QString());
    return out;
}

} // namespace eklo::recognition
