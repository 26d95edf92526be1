#pragma once
// Handicap games are not imported; their SGF is kept in an archive instead: one folder per game
// source, one file per distinct SGF named by the SHA-256 of its bytes.
#include <QByteArray>
#include <QString>

#include <optional>

namespace eklo::games {

// "downloaded_sgf_handicap" in the games database's per-user folder.
QString default_handicap_archive_root();

// Why a game is skipped as a handicap game, or nullopt: stones set up (AB, AW) on the main line
// before its first move, or an HA above 0.
std::optional<QString> handicap_reason(const QString &sgf_text);

// The folder name of a source: lower case, runs of other characters than a-z, 0-9, "_" and "-" as
// one "_", no "_" at either end; "unknown" when nothing is left.
QString handicap_source_folder(const QString &source);

// Stores the bytes as "<root>/<source folder>/<sha256>.sgf" through a temporary file renamed over
// the target; an identical file already there is left alone. The path is returned.
QString archive_handicap_sgf(const QByteArray &content, const QString &source, const QString &root = {});
inline QString archive_handicap_sgf(const QString &content, const QString &source, const QString &root = {}) {
    return archive_handicap_sgf(content.toUtf8(), source, root);
}

} // namespace eklo::games
