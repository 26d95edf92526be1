/*
 * Builds a window that holds a JosekiMode beside a form for the current move. The form's widgets
 * are bound to the variables of a shared panel struct; a user's edit calls one of the mode's
 * handlers, and the mode refills the same panel as it walks the tree. The constructor's order
 * matters: the mode, its database, the form, the source list, then the start position. If the tree
 * cannot be opened, the window still appears with no database behind it.
 */
#include "eklo_joseki_admin/ui/joseki_admin_editor.h"

#include "eklo_joseki_admin/ui/lessons_editor.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/var_binders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::joseki_admin {

namespace {
const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.joseki_admin.editor"));
    return log;
}
} // namespace

// These texts are stored in the tree as they stand, so renaming one leaves moves already stored
// with a value the list lacks. The order is that of the combo box.
const QStringList &move_qualities() {
    static const QStringList list = {QStringLiteral("best"),     QStringLiteral("good"), QStringLiteral("norm"),
                                     QStringLiteral("doubtful"), QStringLiteral("bad"),  QStringLiteral("trick")};
    return list;
}

const QStringList &position_evaluations() {
    static const QStringList list = {QStringLiteral("even"),          QStringLiteral("black_better"),
                                     QStringLiteral("white_better"),  QStringLiteral("black_winning"),
                                     QStringLiteral("white_winning"), QStringLiteral("unclear")};
    return list;
}

JosekiAdminEditor::JosekiAdminEditor(QWidget *owner, study::JosekiModeOptions options) : TopWindow(owner) {
    // Done before the mode is created, so the mode has a lessons frame to open as soon as its
    // button can be clicked.
    install_lessons_editor_opener();
    setWindowTitle(QStringLiteral("Joseki Admin Editor"));
    resize(1000, 720);
    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    auto *mode_frame = new QWidget(central);
    layout->addWidget(mode_frame, 1);
    mode = new study::JosekiMode(mode_frame, std::make_shared<QVariantMap>(), true, nullptr, options);
    // The mode keeps a plain pointer to this member; the destructor takes it back.
    mode->admin_editor = &panel;
    try {
        mode->db = std::make_unique<study::JosekiDatabaseV2>(
            options.joseki_db_path.isEmpty() ? std::nullopt : std::optional<QString>(options.joseki_db_path));
        logger().info(QStringLiteral("Joseki tree opened: %1 moves").arg(mode->db->tree->get_total_moves()));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to open the joseki tree: %1").arg(QString::fromUtf8(e.what())));
        // A null database marks the failed open, and load_source_list() returns early on it.
        mode->db.reset();
    }
    layout->addWidget(build_panel(central));
    setCentralWidget(central);
    // Needs the source combo and its variable, both of which build_panel() creates.
    load_source_list();
    mode->_go_to_start();
}

// Members are destroyed before the QWidget base deletes the child widgets, so the pointer is
// cleared while the panel still exists.
JosekiAdminEditor::~JosekiAdminEditor() { mode->admin_editor = nullptr; }

