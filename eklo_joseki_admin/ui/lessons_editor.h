#pragma once
// The lessons editor frame: lists the active lessons of the lessons file with a difficulty
// filter, starts the joseki mode's lesson form for a new or the selected lesson (the variations
// are played on the joseki board beside it), removes lessons and refreshes after each save.
#include "eklo_study/db/lessons_database.h"
#include "eklo_study/modes/joseki_mode.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::joseki_admin {

const QStringList &DIFFICULTY_LEVELS();
const QStringList &CATEGORIES();
inline const QString LESSON_CREATOR = QStringLiteral("Admin");

class LessonsEditor : public QWidget {
public:
    // db_path empty: the default lessons file.
    LessonsEditor(QWidget *parent, study::JosekiMode *joseki_mode = nullptr, std::optional<QString> db_path = {});
    ~LessonsEditor() override;

    QWidget *parent = nullptr;
    QPointer<study::JosekiMode> joseki_mode;
    std::unique_ptr<study::LessonsDatabase> lessons_db;
    std::optional<qint64> selected_lesson_id;
    QComboBox *difficulty_filter = nullptr;
    toolkit::TreeTable *lessons_tree = nullptr;
    QLabel *info_label = nullptr;

    void cleanup();
    void refresh_list();
    void new_lesson();
    void edit_lesson();
    void delete_lesson();

private:
    void open_form(std::optional<qint64> lesson_id);
};

// Lets the joseki mode open its lessons editor window with this frame in it.
void install_lessons_editor_opener();

} // namespace eklo::joseki_admin
