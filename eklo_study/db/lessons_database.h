#pragma once
// The joseki lessons file ("~/.eklo/joseki_lessons.db"): titled, rated lessons, each a list of
// variations kept as variation SGF, and a statistics row per completed lesson run. Create and
// update are one transaction each; opening creates what is missing and migrates a file of the
// earlier layout (moves as JSON in "variation_moves") in the same open.
#include "eklo_book/db/connection.h"
#include "eklo_study/utils/sgf_utils.h"

#include <QList>
#include <QString>

#include <optional>

namespace eklo::study {

struct LessonVariation {
    QList<VariationMove> moves;
    QString comment;
    MoveComments move_comments;
    QString side_flag = QStringLiteral("joseki");
    QString position_eval = QStringLiteral("even");
};

// What create and update take: title, difficulty, category and creator are required.
struct LessonData {
    std::optional<QString> title;
    QString description;
    std::optional<QString> difficulty;
    std::optional<QString> category;
    std::optional<QString> creator;
    QString tags;
    QString notes;
    QList<LessonVariation> variations;
};

// A stored lesson: every column of its row, and its variations (get_lesson) or their number
// (listings).
struct Lesson {
    qint64 id = 0;
    QString title;
    QString description;
    QString difficulty;
    QString category;
    QString creator;
    QString created_date;
    QString modified_date;
    QString tags;
    QString notes;
    int is_active = 1;
    int order_index = 0;
    QList<LessonVariation> variations;
    int variation_count = 0;
};

class LessonsDatabase {
public:
    static constexpr int VERSION = 2;
    static QString default_db_path();

    explicit LessonsDatabase(std::optional<QString> db_path = std::nullopt);
    ~LessonsDatabase();
    LessonsDatabase(const LessonsDatabase &) = delete;
    LessonsDatabase &operator=(const LessonsDatabase &) = delete;

    QString db_path;
    book::ConnectionPtr conn;

    qint64 create_lesson(const LessonData &lesson_data);
    bool update_lesson(qint64 lesson_id, const LessonData &lesson_data);
    bool delete_lesson(qint64 lesson_id);
    std::optional<Lesson> get_lesson(qint64 lesson_id);
    QList<Lesson> get_all_lessons(const QString &filter_difficulty = {}, const QString &filter_category = {},
                                  const QString &filter_creator = {});
    QList<Lesson> search_lessons(const QString &search_term);
    void save_lesson_statistics(qint64 lesson_id, const QString &user_name, int errors_count, int total_repetitions,
                                int time_spent_seconds, int variations_completed);
    void close();

private:
    book::Connection &connection() const;
    void create_tables();
    void migrate();
    QStringList variation_columns();
    void insert_variations(qint64 lesson_id, const QList<LessonVariation> &variations);
    QList<Lesson> list_lessons(const QString &where, const QVariantList &params);
};

// [["B", 4, 4], ["W", 16, 16]]: the earlier layout's moves column.
QString variation_moves_json(const QList<VariationMove> &moves);

} // namespace eklo::study
