/*
 * Builds the window in which a teacher creates or edits a lesson, and stores the result through
 * the joseki mode's lessons database. Moves come from the mode: while its teacher_input_mode flag
 * is on, the line played there can be copied into the form as a variation. The form edits its own
 * variations list and redraws the visible list from it after each change; the database is written
 * only by save(). Saving, cancelling and destruction each switch the flag off, but only if no
 * other form is registered in the mode's lesson_form.
 */
#include "eklo_study/modes/lesson_form.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_study/modes/joseki_mode.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace eklo::study {

namespace {

// Uses the joseki mode's logger name, so the form's messages appear under the mode. The static is
// created on the first call and kept.
const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.joseki_mode"));
    return log;
}

QLabel *bold_label(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 10, true));
    return label;
}

QPlainTextEdit *text_box(QWidget *parent) {
    auto *box = new QPlainTextEdit(parent);
    box->setWordWrapMode(QTextOption::WordWrap);
    // Room for three lines plus 12 pixels for the frame and margins: a line spacing of 15 gives a
    // fixed height of 57. Longer text scrolls inside the box.
    box->setFixedHeight(box->fontMetrics().lineSpacing() * 3 + 12);
    box->setMinimumWidth(toolkit::width_in_chars(box->font(), 60));
    return box;
}

} // namespace

QString lesson_move_text(const QList<VariationMove> &moves) {
    QStringList parts;
    for (const auto &[colour, x, y] : moves) {
        // A coordinate below 1 marks a move played elsewhere, which has no point to print.
        // Otherwise x becomes a letter counted from A: colour B at x 4, y 4 reads "B(D,4)".
        if (x < 1 || y < 1) parts.append(QStringLiteral("%1(tenuki)").arg(colour));
        else parts.append(QStringLiteral("%1(%2,%3)").arg(colour).arg(QChar(u'A' + x - 1)).arg(y));
    }
    return parts.join(QStringLiteral(" → "));
}

