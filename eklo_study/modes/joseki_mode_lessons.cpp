// JosekiMode: the lessons list window and details, starting a lesson on the board, the lessons
// editor window (its frame comes through the installed opener) and the lesson form.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_study/modes/joseki_mode.h"
#include "eklo_study/modes/lesson_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::study {

namespace {

// The logger is made on first use and then kept, so no logging call is made during static
// initialisation.
const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.joseki_mode"));
    return log;
}

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// Holds the single opener shared by all JosekiMode objects. It is returned by non-const reference
// so that other code can install one by assignment. Until that happens it is empty, and
// _show_lessons_editor_window tests for this.
JosekiMode::LessonsEditorOpener &JosekiMode::lessons_editor_opener() {
    static LessonsEditorOpener opener;
    return opener;
}

// Gives a spot 10 pixels to the right of the main window, level with its top. A window at x = 100
// that is 800 wide gives x = 910. Callers must handle the empty result and then leave the new
// window where it is.
std::optional<QPoint> JosekiMode::beside_window() const {
    const QWidget *top = window();
    if (!top) return std::nullopt;
    return QPoint(top->x() + top->width() + 10, top->y());
}

// Never passes a std::exception on to the caller. A failed read and a file without lessons both
// come back as an empty list, so the lessons window shows the same "no lessons" text for both;
// only the log tells them apart.
QList<Lesson> JosekiMode::_load_lessons_from_db() {
    try {
        // Throwing here sends the closed file through the same catch as a failed read, so both are
        // logged and answered in one place.
        if (!lessons_db) throw std::runtime_error("the lessons file is not open");
        QList<Lesson> lessons = lessons_db->get_all_lessons();
        logger().info(QStringLiteral("Loaded %1 lessons from database").arg(lessons.size()));
        return lessons;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to load lessons: %1").arg(what(e)));
        return {};
    }
}

void JosekiMode::_show_lessons_list() {
    if (lessons_list_window) lessons_list_window->destroy_window();
    auto *dialog = new toolkit::TopWindow(window());
    lessons_list_window = dialog;
    dialog->setWindowTitle(QStringLiteral("Joseki Lessons"));
    dialog->resize(700, 550);
    auto *central = new QWidget(dialog);
    auto *layout = new QVBoxLayout(central);
    auto *heading = new QLabel(QStringLiteral("📚 Joseki Lessons"), central);
    heading->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 14, true));
    layout->addWidget(heading);
    // The list is kept in a member because the button handlers look lessons up in it after this
    // method has built the table. It is read afresh each time the window opens.
    lessons_list_data = _load_lessons_from_db();
    auto *buttons = new QHBoxLayout();
    auto *close = new QPushButton(QStringLiteral("Close"), central);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->destroy_window(); });
    if (lessons_list_data.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("No lessons available yet\n\nTeacher can create lessons using Create "
                                                "New Lesson button"),
                                 central);
        empty->setObjectName(QStringLiteral("no_lessons"));
        empty->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 12));
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(empty, 1);
        buttons->addStretch(1);
        buttons->addWidget(close);
    } else {
        auto *table = new toolkit::TreeTable({{QStringLiteral("title"), QStringLiteral("Title"), 250},
                                              {QStringLiteral("difficulty"), QStringLiteral("Difficulty"), 90},
                                              {QStringLiteral("category"), QStringLiteral("Category"), 90},
                                              {QStringLiteral("variations"), QStringLiteral("Variations"), 80},
                                              {QStringLiteral("creator"), QStringLiteral("Creator"), 100}},
                                             false, central);
        table->setObjectName(QStringLiteral("lessons_table"));
        // Rows go in with the same order as lessons_list_data, and the handlers use a row's
        // position as an index into that list. Sorting or filtering only the table would make
        // Start and Details pick the wrong lesson.
        for (const Lesson &lesson : lessons_list_data)
            table->insert(QString(), -1, QString(), QString(),
                          {lesson.title, lesson.difficulty, lesson.category, QString::number(lesson.variation_count),
                           lesson.creator});
        table->setMinimumHeight(table->fontMetrics().lineSpacing() * 18);
        layout->addWidget(table, 1);
        // Turns the selection into a row number, or -1 when nothing is selected. If several rows
        // are selected, the first one counts.
        const auto selected_row = [table]() -> int {
            const QStringList selection = table->selection();
            return selection.isEmpty() ? -1 : table->index_of(selection.front());
        };
        auto *start = new QPushButton(QStringLiteral("▶ Start Lesson"), central);
        start->setObjectName(QStringLiteral("start"));
        auto *details = new QPushButton(QStringLiteral("ℹ️ View Details"), central);
        details->setObjectName(QStringLiteral("details"));
        connect(start, &QPushButton::clicked, dialog, [this, dialog, selected_row] {
            const int row = selected_row();
            // The upper bound matters as well as -1: lessons_list_data is a member and can be
            // reloaded or shortened after this table was filled.
            if (row < 0 || row >= lessons_list_data.size()) {
                toolkit::dialogs().show_warning(dialog, QStringLiteral("No Selection"),
                                                QStringLiteral("Please select a lesson to start!"));
                return;
            }
            // The record is copied before the window goes, so starting the lesson depends neither
            // on the table nor on later changes to the list. The window is closed first so that it
            // does not cover the board or the message that follows.
            const Lesson record = lessons_list_data[row];
            dialog->destroy_window();
            _start_lesson_by_data(record);
        });
        connect(details, &QPushButton::clicked, dialog, [this, dialog, selected_row] {
            const int row = selected_row();
            if (row < 0 || row >= lessons_list_data.size()) {
                toolkit::dialogs().show_warning(dialog, QStringLiteral("No Selection"),
                                                QStringLiteral("Please select a lesson!"));
                return;
            }
            // The list window stays open here, so the user can look at several lessons before
            // starting one.
            _view_lesson_details_by_data(lessons_list_data[row]);
        });
        buttons->addWidget(start);
        buttons->addWidget(details);
        buttons->addStretch(1);
        buttons->addWidget(close);
    }
    layout->addLayout(buttons);
    dialog->setCentralWidget(central);
    // Shown last, when the contents and all the connections are in place.
    dialog->show_modal();
}

