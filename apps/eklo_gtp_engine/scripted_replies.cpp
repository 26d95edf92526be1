/*
 * Parses a script into rules kept in file order, picks the body that answers a command and puts
 * the command's id into it. take() changes the rules it reads, so an answer depends on the
 * commands that came before.
 */
#include "apps/eklo_gtp_engine/scripted_replies.h"

#include "eklo_core/errors.h"

#include <QFile>

namespace eklo::gtp_engine {

ScriptedReplies ScriptedReplies::read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) throw core::FileNotFoundError("Script not found: " + path);
    return parse(QString::fromUtf8(file.readAll()));
}

ScriptedReplies ScriptedReplies::parse(const QString &text) {
    ScriptedReplies script;
    QStringList lines = text.split('\n');
    // The newline that ends the text leaves one empty string after the split, which would add a
    // blank line to the last body. Other blank lines stay: "> stop\n=\n\n" gives the body "=" and
    // "".
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (const QString &line : lines) {
        if (line.startsWith('#')) continue;
        if (line.startsWith('>')) {
            ScriptRule rule;
            rule.repeat = line.startsWith(">*");
            rule.prefix = line.mid(rule.repeat ? 2 : 1).trimmed();
            script.rules_.push_back(std::move(rule));
        } else if (!script.rules_.empty()) {
            script.rules_.back().body.append(line);
        }
    }
    return script;
}

std::optional<QStringList> ScriptedReplies::take(const QString &command) {
    for (ScriptRule &rule : rules_) {
        // The first fitting rule wins, so two single-use rules with the same prefix answer the
        // first and the second such command in turn.
        if (rule.used || !command.startsWith(rule.prefix)) continue;
        if (!rule.repeat) rule.used = true;
        return rule.body;
    }
    return std::nullopt;
}

QStringList fill_reply(const QStringList &body, std::optional<int> id) {
    const QString own = id ? QString::number(*id) : QString();
    const QString before = id ? QString::number(*id - 1) : QString();
    QStringList filled;
    filled.reserve(body.size());
    for (const QString &line : body) {
        // With id 7, "={id-1}" becomes "=6".
        if (!line.contains('{')) filled.append(line);
        else filled.append(QString(line).replace("{id-1}", before).replace("{id}", own));
    }
    return filled;
}

} // namespace eklo::gtp_engine