// With a lesson the form edits it and remembers its id; without one lesson_id stays empty, which
// later makes save() create a new lesson. The widgets are built first and filled afterwards, and
// teacher input is switched on last.
LessonForm::LessonForm(JosekiMode &mode, QWidget *parent, std::optional<Lesson> lesson, QString creator_,
                       const QStringList &difficulty_levels, const QStringList &categories,
                       std::function<void()> refresh)
    : TopWindow(parent), creator(std::move(creator_)), mode_(&mode), refresh_(std::move(refresh)) {
    if (lesson) lesson_id = lesson->id;
    setWindowTitle(lesson ? QStringLiteral("Edit Lesson") : QStringLiteral("Create New Lesson"));
    resize(550, 600);
    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setColumnStretch(1, 1);
    // The next free grid row. Only the last widget placed on a row advances it, which is why
    // Difficulty passes row unchanged and Category, sharing that row in columns 2 and 3, uses
    // row++.
    int row = 0;

    auto *banner = new QLabel(QStringLiteral("🎯 Teacher Mode: Click on board to add moves"), central);
    banner->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 10, true));
    banner->setStyleSheet(
        QStringLiteral("background: #e3f2fd; color: #1976d2; border: 1px solid #90caf9; padding: 4px;"));
    grid->addWidget(banner, row++, 0, 1, 4);

    grid->addWidget(bold_label(QStringLiteral("Title:"), central), row, 0);
    title_entry = new QLineEdit(central);
    title_entry->setMinimumWidth(toolkit::width_in_chars(title_entry->font(), 60));
    grid->addWidget(title_entry, row++, 1, 1, 3);

    grid->addWidget(bold_label(QStringLiteral("Description:"), central), row, 0);
    description_text = text_box(central);
    grid->addWidget(description_text, row++, 1, 1, 3);

    grid->addWidget(bold_label(QStringLiteral("Difficulty:"), central), row, 0);
    difficulty_combo = new QComboBox(central);
    difficulty_combo->addItems(difficulty_levels);
    difficulty_combo->setMinimumWidth(toolkit::width_in_chars(difficulty_combo->font(), 15));
    grid->addWidget(difficulty_combo, row, 1);
    grid->addWidget(bold_label(QStringLiteral("Category:"), central), row, 2);
    category_combo = new QComboBox(central);
    category_combo->addItems(categories);
    category_combo->setMinimumWidth(toolkit::width_in_chars(category_combo->font(), 15));
    grid->addWidget(category_combo, row++, 3);

    grid->addWidget(bold_label(QStringLiteral("Tags:"), central), row, 0);
    tags_entry = new QLineEdit(central);
    grid->addWidget(tags_entry, row++, 1, 1, 3);
    auto *tags_note = new QLabel(QStringLiteral("(comma-separated)"), central);
    tags_note->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 8));
    tags_note->setStyleSheet(QStringLiteral("color: grey;"));
    grid->addWidget(tags_note, row++, 1, 1, 3);

    grid->addWidget(bold_label(QStringLiteral("Notes:"), central), row, 0);
    notes_text = text_box(central);
    grid->addWidget(notes_text, row++, 1, 1, 3);

    grid->addWidget(bold_label(QStringLiteral("Variations:"), central), row, 0, Qt::AlignTop);
    variations_list = new QListWidget(central);
    variations_list->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9));
    // Shows eight lines at once; further variations are reached by scrolling.
    variations_list->setFixedHeight(variations_list->fontMetrics().lineSpacing() * 8 + 8);
    grid->addWidget(variations_list, row++, 1, 1, 3);
    auto *eval_note = new QLabel(QStringLiteral("Position Eval: автоматически из базы joseki"), central);
    eval_note->setStyleSheet(QStringLiteral("color: grey;"));
    grid->addWidget(eval_note, row++, 1, 1, 3);
    auto *variation_buttons = new QHBoxLayout();
    auto *add = new QPushButton(QStringLiteral("➕ Add Current"), central);
    auto *remove = new QPushButton(QStringLiteral("➖ Remove"), central);
    // Passing this as the context object ends the connection when the form is destroyed, so the
    // lambda cannot run on a deleted form.
    connect(add, &QPushButton::clicked, this, [this] { add_current(); });
    connect(remove, &QPushButton::clicked, this, [this] { remove_selected(); });
    variation_buttons->addWidget(add);
    variation_buttons->addWidget(remove);
    variation_buttons->addStretch(1);
    grid->addLayout(variation_buttons, row++, 1, 1, 3);

    auto *bottom = new QHBoxLayout();
    auto *save_button = new QPushButton(QStringLiteral("💾 Save"), central);
    save_button->setObjectName(QStringLiteral("save"));
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    cancel_button->setObjectName(QStringLiteral("cancel"));
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    bottom->addStretch(1);
    bottom->addWidget(save_button);
    bottom->addWidget(cancel_button);
    grid->addLayout(bottom, row++, 0, 1, 4);
    // row now stands one past the buttons, so this empty row takes up spare height and the fields
    // keep together at the top.
    grid->setRowStretch(row, 1);
    setCentralWidget(central);

    if (lesson) {
        title_entry->setText(lesson->title);
        if (!lesson->description.isEmpty()) description_text->setPlainText(lesson->description);
        // findText() gives -1 for a text that is not in the list; max() turns that into 0, so the
        // first entry is shown rather than an empty box. The category works the same way.
        difficulty_combo->setCurrentIndex(std::max(0, difficulty_combo->findText(lesson->difficulty)));
        category_combo->setCurrentIndex(std::max(0, category_combo->findText(lesson->category)));
        tags_entry->setText(lesson->tags);
        notes_text->setPlainText(lesson->notes);
        // The form works on its own list, so adding or removing variations leaves the stored
        // lesson as it was until save().
        variations = lesson->variations;
        rewrite_lines();
    } else {
        difficulty_combo->setCurrentIndex(0);
        // A new lesson starts on the second category when there is one, otherwise on the first.
        category_combo->setCurrentIndex(categories.size() > 1 ? 1 : 0);
    }
    // Sends the window's close request down the same path as the Cancel button, so teacher input
    // ends there too.
    on_close_request([this] { cancel(); });
    mode.teacher_input_mode = true;
}

LessonForm::~LessonForm() {
    // However the form goes (its buttons, its close button, its owner's closing), teacher input
    // ends with it, unless a newer form has taken over.
    if (mode_ && (!mode_->lesson_form || mode_->lesson_form == this)) mode_->teacher_input_mode = false;
}

// Rebuilds the whole list so that row i always shows variations[i]; remove_selected() relies on
// that match. Call it after every change to variations. Clearing also drops the selection. An
// empty evaluation is shown as "even" but not changed in the data.
void LessonForm::rewrite_lines() {
    variations_list->clear();
    for (int i = 0; i < variations.size(); ++i)
        variations_list->addItem(
            QStringLiteral("%1. [%2] %3")
                .arg(i + 1)
                .arg(variations[i].position_eval.isEmpty() ? QStringLiteral("even") : variations[i].position_eval)
                .arg(lesson_move_text(variations[i].moves)));
}

