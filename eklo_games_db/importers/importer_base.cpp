/*
 * Implements the shared parts of the importers: the result summary, the attempt counters, the
 * duplicate test and the file checks. A concrete importer does the import itself, reports each
 * attempt to the counters and fills a result whose messages get their time when they are added.
 * Warnings and errors of the base go to standard output. The counters belong to the importer and
 * run on over several imports until they are reset.
 */
#include "eklo_games_db/importers/importer_base.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTime>

#include <cstdio>

namespace eklo::games::importers {

namespace {

QString stamped(const QString &text) {
    // Both values go into one arg call, so a "%1" inside the text stays as it is and is not filled
    // in.
    return QStringLiteral("[%1] %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text);
}

void print_line(const QString &line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so that a program reading the output through a pipe sees the message at
    // once.
    std::fflush(stdout);
}

} // namespace

void ImportResult::add_error(const QString &text) { errors << stamped(text); }
void ImportResult::add_warning(const QString &text) { warnings << stamped(text); }

QString ImportResult::to_string() const {
    QStringList lines{QStringLiteral("=== Import Result from %1 ===").arg(source_name),
                      QStringLiteral("Status: %1").arg(success ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED")),
                      QStringLiteral("Imported: %1").arg(games_imported),
                      QStringLiteral("Skipped: %1").arg(games_skipped),
                      QStringLiteral("Updated: %1").arg(games_updated),
                      QStringLiteral("Total processed: %1").arg(total_processed()),
                      QStringLiteral("Time: %1s").arg(import_time, 0, 'f', 2)};
    if (!errors.isEmpty()) {
        lines << QStringLiteral("Errors: %1").arg(errors.size());
        // Seven errors give five lines and "... and 2 more"; warnings are only counted.
        for (const QString &e : errors.mid(0, 5)) lines << QStringLiteral("  - ") + e;
        if (errors.size() > 5) lines << QStringLiteral("  ... and %1 more").arg(errors.size() - 5);
    }
    if (!warnings.isEmpty()) lines << QStringLiteral("Warnings: %1").arg(warnings.size());
    return lines.join(u'\n');
}

ImporterBase::ImporterBase(GamesDatabase &database) : db(database) { reset_stats(); }

void ImporterBase::reset_stats() {
    stats_ = {{QStringLiteral("total_attempts"), 0},
              {QStringLiteral("total_success"), 0},
              {QStringLiteral("total_errors"), 0}};
}

// An empty answer means either no duplicate or a failed lookup, and the caller cannot tell which.
std::optional<qint64> ImporterBase::check_duplicate(const QString &sgf_text) {
    try {
        const auto row = db.find_duplicate_game(sgf_text);
        if (!row) return std::nullopt;
        return row->game_id;
    } catch (const std::exception &e) {
        print_line(QStringLiteral("Warning: Duplicate check failed: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// Each call raises total_attempts and one of the other two counters, so attempts equal successes
// plus errors. A message passed along with a success is ignored.
void ImporterBase::_log_import_attempt(bool success, const std::optional<QString> &error) {
    ++stats_[QStringLiteral("total_attempts")];
    if (success) {
        ++stats_[QStringLiteral("total_success")];
        return;
    }
    ++stats_[QStringLiteral("total_errors")];
    if (error && !error->isEmpty()) print_line(QStringLiteral("[%1] Import error: %2").arg(source_name(), *error));
}

QString ImporterBase::to_string() const { return source_name() + QStringLiteral(" Importer"); }

QString ImporterBase::debug_string() const {
    return QStringLiteral("<%1(source='%2')>").arg(class_name(), source_name());
}

NetworkImporterBase::~NetworkImporterBase() { close(); }

// Calling it again is harmless, so a subclass or its user may close early and the destructor still
// runs it.
void NetworkImporterBase::close() { session.reset(); }

Validation FileImporterBase::validate_file(const QString &path) const {
    const QFileInfo info(path);
    if (!info.exists()) return {false, QStringLiteral("File not found: %1").arg(path)};
    if (!info.isFile()) return {false, QStringLiteral("Not a file: %1").arg(path)};
    const QString suffix = info.suffix().toLower();
    // The extension is compared in lower case with its dot, so supported_extensions has to be
    // written that way: "Game.SGF" is looked up as ".sgf".
    const QString ext = suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
    if (!supported_extensions.contains(ext)) return {false, QStringLiteral("Unsupported file extension: %1").arg(ext)};
    return {true, std::nullopt};
}

QStringList FileImporterBase::scan_directory(const QString &folder, bool recursive) const {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString suffix = it.fileInfo().suffix().toLower();
        if (!suffix.isEmpty() && supported_extensions.contains(QStringLiteral(".") + suffix)) out << path;
    }
    // The iterator promises no order; sorting makes repeated scans of an unchanged folder give the
    // same list.
    out.sort();
    return out;
}

} // namespace eklo::games::importers