QWidget *JosekiAdminEditor::build_panel(QWidget *parent) {
    auto *box = new QGroupBox(QStringLiteral("Move Data"), parent);
    box->setFixedWidth(320);
    auto *column = new QVBoxLayout(box);
    auto *form = new QFormLayout();
    // The variables must hold a value before the bind calls below dereference them. The starting
    // values are those the panel shows at the root.
    panel.quality_var = toolkit::StringVar(QStringLiteral("norm"));
    panel.eval_var = toolkit::StringVar(QStringLiteral("even"));
    panel.tenuki_var = toolkit::BoolVar(false);
    panel.shicho_var = toolkit::BoolVar(false);
    panel.source_var = toolkit::StringVar();

    quality_combo = new QComboBox(box);
    quality_combo->addItems(move_qualities());
    toolkit::bind(*panel.quality_var, quality_combo);
    // QComboBox emits activated for a user's choice but not for a change made by code, so
    // refilling the panel does not call the handler.
    connect(quality_combo, &QComboBox::activated, this, [this] { mode->_on_quality_changed(); });
    form->addRow(QStringLiteral("Quality:"), quality_combo);

    eval_combo = new QComboBox(box);
    eval_combo->addItems(position_evaluations());
    toolkit::bind(*panel.eval_var, eval_combo);
    connect(eval_combo, &QComboBox::activated, this, [this] { mode->_on_eval_changed(); });
    form->addRow(QStringLiteral("Evaluation:"), eval_combo);

    tenuki_check = new QCheckBox(QStringLiteral("Possible tenuki"), box);
    toolkit::bind(*panel.tenuki_var, tenuki_check);
    // Like activated above, clicked is not emitted by setChecked(), so a refill stays silent.
    connect(tenuki_check, &QCheckBox::clicked, this, [this] { mode->_on_tenuki_changed(); });
    shicho_check = new QCheckBox(QStringLiteral("Shicho breaker"), box);
    toolkit::bind(*panel.shicho_var, shicho_check);
    connect(shicho_check, &QCheckBox::clicked, this, [this] { mode->_on_shicho_changed(); });
    form->addRow(tenuki_check);
    form->addRow(shicho_check);

    source_combo = new QComboBox(box);
    source_combo->setEditable(true);
    toolkit::bind(*panel.source_var, source_combo);
    // Two signals are needed: editingFinished covers a typed source, activated one picked from the
    // list.
    connect(source_combo->lineEdit(), &QLineEdit::editingFinished, this, [this] { mode->_on_source_changed(); });
    connect(source_combo, &QComboBox::activated, this, [this] { mode->_on_source_changed(); });
    form->addRow(QStringLiteral("Source:"), source_combo);
    column->addLayout(form);

    column->addWidget(new QLabel(QStringLiteral("Short comment:"), box));
    auto *short_comment = new QPlainTextEdit(box);
    // Room for three lines plus 12 pixels: a line spacing of 16 gives a height of 60.
    short_comment->setFixedHeight(short_comment->fontMetrics().lineSpacing() * 3 + 12);
    column->addWidget(short_comment);
    column->addWidget(new QLabel(QStringLiteral("Full comment:"), box));
    auto *full_comment = new QPlainTextEdit(box);
    column->addWidget(full_comment, 1);
    panel.short_comment = short_comment;
    panel.full_comment = full_comment;
    watch_comment(short_comment, &study::JosekiMode::_on_short_comment_changed);
    watch_comment(full_comment, &study::JosekiMode::_on_full_comment_changed);
    // Lets the mode ask for a fresh list after it has stored a source.
    panel._load_source_list = [this] { load_source_list(); };

    add_move_button = new QPushButton(QStringLiteral("➕ Add Move Mode"), box);
    add_move_button->setCheckable(true);
    connect(add_move_button, &QPushButton::clicked, this, [this] {
        mode->_toggle_add_move_mode();
        // A checkable button flips itself on a click, so it is set again from the mode's actual
        // state. setChecked() emits no clicked, so this does not loop.
        add_move_button->setChecked(mode->add_move_mode);
    });
    column->addWidget(add_move_button);
    lessons_button = new QPushButton(QStringLiteral("✏️ Lessons Editor"), box);
    connect(lessons_button, &QPushButton::clicked, this, [this] { mode->_open_lessons_editor(); });
    column->addWidget(lessons_button);
    return box;
}

void JosekiAdminEditor::watch_comment(QPlainTextEdit *edit, void (study::JosekiMode::*handler)()) {
    // Only the teacher's typing marks the text modified; the mode's refill of the panel does not
    // write the tree back.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, handler] {
        if (!edit->document()->isModified()) return;
        (mode->*handler)();
        // Cleared once the handler has run, so that the next keystroke marks the text again and is
        // written in its turn.
        edit->document()->setModified(false);
    });
}

void JosekiAdminEditor::load_source_list() {
    if (!mode->db) return;
    // Read before the combo is emptied, since clear() also wipes the edit text.
    const QString current = panel.source_var->get();
    QStringList sources;
    try {
        sources = mode->db->tree->get_all_sources(QStringLiteral("EN"));
    } catch (const std::exception &e) {
        // A failed read leaves the list empty, but the current text is still put back below.
        logger().error(QStringLiteral("Failed to read the sources: %1").arg(QString::fromUtf8(e.what())));
    }
    // Keeps the combo's signals for the intermediate states away from the bound variable.
    const QSignalBlocker block(source_combo);
    source_combo->clear();
    source_combo->addItems(sources);
    // Must come last: adding items to an empty combo selects the first one, which would show
    // another source than the current move's.
    source_combo->setEditText(current);
}

} // namespace eklo::joseki_admin
