/*
 * Keeps translation drafts as JSON rows in SQLite and carries them over source changes that touch
 * only layout. Each store operation opens its own connection and closes it again, so separate
 * windows share nothing but the file. Writes go through one helper that first copies the
 * superseded row to the history, and the read-then-write operations take the write lock before
 * they read. The rebase functions never touch the database: they return an adjusted copy of a
 * draft, or nothing when the change goes beyond layout, and leave storing it to the caller.
 */
#include "eklo_book/editor/translator/translator_drafts.h"

#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace eklo::book::translator {

namespace {

// Makes \w and \s follow Unicode, so Cyrillic letters count as word characters in the patterns
// below.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

// Uses the caller's connection, so inside a transaction it sees the same state the following write
// will replace.
std::optional<JsonRecord> read_row(Connection &connection, const QString &ns, const QString &key) {
    Cursor cursor = connection.execute(QStringLiteral("SELECT data FROM drafts WHERE namespace = ? AND key = ?"),
                                       {ns, key});
    const std::optional<Row> row = cursor.fetchone();
    if (!row) return std::nullopt;
    return JsonRecord::from_json((*row)[0].toString());
}

// The history copy must run before the replacement, while the old row still exists. Writing A,
// then B, then B again leaves B in drafts and a single A in history: the first write finds no row
// to copy and the third finds equal text. Callers wrap the call in a transaction so that both
// statements take effect together.
void replace_row(Connection &connection, const QString &ns, const QString &key, const QString &data) {
    connection.execute(
        QStringLiteral("INSERT INTO history (namespace, key, data) "
                       "SELECT namespace, key, data FROM drafts WHERE namespace = ? AND key = ? AND data <> ?"),
        {ns, key, data});
    connection.execute(QStringLiteral("INSERT OR REPLACE INTO drafts (namespace, key, data) VALUES (?, ?, ?)"),
                       {ns, key, data});
}

// Strips one leading marker and the outer spaces: "  [D2] Text " becomes "Text". "[D4] Text" keeps
// its marker, as only 0 to 3 are recognised.
QString unstyled(const QString &line) {
    static const QRegularExpression prefix(QStringLiteral("^\\s*\\[D[0-3]\\]\\s*"), UNICODE);
    QString out = line;
    out.remove(prefix);
    return out.trimmed();
}

QStringList content_lines(const QString &text) {
    QStringList out;
    for (const QString &line : text_lines(text))
        if (!is_blank(line)) out << line;
    return out;
}

QString line_ending(const QString &line) {
    // Tested first because "\r\n" also ends with "\n". A last line without a break yields an empty
    // ending.
    if (line.endsWith(QLatin1String("\r\n"))) return QStringLiteral("\r\n");
    if (line.endsWith(u'\n')) return QStringLiteral("\n");
    return {};
}

} // namespace

// A relative path is resolved against the working directory before its file name is dropped:
// "/a/config.json" gives "/a/translation_sessions".
QString translation_sessions_dir(const QString &config_file) {
    return QFileInfo(QFileInfo(config_file).absoluteFilePath()).absolutePath() +
           QStringLiteral("/translation_sessions");
}

