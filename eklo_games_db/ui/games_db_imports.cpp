// The local games window's imports, export, edit dialog and record view.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_games_db/data/games_commit_groups.h"
#include "eklo_games_db/ui/game_record_dialogs.h"
#include "eklo_games_db/ui/games_db_window.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QTreeWidget>

#include <utility>

namespace eklo::games {

namespace {

// Shared by import_sgf's open dialog and export_game's save dialog, so a change here alters both.
const toolkit::FileTypes SGF_TYPES{{QStringLiteral("SGF files"), QStringLiteral("*.sgf")},
                                   {QStringLiteral("All files"), QStringLiteral("*.*")}};
const toolkit::FileTypes ZIP_TYPES{{QStringLiteral("ZIP files"), QStringLiteral("*.zip")},
                                   {QStringLiteral("All files"), QStringLiteral("*.*")}};

} // namespace

// Stores one chosen file and sorts failures into two kinds: a text in which duplicate_game_id
// finds an id leads to the duplicate dialog, any other goes into an error box.
void GamesDBWindow::import_sgf() {
    const QString path = toolkit::dialogs().ask_open_file(this, {QStringLiteral("Выберите SGF файл"), SGF_TYPES});
    if (path.isEmpty()) return;
    try {
        const qint64 id = db_->import_sgf_file(path);
        refresh_games_list();
        toolkit::dialogs().show_info(this, QStringLiteral("Успех"),
                                     QStringLiteral("Игра импортирована (ID: %1)").arg(id));
    } catch (const std::exception &e) {
        const QString message = core::error_text(e);
        // A duplicate is recognised by the exception's text alone: duplicate_game_id reads the
        // stored game's id out of it. Rewording that error in the store without changing the
        // parser would turn duplicates into plain import errors, here and in import_folder.
        if (const auto existing = duplicate_game_id(message)) {
            _handle_duplicate(path, *existing);
            return;
        }
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                      QStringLiteral("Не удалось импортировать файл:\n") + message);
    }
}

// Hands the file's game and the stored one to a modal dialog. Returns null without a message when
// the file can no longer be read or the stored game is gone; otherwise the dialog, which is given
// a callback that refreshes the list.
DuplicateGameDialog *GamesDBWindow::_handle_duplicate(const QString &file_path, qint64 existing_id) {
    QString text;
    try {
        text = GamesDatabase::read_record_file(file_path); // the same text the store imported
    } catch (const std::exception &) {
        return nullptr;
    }
    const auto existing = db_->get_game(existing_id);
    if (!existing) return nullptr;
    // Becomes null if this window is deleted first, so a late callback from the dialog does
    // nothing instead of using a dead window.
    QPointer<GamesDBWindow> self(this);
    auto *dialog = new DuplicateGameDialog(this, *db_, existing_id, *existing, read_new_game(text),
                                           QFileInfo(file_path).fileName(), [self] {
                                               if (self) self->refresh_games_list();
                                           });
    dialog->show_modal();
    return dialog;
}

// Imports the SGF files first, in commit groups, then the archives one by one, and ends with a
// single refresh and summary. Errors are collected in counts.errors rather than shown one at a
// time.
void GamesDBWindow::import_folder() {
    const QString folder = toolkit::dialogs().ask_directory(this, QStringLiteral("Выберите папку с SGF/ZIP файлами"),
                                                            {});
    if (folder.isEmpty()) return;
    QStringList sgf_files, zip_files;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Lower-cased for the comparison only, so GAME.SGF is found too, while the path kept for
        // the import has its real case.
        const QString lower = it.fileName().toLower();
        if (lower.endsWith(QLatin1String(".sgf"))) sgf_files << path;
        else if (lower.endsWith(QLatin1String(".zip"))) zip_files << path;
    }
    if (sgf_files.isEmpty() && zip_files.isEmpty()) {
        toolkit::dialogs().show_info(this, QStringLiteral("Информация"),
                                     QStringLiteral("SGF или ZIP файлы не найдены"));
        return;
    }
    FolderImportCounts counts;
    // Counts the SGF files only at this point; each imported archive adds its own total below.
    // Three SGF files and one archive reporting 10 give 13.
    counts.total_files = static_cast<int>(sgf_files.size());
    counts.archives = static_cast<int>(zip_files.size());
    int waiting = 0; // stored since the last commit
    try {
        GamesCommitGroups groups(*db_);
        for (const QString &path : sgf_files) {
            // begin_game and end_game must stay paired round a file. The inner catch lets a file
            // the store rejects still reach end_game.
            groups.begin_game();
            try {
                db_->import_sgf_file(path);
                ++waiting;
            } catch (const std::exception &e) {
                const QString message = core::error_text(e);
                if (const auto stored = duplicate_game_id(message)) {
                    // A longer record of a stored game updates it as the duplicate dialog would.
                    if (db_->update_with_longer_record(*stored, GamesDatabase::read_record_file(path)))
                        ++counts.updated;
                    else ++counts.duplicates;
                } else {
                    counts.errors << QFileInfo(path).fileName() + QStringLiteral(": ") + message;
                }
            }
            groups.end_game();
            // A closed group means its games are committed, so only now do they count as imported.
            // With 3 games waiting, std::exchange adds 3 and sets `waiting` back to 0; while the
            // group stays open, nothing is added.
            if (!groups.open()) counts.imported += std::exchange(waiting, 0);
        }
        // Commits the last group if it is still open. If this throws, the next line is skipped:
        // with 50 counted and 7 waiting, the SGF files add 50 to the summary, not 57.
        groups.commit();
        counts.imported += std::exchange(waiting, 0);
    } catch (const std::exception &e) {
        // The games waiting for the commit that failed are not stored.
        counts.errors << core::error_text(e);
    }
    for (const QString &path : zip_files) {
        const QString name = QFileInfo(path).fileName();
        try {
            const ZipImportStats stats = db_->import_zip_file(path);
            counts.imported += stats.imported;
            counts.duplicates += stats.duplicates;
            counts.updated += stats.updated;
            counts.total_files += stats.total;
            // Entry errors name both archive and entry, as in "games.zip/a.sgf: message".
            for (const auto &[entry, message] : stats.errors) counts.errors << name + u'/' + entry + ": " + message;
        } catch (const std::exception &e) {
            counts.errors << name + QStringLiteral(": ") + core::error_text(e);
        }
    }
    refresh_games_list();
    toolkit::dialogs().show_info(this, QStringLiteral("Импорт завершён"), folder_import_summary(counts));
}

