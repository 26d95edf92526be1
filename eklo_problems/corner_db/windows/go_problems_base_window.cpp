/*
 * Runs the main window over the corner problem database, along with the metadata dialog and the
 * record view it opens. refresh() rebuilds the list from the source filter and the stored
 * difficulty bounds, and keys each row by problem ID; selected_id() reads that key back for the
 * actions that work on one problem. The main window owns the database object and lends it to its
 * dialogs, so it is closed only when the window goes. Clipboard adds, deletes, the wipe, batch
 * imports and metadata saves call refresh() once they succeed. A batch import gathers folder,
 * options and source code in that order before it touches a problem.
 */
#include "eklo_problems/corner_db/windows/go_problems_base_window.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_problems/corner_db/windows/sources_window.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_solver/ui/source_bridge.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::problems::corner {

namespace {

const core::Logger &log() {
    // Function-local, so the logger is requested on the first log() call and not during static
    // initialisation.
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo_problems.corner_db.base_window"));
    return logger;
}

// Missing values and zeros are empty cells.
QString cell(const QVariant &v) {
    if (v.isNull() || !v.isValid()) return {};
    const QString s = v.toString();
    // Only the exact text "0" is blanked: a stored 0 shows as an empty cell, while 10 stays "10".
    return s == u"0" ? QString() : s;
}

// Unlike cell(), keeps a zero as "0". The edit fields and the full record use this one, so a
// stored 0 stays visible there.
QString text(const QVariant &v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

std::optional<QString> given(const QString &t) {
    const QString s = t.trimmed();
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

// Parses a whole number and gives nullopt for the rest: "12" gives 12, while "", "3.5", "abc" and
// a number too big for int give nullopt. The difficulty bounds read nullopt as no limit.
std::optional<int> whole(const QString &t) {
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The first source in code order with this name.
std::optional<QString> code_of_source(const CornerProblemDB &db, const QString &name) {
    // Column 0 of a source row is its code and column 1 its name. The comparison is exact, so a
    // name that differs in case alone counts as unknown.
    for (const QVariantList &r : db.list_sources())
        if (r.value(1).toString() == name) return r.value(0).toString();
    return std::nullopt;
}

// Names can repeat under different codes, so each is taken once. Picking a repeated name later
// leads to the code that code_of_source() finds first.
QStringList sorted_source_names(const CornerProblemDB &db) {
    QStringList names;
    for (const QVariantList &r : db.list_sources())
        if (!names.contains(r.value(1).toString())) names << r.value(1).toString();
    std::sort(names.begin(), names.end());
    return names;
}

QLabel *fixed_label(const QString &t, int chars, QWidget *parent) {
    auto *l = new QLabel(t, parent);
    l->setFixedWidth(toolkit::width_in_chars(l->font(), chars));
    return l;
}

} // namespace

// on_sgf_selected may be empty. That choice shapes the window: with a callback, a double click
// loads the problem and loading closes the window; without one, double clicks do nothing and the
// window stays open after a load.
GoProblemsBaseWindow::GoProblemsBaseWindow(QWidget *master, QVariantMap settings, SgfCallback on_sgf_selected,
                                           std::optional<QString> db_path)
    : toolkit::TopWindow(master), settings_(std::move(settings)), on_sgf_selected_(std::move(on_sgf_selected)) {
    install_problem_editor_sources_window(); // for the editors this window opens
    // Without a given path, the database location is derived from the process's current directory,
    // so it depends on where the program was started.
    db_ = std::make_unique<CornerProblemDB>(db_path ? *db_path : CornerProblemDB::default_path(QDir::currentPath()));
    // Both batch dialogs are reached through these function members, which lets
    // set_batch_dialogs() replace them without a change to mode_batch_import().
    ask_options_ = [this](const QStringList &names) { return toolkit::ask_modal(new BatchOptionsDialog(this, names)); };
    ask_question_ = [this](const QuestionRequest &r) { return toolkit::ask_modal(new QuestionDialog(this, r)); };
    setWindowTitle(QStringLiteral("Go Problems Base (Corner)"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 4, 6, 6);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(4);
    // Returns the button so that small() can narrow it after it has joined the bar. The reference
    // captures are fine because both helpers are called only inside this constructor.
    const auto button = [&](const QString &label, std::function<void()> fn) {
        auto *b = new QPushButton(label, central);
        connect(b, &QPushButton::clicked, this, std::move(fn));
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("Refresh"), [this] { refresh(); });
    button(QStringLiteral("Load in Solver"), [this] { load_selected_in_solver(); });
    button(QStringLiteral("Add From Clipboard SGF"), [this] { add_from_clipboard(); });
    auto *separator = new QFrame(central);
    separator->setFrameShape(QFrame::VLine);
    bar->addWidget(separator);
    button(QStringLiteral("Add"), [this] { mode_add(); });
    button(QStringLiteral("Edit"), [this] { mode_edit(); });
    button(QStringLiteral("Edit Info"), [this] { mode_edit_info(); });
    button(QStringLiteral("Delete"), [this] { mode_delete(); });
    button(QStringLiteral("Stats"), [this] { show_stats(); });
    button(QStringLiteral("Full Rec"), [this] { show_full_record(); });
    button(QStringLiteral("Sources"), [this] { open_sources(); });
    button(QStringLiteral("Batch"), [this] { mode_batch_import(); });
    button(QStringLiteral("Wipe ALL"), [this] { mode_wipe_all(); });
    bar->addWidget(new QLabel(QStringLiteral("Filter:"), central));
    source_filter = new QComboBox(central);
    source_filter->setMinimumContentsLength(14);
    bar->addWidget(source_filter);
    const auto small = [&](const QString &label, int chars, std::function<void()> fn) {
        auto *b = button(label, std::move(fn));
        b->setFixedWidth(toolkit::width_in_chars(b->font(), chars) + 16);
    };
    small(QStringLiteral("X"), 2, [this] { clear_source_filter(); });
    bar->addWidget(new QLabel(QStringLiteral("Diff:"), central));
    diff_min = new QLineEdit(central);
    diff_max = new QLineEdit(central);
    for (QLineEdit *e : {diff_min, diff_max}) e->setFixedWidth(toolkit::width_in_chars(e->font(), 4) + 8);
    bar->addWidget(diff_min);
    bar->addWidget(new QLabel(QStringLiteral("-"), central));
    bar->addWidget(diff_max);
    small(QStringLiteral("Go"), 3, [this] { apply_difficulty(); });
    small(QStringLiteral("Clr"), 3, [this] { clear_difficulty(); });
    bar->addStretch(1);
    layout->addLayout(bar);
    // The column order here must match the order of the values that refresh() puts into each row;
    // a column added, removed or moved needs the same change there.
    table = new toolkit::TreeTable({{"ID", "ID", 40},
                                    {"Source", "Source", 280},
                                    {"Author", "Author", 160},
                                    {"N_Prob", "N_Prob", 90},
                                    {"Page", "Page", 90},
                                    {"Level", "Level", 90},
                                    {"Difficulty", "Difficulty", 40},
                                    {"Type", "Type", 90},
                                    {"W", "W", 40},
                                    {"H", "H", 40},
                                    {"Question", "Question", 280}},
                                   false, central);
    table->set_select_mode(toolkit::SelectMode::Browse);
    layout->addWidget(table, 1);
    setCentralWidget(central);
    // activated is emitted for the user's choice only. refresh() itself clears, fills and
    // re-selects this box, so a signal that also reports programmatic changes would call refresh()
    // from within refresh().
    connect(source_filter, &QComboBox::activated, this, [this] { refresh(); });
    // The empty key check covers double clicks that don't land on a row.
    table->on_double_click(this, [this](const QString &iid, const QString &) {
        if (!iid.isEmpty() && on_sgf_selected_) load_selected_in_solver();
    });
    // Sends a close request through destroy(), so that the database and the open editor are closed
    // along with the window.
    on_close_request([this] { destroy(); });
    resize(1000, 600);
    refresh();
}

// The cast holds because open_editor() stores a VedavAdaredidWindow there. The result can be null,
// so callers have to test it.
input::VedavAdaredidWindow *GoProblemsBaseWindow::active_input_window() const {
    return static_cast<input::VedavAdaredidWindow *>(active_input_window_.data());
}

// Covers deletion that didn't go through destroy(), for example by a parent widget. After a normal
// destroy() this is a second close() on the same object.
GoProblemsBaseWindow::~GoProblemsBaseWindow() {
    if (db_) db_->close();
}

// Replaces the two dialogs that the constructor installed; the next mode_batch_import() uses the
// new ones. An options function that returns nullopt counts as cancelled.
void GoProblemsBaseWindow::set_batch_dialogs(AskOptions options, AskQuestion question) {
    ask_options_ = std::move(options);
    ask_question_ = std::move(question);
}

// Rebuilds the filter box first and the table after it. If the sources can't be read, the failure
// is logged and the code cleared, so the problems are then listed without a source filter.
void GoProblemsBaseWindow::refresh() {
    QString code;
    try {
        const QList<QVariantList> sources = db_->list_sources();
        // The list starts with an empty name, so index 0 means no filter; clear_source_filter()
        // relies on this.
        QStringList names{QString()};
        for (const QVariantList &r : sources) names << r.value(1).toString();
        // The chosen name has to be read before clear() wipes it. It is selected again below if
        // the source still exists; if it was renamed or deleted meanwhile, the filter falls back
        // to the empty entry.
        QString filter = source_filter->currentText();
        if (!names.contains(filter)) filter.clear();
        source_filter->clear();
        source_filter->addItems(names);
        source_filter->setCurrentIndex(static_cast<int>(names.indexOf(filter)));
        // The box holds names but the query filters by code. An empty code stands for all sources.
        if (!filter.isEmpty()) code = code_of_source(*db_, filter).value_or(QString());
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("source filter unavailable: ") + core::error_text(e));
        code.clear();
    }
    table->clear_rows();
    QList<toolkit::TreeTable::NewRow> rows;
    // At most 50 problems are listed, so an older one may appear only once the filter or the
    // bounds narrow the choice.
    for (const QVariantList &r : db_->list_recent(50, code, min_bound_, max_bound_)) {
        // Difficulty doesn't go through cell(): a 0 is shown as "0" here, and only a null leaves
        // the cell empty.
        const QVariant difficulty = r.value(6);
        // The first value is the row's key, which selected_id() turns back into a number, so it
        // must remain the plain problem ID. The question is cut to 140 characters for display
        // only.
        rows.append({r.value(0).toString(),
                     QString(),
                     {r.value(0).toString(), text(r.value(1)), text(r.value(2)), cell(r.value(3)), cell(r.value(4)),
                      cell(r.value(5)), difficulty.isNull() ? QString() : difficulty.toString(), cell(r.value(7)),
                      cell(r.value(8)), cell(r.value(9)), text(r.value(10)).left(140)},
                     {}});
    }
    table->insert_rows(QString(), -1, rows);
}

void GoProblemsBaseWindow::clear_source_filter() {
    // Setting the index from code doesn't emit activated, hence the explicit refresh().
    source_filter->setCurrentIndex(0);
    refresh();
}

// Copies the typed limits into the stored bounds, which later refreshes keep using; typing alone
// changes nothing. With "3" and an empty second field, the list has a lower bound of 3 and no
// upper one.
void GoProblemsBaseWindow::apply_difficulty() {
    min_bound_ = whole(diff_min->text());
    max_bound_ = whole(diff_max->text());
    refresh();
}

// The fields and the stored bounds must be reset together: with only the fields cleared, refresh()
// would go on filtering by the old limits.
void GoProblemsBaseWindow::clear_difficulty() {
    diff_min->clear();
    diff_max->clear();
    min_bound_.reset();
    max_bound_.reset();
    refresh();
}

// closing_ makes a repeated call return at once, for instance when closing the editor or the
// window leads back here. Exceptions from the editor are swallowed so that this window still
// closes.
void GoProblemsBaseWindow::destroy() {
    if (closing_) return;
    closing_ = true;
    if (db_) db_->close();
    try {
        if (auto *editor = active_input_window()) editor->destroy();
    } catch (const std::exception &) {
    }
    destroy_window();
}

// Gives the ID behind the selected row, or nullopt when nothing is selected. The problem itself
// may have been deleted since the list was filled, so callers still check what the database
// returns.
std::optional<qint64> GoProblemsBaseWindow::selected_id() const {
    const QStringList keys = table->selection();
    if (keys.isEmpty()) return std::nullopt;
    return keys.first().toLongLong();
}

void GoProblemsBaseWindow::load_selected_in_solver() {
    const auto id = selected_id();
    if (!id) {
        toolkit::dialogs().show_info(this, QStringLiteral("Solver"), QStringLiteral("Select a problem first."));
        return;
    }
    const auto problem = db_->get_problem(*id);
    // A problem that no longer exists and one without an SGF both give an empty string here and
    // share the message below.
    const QString sgf = problem ? text(problem->value(QStringLiteral("SGF"))) : QString();
    if (sgf.isEmpty()) {
        toolkit::dialogs().show_info(this, QStringLiteral("Solver"),
                                     QStringLiteral("The selected problem has no SGF."));
        return;
    }
    solver::SolverDelivery delivery;
    // The window's callback travels with the SGF as the delivery's save callback; it isn't called
    // here.
    delivery.save_callback = on_sgf_selected_;
    solver::deliver_sgf_to_solver(sgf, QStringLiteral("Problems DB #%1").arg(*id), delivery);
    // Comes last, as the database is closed from here on. Without a callback the window stays open
    // for further picks.
    if (on_sgf_selected_) destroy();
}

// Stores the clipboard's SGF as a new problem. The stones come from clipboard_move_stones(), the
// SGF text is kept unchanged, and "?" stands in for the question until someone edits it.
void GoProblemsBaseWindow::add_from_clipboard() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString sgf = clipboard ? clipboard->text() : QString();
    if (sgf.trimmed().isEmpty()) {
        toolkit::dialogs().show_error(this, QStringLiteral("Clipboard"),
                                      QStringLiteral("Clipboard empty or unavailable"));
        return;
    }
    try {
        const ClipboardStones stones = clipboard_move_stones(sgf);
        ProblemFields f;
        f.question = QStringLiteral("?");
        f.sgf = sgf;
        // A return value of 0 means that the problem wasn't inserted because its key is already
        // taken. Throwing sends this case through the same error message as a failed parse or
        // insert, and skips the success message and the refresh.
        if (db_->insert_problem(stones.black, stones.white, f) == 0)
            throw core::ValueError(QStringLiteral("a stored problem has the same key"));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Add error"), core::error_text(e));
        return;
    }
    toolkit::dialogs().show_info(this, QStringLiteral("Add"), QStringLiteral("Problem stored"));
    refresh();
}

// Returns nullptr after telling the user when the editor can't be created, so callers must check
// before using it. active_input_window_ tracks the editor opened last, which destroy() closes.
input::VedavAdaredidWindow *GoProblemsBaseWindow::open_editor() {
    try {
        auto *w = new input::VedavAdaredidWindow(this, settings_);
        w->show();
        active_input_window_ = w;
        return w;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Input"),
                                      QStringLiteral("Input window load error: ") + core::error_text(e));
        return nullptr;
    }
}

// Opens an editor prefilled with the newest problem's metadata, which helps when several problems
// from one source are entered in a row. Prefilling is optional: if reading the record or applying
// the data fails, the editor is still returned.
input::VedavAdaredidWindow *GoProblemsBaseWindow::mode_add() {
    std::optional<QVariantMap> newest;
    try {
        // Read before the editor opens. An empty database leaves newest unset, and the editor then
        // starts without prefilled data.
        const auto recent = db_->list_recent(1);
        if (!recent.isEmpty()) newest = db_->get_problem(recent.front().value(0).toLongLong());
    } catch (const std::exception &) {
        newest.reset();
    }
    input::VedavAdaredidWindow *editor = open_editor();
    if (!editor || !newest) return editor;
    try {
        const QVariant code = newest->value(QStringLiteral("CodSource"));
        QVariant name;
        // The record holds only the source's code, so the name is looked up for prefilling. With
        // no code, or one that isn't found, name stays an invalid QVariant.
        if (!code.isNull() && !code.toString().isEmpty()) {
            if (const auto source = db_->get_source_full(code.toString())) name = source->source;
        }
        const QVariantMap meta{{"question", text(newest->value("Question"))},
                               {"level", text(newest->value("Level"))},
                               {"type", text(newest->value("Type"))},
                               {"cod_source", code.toString().isEmpty() ? QVariant() : code},
                               {"source_name", name},
                               {"page", text(newest->value("Page"))},
                               {"tags", text(newest->value("Tags"))}};
        // Must be assigned before apply_prefill_meta(), which takes no argument and so depends on
        // the editor's own copy.
        editor->prefill_meta = meta;
        log().info(QStringLiteral("[PREFILL] mode_add set prefill_meta: ") +
                   QString::fromUtf8(QJsonDocument::fromVariant(meta).toJson(QJsonDocument::Compact)));
        // Has its own try block so that a failure here is only logged and the deferred attempt
        // below still gets scheduled.
        try {
            log().info(QStringLiteral("[PREFILL] immediate apply start"));
            editor->apply_prefill_meta();
            log().info(QStringLiteral("[PREFILL] immediate apply done"));
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("[PREFILL] immediate apply failed: ") + core::error_text(e));
        }
        // The user may close the editor within the 50 ms. QPointer then turns null and the
        // callback returns, where a raw pointer would dangle.
        QPointer<input::VedavAdaredidWindow> target(editor);
        editor->after(50, [target] {
            if (!target) return;
            try {
                log().info(QStringLiteral("[PREFILL] deferred apply start"));
                target->apply_prefill_meta();
                log().info(QStringLiteral("[PREFILL] deferred apply done"));
            } catch (const std::exception &e) {
                log().warning(QStringLiteral("[PREFILL] deferred apply failed: ") + core::error_text(e));
            }
        });
    } catch (const std::exception &) {
    }
    return editor;
}

