/*
 * Shows the lessons of a database in a table with a difficulty filter and buttons to create, edit,
 * delete and reload. Listing and deleting use the frame's own database connection, while creating
 * and editing are handed to the joseki mode's form, which calls back to reload the table. The
 * connection may be null after a failed open or after cleanup(), and the methods that use it check
 * for that. The function at the end gives the joseki mode a factory that builds this frame and a
 * closure that closes its connection.
 */
#include "eklo_joseki_admin/ui/lessons_editor.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace eklo::joseki_admin {

namespace {

const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.joseki_admin.lessons_editor"));
    return log;
}

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// Used both as the filter's entries and as the choices of the lesson form, so a lesson saved with
// one of these texts can be found again under the same text.
const QStringList &DIFFICULTY_LEVELS() {
    static const QStringList list = {QStringLiteral("25-21 kyu"), QStringLiteral("20-16 kyu"),
                                     QStringLiteral("15-11 kyu"), QStringLiteral("10-6 kyu"),
                                     QStringLiteral("5-1 kyu"),   QStringLiteral("1-3 dan"),
                                     QStringLiteral("4-7 dan")};
    return list;
}

// Goes to the lesson form only; the table shows the category as it is stored.
const QStringList &CATEGORIES() {
    static const QStringList list = {QStringLiteral("Opening"),    QStringLiteral("4-4 Point"),
                                     QStringLiteral("3-4 Point"),  QStringLiteral("3-3 Point"),
                                     QStringLiteral("5-3 Point"),  QStringLiteral("5-4 Point"),
                                     QStringLiteral("Star Point"), QStringLiteral("Other")};
    return list;
}

LessonsEditor::LessonsEditor(QWidget *parent_, study::JosekiMode *joseki_mode_, std::optional<QString> db_path)
    : QWidget(parent_), parent(parent_), joseki_mode(joseki_mode_) {
    try {
        lessons_db = std::make_unique<study::LessonsDatabase>(db_path);
    } catch (const std::exception &e) {
        // The frame is still built without a database: the table stays empty and a deletion
        // reports an error.
        logger().error(QStringLiteral("Failed to open the lessons file: %1").arg(what(e)));
    }
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("📚 Lessons Editor"), this);
    header->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 14, true));
    layout->addWidget(header);

    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *list_side = new QWidget(split);
    auto *list_layout = new QVBoxLayout(list_side);
    list_layout->setContentsMargins(0, 0, 0, 0);
    auto *filters = new QGroupBox(QStringLiteral("Filters"), list_side);
    auto *filter_row = new QHBoxLayout(filters);
    filter_row->addWidget(new QLabel(QStringLiteral("Difficulty:"), filters));
    difficulty_filter = new QComboBox(filters);
    difficulty_filter->addItem(QStringLiteral("All"));
    difficulty_filter->addItems(DIFFICULTY_LEVELS());
    difficulty_filter->setMinimumWidth(toolkit::width_in_chars(difficulty_filter->font(), 15));
    // Connected after the entries are added. The first addItem() moves the index from -1 to 0, and
    // a connected slot would then call refresh_list() while lessons_tree is still null.
    connect(difficulty_filter, &QComboBox::currentIndexChanged, this, [this] { refresh_list(); });
    filter_row->addWidget(difficulty_filter);
    filter_row->addStretch(1);
    list_layout->addWidget(filters);

    // The first string of each column is the key by which value() reads a cell later, and
    // refresh_list() supplies its cells in this column order.
    lessons_tree = new toolkit::TreeTable({{QStringLiteral("id"), QStringLiteral("ID"), 50},
                                           {QStringLiteral("title"), QStringLiteral("Title"), 200},
                                           {QStringLiteral("difficulty"), QStringLiteral("Difficulty"), 100},
                                           {QStringLiteral("category"), QStringLiteral("Category"), 100}},
                                          false, list_side);
    list_layout->addWidget(lessons_tree, 1);
    auto *buttons = new QHBoxLayout();
    // Buttons land in the row in the order of the calls. The handler is copied into the
    // connection, so it outlives this local lambda.
    const auto button = [&](const QString &text, auto fn) {
        auto *b = new QPushButton(text, list_side);
        connect(b, &QPushButton::clicked, this, fn);
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("➕ New Lesson"), [this] { new_lesson(); });
    button(QStringLiteral("✏️ Edit"), [this] { edit_lesson(); });
    button(QStringLiteral("🗑️ Delete"), [this] { delete_lesson(); });
    buttons->addStretch(1);
    button(QStringLiteral("🔄 Refresh"), [this] { refresh_list(); });
    list_layout->addLayout(buttons);

    info_label = new QLabel(QStringLiteral("📝 Select a lesson and click 'Edit' to open the lesson editor\n\nThe "
                                           "editor allows you to:\n• Edit lesson details\n• Add variations by "
                                           "clicking on the board\n• Remove variations\n\nClick 'New Lesson' to "
                                           "create a new lesson from scratch."),
                            split);
    info_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 10));
    info_label->setStyleSheet(QStringLiteral("color: #555;"));
    info_label->setWordWrap(true);
    info_label->setMaximumWidth(400);
    info_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The order of these two calls fixes the indexes used by the stretch factors: 0 is the list, 1
    // the text.
    split->addWidget(list_side);
    split->addWidget(info_label);
    split->setStretchFactor(0, 1);
    // The text gets twice the stretch of the list, but its maximum width of 400 caps it and leaves
    // the rest to the list.
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    // Comes last because it reads the filter and fills the table, so both must exist.
    refresh_list();
}

