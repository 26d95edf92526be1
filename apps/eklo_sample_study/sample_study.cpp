/*
 * Collects the SGF records of two folders, adds them to a temporary games database and plays part
 * of a study session on the first game. Attempts are recorded first, and the session's progress is
 * then computed from them. The temporary file replaces the target only after the database has been
 * closed.
 */
#include "apps/eklo_sample_study/sample_study.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_study/db/study_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace eklo::sample {

SampleStudyStats write_sample_study(const QString &source_dir, const QString &games_db) {
    QFileInfoList records;
    for (const char *folder : {"games", "records"}) {
        const QDir dir(QDir(source_dir).filePath(QLatin1String(folder)));
        // The order decides which game is added first and so gets the session: a record in "games"
        // comes before any in "records".
        records += dir.entryInfoList({QStringLiteral("*.sgf")}, QDir::Files, QDir::Name);
    }
    if (records.isEmpty()) throw core::FileNotFoundError(QStringLiteral("No SGF records in %1").arg(source_dir));
    const QString temp = games_db + QStringLiteral(".tmp");
    QFile::remove(temp);
    SampleStudyStats stats;
    {
        study::StudyDatabase db(temp);
        for (const QFileInfo &record : records) {
            const QString sgf = QString::fromUtf8(core::read_file_bytes(record.filePath()));
            const qint64 id = db.games_db->add_game(sgf);
            if (stats.games++ == 0) stats.session_game_id = id;
        }
        // One session of the first game left after a few moves, for "Continue Session".
        const auto game = db.games_db->get_game(stats.session_game_id);
        const int total = int(game->num_plays.value_or(0));
        // Stops at move 8 or one before the end, so a game with moves stays unfinished: 200 plays
        // give 8, 5 give 4, and 0 or 1 give 0.
        stats.session_move_index = std::min(8, std::max(0, total - 1));
        stats.session_id = db.start_session(stats.session_game_id);
        for (int move = 1; move <= stats.session_move_index; ++move) {
            // Every third move is missed once and found on the second attempt. Eight moves thus
            // give ten attempts, with moves 3 and 6 taking two each.
            if (move % 3 == 0) db.record_guess_attempt(stats.session_id, move, 1, false);
            db.record_guess_attempt(stats.session_id, move, move % 3 == 0 ? 2 : 1, true, false, 5, 4.0);
        }
        // Counted from the attempts just stored, so the progress row cannot disagree with them.
        const auto counts = db.get_session_success_counts(stats.session_id);
        db.update_session_progress(stats.session_id, total, stats.session_move_index, counts.correct_moves,
                                   counts.first_try, stats.session_move_index, 95.0);
        db.close();
    }
    QDir().mkpath(QFileInfo(games_db).absolutePath());
    core::replace_file(temp, games_db);
    return stats;
}

} // namespace eklo::sample
