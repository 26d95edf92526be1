#pragma once
// Scripted replies, for what GNU Go cannot give (late replies, errors, odd analysis lines,
// silence, an exit). A script is a list of rules:
//   > genmove B          a rule for commands that begin with "genmove B", used once
//   >* kata-analyze      a rule used every time it matches
// The lines after a rule's head, up to the next head, are written as they stand ("#" lines are
// comments), with "{id}" replaced by the command's id and "{id-1}" by the id before it; an empty
// body is silence. "@exit" ends the engine at that point. For "kata-analyze" the body is the
// analysis stream: it is written at once, and the engine then waits for the next command, which
// ends the stream with a blank line; a body that begins with "?" (or is empty) refuses the analysis
// and streams nothing.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace eklo::gtp_engine {

struct ScriptRule {
    QString prefix;
    bool repeat = false;
    bool used = false;
    QStringList body;
};

class ScriptedReplies {
public:
    ScriptedReplies() = default;
    // core::FileNotFoundError when the file is missing.
    static ScriptedReplies read(const QString &path);
    static ScriptedReplies parse(const QString &text);

    // The body for a command (without id), marking a single-use rule as used; none when no rule
    // matches.
    std::optional<QStringList> take(const QString &command);

private:
    std::vector<ScriptRule> rules_;
};

// The body with "{id}" and "{id-1}" filled in (both empty for a command without id).
QStringList fill_reply(const QStringList &body, std::optional<int> id);

} // namespace eklo::gtp_engine