namespace {
// The list read gives no variations; the start and the details read the whole lesson.
Lesson whole_lesson(LessonsDatabase *db, const Lesson &record) {
    // When there is no database, the lesson is not found or the read fails, the caller gets its
    // own record back. The start and the details therefore still work with the list's fields, only
    // without variations.
    if (!db) return record;
    try {
        if (auto full = db->get_lesson(record.id)) return *full;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to read lesson %1: %2").arg(record.id).arg(what(e)));
    }
    return record;
}
} // namespace

// Clears the board, records the lesson as current, shows its summary and then plays out the first
// variation. The board is already empty while the message is on screen, and the stones appear
// after it.
void JosekiMode::_start_lesson_by_data(const Lesson &record) {
    const Lesson lesson = whole_lesson(lessons_db.get(), record);
    // The serial goes up with each change of position, here and again in _replay_variation, so a
    // value noted earlier no longer matches once the board has been replaced.
    ++position_serial;
    current_moves.clear();
    walker_moved_.clear();
    board.clear_board();
    _refresh_board();
    current_lesson = lesson;
    current_variation_index = 0;
    // The stored count is used when the variations themselves could not be read. With three
    // variations loaded the text says 3; with none loaded it falls back to variation_count from
    // the record.
    const int count = lesson.variations.isEmpty() ? lesson.variation_count : static_cast<int>(lesson.variations.size());
    // All four strings go into one arg() call on purpose. Chained calls would search text already
    // filled in, so a title containing "%2" would be taken for a placeholder.
    QString text = QStringLiteral("📚 %1\n📊 Difficulty: %2\n📂 Category: %3\n✍️ Creator: %4")
                       .arg(lesson.title, lesson.difficulty, lesson.category, lesson.creator);
    if (!lesson.description.isEmpty()) text += QStringLiteral("\n\n") + lesson.description;
    text += QStringLiteral("\n\n▶ Click to play through %1 variation(s)").arg(count);
    toolkit::dialogs().show_info(this, QStringLiteral("Lesson Started"), text);
    // The moves belong to the local copy of the lesson, so they stay valid while the replay resets
    // the mode's own state.
    if (!lesson.variations.isEmpty()) _replay_variation(lesson.variations.front().moves);
}

