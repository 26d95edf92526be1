/*
 * Reads the source rows out of the database and prepares them for display, then hands a chosen
 * path to the desktop. The row list is loaded once through the connection owned by the database
 * object; filtering, author collection and path selection then work on those plain copies without
 * touching SQLite. Opening a path needs a running application object, which becomes the parent of
 * the started process.
 */
#include "eklo_problems/corner_db/corner_sources.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace eklo::problems::corner {

namespace {

QString cell(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

QList<SourceRecord> list_sources_with_paths(const CornerProblemDB &db) {
    book::Connection &c = db.conn();
    QStringList present;
    // Column 1 of each table_info row is the column name; lower-casing it lets a column declared
    // as "PDF" match "pdf".
    for (const QVariantList &r : c.run(QStringLiteral("PRAGMA table_info(Sources)")).rows)
        present << r.value(1).toString().toLower();
    const bool paths = present.contains("cover") && present.contains("cover2") && present.contains("pdf") &&
                       present.contains("sgf");
    const QString sql = paths ? QStringLiteral("SELECT Cod, Source, Author, Cover, Cover2, PDF, SGF FROM Sources "
                                               "ORDER BY Cod")
                              : QStringLiteral("SELECT Cod, Source, Author FROM Sources ORDER BY Cod");
    QList<SourceRecord> out;
    for (const QVariantList &r : c.run(sql).rows) {
        // The four path members are not initialised here, so they stay empty strings when the
        // short query ran.
        SourceRecord s{cell(r.value(0)), cell(r.value(1)), cell(r.value(2))};
        if (paths) {
            s.cover = cell(r.value(3));
            s.cover2 = cell(r.value(4));
            s.pdf = cell(r.value(5));
            s.sgf = cell(r.value(6));
        }
        out << s;
    }
    // Rows are already copied, so ending an open transaction loses none of them. It would drop
    // uncommitted writes on this shared connection, so don't call this in the middle of one.
    if (c.in_transaction()) c.rollback();
    return out;
}

bool source_row_shown(const SourceRecord &row, const QString &search, const QString &author) {
    const QString needle = search.trimmed().toLower();
    // A search of " Ab " becomes "ab" and matches code "CAB1"; the author test below is exact and
    // case-sensitive.
    const bool found = needle.isEmpty() || row.cod.toLower().contains(needle) || row.source.toLower().contains(needle);
    return found && (author.isEmpty() || row.author == author);
}

QStringList source_authors(const QList<SourceRecord> &rows) {
    QStringList out;
    for (const SourceRecord &r : rows)
        if (!r.author.isEmpty() && !out.contains(r.author)) out << r.author;
    // QString's operator< compares code units, not locale order, so "Z" sorts before "a".
    std::sort(out.begin(), out.end());
    return out;
}

QList<QPair<QString, QString>> source_open_paths(const SourceRecord &row) {
    QList<QPair<QString, QString>> out;
    for (const auto &[name, path] :
         {QPair<QString, QString>{"Cover", row.cover}, {"Cover2", row.cover2}, {"PDF", row.pdf}, {"SGF", row.sgf}})
        if (!path.isEmpty()) out.append({name, path});
    return out;
}

QString default_opener_program() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("open");
#elif defined(Q_OS_WIN)
    return QStringLiteral("explorer");
#else
    return QStringLiteral("xdg-open");
#endif
}

std::optional<QString> open_with_default_application(const QString &path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return QStringLiteral("Не найдено: ") + path;
    // An absolute path begins with "/" (or a drive), so the opener never reads it as an option;
    // the program is started directly, never through a shell.
    const QString absolute = info.absoluteFilePath();
    // Not waited for: the process belongs to the application and goes once it has ended.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(default_opener_program());
    process->setArguments({absolute});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // This covers only a process that did start; finished is not emitted after a failed start,
    // hence the separate deleteLater below.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
    // With -1 there is no timeout: the call blocks until the opener has started or failed to. A
    // failure inside the opener afterwards is not reported.
    if (!process->waitForStarted(-1)) {
        const QString error = process->errorString();
        process->deleteLater();
        return error;
    }
    return std::nullopt;
}

} // namespace eklo::problems::corner