// Opens the selected problem in an editor. The record is fetched first, so a missing selection or
// a deleted problem ends with a message and no editor window.
input::VedavAdaredidWindow *GoProblemsBaseWindow::mode_edit() {
    const auto id = selected_id();
    if (!id) {
        toolkit::dialogs().show_info(this, QStringLiteral("Edit"), QStringLiteral("Выберите задачу в списке"));
        return nullptr;
    }
    const auto problem = db_->get_problem(*id);
    if (!problem) {
        toolkit::dialogs().show_error(this, QStringLiteral("Edit"), QStringLiteral("Not found"));
        return nullptr;
    }
    input::VedavAdaredidWindow *editor = open_editor();
    if (!editor) return nullptr;
    const QString sgf = text(problem->value(QStringLiteral("SGF")));
    // Without an SGF the editor opens empty, and editing_problem_id isn't set, so it isn't linked
    // to this record.
    if (sgf.isEmpty()) return editor;
    try {
        auto &e = editor->editor();
        e.import_simple_sgf(sgf);
        // A stored question replaces the comment that came with the SGF at the current node, and
        // load_comment() then shows it. An empty question leaves the SGF's comment alone.
        const QString question = text(problem->value(QStringLiteral("Question")));
        if (!question.isEmpty() && e.current_node) {
            e.current_node->comment = question;
            e.load_comment();
        }
        e.load_node(e.current_node);
        // Linked to the record only after the whole load has succeeded. If the import throws, the
        // ID stays unset and the half-loaded editor isn't tied to the stored problem.
        editor->editing_problem_id = *id;
    } catch (const std::exception &ex) {
        toolkit::dialogs().show_error(this, QStringLiteral("Edit"),
                                      QStringLiteral("Load error: ") + core::error_text(ex));
    }
    return editor;
}