// Puts the final position of a variation on the board in one go and brings the move list, the tree
// walker and the side panels into line with it. Old state is cleared first, so it can be called
// from any position.
void JosekiMode::_replay_variation(const QList<VariationMove> &moves) {
    ++position_serial;
    board.clear_board();
    current_moves.clear();
    walker_moved_.clear();
    current_symmetry = 0;
    tenuki_count = 0;
    for (const auto &[colour, x, y] : moves) {
        // A coordinate below 1 marks a move played elsewhere. It places no stone but is still
        // added to current_moves, so the numbering and the order of colours stay right. Any colour
        // other than "B" is drawn as white.
        if (x >= 1 && y >= 1)
            board.set_stone(x, y, colour == QLatin1String("B") ? shared::BLACK_STONE : shared::WHITE_STONE);
        current_moves.append({colour, x, y});
    }
    // The walker stands at the variation's tree position when the tree holds it, else at the root.
    if (db) {
        db->reset_position();
        bool followed = true;
        for (const auto &[colour, x, y] : moves) {
            // A move elsewhere goes to the tree as 0, 0 whatever the stored pair was: (0, 5) and
            // (-1, -1) both become (0, 0).
            const bool tenuki = x < 1 || y < 1;
            if (!db->make_move(tenuki ? 0 : x, tenuki ? 0 : y)) {
                followed = false;
                break;
            }
        }
        // A partly followed path is given up, since the walker would otherwise stand at a position
        // that is not the one on the board.
        if (!followed) db->reset_position();
        // One entry per move, all with the same value, keeps walker_moved_ as long as
        // current_moves. If the third of five moves is not in the tree, the walker is at the root
        // and five false entries are added, although two moves had succeeded.
        for (int i = 0; i < moves.size(); ++i) walker_moved_.append(followed);
    }
    // The next layer is loaded only now, when the walker has its final position, and before the
    // board is redrawn, so the redraw can show the new continuations.
    _load_next_layer();
    _refresh_board();
    refresh_comment();
    sync_admin_panel_if_admin();
}

void JosekiMode::_view_lesson_details_by_data(const Lesson &record) {
    const Lesson lesson = whole_lesson(lessons_db.get(), record);
    QStringList lines = {QStringLiteral("📚 ") + lesson.title,
                         QString(),
                         QStringLiteral("📊 Difficulty: ") + lesson.difficulty,
                         QStringLiteral("📂 Category: ") + lesson.category,
                         QStringLiteral("✍️ Creator: ") + lesson.creator,
                         QStringLiteral("📅 Created: ") + lesson.created_date.left(10)};
    if (!lesson.modified_date.isEmpty()) lines.append(QStringLiteral("📝 Modified: ") + lesson.modified_date.left(10));
    // Optional fields add their own blank line first, so an empty field leaves no gap in the text.
    if (!lesson.tags.isEmpty()) lines << QString() << QStringLiteral("🏷️ Tags: ") + lesson.tags;
    if (!lesson.description.isEmpty()) lines << QString() << QStringLiteral("📖 Description:") << lesson.description;
    if (!lesson.notes.isEmpty()) lines << QString() << QStringLiteral("📝 Notes:") << lesson.notes;
    const int count = lesson.variations.isEmpty() ? lesson.variation_count : static_cast<int>(lesson.variations.size());
    lines << QString() << QStringLiteral("📊 Variations: %1").arg(count);
    if (!lesson.variations.isEmpty()) {
        lines << QString() << QStringLiteral("Variations:");
        for (int i = 0; i < lesson.variations.size(); ++i) {
            lines << QStringLiteral("  %1. %2").arg(i + 1).arg(lesson_move_text(lesson.variations[i].moves));
            if (!lesson.variations[i].comment.isEmpty())
                lines << QStringLiteral("     💬 ") + lesson.variations[i].comment;
        }
    }
    toolkit::dialogs().show_info(this, QStringLiteral("Lesson Details"), lines.join(QLatin1Char('\n')));
}

