/*
 * Resolves the bookshelf file from the first source that yields one, then opens it;
 * connect_bookshelf_db passes its argument through the same lookup, so an empty path opens
 * whatever file that lookup settles on.
 */
#include "eklo_book/db/bookshelf_path.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>

namespace eklo::book {

namespace {

QString absolute_path(const QString &path) {
    QString p = path;
    // Dropping only the "~" keeps the slash: with home /home/u, "~/a.sqlite" becomes
    // /home/u/a.sqlite. "~bob/a.sqlite" is not expanded and counts as relative to the working
    // directory.
    if (p == u"~" || p.startsWith(u"~/")) p = QDir::homePath() + p.mid(1);
    return QDir::cleanPath(QFileInfo(p).absoluteFilePath());
}

} // namespace

QString default_bookshelf_path() {
    QString dir;
    try {
        dir = book_config_dir();
    } catch (const core::Error &) {
        dir = QDir::homePath();
    }
    return absolute_path(QDir(dir).filePath(QString::fromLatin1(BOOKSHELF_FILE_NAME)));
}

QString get_bookshelf_db_path(const QString &explicit_path) {
    if (!explicit_path.trimmed().isEmpty()) return absolute_path(explicit_path.trimmed());
    const QString from_env = qEnvironmentVariable(BOOK_DB_PATH_ENV).trimmed();
    if (!from_env.isEmpty()) return absolute_path(from_env);
    try {
        const QJsonObject file = read_profiles();
        // Missing keys give empty or undefined values rather than errors, so the isObject() test
        // below covers them all.
        const QJsonValue profile = file.value("profiles").toObject().value(file.value("active_profile").toString());
        if (profile.isObject()) {
            const DatabaseConfig config = profile_to_config(profile.toObject());
            if (config.db_type == DatabaseType::SQLITE && !config.sqlite_path.isEmpty()) {
                const QString path = absolute_path(config.sqlite_path);
                // Only a profile's path must exist already; explicit and environment paths are
                // returned unchecked, so a mistyped one surfaces on opening.
                if (QFileInfo(path).isFile()) return path;
            }
        }
    } catch (const core::Error &) {
        // A damaged profile file only means the profile gives no bookshelf.
    }
    return default_bookshelf_path();
}

ConnectionPtr connect_bookshelf_db(const QString &path, bool readonly, double timeout, bool create) {
    SqliteOpenOptions options;
    options.readonly = readonly;
    // In seconds; open_sqlite turns 5.0 into a busy timeout of 5000 ms.
    options.timeout = timeout;
    // Read-only wins over create, so a missing file then raises an error.
    options.create = create && !readonly;
    return Connection::open_sqlite(get_bookshelf_db_path(path), options);
}

} // namespace eklo::book