// Copies the moves now on the mode's board into a new variation and looks up its evaluation. The
// lookup is optional: with no joseki database, an unknown position or an exception, the variation
// is still added with "even".
void LessonForm::add_current() {
    if (is_destroyed() || !mode_) return;
    if (mode_->current_moves.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("No Variation"),
                                        QStringLiteral("Play some moves on the board first!"));
        return;
    }
    LessonVariation variation;
    for (const auto &move : mode_->current_moves) variation.moves.append(move);
    variation.position_eval = QStringLiteral("even");
    if (mode_->db) {
        try {
            QList<std::pair<int, int>> points;
            // The search takes points without colours, and a move played elsewhere is passed as
            // (0,0), whichever of its coordinates was below 1.
            for (const auto &[c, x, y] : mode_->current_moves)
                points.append(x < 1 || y < 1 ? std::pair{0, 0} : std::pair{x, y});
            if (const auto position = mode_->db->search_position(points)) {
                variation.position_eval = mode_->db->get_position_eval(*position);
                // A position can be found and still carry no evaluation; it then counts as "even"
                // as well.
                if (variation.position_eval.isEmpty()) variation.position_eval = QStringLiteral("even");
                logger().info(QStringLiteral("Position eval from the joseki tree: %1").arg(variation.position_eval));
            } else {
                logger().info(QStringLiteral("Position not in the joseki tree, eval 'even'"));
            }
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("Could not read the position eval: %1").arg(QString::fromUtf8(e.what())));
            variation.position_eval = QStringLiteral("even");
        }
    }
    variations.append(variation);
    rewrite_lines();
}

void LessonForm::remove_selected() {
    if (is_destroyed()) return;
    const int row = variations_list->currentRow();
    // The row is tested before currentItem() is used, since with no current row that pointer is
    // null. A row can also stay current after it was deselected, so isSelected() keeps Remove from
    // deleting a line that is not highlighted.
    if (row < 0 || row >= variations.size() || !variations_list->currentItem()->isSelected()) return;
    variations.removeAt(row);
    rewrite_lines();
}

// Checks the input, gathers it into a LessonData, stores it and only then closes the form. Each
// failure returns early with the window still open, so the teacher's entries are kept for another
// try.
void LessonForm::save() {
    if (is_destroyed() || !mode_) return;
    const QString title = title_entry->text().trimmed();
    if (title.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Required"), QStringLiteral("Please enter a title"));
        return;
    }
    if (variations.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Required"),
                                        QStringLiteral("Please add at least one variation"));
        return;
    }
    LessonData data;
    data.title = title;
    data.description = description_text->toPlainText().trimmed();
    data.difficulty = difficulty_combo->currentText();
    data.category = category_combo->currentText();
    data.creator = creator;
    data.tags = tags_entry->text().trimmed();
    data.notes = notes_text->toPlainText().trimmed();
    // Each variation is taken by value: its comment is emptied in the data to be stored, while the
    // form's own list keeps it if the save fails.
    for (LessonVariation v : variations) {
        v.comment.clear();
        data.variations.append(v);
    }
    try {
        // Thrown inside the try block so that a missing database ends in the same log line and
        // error dialog as a failed write.
        if (!mode_->lessons_db) throw std::runtime_error("the lessons file is not open");
        // The id decides between the two writes: present means update that lesson, absent means
        // create one and show the id it was given.
        if (lesson_id) {
            // An update of a lesson removed meanwhile would store variations of no lesson.
            if (!mode_->lessons_db->get_lesson(*lesson_id))
                throw std::runtime_error(QStringLiteral("Lesson ID %1 not found").arg(*lesson_id).toStdString());
            mode_->lessons_db->update_lesson(*lesson_id, data);
            toolkit::dialogs().show_info(this, QStringLiteral("Success"),
                                         QStringLiteral("Lesson updated successfully!"));
        } else {
            const qint64 id = mode_->lessons_db->create_lesson(data);
            toolkit::dialogs().show_info(this, QStringLiteral("Success"),
                                         QStringLiteral("Lesson created successfully! (ID: %1)").arg(id));
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to save lesson: %1").arg(QString::fromUtf8(e.what())));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to save lesson:\n") + QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after a successful write. A different form registered in the mode keeps its
    // teacher input on.
    if (!mode_->lesson_form || mode_->lesson_form == this) mode_->teacher_input_mode = false;
    // Copied to a local before destroy_window(), so that the call below reads no member of a form
    // that is already being torn down. The refresh comes last, when the write is done and the
    // window has been told to go.
    const auto refresh = refresh_;
    destroy_window();
    if (refresh) refresh();
}

// Drops the entries without asking and without calling refresh_, as nothing was stored. It also
// serves the window's close request.
void LessonForm::cancel() {
    if (mode_ && (!mode_->lesson_form || mode_->lesson_form == this)) mode_->teacher_input_mode = false;
    destroy_window();
}

} // namespace eklo::study