EditInfoDialog *GoProblemsBaseWindow::mode_edit_info() {
    const auto id = selected_id();
    if (!id) {
        toolkit::dialogs().show_info(this, QStringLiteral("Edit Info"), QStringLiteral("Выберите задачу в списке"));
        return nullptr;
    }
    const auto problem = db_->get_problem(*id);
    if (!problem) {
        toolkit::dialogs().show_error(this, QStringLiteral("Edit Info"), QStringLiteral("Not found"));
        return nullptr;
    }
    // The dialog works on this window's database and calls its refresh() after saving. It is shown
    // without blocking, so the list stays usable meanwhile.
    auto *d = new EditInfoDialog(this, *db_, *id, *problem);
    d->show();
    return d;
}

void GoProblemsBaseWindow::mode_delete() {
    const auto id = selected_id();
    if (!id) {
        toolkit::dialogs().show_info(this, QStringLiteral("Delete"), QStringLiteral("Выберите задачу в списке"));
        return;
    }
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Delete"),
                                       QStringLiteral("Delete problem ID %1?").arg(*id)))
        return;
    // False means that no such problem was found, for example because it was removed after the
    // list was last filled.
    if (db_->delete_problem(*id)) {
        toolkit::dialogs().show_info(this, QStringLiteral("Delete"), QStringLiteral("Deleted"));
        refresh();
    } else {
        toolkit::dialogs().show_error(this, QStringLiteral("Delete"), QStringLiteral("Not found"));
    }
}

