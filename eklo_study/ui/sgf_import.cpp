/*
 * Reads SGF files as text with uniform line ends and adds them to the games database. A folder
 * import takes the paths from sgf_files_in_folder and treats each file on its own, so one bad file
 * costs only itself.
 */
#include "eklo_study/ui/sgf_import.h"

#include "eklo_core/errors.h"
#include "eklo_games_db/data/games_commit_groups.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace eklo::study {

QString read_sgf_import_text(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QString text = shared::decode_sgf_bytes(file.readAll()).text;
    // Pairs go first. If single carriage returns were replaced first, each CRLF would become two
    // line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QStringList sgf_files_in_folder(const QString &folder) {
    const QDir dir(folder);
    if (!dir.exists()) throw core::OSError(QStringLiteral("No such folder: %1").arg(folder));
    QStringList paths;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted))
        if (name.endsWith(QLatin1String(".sgf"), Qt::CaseSensitive)) paths.append(dir.filePath(name));
    return paths;
}

FolderImportResult import_sgf_files(games::GamesDatabase &db, const QStringList &paths) {
    FolderImportResult result;
    QTextStream out(stdout);
    games::GamesCommitGroups groups(db);
    for (const QString &path : paths) {
        groups.begin_game();
        // Reading and adding share one try block, so either failure is recorded under the file's
        // path and the loop goes on to end_game.
        try {
            db.add_game(read_sgf_import_text(path));
            ++result.added;
        } catch (const std::exception &e) {
            const QString line = QStringLiteral("Failed to import %1: %2").arg(path, QString::fromUtf8(e.what()));
            result.failures.append(line);
            out << line << '\n';
            out.flush();
        }
        groups.end_game();
    }
    // Commits what the last group still holds.
    groups.commit();
    return result;
}

} // namespace eklo::study