void JosekiMode::_open_lessons_editor() { _show_lessons_editor_window(); }

void JosekiMode::_show_lessons_editor_window() {
    logger().info(QStringLiteral("Opening Lessons Editor window..."));
    // The opener is checked before anything is closed or created, so without one the user gets the
    // error and no empty window appears.
    const auto &opener = lessons_editor_opener();
    if (!opener) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("Lesson editor not available"));
        return;
    }
    if (lessons_editor_window) lessons_editor_window->destroy_window();
    auto *editor_window = new toolkit::TopWindow(window());
    lessons_editor_window = editor_window;
    editor_window->setWindowTitle(QStringLiteral("Lessons Editor (Teacher)"));
    editor_window->resize(750, 600);
    if (const auto at = beside_window()) editor_window->move(*at);
    else logger().warning(QStringLiteral("Failed to position dialog: no window"));
    // The opener receives the window as parent for its widgets and the mode to work on. Both the
    // widget and the cleanup function in its answer may be empty, and each is tested before use.
    const LessonsEditorFrame frame = opener(editor_window, *this);
    if (frame.widget) editor_window->setCentralWidget(frame.widget);
    const auto cleanup = frame.cleanup;
    // The cleanup function is captured by value because frame ends with this method, while the
    // close request comes later. Cleanup runs before the window is destroyed, so it can still
    // reach the editor's widgets.
    editor_window->on_close_request([editor_window, cleanup] {
        if (cleanup) cleanup();
        editor_window->destroy_window();
    });
    editor_window->show();
}

// Without an id the form opens for a new lesson; with one it opens for editing. An id that cannot
// be found, or a closed lessons file, ends in an error before any form already open is touched.
void JosekiMode::_show_lesson_form(QWidget *parent, std::optional<qint64> lesson_id, const QString &creator,
                                   const QStringList &difficulty_levels, const QStringList &categories,
                                   std::function<void()> refresh_callback) {
    std::optional<Lesson> lesson;
    if (lesson_id) {
        if (lessons_db) lesson = lessons_db->get_lesson(*lesson_id);
        if (!lesson) {
            toolkit::dialogs().show_error(parent, QStringLiteral("Error"),
                                          QStringLiteral("Lesson ID %1 not found").arg(*lesson_id));
            return;
        }
    }
    if (lesson_form) lesson_form->destroy_window();
    auto *form = new LessonForm(*this, parent, lesson, creator, difficulty_levels, categories,
                                std::move(refresh_callback));
    lesson_form = form;
    if (const auto at = beside_window()) form->move(*at);
    form->show();
    form->raise();
}

// Works on its own copy of the record, so the caller does not see the title and creator set here.
// Failures are logged and reported as false, which leaves it to the caller to tell the user.
bool JosekiMode::_save_lesson_to_db(LessonData record) {
    try {
        QString creator = QStringLiteral("Teacher");
        // The inner try keeps a failed user lookup from stopping the save. The creator then stays
        // "Teacher", as it does when nobody is signed in or the name is empty.
        try {
            if (signed_in_user)
                if (const auto user = signed_in_user(); user && !user->isEmpty()) creator = *user;
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("Could not read the signed-in user: %1").arg(what(e)));
        }
        if (!lessons_db) throw std::runtime_error("the lessons file is not open");
        QString title = record.title.value_or(QString());
        // A title that already starts with "Lesson " is kept. Otherwise a number is put in front,
        // one above the present count: with four lessons stored, "Ladder" becomes "Lesson 5:
        // Ladder". The test is case-sensitive and needs the space, so "lesson 3" also gets the
        // prefix.
        if (!title.startsWith(QLatin1String("Lesson ")))
            title = QStringLiteral("Lesson %1: %2").arg(lessons_db->get_all_lessons().size() + 1).arg(title);
        record.title = title;
        record.creator = creator;
        const qint64 id = lessons_db->create_lesson(record);
        logger().info(QStringLiteral("Saved lesson: %1 (ID: %2)").arg(title).arg(id));
        return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to save lesson: %1").arg(what(e)));
        return false;
    }
}

} // namespace eklo::study
