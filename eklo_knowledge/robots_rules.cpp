#include "eklo_knowledge/robots_rules.h"

#include "eklo_knowledge/web_address.h"

namespace eklo::knowledge {

QString robots_path_form(const QString &path) {
    const QByteArray decoded = QByteArray::fromPercentEncoding(path.toUtf8());
    return QString::fromLatin1(decoded.toPercentEncoding("/:@!$&'()*+,;=?~"));
}

bool RobotsRules::Record::applies_to(const QString &agent) const {
    const QString token = agent.section(u'/', 0, 0).toLower();
    for (const QString &a : agents) {
        if (a == QLatin1String("*")) return true;
        if (token.contains(a.toLower())) return true;
    }
    return false;
}

RobotsRules RobotsRules::parse(const QString &text) {
    RobotsRules rules;
    Record current;
    enum { Start, Agents, Rules } state = Start;
    const auto finish = [&] {
        if (current.agents.contains(QStringLiteral("*"))) {
            if (!rules.default_record_) rules.default_record_ = current;
        } else {
            rules.records_.append(current);
        }
        current = Record();
    };
    for (QString line : text.split(u'\n')) {
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0) line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty()) {
            if (state == Agents) current = Record();
            else if (state == Rules) finish();
            if (state != Start) state = Start;
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) continue;
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("user-agent")) {
            if (state == Rules) finish();
            current.agents.append(value);
            state = Agents;
        } else if (key == QLatin1String("disallow") || key == QLatin1String("allow")) {
            if (state == Start) continue;
            const bool allow = key == QLatin1String("allow");
            // An empty Disallow allows everything.
            if (value.isEmpty() && !allow) current.rules.append({QString(), true});
            else current.rules.append({robots_path_form(value), allow});
            state = Rules;
        }
    }
    if (state == Rules) finish();
    return rules;
}

bool RobotsRules::allowed_by(const Record &record, const QString &path) {
    for (const Rule &rule : record.rules)
        if (rule.path == QLatin1String("*") || path.startsWith(rule.path)) return rule.allow;
    return true;
}

bool RobotsRules::can_fetch(const QString &agent, const QString &url) const {
    QString path = url;
    if (url.contains(QLatin1String("://"))) {
        try {
            const UrlParts parts = split_web_url(url);
            path = parts.path + (parts.query.isEmpty() ? QString() : "?" + parts.query);
        } catch (const std::exception &) {
            return false;
        }
    }
    path = robots_path_form(path);
    if (path.isEmpty()) path = QStringLiteral("/");
    for (const Record &record : records_)
        if (record.applies_to(agent)) return allowed_by(record, path);
    if (default_record_) return allowed_by(*default_record_, path);
    return true;
}

} // namespace eklo::knowledge
