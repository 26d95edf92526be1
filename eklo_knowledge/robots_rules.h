#pragma once
// A robots exclusion file read by the rules of RFC 9309: groups of "User-agent" lines followed by
// "Allow" and "Disallow" rules (groups naming the same agent merged); the group of the most
// specific agent name the crawler's product token holds (ignoring case) applies, else the "*"
// group; within it the rule whose pattern matches the most characters of the URL's path (and
// query) decides, Allow winning a tie; "*" in a pattern matches any run of characters and a final
// "$" the end of the path. A URL no rule matches, and /robots.txt itself, are allowed.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::knowledge {

class RobotsRules {
public:
    static RobotsRules parse(const QString &text);
    // `agent` is the product token ("EkloKnowledge"); `url` a full URL or a path.
    bool can_fetch(const QString &agent, const QString &url) const;

private:
    struct Rule {
        QString pattern; // percent-encoded the way URL paths are compared
        bool allow = false;
    };
    struct Group {
        QStringList agents; // lower case
        QList<Rule> rules;
    };
    static bool allowed_by(const QList<Rule> &rules, const QString &path);

    QList<Group> groups_;
};

// The form a path is compared in: decoded, then percent-encoded again except for "/" and the
// characters that URLs keep (so "%7E" and "~" compare equal).
QString robots_path_form(const QString &path);

// Whether a robots pattern ("*" any run, a final "$" the end) matches the start of `path`.
bool robots_pattern_matches(const QString &pattern, const QString &path);

} // namespace eklo::knowledge