void GoProblemsBaseWindow::show_stats() {
    // Counts the whole database: the filter, the difficulty bounds and the 50-row limit play no
    // part.
    toolkit::dialogs().show_info(this, QStringLiteral("Stats"),
                                 QStringLiteral("Problems stored: %1").arg(count_corner_problems(*db_)));
}

// Shows the stored columns of the selected problem, in the order of the table definition.
FullRecordWindow *GoProblemsBaseWindow::show_full_record() {
    const auto id = selected_id();
    if (!id) {
        toolkit::dialogs().show_info(this, QStringLiteral("Full Rec"), QStringLiteral("Выберите запись"));
        return nullptr;
    }
    const auto problem = db_->get_problem(*id);
    if (!problem) {
        toolkit::dialogs().show_error(this, QStringLiteral("Full Rec"), QStringLiteral("Not found"));
        return nullptr;
    }
    QList<QPair<QString, QString>> columns;
    // In SQLite's table_info result, field 1 is the column name. Taking the names from the schema
    // means that a column added to the table shows up here without a code change.
    for (const QVariantList &r : db_->conn().run(QStringLiteral("PRAGMA table_info(Corner_Prob)")).rows) {
        const QString name = r.value(1).toString();
        columns.append({name, text(problem->value(name))});
    }
    // Nothing was written here, so a transaction that is still open is ended by a rollback and
    // doesn't linger on the shared connection.
    if (db_->conn().in_transaction()) db_->conn().rollback();
    auto *w = new FullRecordWindow(this, columns, *id);
    w->show();
    return w;
}

