#pragma once
// The lesson form of the joseki mode: creates or edits one lesson of the lessons file while the
// board is in teacher input, so that "➕ Add Current" takes the moves played on the board as a
// new variation. Teacher input stays on exactly while the form exists. A failed save keeps the
// form with everything typed and every variation taken.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_study/db/lessons_database.h"

#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace eklo::study {

class JosekiMode;

// "B(C,4) → W(Q,4)": columns as plain letters from "A" (column 19 is "S"), rows as numbers.
QString lesson_move_text(const QList<VariationMove> &moves);

class LessonForm : public toolkit::TopWindow {
public:
    LessonForm(JosekiMode &mode, QWidget *parent, std::optional<Lesson> lesson, QString creator,
               const QStringList &difficulty_levels, const QStringList &categories, std::function<void()> refresh);
    ~LessonForm() override;

    std::optional<qint64> lesson_id;
    QString creator;
    QList<LessonVariation> variations;
    QLineEdit *title_entry = nullptr;
    QPlainTextEdit *description_text = nullptr;
    QComboBox *difficulty_combo = nullptr;
    QComboBox *category_combo = nullptr;
    QLineEdit *tags_entry = nullptr;
    QPlainTextEdit *notes_text = nullptr;
    QListWidget *variations_list = nullptr;

    void add_current();
    void remove_selected();
    void save();
    void cancel();

private:
    void rewrite_lines();
    QPointer<JosekiMode> mode_;
    std::function<void()> refresh_;
};

} // namespace eklo::study
