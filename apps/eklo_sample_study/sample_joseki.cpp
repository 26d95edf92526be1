/*
 * Builds a joseki tree and a lessons database from two source files and puts them in place as a
 * pair. The lessons are parsed first, then the SGF is imported into a temporary tree, and each
 * lesson variation is walked through that tree to find its end position and evaluation. The tree
 * must therefore be filled before the first lesson is stored. Work happens in ".tmp" files, which
 * replace the targets after both databases are closed.
 */
#include "apps/eklo_sample_study/sample_joseki.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_study/db/joseki_database_v2.h"
#include "eklo_study/db/lessons_database.h"
#include "eklo_study/utils/sgf_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::sample {

namespace {

// SQLite may keep side files next to a database, and a stale one must not meet a new database of
// the same name. The results are ignored, since usually some of the four do not exist.
void remove_sqlite_files(const QString &path) {
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
}

// A missing key, null or a value of another type gives nullopt; an empty string counts as present.
std::optional<QString> optional_text(const QJsonObject &object, const char *key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// Leaves each variation's position_eval unset, because that needs the tree; write_sample_joseki
// fills it in later.
QList<study::LessonData> read_lessons(const QString &path) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(core::read_file_bytes(path), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(QStringLiteral("%1: %2 at offset %3").arg(path, error.errorString()).arg(error.offset));
    // A top level that is not an object reads as an empty object and ends in this error too.
    if (!document.object().value(QStringLiteral("lessons")).isArray())
        throw core::ValueError(QStringLiteral("%1: no \"lessons\" list").arg(path));
    QList<study::LessonData> lessons;
    for (const QJsonValue &value : document.object().value(QStringLiteral("lessons")).toArray()) {
        const QJsonObject object = value.toObject();
        study::LessonData lesson;
        // Title, difficulty, category and creator stay unset when absent, so create_lesson can
        // tell a missing value from an empty one. Description, tags and notes fall back to empty
        // text.
        lesson.title = optional_text(object, "title");
        lesson.description = optional_text(object, "description").value_or(QString());
        lesson.difficulty = optional_text(object, "difficulty");
        lesson.category = optional_text(object, "category");
        lesson.creator = optional_text(object, "creator");
        lesson.tags = optional_text(object, "tags").value_or(QString());
        lesson.notes = optional_text(object, "notes").value_or(QString());
        for (const QJsonValue &sgf : object.value(QStringLiteral("variations")).toArray()) {
            const study::VariationSgf read = study::parse_variation_sgf(sgf.toString());
            study::LessonVariation variation;
            variation.moves = read.moves;
            variation.comment = read.variation_comment;
            variation.move_comments = read.move_comments;
            variation.side_flag = read.side_flag;
            lesson.variations.append(variation);
        }
        lessons.append(lesson);
    }
    return lessons;
}

// The tree position a lesson variation ends on; a variation that leaves the tree is refused.
qint64 variation_end(study::JosekiDatabaseV2 &walker, const study::LessonData &lesson, int index) {
    QList<std::pair<int, int>> points;
    // A coordinate below 1 marks a tenuki, which the tree search expects as (0, 0): a move at (-1,
    // -1) becomes (0, 0), while (3, 6) stays as it is.
    for (const auto &[colour, x, y] : lesson.variations[index].moves)
        points.append(x < 1 || y < 1 ? std::pair{0, 0} : std::pair{x, y});
    // A variation without moves has no end position and is refused like one that leaves the tree.
    const auto end = points.isEmpty() ? std::nullopt : walker.search_position(points);
    if (!end)
        throw core::ValueError(QStringLiteral("Lesson \"%1\": variation %2 is not a line of the joseki tree")
                                   .arg(lesson.title.value_or(QString()))
                                   .arg(index + 1));
    return *end;
}

} // namespace

SampleJosekiStats write_sample_joseki(const QString &source_dir, const QString &joseki_db, const QString &lessons_db) {
    const QString sgf = QString::fromUtf8(core::read_file_bytes(QDir(source_dir).filePath("joseki.sgf")));
    // Both sources are read before a temporary file is touched, so unreadable input fails with
    // nothing to tidy up.
    QList<study::LessonData> lessons = read_lessons(QDir(source_dir).filePath("joseki_lessons.json"));
    const QString tree_temp = joseki_db + QStringLiteral(".tmp");
    const QString lessons_temp = lessons_db + QStringLiteral(".tmp");
    // Clears what an interrupted run may have left, so the import starts from an empty tree.
    remove_sqlite_files(tree_temp);
    remove_sqlite_files(lessons_temp);
    SampleJosekiStats stats;
    try {
        QDir().mkpath(QFileInfo(tree_temp).absolutePath());
        study::JosekiDatabaseV2 walker(std::make_unique<study::EkloJosekiTree>(tree_temp));
        study::JosekiSGFParser parser;
        parser.parse(sgf);
        stats.tree = study::import_joseki_sgf(*walker.tree, *parser.root);

        study::LessonsDatabase store(lessons_temp);
        for (auto &lesson : lessons) {
            for (int i = 0; i < lesson.variations.size(); ++i)
                lesson.variations[i].position_eval = walker.get_position_eval(variation_end(walker, lesson, i));
            store.create_lesson(lesson);
            ++stats.lessons;
            stats.variations += static_cast<int>(lesson.variations.size());
        }
        // Both databases are closed before the renames, so no open handle or pending write still
        // belongs to the temporary names.
        store.close();
        walker.close();
        QDir().mkpath(QFileInfo(joseki_db).absolutePath());
        QDir().mkpath(QFileInfo(lessons_db).absolutePath());
        core::replace_file(tree_temp, joseki_db);
        core::replace_file(lessons_temp, lessons_db);
    } catch (...) {
        // The database objects were destroyed while the exception left the try block, so their
        // files can be removed here.
        remove_sqlite_files(tree_temp);
        remove_sqlite_files(lessons_temp);
        throw;
    }
    return stats;
}

} // namespace eklo::sample
