/*
 * Tells handicap games from even ones and keeps the handicap files on disk. One part reads the SGF
 * text and answers with a reason for skipping the game, or nothing; the other writes the bytes
 * into a folder derived from the source name, under a file name derived from their hash. Neither
 * part calls the other, so a caller has to do both steps. No state is held in memory: storing the
 * same bytes twice for one source ends in one file.
 */
#include "eklo_games_db/importers/handicap_archive.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_main_line.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace eklo::games {

QString default_handicap_archive_root() {
    return QDir(core::user_data_dir(QStringLiteral("eklo_games_db")))
        .filePath(QStringLiteral("downloaded_sgf_handicap"));
}

std::optional<QString> handicap_reason(const QString &sgf_text) {
    // Stones set up later (a diagram in a comment's variation, a problem shown on the main line)
    // leave the game an even one.
    const shared::SgfMainLine line = shared::read_sgf_main_line(sgf_text);
    // Points are expanded for the largest board, not for the size the game states. A tag whose
    // values give no point does not count as a stone.
    const auto any_stone = [](const QStringList &values) {
        const int any_size = shared::sgf::MAX_BOARD_SIZE;
        return !shared::sgf::expand_points(values, any_size, any_size).isEmpty();
    };
    if (any_stone(line.black_setup) || any_stone(line.white_setup)) {
        return QStringLiteral("Game has AB[] or AW[] tags (handicap stones) - skipping");
    }
    // HA is searched in the whole text, not only on the main line. Bracketed values are stepped
    // over as a unit, so capitals inside a comment are not taken for a property.
    const qsizetype n = sgf_text.size();
    const auto capital = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    qsizetype i = 0;
    while (i < n) {
        if (!capital(sgf_text[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && capital(sgf_text[j])) ++j;
        const QString name = sgf_text.mid(i, j - i);
        qsizetype k = j;
        while (k < n && sgf_text[k].isSpace()) ++k;
        QString first_value;
        int values = 0;
        qsizetype end = k;
        while (k < n && sgf_text[k] == u'[') {
            QString value;
            qsizetype v = k + 1;
            bool closed = false;
            while (v < n) {
                // An escaped character is taken literally, so the value of C[a\]b] is "a]b" and
                // does not end at the first bracket.
                if (sgf_text[v] == u'\\' && v + 1 < n) {
                    value += sgf_text[v + 1];
                    v += 2;
                    continue;
                }
                if (sgf_text[v] == u']') {
                    closed = true;
                    break;
                }
                value += sgf_text[v++];
            }
            if (!closed) break;
            if (values++ == 0) first_value = value;
            k = end = v + 1;
            while (k < n && sgf_text[k].isSpace()) ++k;
        }
        if (values == 0) {
            ++i;
            continue;
        }
        if (name == QLatin1String("HA")) {
            const QString value = first_value.trimmed();
            static const QRegularExpression number(QStringLiteral("^[-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)$"));
            // A number with a fraction ("7.5") is a komi written in the wrong property, no handicap.
            const double count = value.toDouble();
            if (number.match(value).hasMatch() && count > 0 && count == std::floor(count)) {
                return QStringLiteral("Game with handicap HA[%1] - skipping").arg(value);
            }
        }
        i = end;
    }
    return std::nullopt;
}

QString handicap_source_folder(const QString &source) {
    static const QRegularExpression other(QStringLiteral("[^a-z0-9_-]+"));
    // "My Source (2)" becomes "my_source_2_" and then "my_source_2". No slash or dot survives, so
    // the result is one folder directly under the root.
    QString folder = (source.isEmpty() ? QStringLiteral("unknown") : source.toLower())
                         .replace(other, QStringLiteral("_"));
    while (folder.startsWith(u'_')) folder.remove(0, 1);
    while (folder.endsWith(u'_')) folder.chop(1);
    return folder.isEmpty() ? QStringLiteral("unknown") : folder;
}

QString archive_handicap_sgf(const QByteArray &content, const QString &source, const QString &root) {
    const QDir folder(
        QDir(root.isEmpty() ? default_handicap_archive_root() : root).filePath(handicap_source_folder(source)));
    if (!QDir().mkpath(folder.path()))
        throw core::OSError(QStringLiteral("Cannot create folder: %1").arg(folder.path()));
    const QString path = folder.filePath(
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()) +
        QStringLiteral(".sgf"));
    QFile existing(path);
    // The name alone is not enough: a file with other bytes, for example a shortened one, is
    // written again.
    if (existing.exists() && existing.open(QIODevice::ReadOnly) && existing.readAll() == content) return path;
    // Windows does not let an open file be replaced, so the handle is released before the write.
    existing.close();
    try {
        core::write_file_atomic(path, content);
    } catch (...) {
        QFile::remove(path + QStringLiteral(".tmp"));
        throw;
    }
    return path;
}

} // namespace eklo::games
