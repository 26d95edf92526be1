// ZIP import of the local games file, over libarchive.
#include "eklo_games_db/data/duplicate_update.h"
#include "eklo_games_db/data/games_commit_groups.h"
#include "eklo_games_db/data/games_database.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <utility>

namespace eklo::games {

namespace {

// A game record is small; a larger entry is refused rather than read into memory.
constexpr qint64 MAX_ENTRY_BYTES = 64LL * 1024 * 1024;

using ArchivePtr = std::unique_ptr<archive, int (*)(archive *)>;

// The handle is owned before the open is tried, so it is freed when this throws too. Only the ZIP
// reader is enabled: an archive of another format fails to open.
ArchivePtr open_zip(const QString &zip_path) {
    ArchivePtr a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    const QByteArray native = QFile::encodeName(zip_path);
    if (archive_read_open_filename(a.get(), native.constData(), 64 * 1024) != ARCHIVE_OK)
        throw core::OSError(QString::fromUtf8(archive_error_string(a.get())));
    return a;
}

// libarchive returns null when it cannot give the name as UTF-8; the name as stored is used then.
QString entry_name(archive_entry *entry) {
    const char *utf8 = archive_entry_pathname_utf8(entry);
    return QString::fromUtf8(utf8 ? utf8 : archive_entry_pathname(entry));
}

// The type is tested too, so a folder called "games.sgf" is left out, while "A/GAME.SGF" counts.
bool is_game_entry(archive_entry *entry, const QString &name) {
    return archive_entry_filetype(entry) == AE_IFREG && name.endsWith(QLatin1String(".sgf"), Qt::CaseInsensitive);
}

// Calls `visit` for every game entry in archive order; a broken archive raises.
template <typename Visit>
void for_each_game_entry(const QString &zip_path, Visit visit) {
    auto a = open_zip(zip_path);
    archive_entry *entry = nullptr;
    while (true) {
        // Moving to the next header skips whatever data the visitor left unread, so a visitor may
        // read all, part or none of an entry. A warning still delivers a usable entry.
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
            throw core::OSError(QString::fromUtf8(archive_error_string(a.get())));
        const QString name = entry_name(entry);
        if (is_game_entry(entry, name)) visit(a.get(), name);
    }
}

QString read_entry_text(archive *a) {
    QByteArray bytes;
    char buffer[64 * 1024];
    while (true) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) throw core::OSError(QString::fromUtf8(archive_error_string(a)));
        // Counts the unpacked bytes as they arrive, not a size the archive declares, and checks
        // before appending, so no more than the limit is ever collected.
        if (bytes.size() + n > MAX_ENTRY_BYTES) throw core::ValueError(QStringLiteral("SGF entry is too large"));
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
    return shared::decode_sgf_bytes(bytes).text;
}

} // namespace

ZipImportStats GamesDatabase::import_zip_file(const QString &zip_path, const ZipImportProgress &progress) {
    ZipImportStats stats;
    const QString archive_name = QFileInfo(zip_path).fileName();
    try {
        // A first pass only counts, so that progress can name the total. Headers that cannot be
        // read end the import here, before any game is stored.
        for_each_game_entry(zip_path, [&stats](archive *, const QString &) { ++stats.total; });
        int current = 0;
        int waiting = 0; // stored since the last commit
        GamesCommitGroups groups(*this);
        const auto keep_waiting = [&] {
            // The commit comes first: if it throws, the waiting games are not counted as imported.
            groups.commit();
            stats.imported += std::exchange(waiting, 0);
        };
        try {
            for_each_game_entry(zip_path, [&](archive *a, const QString &name) {
                ++current;
                // Outside the inner try on purpose: failing to open a transaction ends the import
                // instead of being listed as an error of this entry.
                groups.begin_game();
                try {
                    if (progress) progress(current, stats.total, name);
                    const QString text = read_entry_text(a);
                    try {
                        add_game(text, false,
                                 {{QStringLiteral("Source"), QStringLiteral("ZIP: %1 / %2").arg(archive_name, name)}});
                        ++waiting;
                    } catch (const core::ValueError &e) {
                        const auto stored = duplicate_game_id(e.message());
                        // Any other ValueError is a bad record and goes to the handlers below,
                        // which list it under the entry's name and let the loop go on.
                        if (!stored) throw;
                        // A longer record of a stored game updates it as the duplicate dialog would.
                        if (update_with_longer_record(*stored, text)) ++stats.updated;
                        else ++stats.duplicates;
                    }
                } catch (const core::ValueError &e) {
                    stats.errors.append({name, e.message()});
                } catch (const core::Error &e) {
                    stats.errors.append({name, e.message()});
                } catch (const std::exception &e) {
                    stats.errors.append({name, QString::fromUtf8(e.what())});
                }
                try {
                    // Reached for failed and duplicate entries too, so a group is counted in
                    // entries read, not in games stored.
                    groups.end_game();
                } catch (...) {
                    waiting = 0; // the group's commit failed: none of its games is stored
                    throw;
                }
                // No open group means end_game has just committed. If 190 of 200 entries were
                // stored and 10 were duplicates, imported grows by 190 here; until then they stay
                // in waiting.
                if (!groups.open()) stats.imported += std::exchange(waiting, 0);
            });
        } catch (...) {
            // The games read before the archive failed are kept.
            keep_waiting();
            // Passed on so that the outer handlers list the failure as "ZIP file", beside the
            // counts of what was kept.
            throw;
        }
        keep_waiting();
    } catch (const core::Error &e) {
        stats.errors.append({QStringLiteral("ZIP file"), e.message()});
    } catch (const std::exception &e) {
        stats.errors.append({QStringLiteral("ZIP file"), QString::fromUtf8(e.what())});
    }
    return stats;
}

} // namespace eklo::games
