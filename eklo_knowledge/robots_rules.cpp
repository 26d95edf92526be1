/*
 * Reads the text of a robots.txt into groups of rules and decides whether an agent may fetch a
 * URL. parse and can_fetch bring patterns and paths to one percent-encoded form, so that matching
 * can compare characters. can_fetch picks one group for the agent, and allowed_by then lets the
 * longest matching pattern decide. No group or no matching rule means allowed; a URL that cannot
 * be split is refused.
 */
#include "eklo_knowledge/robots_rules.h"

#include "eklo_knowledge/web_address.h"

#include <QHash>

namespace eklo::knowledge {

// Decoding and encoding again makes "/café" and "/caf%c3%a9" both "/caf%C3%A9". "*" and "$" are
// left as they are because patterns need them.
QString robots_path_form(const QString &path) {
    const QByteArray decoded = QByteArray::fromPercentEncoding(path.toUtf8());
    return QString::fromLatin1(decoded.toPercentEncoding("/:@!$&'()*+,;=?~"));
}

bool robots_pattern_matches(const QString &pattern, const QString &path) {
    const bool anchored = pattern.endsWith(u'$');
    const qsizetype n = anchored ? pattern.size() - 1 : pattern.size();
    // Wildcard matching with one backtrack point: linear in practice, never exponential.
    qsizetype p = 0, s = 0, star = -1, star_s = 0;
    while (true) {
        if (p == n && (!anchored || s == path.size())) return true;
        if (p < n && pattern[p] == u'*') {
            star = p++;
            star_s = s;
            continue;
        }
        if (p < n && s < path.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
            continue;
        }
        if (star < 0 || star_s >= path.size()) return false;
        p = star + 1;
        s = ++star_s;
    }
}

RobotsRules RobotsRules::parse(const QString &text) {
    RobotsRules rules;
    QStringList agents;
    QList<Rule> current;
    bool in_rules = false;
    // The group of each agent name, so that merging groups of one name stays one pass however
    // many groups the file holds.
    QHash<QString, qsizetype> group_of;
    const auto finish = [&] {
        if (agents.isEmpty()) return;
        for (const QString &agent : agents) {
            const auto it = group_of.constFind(agent);
            if (it == group_of.cend()) {
                group_of.insert(agent, rules.groups_.size());
                rules.groups_.append({{agent}, current});
            } else {
                rules.groups_[*it].rules += current;
            }
        }
        agents.clear();
        current.clear();
    };
    for (QString line : text.split(u'\n')) {
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0) line.truncate(hash);
        line = line.trimmed();
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) continue;
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("user-agent")) {
            if (in_rules) finish();
            in_rules = false;
            agents.append(value.toLower());
        } else if (key == QLatin1String("disallow") || key == QLatin1String("allow")) {
            if (agents.isEmpty()) continue;
            // Set before the empty check, so that a bare "Disallow:" still ends the list of agents
            // and the next user-agent line opens a new group.
            in_rules = true;
            if (value.isEmpty()) continue; // an empty rule matches nothing
            current.append({robots_path_form(value), key == QLatin1String("allow")});
        }
    }
    finish();
    return rules;
}

// With disallow "/a" and allow "/a/b", the path "/a/b/c" is allowed, as 4 characters beat 2. Allow
// wins a tie.
bool RobotsRules::allowed_by(const QList<Rule> &rules, const QString &path) {
    qsizetype best = -1;
    bool allow = true;
    for (const Rule &rule : rules) {
        if (!robots_pattern_matches(rule.pattern, path)) continue;
        const qsizetype length = rule.pattern.size();
        if (length > best || (length == best && rule.allow)) {
            best = length;
            allow = rule.allow;
        }
    }
    return allow;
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
    if (path == QLatin1String("/robots.txt")) return true;
    const QString token = agent.section(u'/', 0, 0).toLower();
    const Group *chosen = nullptr;
    qsizetype chosen_length = -1;
    for (const Group &group : groups_) {
        for (const QString &name : group.agents) {
            // A group fits if its name occurs in the agent's token: "NewsBot/1.0" becomes
            // "newsbot", which fits "bot" and "newsbot", and the longer name wins. The "*" group
            // is only a fallback; its rules are not added to a named group's.
            if (name == QLatin1String("*") || name.isEmpty() || !token.contains(name)) continue;
            if (name.size() > chosen_length) {
                chosen = &group;
                chosen_length = name.size();
            }
        }
    }
    if (!chosen) {
        for (const Group &group : groups_)
            if (group.agents.contains(QStringLiteral("*"))) chosen = &group;
    }
    return chosen ? allowed_by(chosen->rules, path) : true;
}

} // namespace eklo::knowledge