LessonsEditor::~LessonsEditor() = default;

// Closes the connection while the widget may live on; a second call does nothing.
void LessonsEditor::cleanup() { lessons_db.reset(); }

void LessonsEditor::refresh_list() {
    // Cleared before anything can fail, so an error leaves an empty table rather than outdated
    // rows.
    lessons_tree->clear_rows();
    if (!lessons_db) return;
    const QString chosen = difficulty_filter->currentText();
    QList<study::Lesson> lessons;
    try {
        // An empty string stands for no filter, so the "All" entry must keep this exact text.
        lessons = lessons_db->get_all_lessons(chosen == QLatin1String("All") ? QString() : chosen);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to load lessons: ") + what(e));
        return;
    }
    for (const study::Lesson &lesson : lessons) {
        // One incomplete lesson is logged and skipped, and the others are still listed. Without a
        // row it cannot be selected here for editing or deletion.
        if (lesson.title.isEmpty() || lesson.difficulty.isEmpty() || lesson.category.isEmpty()) {
            logger().warning(QStringLiteral("Lesson %1 left out of the list: a field is missing").arg(lesson.id));
            continue;
        }
        lessons_tree->insert(QString(), -1, QString(), QString(),
                             {QString::number(lesson.id), lesson.title, lesson.difficulty, lesson.category});
    }
}

// No id means a new lesson. The mode is held by a QPointer, so a mode deleted in the meantime
// reads as null and leads to the message below.
void LessonsEditor::open_form(std::optional<qint64> lesson_id) {
    if (!joseki_mode) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("Lesson editor not available"));
        return;
    }
    try {
        // The form may be saved after this frame is gone; the guarded pointer then turns the
        // callback into nothing.
        QPointer<LessonsEditor> self(this);
        joseki_mode->_show_lesson_form(window(), lesson_id, LESSON_CREATOR, DIFFICULTY_LEVELS(), CATEGORIES(), [self] {
            if (self) self->refresh_list();
        });
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open lesson editor: ") + what(e));
    }
}

void LessonsEditor::new_lesson() { open_form(std::nullopt); }

void LessonsEditor::edit_lesson() {
    const QStringList selection = lessons_tree->selection();
    if (selection.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("No Selection"),
                                        QStringLiteral("Please select a lesson to edit"));
        return;
    }
    // With several rows selected the first one counts. The id was written into its cell as decimal
    // text and is parsed back here.
    open_form(lessons_tree->value(selection.front(), QStringLiteral("id")).toLongLong());
}

void LessonsEditor::delete_lesson() {
    const QStringList selection = lessons_tree->selection();
    if (selection.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("No Selection"),
                                        QStringLiteral("Please select a lesson to delete"));
        return;
    }
    // The title is fetched so that the question names the lesson about to be removed.
    const QString title = lessons_tree->value(selection.front(), QStringLiteral("title"));
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Confirm Delete"),
                                       QStringLiteral("Delete lesson:\n\n%1\n\nThis cannot be undone!").arg(title)))
        return;
    try {
        // Thrown so that a missing database takes the same path to the error box as a failed
        // deletion.
        if (!lessons_db) throw std::runtime_error("the lessons file is not open");
        lessons_db->delete_lesson(lessons_tree->value(selection.front(), QStringLiteral("id")).toLongLong());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("Failed to delete: ") + what(e));
        // Leaves the row in the table, since the lesson was not deleted.
        return;
    }
    toolkit::dialogs().show_info(this, QStringLiteral("Success"), QStringLiteral("Lesson deleted"));
    refresh_list();
}

// Assigns the mode's shared opener. Every JosekiAdminEditor calls this, and a repeated call merely
// replaces the function with an equal one.
void install_lessons_editor_opener() {
    study::JosekiMode::lessons_editor_opener() = [](QWidget *window, study::JosekiMode &mode) {
        std::optional<QString> path;
        // Taking the path from the mode's open database makes both connections use the same
        // lessons file; without one, the default file is used.
        if (mode.lessons_db) path = mode.lessons_db->db_path;
        auto *editor = new LessonsEditor(window, &mode, path);
        QPointer<LessonsEditor> guarded(editor);
        // The window may delete the frame before the mode runs this closure, hence the guarded
        // pointer instead of the raw one.
        return study::JosekiMode::LessonsEditorFrame{editor, [guarded] {
                                                         if (guarded) guarded->cleanup();
                                                     }};
    };
}

} // namespace eklo::joseki_admin
