#pragma once
// Importing SGF files into the local games file: a file decoded as SGF files are (a byte-order
// mark, else the declared CA, else UTF-8 when the bytes are UTF-8, else Latin-1) with its line
// ends made LF, the ".sgf" files directly in a folder (the name compared as the platform compares
// file names), and a folder import that goes on past a failing file and commits its games in
// groups.
#include <QString>
#include <QStringList>

namespace eklo::games {
class GamesDatabase;
}

namespace eklo::study {

// The whole file as text; OSError when it cannot be read, ValueError ("SGF text is not valid
// {charset}", "Unknown SGF charset: {name}") when its bytes do not fit the charset it declares.
QString read_sgf_import_text(const QString &path);

// Paths of the files directly in the folder whose names end in ".sgf", in the listing's order.
QStringList sgf_files_in_folder(const QString &folder);

struct FolderImportResult {
    int added = 0;
    // "Failed to import {path}: {error}" per failing file, also written to the standard output.
    QStringList failures;
};
FolderImportResult import_sgf_files(games::GamesDatabase &db, const QStringList &paths);

} // namespace eklo::study