SourcesWindow *GoProblemsBaseWindow::open_sources() {
    auto *w = new SourcesWindow(this, *db_);
    w->show();
    return w;
}

void GoProblemsBaseWindow::mode_wipe_all() {
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Confirm"),
                                       QStringLiteral("Удалить ВСЕ задачи? Это действие необратимо.")))
        return;
    try {
        db_->wipe_all_problems();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Wipe"), core::error_text(e));
        return;
    }
    // Refreshed before the message, so the list behind it is already up to date.
    refresh();
    toolkit::dialogs().show_info(this, QStringLiteral("Wipe"), QStringLiteral("Все задачи удалены."));
}

// Asks for the folder, the options and, for a new source name, its code. Cancelling at one of
// these steps returns before a problem is imported.
void GoProblemsBaseWindow::mode_batch_import() {
    const QString folder = toolkit::dialogs().ask_directory(this, QStringLiteral("Папка с SGF файлами"), {});
    if (folder.isEmpty()) return;
    QStringList files;
    // Subfolders aren't searched, and the suffix test is case-sensitive: "a.sgf" is taken and
    // "a.SGF" isn't.
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        if (f.fileName().endsWith(QLatin1String(".sgf"))) files << f.absoluteFilePath();
    // Fixes the import order by plain character comparison of the full paths, so "p10.sgf" comes
    // before "p2.sgf".
    std::sort(files.begin(), files.end());
    if (files.isEmpty()) {
        toolkit::dialogs().show_info(this, QStringLiteral("Batch"), QStringLiteral("В папке нет SGF файлов (*.sgf)"));
        return;
    }
    auto options = ask_options_(sorted_source_names(*db_));
    if (!options) return;
    // Turns the dialog's source name into a code. A known name uses its existing code; an unknown
    // one needs a code from the user, and the source is created before the import starts. Without
    // a name, cod_source is left alone.
    if (options->source_name) {
        options->cod_source = code_of_source(*db_, *options->source_name);
        if (!options->cod_source) {
            const auto code = toolkit::dialogs().ask_string(
                this, QStringLiteral("Source Code"),
                QStringLiteral("Код для нового источника \"%1\"?").arg(*options->source_name), QString(), false);
            if (!code || code->trimmed().isEmpty()) {
                toolkit::dialogs().show_error(this, QStringLiteral("Batch"), QStringLiteral("Источник не задан"));
                return;
            }
            try {
                // Takes the code that add_source() returns and not the typed text.
                options->cod_source = db_->add_source(code->trimmed(), *options->source_name);
            } catch (const std::exception &e) {
                toolkit::dialogs().show_error(this, QStringLiteral("Batch"),
                                              QStringLiteral("Источник не создан: ") + core::error_text(e));
                return;
            }
        }
    }
    const BatchCounters counters = run_batch_import(*db_, files, *options, folder, ask_question_);
    refresh();
    toolkit::dialogs().show_info(this, QStringLiteral("Batch"), batch_summary(counters));
}

