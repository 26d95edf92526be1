/*
 * Sorts a node's marks and labels into SGF properties and, where text is wanted, writes them out.
 * The text form only formats the list built by sgf_markup_property_list, so both share one order
 * and leave out the same points. Labels stay raw in the list, so that they are escaped just once,
 * on output.
 */
#include "eklo_recognition/markup_utils.h"

#include "eklo_shared/sgf/sgf_writer.h"

#include <QStringList>

namespace eklo::recognition {

QString escape_sgf_text(const QString &text) { return shared::escape_sgf_value(text); }

QString normalized_mark_name(const QString &label) {
    const QString l = label.trimmed().toLower();
    if (l == u"triangle" || l == u"tr") return QStringLiteral("triangle");
    if (l == u"square" || l == u"sq") return QStringLiteral("square");
    if (l == u"circle" || l == u"cr") return QStringLiteral("circle");
    if (l == u"cross" || l == u"x" || l == u"ma") return QStringLiteral("cross");
    return {};
}

shared::SgfProperties sgf_markup_property_list(const PointTexts &markups, const PointCoder &coord) {
    // Both lists and `marks` share one index: a mark added here needs its property at the same
    // place, a larger array and loop bound, and a case in normalized_mark_name.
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
        // A label that is no mark name normalizes to "", which is not in `names`, so the index is
        // -1 and it goes to LB: " tr " gives 0 (TR), "A" gives -1. A lone letter "X" thus becomes
        // a cross.
        const qsizetype kind = names.indexOf(normalized_mark_name(label));
        if (kind >= 0) marks[kind] << point;
        else labels << point + u':' + label;
    }
    shared::SgfProperties out;
    for (int k = 0; k < 4; ++k)
        if (!marks[k].isEmpty()) out.append(props[k], std::move(marks[k]));
    if (!labels.isEmpty()) out.append(QStringLiteral("LB"), std::move(labels));
    return out;
}

QString sgf_markup_properties(const PointTexts &markups, const PointCoder &coord, const LabelEscaper &escape_label) {
    QString out;
    for (const shared::SgfProperty &p : sgf_markup_property_list(markups, coord)) {
        const bool labelled = p.name == u"LB";
        out += p.name;
        for (const QString &v : p.values) {
            out += u'[';
            // With an empty escaper, labels are written as they stand.
            if (labelled && escape_label) {
                // The first colon ends the point, so a label may hold colons itself: "dd:a:b"
                // splits into "dd:" and "a:b". The coder's text must hold none.
                const qsizetype colon = v.indexOf(u':');
                out += v.left(colon + 1) + escape_label(v.mid(colon + 1));
            } else {
                out += v;
            }
            out += u']';
        }
    }
    return out;
}

} // namespace eklo::recognition