DraftStore::DraftStore(QString path, QString namespace_) : path_(std::move(path)), namespace__(std::move(namespace_)) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    ConnectionPtr connection = connect();
    {
        // The inner block ends the transaction before the connection is closed. put() relies on
        // the same arrangement.
        Transaction t(*connection);
        connection->execute(
            QStringLiteral("CREATE TABLE IF NOT EXISTS drafts (namespace TEXT NOT NULL, key TEXT NOT NULL, "
                           "data TEXT NOT NULL, PRIMARY KEY (namespace, key))"));
        // Has no primary key, so one draft can have many old versions. Their order comes from
        // SQLite's implicit rowid.
        connection->execute(
            QStringLiteral("CREATE TABLE IF NOT EXISTS history (namespace TEXT NOT NULL, key TEXT NOT NULL, "
                           "data TEXT NOT NULL, saved_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    }
    connection->close();
}

ConnectionPtr DraftStore::connect() const {
    return Connection::open_sqlite(path_, {.timeout = 10.0, .readonly = false, .create = true});
}

std::optional<JsonRecord> DraftStore::get(const QString &key) const {
    ConnectionPtr connection = connect();
    auto record = read_row(*connection, namespace__, key);
    connection->close();
    return record;
}

// Replaces whatever is stored without looking at it. Where another writer's change must not be
// lost, merge() or put_many() is the right call.
void DraftStore::put(const QString &key, const JsonRecord &record) const {
    ConnectionPtr connection = connect();
    {
        Transaction t(*connection);
        replace_row(*connection, namespace__, key, record.to_json());
    }
    connection->close();
}

JsonRecord DraftStore::merge(const QString &key,
                             const std::function<JsonRecord(std::optional<JsonRecord>)> &change) const {
    ConnectionPtr connection = connect();
    JsonRecord result;
    try {
        // Immediate takes the write lock before the read, so no other writer can slip in between.
        // `change` runs while that lock is held: it should be quick and must not write through the
        // store, because that would open a second connection and wait for this one.
        Transaction t(*connection, TransactionLock::Immediate);
        result = change(read_row(*connection, namespace__, key));
        replace_row(*connection, namespace__, key, result.to_json());
    } catch (...) {
        connection->close();
        throw;
    }
    connection->close();
    return result;
}

QList<QPair<QString, JsonRecord>> DraftStore::records(const QString &prefix) const {
    ConnectionPtr connection = connect();
    QList<QPair<QString, JsonRecord>> out;
    // Compares with substr instead of LIKE, so "%" and "_" in a prefix are ordinary characters and
    // case matters. For "@" the test is substr(key, 1, 1) = '@'.
    Cursor cursor = connection->execute(
        QStringLiteral("SELECT key, data FROM drafts WHERE namespace = ? AND substr(key, 1, ?) = ? ORDER BY key"),
        {namespace__, static_cast<int>(prefix.size()), prefix});
    for (const Row &row : cursor.fetchall()) out.append({row[0].toString(), JsonRecord::from_json(row[1].toString())});
    connection->close();
    return out;
}

QList<HistoryEntry> DraftStore::history(const QString &key) const {
    ConnectionPtr connection = connect();
    QList<HistoryEntry> out;
    // Sorts by rowid because CURRENT_TIMESTAMP has whole seconds only, and two versions saved
    // within one second would otherwise have no certain order.
    Cursor cursor = connection->execute(
        QStringLiteral("SELECT saved_at, data FROM history WHERE namespace = ? AND key = ? "
                       "ORDER BY rowid DESC LIMIT 100"),
        {namespace__, key});
    for (const Row &row : cursor.fetchall()) out.append({row[0].toString(), JsonRecord::from_json(row[1].toString())});
    connection->close();
    return out;
}

// Checks and writes the changes one by one in a single transaction. A mismatch at the third change
// throws out of the block, and the first two are not kept either.
void DraftStore::put_many(const QList<DraftChange> &changes) const {
    ConnectionPtr connection = connect();
    try {
        Transaction t(*connection, TransactionLock::Immediate);
        for (const DraftChange &change : changes) {
            const std::optional<JsonRecord> current = read_row(*connection, namespace__, change.key);
            // Both sides must be absent, or both present with the same values. The order of the
            // tests matters: `expected` is dereferenced only once it is known to exist.
            const bool same = current.has_value() == change.expected.has_value() &&
                              (!current || current->same_values(*change.expected));
            if (!same)
                throw core::ValueError(
                    QStringLiteral("Draft %1 changed. Reload before updating terminology.").arg(change.key));
            // Comes after the check, so even a change that alters nothing fails when the stored
            // record is not the expected one.
            if (current && *current == change.replacement) continue;
            replace_row(*connection, namespace__, change.key, change.replacement.to_json());
        }
    } catch (...) {
        connection->close();
        throw;
    }
    connection->close();
}

// The baseline tells a missing target from an empty one: null for the former, an empty string for
// the latter. Both start with empty text and the status "Not translated".
JsonRecord new_draft(const TranslationUnit &unit) {
    JsonRecord d;
    d.set(QStringLiteral("source"), unit.source);
    d.set(QStringLiteral("baseline"), unit.target ? QJsonValue(*unit.target) : QJsonValue());
    d.set(QStringLiteral("text"), unit.target.value_or(QString()));
    d.set(QStringLiteral("deepl"), QString());
    d.set(QStringLiteral("agent"), QString());
    d.set(QStringLiteral("status"),
          unit.target && !unit.target->isEmpty() ? QStringLiteral("Existing") : QStringLiteral("Not translated"));
    d.set(QStringLiteral("glossary"), QString());
    d.set(QStringLiteral("issues"), QJsonArray());
    d.set(QStringLiteral("billed"), 0);
    return d;
}

// The first matching rule wins: a pending task, then a changed source, then terminology, then the
// stored status. A draft with a pending "edit" therefore reports re-editing even if its source has
// changed too.
QString draft_status(const JsonRecord &draft, const QString &current_source, const QString &current_revision) {
    const QString task = draft.text(QStringLiteral("pending_task"));
    if (task == QLatin1String("translate")) return QStringLiteral("Needs retranslation");
    if (task == QLatin1String("edit")) return QStringLiteral("Needs re-editing");
    if (task == QLatin1String("review")) return QStringLiteral("Manual review — auto skipped");
    if (draft.value(QStringLiteral("source")) != QJsonValue(current_source)) return QStringLiteral("Source changed");
    const QString status = draft.text(QStringLiteral("status"));
    // An agent review made with the current glossary revision stands even if the draft's own
    // glossary is older. With revision "r2", glossary "r1" and agent_glossary "r2", the result is
    // "Agent review"; with agent_glossary "r1" it is "Terminology changed".
    if (!draft.text(QStringLiteral("agent")).isEmpty() &&
        draft.text(QStringLiteral("agent_glossary")) == current_revision && status == QLatin1String("Agent review"))
        return status;
    const QString glossary = draft.text(QStringLiteral("glossary"));
    if (!glossary.isEmpty() && glossary != current_revision) return QStringLiteral("Terminology changed");
    return status;
}

// Accepts a new source only if each changed line is a bulleted contents line that differs in its
// indentation alone. Equal sources pass as well and give back a copy with no indents to move.
std::optional<JsonRecord> rebase_contents_indentation(const JsonRecord &draft,
                                                      const std::optional<QString> &new_source) {
    if (!new_source) return std::nullopt;
    // Group 1 is the indentation and group 2 the rest of the line, so "  - Intro pg12" splits into
    // two spaces and "- Intro pg12". The lookbehind refuses a "pg" that is the tail of a longer
    // word.
    static const QRegularExpression contents_line(
        QStringLiteral("^([ \\t]*)([-+•][ \\t]+[^\\n]*?(?<!\\w)pg\\d+[^\\S\\n]*\\n?)\\z"), UNICODE);
    static const QRegularExpression bulleted(QStringLiteral("^([ \\t]*)[-+•][ \\t]"), UNICODE);
    const QStringList old_lines = text_lines(draft.text(QStringLiteral("source")), true);
    const QStringList new_lines = text_lines(*new_source, true);
    if (old_lines.size() != new_lines.size()) return std::nullopt;
    QList<QPair<qsizetype, QString>> indents;
    for (qsizetype i = 0; i < old_lines.size(); ++i) {
        if (old_lines[i] == new_lines[i]) continue;
        const auto a = contents_line.match(old_lines[i]);
        const auto b = contents_line.match(new_lines[i]);
        if (!a.hasMatch() || !b.hasMatch() || a.captured(2) != b.captured(2)) return std::nullopt;
        indents.append({i, b.captured(1)});
    }
    JsonRecord copy = draft;
    for (const char *name : {"text", "agent", "deepl", "repeat_base"}) {
        const QString field = draft.text(QString::fromLatin1(name));
        if (field.isEmpty()) continue;
        QStringList lines = text_lines(field, true);
        // A field whose line count differs cannot be matched line by line, so it is left as it is
        // while the others are still adjusted.
        if (lines.size() != old_lines.size()) continue;
        for (const auto &[i, indent] : indents) {
            const auto m = bulleted.match(lines[i]);
            // Swaps only the leading blanks. With a tab as the new indent, "  - Вступ pg12"
            // becomes a tab followed by "- Вступ pg12"; a line without a bullet stays unchanged.
            if (m.hasMatch()) lines[i] = indent + lines[i].mid(m.capturedLength(1));
        }
        copy.set(QString::fromLatin1(name), lines.join(QString()));
    }
    copy.set(QStringLiteral("source"), *new_source);
    return copy;
}

// Compares non-blank lines only, so blank lines may come, go or move. Any text field that cannot
// be carried over makes the whole rebase fail, unlike the indentation rebase, which skips it.
std::optional<JsonRecord> rebase_diagram_layout(const JsonRecord &draft, const std::optional<QString> &new_source) {
    if (!new_source) return std::nullopt;
    static const QRegularExpression style_prefix(QStringLiteral("^\\s*(?:\\[D[0-3]\\]\\s*)?"), UNICODE);
    const QStringList old_lines = content_lines(draft.text(QStringLiteral("source")));
    const QStringList new_lines = content_lines(*new_source);
    if (old_lines.size() != new_lines.size() || old_lines.isEmpty()) return std::nullopt;
    QList<bool> diagram_line;
    for (qsizetype i = 0; i < old_lines.size(); ++i) {
        const QString u = unstyled(old_lines[i]);
        if (u != unstyled(new_lines[i])) return std::nullopt;
        const bool has_diagram = u.contains(QLatin1String("@DIAGRAM"));
        // A changed style marker is accepted on diagram lines only. "[D1] @DIAGRAM a" may become
        // "[D2] @DIAGRAM a", but "[D1] Text" to "[D2] Text" is refused.
        if (old_lines[i].trimmed() != new_lines[i].trimmed() && !has_diagram) return std::nullopt;
        diagram_line << has_diagram;
    }
    const QStringList new_text_lines = text_lines(*new_source, true);
    JsonRecord copy = draft;
    for (const char *name : {"text", "agent", "deepl", "agent_translation", "repeat_base"}) {
        const QString field = draft.text(QString::fromLatin1(name));
        if (field.isEmpty()) continue;
        QStringList translated = content_lines(field);
        if (translated.size() != old_lines.size()) return std::nullopt;
        for (qsizetype i = 0; i < translated.size(); ++i) {
            if (diagram_line[i]) {
                // The pattern can match nothing at all, so it also works on lines without a
                // marker. The translation's own prefix is cut off and the new source's put in its
                // place, whether that adds, changes or removes a marker.
                const qsizetype own = style_prefix.match(translated[i]).capturedLength();
                translated[i] = style_prefix.match(new_lines[i]).captured() + translated[i].mid(own);
            }
            translated[i] = translated[i].trimmed();
        }
        QString rebuilt;
        qsizetype next = 0;
        // Blank lines and line endings come from the new source, the wording from the translation.
        // `next` stays in range because the line counts were compared above and only non-blank
        // lines advance it.
        for (const QString &line : new_text_lines) {
            if (is_blank(line)) rebuilt += line;
            else rebuilt += translated[next++] + line_ending(line);
        }
        if (!validate(*new_source, rebuilt).isEmpty()) return std::nullopt;
        copy.set(QString::fromLatin1(name), rebuilt);
    }
    // A draft that has only agent or DeepL text is not carried over.
    if (copy.text(QStringLiteral("text")).isEmpty()) return std::nullopt;
    copy.set(QStringLiteral("source"), *new_source);
    // The old blocks are dropped and the issues worked out again for the new source, since both
    // were stored for the previous layout.
    copy.set(QStringLiteral("blocks"), QJsonObject());
    copy.set(QStringLiteral("issues"),
             QJsonArray::fromStringList(validate(*new_source, copy.text(QStringLiteral("text")))));
    if (!copy.text(QStringLiteral("agent")).isEmpty())
        copy.set(QStringLiteral("agent_issues"),
                 QJsonArray::fromStringList(validate(*new_source, copy.text(QStringLiteral("agent")))));
    return copy;
}

// Indentation is tried first because it changes less: it keeps blocks and issues. The diagram
// rebase gets its turn only when that one declines, and with no new source the result is nothing.
std::optional<JsonRecord> rebase_source_layout(const JsonRecord &draft, const std::optional<QString> &new_source) {
    if (auto rebased = rebase_contents_indentation(draft, new_source)) return rebased;
    if (new_source) return rebase_diagram_layout(draft, new_source);
    return std::nullopt;
}

} // namespace eklo::book::translator