// Fills the fields from the record p that the caller has already fetched; edits stay in the
// widgets until save() runs.
EditInfoDialog::EditInfoDialog(GoProblemsBaseWindow *owner, CornerProblemDB &db, qint64 id, const QVariantMap &p)
    : toolkit::TopWindow(owner), owner_(owner), db_(db), id_(id) {
    setWindowTitle(QStringLiteral("Edit Info #%1").arg(id));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *grid = new QGridLayout;
    int r = 0;
    const auto row = [&](const QString &label, QWidget *field) {
        grid->addWidget(fixed_label(label, 10, central), r, 0);
        grid->addWidget(field, r++, 1);
    };
    question = new QLineEdit(text(p.value("Question")), central);
    level = new QLineEdit(text(p.value("Level")), central);
    type = new QLineEdit(text(p.value("Type")), central);
    source = new QComboBox(central);
    source->setEditable(true);
    source->addItems(sorted_source_names(db));
    // The record stores a code but the field shows a name. A missing code or an unknown source
    // leaves the name empty, and setting that text after addItems() keeps the box from showing the
    // first listed source.
    const QString code = text(p.value("CodSource"));
    QString source_name;
    if (!code.isEmpty())
        if (const auto s = db.get_source_full(code)) source_name = s->source;
    source->setCurrentText(source_name);
    page = new QLineEdit(text(p.value("Page")), central);
    n_prob = new QLineEdit(text(p.value("N_Prob")), central);
    n_prob->setFixedWidth(toolkit::width_in_chars(n_prob->font(), 8) + 8);
    tags = new QLineEdit(text(p.value("Tags")), central);
    row(QStringLiteral("Question"), question);
    row(QStringLiteral("Level"), level);
    row(QStringLiteral("Type"), type);
    row(QStringLiteral("Source"), source);
    row(QStringLiteral("Page"), page);
    row(QStringLiteral("N_Prob"), n_prob);
    row(QStringLiteral("Tags"), tags);
    layout->addLayout(grid);
    status = new QLabel(central);
    // save() reports bad input and failed updates here and keeps the dialog open, so the typed
    // values aren't lost.
    status->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(status);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *save_button = new QPushButton(QStringLiteral("Save"), central);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_Return), [this] { save(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_Escape), [this] { destroy_window(); });
    question->setFocus();
    adjustSize();
    center_on_owner();
}

