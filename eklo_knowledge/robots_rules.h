#pragma once
// A robots exclusion file read by the usual rules: records of "User-agent" lines followed by
// "Allow" and "Disallow" lines; the first record naming the agent's product token (matched as a
// part of the token, ignoring case) applies, else the "*" record; within it the first rule whose
// path starts the URL's path (and query) decides, and a URL no rule matches is allowed.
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
        QString path; // percent-encoded the way URL paths are compared
        bool allow = false;
    };
    struct Record {
        QStringList agents;
        QList<Rule> rules;
        bool applies_to(const QString &agent) const;
    };
    static bool allowed_by(const Record &record, const QString &path);

    QList<Record> records_;
    std::optional<Record> default_record_;
};

// The form a path is compared in: decoded, then percent-encoded again except for "/" and the
// characters that URLs keep (so "%7E" and "~" compare equal).
QString robots_path_form(const QString &path);

} // namespace eklo::knowledge
