#include "eklo_study/ui/sgf_import.h"

#include "eklo_core/errors.h"
#include "eklo_games_db/data/games_database.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

namespace eklo::study {

namespace {

// The first place where the bytes stop being UTF-8, told as a decoder reports it; empty when
// they are UTF-8 throughout.
QString utf8_error(const QByteArray &bytes) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    const auto report = [&](qsizetype at, const char *reason) {
        return QStringLiteral("'utf-8' codec can't decode byte 0x%1 in position %2: %3")
            .arg(b[at], 2, 16, QLatin1Char('0'))
            .arg(at)
            .arg(QLatin1String(reason));
    };
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        int extra = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return report(i, "invalid start byte");
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n) return report(i, "unexpected end of data");
            const unsigned char next = b[i + k];
            const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (next < lo || next > hi) return report(i, "invalid continuation byte");
        }
        i += extra + 1;
    }
    return {};
}

} // namespace

QString read_sgf_import_text(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (const QString error = utf8_error(bytes); !error.isEmpty()) throw core::ValueError(error);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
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
    for (const QString &path : paths) {
        try {
            db.add_game(read_sgf_import_text(path));
            ++result.added;
        } catch (const std::exception &e) {
            const QString line = QStringLiteral("Failed to import %1: %2").arg(path, QString::fromUtf8(e.what()));
            result.failures.append(line);
            out << line << '\n';
            out.flush();
        }
    }
    return result;
}

} // namespace eklo::study