// Gathers the fields into one ProblemMetadata and applies them in a single update. The question is
// passed on even when blank, whereas blank level, type, page, source, tags and N_Prob stay unset
// in the change.
void EditInfoDialog::save() {
    ProblemMetadata change;
    change.question = question->text().trimmed();
    change.level = given(level->text());
    change.ptype = given(type->text());
    change.page = given(page->text());
    const QString name = source->currentText().trimmed();
    if (!name.isEmpty()) {
        if (const auto code = code_of_source(db_, name)) {
            change.cod_source = code;
        } else {
            // An unknown name needs a code before the source can be created. If the prompt is
            // cancelled or the insert fails, cod_source stays unset and the save goes on with the
            // other fields.
            const auto typed = toolkit::dialogs().ask_string(this, QStringLiteral("Source Code"),
                                                             QStringLiteral("Code for new source \"%1\"?").arg(name),
                                                             QString(), false);
            if (typed && !typed->trimmed().isEmpty()) {
                try {
                    change.cod_source = db_.add_source(typed->trimmed(), name);
                } catch (const std::exception &e) {
                    toolkit::dialogs().show_error(this, QStringLiteral("Source"),
                                                  QStringLiteral("Add failed: ") + core::error_text(e));
                }
            }
        }
    }
    if (!tags->text().trimmed().isEmpty()) change.tags = read_tags(tags->text());
    const QString number = n_prob->text().trimmed();
    // An empty number is left out of the change. "12" is passed as 12, while "12a" sets the status
    // text and stops before the problem is updated.
    if (!number.isEmpty()) {
        bool ok = false;
        const qint64 n = number.toLongLong(&ok);
        if (!ok) {
            status->setText(QStringLiteral("N_Prob must be integer"));
            return;
        }
        change.n_prob = n;
    }
    try {
        if (!db_.update_problem_metadata(id_, change)) {
            status->setText(QStringLiteral("No changes"));
            return;
        }
    } catch (const std::exception &e) {
        // The connection is shared with the main window, so a failed update mustn't leave its
        // transaction open for the next operation.
        if (db_.conn().in_transaction()) db_.conn().rollback();
        status->setText(QStringLiteral("Error: ") + core::error_text(e));
        return;
    }
    // Reached only after a successful update. The owner's list is refreshed while this dialog
    // still exists, and the dialog closes last.
    owner_->refresh();
    destroy_window();
}

FullRecordWindow::FullRecordWindow(QWidget *owner, const QList<QPair<QString, QString>> &columns, qint64 id)
    : toolkit::TopWindow(owner), shown(columns) {
    setWindowTitle(QStringLiteral("Record #%1").arg(id));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *scroll = new QScrollArea(central);
    // Lets the inner widget follow the viewport's width, which the word-wrapped values need in
    // order to break long text such as an SGF.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumSize(600, 400);
    auto *inner = new QWidget(scroll);
    auto *grid = new QGridLayout(inner);
    int r = 0;
    for (const auto &[name, value] : columns) {
        grid->addWidget(fixed_label(name, 14, inner), r, 0);
        auto *v = new QLabel(value, inner);
        v->setWordWrap(true);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(v, r++, 1);
    }
    // After the loop r is one past the last row: with 20 columns it is 20. That empty row takes
    // the spare height, so a short record stays packed at the top.
    grid->setRowStretch(r, 1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), central);
    connect(close, &QPushButton::clicked, this, [this] { destroy_window(); });
    layout->addWidget(close, 0, Qt::AlignLeft);
    setCentralWidget(central);
    adjustSize();
    center_on_owner();
}

} // namespace eklo::problems::corner