void GamesDBWindow::import_zip() {
    const QString path = toolkit::dialogs().ask_open_file(this, {QStringLiteral("Выберите ZIP файл"), ZIP_TYPES});
    if (path.isEmpty()) return;
    auto *progress = new ZipProgressWindow(this);
    progress->show_modal();
    ZipImportStats stats;
    try {
        // The callback holds a bare pointer to the progress window, so that window may be
        // destroyed only after import_zip_file has returned or thrown. Both paths do so before
        // they open a message box.
        stats = db_->import_zip_file(
            path, [progress](int current, int total, const QString &entry) { progress->step(current, total, entry); });
    } catch (const std::exception &e) {
        progress->destroy_window();
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                      QStringLiteral("Не удалось импортировать ZIP:\n") + core::error_text(e));
        return;
    }
    progress->destroy_window();
    refresh_games_list();
    toolkit::dialogs().show_info(this, QStringLiteral("Импорт завершён"), zip_import_summary(stats));
}

void GamesDBWindow::export_game() {
    const auto game = selected_game(QStringLiteral("Выберите игру для экспорта"));
    if (!game) return;
    const qint64 id = game->game_id;
    toolkit::FileRequest request{QStringLiteral("Сохранить игру как"), SGF_TYPES};
    request.initial_file = export_file_name(game->value(QStringLiteral("Black_Player")),
                                            game->value(QStringLiteral("White_Player")),
                                            game->value(QStringLiteral("Game_Date")));
    request.default_extension = QStringLiteral(".sgf");
    const QString path = toolkit::dialogs().ask_save_file(this, request);
    if (path.isEmpty()) return;
    try {
        // False and an exception are separate failures: false carries no reason, while an
        // exception brings a text for the box.
        if (db_->export_sgf_file(id, path))
            toolkit::dialogs().show_info(this, QStringLiteral("Успех"),
                                         QStringLiteral("Игра экспортирована:\n") + path);
        else
            toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                          QStringLiteral("Не удалось экспортировать игру"));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                      QStringLiteral("Ошибка экспорта:\n") + core::error_text(e));
    }
}

GameEditDialog *GamesDBWindow::edit_game_dialog() {
    const auto game = selected_game(QStringLiteral("Выберите игру для редактирования"));
    if (!game) return nullptr;
    QPointer<GamesDBWindow> self(this);
    auto *dialog = new GameEditDialog(this, *db_, *game, [self] {
        if (self) self->refresh_games_list();
    });
    dialog->show_modal();
    return dialog;
}

GameRecordView *GamesDBWindow::view_full_record() {
    const auto game = selected_game(QStringLiteral("Выберите игру для просмотра"));
    if (!game) return nullptr;
    QPointer<GamesDBWindow> self(this);
    // The callback runs edit_game_dialog, which reads the selection anew, so it edits the row
    // selected at that moment.
    auto *view = new GameRecordView(this, *game, [self] {
        if (self) self->edit_game_dialog();
    });
    view->show();
    return view;
}

} // namespace eklo::games
