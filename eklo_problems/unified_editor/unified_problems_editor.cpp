/*
 * Shows stored problems in a filterable, sortable table one page at a time, and starts the actions
 * that work on them. Filter, sort and paging events change offset_, page_size_ or sort_ and then
 * call refresh(), which reads the filter fields, asks the repository for a count and one page of
 * rows, and hands these to the table through ProblemPageSource. Editing and import commands go by
 * name through run_action() to handlers set on the window after it is built. open() fixes the
 * order: schema, constructor, build(), handlers, then the first refresh(). The table only borrows
 * the page source, so it must be detached before that source is destroyed.
 */
#include "eklo_problems/unified_editor/unified_problems_editor.h"
#include "eklo_problems/unified_editor/classification_actions.h"
#include "eklo_problems/unified_editor/record_actions.h"
#include "eklo_problems/unified_editor/reference_data_actions.h"
#include "eklo_problems/unified_editor/store_import_actions.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/settings_owner.h"
#include "eklo_problems/ingest/difficulty.h"
#include "eklo_problems/unified_editor/file_import_actions.h"
#include "eklo_problems/unified_editor/problem_book_actions.h"
#include "eklo_problems/unified_editor/problem_view_dialog.h"
#include "eklo_problems/unified_editor/problems_settings_dialog.h"
#include "eklo_problems/unified_editor/selection_preview.h"
#include "eklo_problems/unified_editor/unified_problems_filters.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace eklo::problems {

namespace {

const auto log = core::get_logger(QStringLiteral("eklo.problems.unified_editor"));
// How long, in milliseconds, a selection of several rows is remembered after a press on one of
// them. double_click() can restore the selection only within this time.
constexpr int REMEMBER_MS = 700;

// A variant that is not a list gives an empty list, and an item that is not a map gives an empty
// map, so callers need no checks of their own.
QList<QVariantMap> map_list(const QVariant &v) {
    QList<QVariantMap> out;
    for (const QVariant &item : v.toList()) out << item.toMap();
    return out;
}

} // namespace

// One page of problem rows as the list shows them.
class ProblemPageSource : public toolkit::TableSource {
public:
    // Replaced as a whole by refresh(). keys_changed() and a reload of the table must follow, as
    // the table reads these rows through the source.
    QList<QVariantMap> rows;
    // Folder levels shown in the source column. refresh() copies the window's depth_ here before
    // the rows are reloaded.
    int depth = 2;

    int row_count() const override { return static_cast<int>(rows.size()); }
    int column_count() const override { return static_cast<int>(PROBLEM_COLUMNS().size()); }
    // The key is the problem id and not the row position, so a selection can be carried over when
    // a refresh moves the rows.
    toolkit::RowKey row_key(int row) const override {
        return rows[row].value(QStringLiteral("problem_id")).toLongLong();
    }
    // The column number is an index into PROBLEM_COLUMNS(), which is also the order in which
    // build() creates the table columns.
    QVariant value(int row, int column) const override { return cell(rows[row], PROBLEM_COLUMNS()[column].key); }

    // Turns one field of a row into its display text, chosen by column key. A key without a branch
    // here shows as an empty cell, so a new entry in PROBLEM_COLUMNS() also needs a branch.
    QString cell(const QVariantMap &r, const QString &key) const {
        // A field that is absent from the row gives an invalid variant, which converts to an empty
        // string, 0 or false below.
        const auto v = [&r](const char *k) { return r.value(QLatin1String(k)); };
        if (key == u"id") return v("problem_id").toString();
        if (key == u"region") return region_label(v("region_kind").toString());
        if (key == u"board") return v("board_width").toString() + QStringLiteral("×") + v("board_height").toString();
        if (key == u"turn") return v("to_play").toString();
        if (key == u"type") return v("problem_type_name").toString();
        if (key == u"goal") return v("problem_goal_name").toString();
        if (key == u"group") return v("difficulty_group").toString();
        // A null rating also reads as 0, so the rating column shows a blank for it, while 1500
        // shows as "1500".
        const int rating = v("rating").toInt();
        if (key == u"rating") return rating == 0 ? QString() : QString::number(rating);
        if (key == u"rank") {
            // A rating that cannot be turned into a rank leaves the cell blank. Without the catch
            // the exception would escape into the table while it fetches cell values.
            try {
                return rating_to_rank(rating);
            } catch (const std::exception &) {
                return QString();
            }
        }
        if (key == u"uncertain") return v("rating_uncertain").toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
        if (key == u"question") return v("question").toString();
        if (key == u"stones") return v("stone_count").toString();
        // Converted to a number first, so a missing count shows as "0"; the stone count above
        // would show as blank.
        if (key == u"solutions") return QString::number(v("solution_variations_count").toInt());
        if (key == u"source") {
            return _source_display(map_list(v("source_details")), v("sources").toString(), depth,
                                   map_list(v("collections")));
        }
        // Joins two stored fields into one label: a colour-normalized row with
        // reflect_main_diagonal reads "color+reflect_main_diagonal", and without the flag just the
        // transform name.
        if (key == u"normalized") {
            return (v("color_normalized").toBool() ? QStringLiteral("color+") : QString()) +
                   v("transform_name").toString();
        }
        if (key == u"status") return v("quality_status").toString();
        return {};
    }
};

// Returns null when the user declines to create the schemas. Exceptions from the repository are
// not caught here, so the caller has to expect them; until the window takes the repository over,
// the unique_ptr frees it on such an exit.
UnifiedProblemsEditor *UnifiedProblemsEditor::open(QWidget *owner, const book::PostgresParams &conn_params,
                                                   ProblemSelectedCallback on_problem_selected,
                                                   const UnifiedProblemsSchemas &schemas) {
    auto repo = std::make_unique<UnifiedProblemsRepository>(conn_params, schemas);
    bool created = false;
    if (!repo->schema_ready()) {
        const bool create = toolkit::dialogs().ask_yes_no(
            owner, QStringLiteral("Create Database Structure"),
            QStringLiteral("The problems/staging schemas do not exist yet. Create the new v2 structure?\n\n"
                           "Only the problems and staging schemas will be affected. Legacy corner_schema tables and "
                           "source databases will not be deleted."));
        if (!create) {
            repo->close();
            return nullptr;
        }
        // Runs only after the user agreed, and before ensure_support_tables(), which is called for
        // new and existing databases alike.
        repo->initialize_schema();
        created = true;
    }
    repo->ensure_support_tables();
    // The window owns the repository from here on, and the local repo pointer is null afterwards.
    auto *w = new UnifiedProblemsEditor(owner, std::move(repo), std::move(on_problem_selected));
    w->build();
    // The menus already exist at this point. That works because run_action() looks a handler up
    // when the command is used, not when the menu is built.
    install_file_import_actions(*w);
    install_problem_book_actions(*w);
    install_store_import_actions(*w);
    install_classification_actions(*w);
    install_reference_data_actions(*w);
    install_record_actions(*w);
    w->set_action(QStringLiteral("view"), [w] { w->view_selected(); });
    w->refresh();
    // Must come after refresh(), which writes its own row count into the same status label.
    if (created) w->set_status(QStringLiteral("Created the problems and staging schemas: the database is empty."));
    w->show();
    return w;
}

// Sets up only the state that build() relies on: settings, path depth and the preview. The table,
// filters and labels do not exist until build() has run, so refresh() must not be called before
// it.
UnifiedProblemsEditor::UnifiedProblemsEditor(QWidget *owner, std::unique_ptr<UnifiedProblemsRepository> repo,
                                             ProblemSelectedCallback on_problem_selected)
    : toolkit::TopWindow(owner), repo_(std::move(repo)), on_problem_selected_(std::move(on_problem_selected)),
      page_(std::make_unique<ProblemPageSource>()) {
    setWindowTitle(TITLE);
    resize(1380, 800);
    set_min_size(1050, 620);
    // When the owner has a settings map, settings_ points into it, so values written here are seen
    // by the owner as well.
    if (QVariantMap *map = toolkit::owner_settings_map(owner)) settings_ = map;
    // Both the window and the page source need the same depth: the source filter labels use
    // depth_, and the source column uses page_->depth.
    depth_ = problems::source_path_depth(settings_->value(QStringLiteral("problems_source_path_depth"), 2));
    page_->depth = depth_;
    preview_ = new SelectionPreview(this);
    preview_->set_choice({_setting_bool(*settings_, QStringLiteral("problems_show_position_preview"), false),
                          _setting_bool(*settings_, QStringLiteral("problems_show_first_variation_preview"), false)});
    // Close requests are routed through close_window(), which can refuse them while an import is
    // running.
    on_close_request([this] { close_window(); });
}

UnifiedProblemsEditor::~UnifiedProblemsEditor() {
    // page_ is a member and is destroyed before the QWidget base class deletes the child table.
    // Detaching first keeps the table from holding a pointer to a dead source.
    if (table_) table_->set_source(nullptr);
    if (repo_) repo_->close();
}

// Creates the widgets from top to bottom: menus, toolbar, paging bar, filters, table. The filter
// signals are connected last, so filling in the start values cannot trigger a refresh before the
// table exists.
void UnifiedProblemsEditor::build() {
    build_menus();
    build_toolbar();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *bar = new QWidget(central);
    build_paging_bar(bar);
    layout->addWidget(bar);
    filters_ = new UnifiedProblemsFilters(central);
    // Set before connect_filters(). Later on, a changed value here would run path_depth_changed()
    // and save the setting.
    filters_->path_folders->setValue(depth_);
    // A classifier that cannot be read is logged and treated as empty, so the window still opens
    // with a shorter choice list.
    const auto classifier = [this](const QString &kind) {
        try {
            return repo_->list_classifier(kind);
        } catch (const std::exception &e) {
            log.warning(QStringLiteral("Cannot read the %1 classifier: %2").arg(kind, QString::fromUtf8(e.what())));
            return QList<QVariantMap>();
        }
    };
    types_ = _problem_type_options(classifier(QStringLiteral("type")));
    goals_ = _problem_goal_options(classifier(QStringLiteral("goal")));
    QStringList difficulties;
    for (const QVariantMap &r : classifier(QStringLiteral("difficulty")))
        difficulties << r.value(QStringLiteral("name")).toString();
    filters_->set_classifiers(types_, goals_, difficulties);
    layout->addWidget(filters_);

    QList<toolkit::TreeColumn> columns;
    // Saved widths are already clamped and completed with defaults here, so a damaged setting
    // cannot hide a column.
    const QMap<QString, int> widths = _column_widths(settings_->value(QStringLiteral("problems_column_widths")));
    for (const ProblemColumn &c : PROBLEM_COLUMNS()) {
        toolkit::TreeColumn tc;
        tc.id = c.key;
        tc.heading = c.heading;
        tc.width = widths.value(c.key, c.width);
        // The same lower bound that _column_widths() applies to saved values; keep the two equal,
        // or a restored width could fall below what the table allows.
        tc.min_width = 35;
        columns << tc;
    }
    table_ = new toolkit::ModelTable(columns, central);
    table_->set_select_mode(toolkit::SelectMode::Extended);
    table_->setSortingEnabled(false); // the database orders the whole filtered set
    table_->horizontalHeader()->setSectionsClickable(true);
    // Qt's own arrow is off because Qt does not do the sorting. The heading texts come from
    // sort_.heading() through relabel_headings().
    table_->horizontalHeader()->setSortIndicatorShown(false);
    for (int i = 0; i < columns.size(); ++i) table_->setColumnWidth(i, columns[i].width);
    table_->set_source(page_.get());
    // sectionClicked reports the logical index, which matches the position in PROBLEM_COLUMNS()
    // even if the sections were displayed in another order.
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { sort_by_heading(PROBLEM_COLUMNS()[section].key); });
    // Mouse events of a header or table are delivered to its viewport, so a filter on the widget
    // itself would miss the presses and releases that eventFilter() looks for.
    table_->horizontalHeader()->viewport()->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    table_->on_double_click(this, [this](toolkit::RowKey key, const QString &) { double_click(key); });
    table_->on_select(this, [this] { preview_->selection_changed(); });
    table_->on_right_click(
        this, [this](std::optional<toolkit::RowKey> key, const QPoint &global) { right_click(key, global); });
    layout->addWidget(table_, 1);
    setCentralWidget(central);
    relabel_headings();
    connect_filters();
    set_status(QStringLiteral("Ready"));
}

void UnifiedProblemsEditor::build_paging_bar(QWidget *bar) {
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(0, 0, 0, 0);
    status_ = new QLabel(bar);
    l->addWidget(status_, 1);
    l->addWidget(new QLabel(QStringLiteral("Rows:"), bar));
    rows_ = new QComboBox(bar);
    rows_->addItems(PAGE_SIZES);
    rows_->setCurrentText(QStringLiteral("500"));
    l->addWidget(rows_);
    // activated is emitted for a choice by the user, not for setCurrentText(), so presetting 500
    // above causes no refresh.
    connect(rows_, &QComboBox::activated, this, [this] {
        bool ok = false;
        const int n = rows_->currentText().toInt(&ok);
        page_size_ = ok && n > 0 ? n : 500;
        // An offset made for the old page size need not be the start of a page in the new one, so
        // the list returns to its first page.
        offset_ = 0;
        refresh();
    });
    // Each button is stored in paging_ under its label. refresh() looks up "First", "Previous",
    // "Next" and "Last" by these exact texts to enable or disable them.
    const auto button = [&](const QString &label, void (UnifiedProblemsEditor::*fn)()) {
        auto *b = new QPushButton(label, bar);
        connect(b, &QPushButton::clicked, this, fn);
        paging_[label] = b;
        l->addWidget(b);
    };
    button(QStringLiteral("First"), &UnifiedProblemsEditor::first_page);
    button(QStringLiteral("Previous"), &UnifiedProblemsEditor::previous_page);
    l->addWidget(new QLabel(QStringLiteral("Page"), bar));
    page_field_ = new QLineEdit(QStringLiteral("1"), bar);
    page_field_->setMaximumWidth(60);
    connect(page_field_, &QLineEdit::returnPressed, this, &UnifiedProblemsEditor::go_to_page);
    l->addWidget(page_field_);
    pages_ = new QLabel(QStringLiteral("of 1"), bar);
    l->addWidget(pages_);
    button(QStringLiteral("Go"), &UnifiedProblemsEditor::go_to_page);
    button(QStringLiteral("Next"), &UnifiedProblemsEditor::next_page);
    button(QStringLiteral("Last"), &UnifiedProblemsEditor::last_page);
}

// Can be called again at any time: the bar is cleared first, so a second call replaces the menus
// instead of adding to them.
void UnifiedProblemsEditor::build_menus() {
    QMenuBar *bar = menuBar();
    bar->clear();
    const auto act = [this](const QString &name, const QString &label) {
        // Name and label are captured by value, because the command runs long after this function
        // has returned.
        return [this, name, label] { run_action(name, label); };
    };
    auto file = toolkit::MenuBuilder::add_to(bar, QStringLiteral("File"));
    file.command(QStringLiteral("Refresh"), [this] { refresh(); });
    file.separator();
    file.command(QStringLiteral("Add SGF…"), act("add_sgf", "Add SGF"));
    file.command(QStringLiteral("Batch SGF Import…"), act("batch_sgf", "Batch SGF Import"));
    file.separator();
    file.command(QStringLiteral("Add DGR…"), act("add_dgr", "Add DGR"));
    file.command(QStringLiteral("Batch DGR Import…"), act("batch_dgr", "Batch DGR Import"));
    file.separator();
    file.command(QStringLiteral("Close"), [this] { close_window(); });
    auto import = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Import"));
    import.command(QStringLiteral("GoProblems…"), act("import_goproblems", "GoProblems"));
    import.command(QStringLiteral("101weiqi…"), act("import_101weiqi", "101weiqi"));
    import.command(QStringLiteral("Books Database…"), act("import_books", "Books Database"));
    auto book = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Create Book"));
    book.command(QStringLiteral("Create..."), act("book_create", "Create Book"));
    book.command(QStringLiteral("Edit..."), act("book_edit", "Edit Book"));
    book.command(QStringLiteral("Add Selected to Draft..."), act("book_add_selected", "Add Selected to Draft"));
    auto records = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Records"));
    // This entry depends on the callback at the time the menus are built, which is why
    // set_on_problem_selected() rebuilds them.
    if (on_problem_selected_) {
        records.command(QStringLiteral("Send to VedavAdaredid"), [this] { send_to_problem_editor(); });
        records.separator();
    }
    records.command(QStringLiteral("View"), act("view", "View"));
    records.command(QStringLiteral("Open in Solver"), act("solver", "Open in Solver"));
    records.separator();
    records.command(QStringLiteral("Edit SGF"), act("edit_sgf", "Edit SGF"));
    records.command(QStringLiteral("Edit Record"), act("edit_record", "Edit Record"));
    records.command(QStringLiteral("Bulk Edit Selected"), act("bulk_edit", "Bulk Edit Selected"));
    records.command(QStringLiteral("Select All on Page & Edit"), [this] { select_all_and_edit(); });
    records.separator();
    records.command(QStringLiteral("Move Selected to Trash"), act("trash_selected", "Move Selected to Trash"));
    records.command(QStringLiteral("Open Trash"), act("open_trash", "Open Trash"));
    auto filters = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Filters"));
    filters.command(QStringLiteral("Apply Filters"), [this] { apply_filters(); });
    filters.command(QStringLiteral("Reset Filters"), [this] { reset_filters(); });
    auto nav = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Navigation"));
    nav.command(QStringLiteral("First Page"), [this] { first_page(); });
    nav.command(QStringLiteral("Previous Page"), [this] { previous_page(); });
    nav.command(QStringLiteral("Go to Page…"), [this] {
        // The upper limit is only a bound for typing. The number is fitted to the real page count
        // later, in go_to_page().
        const auto page = toolkit::dialogs().ask_integer(this, QStringLiteral("Go to Page"), QStringLiteral("Page:"),
                                                         page_field_ ? page_field_->text().toInt() : 1, 1, 1000000);
        if (!page) return;
        // go_to_page() takes its number from the field, so the answer has to be written there
        // first.
        page_field_->setText(QString::number(*page));
        go_to_page();
    });
    nav.command(QStringLiteral("Next Page"), [this] { next_page(); });
    nav.command(QStringLiteral("Last Page"), [this] { last_page(); });
    auto tools = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Tools"));
    tools.command(QStringLiteral("Split Full Board into Top / Bottom Problems…"),
                  act("split_full_board", "Split Full Board"));
    tools.command(QStringLiteral("Detect Problem Type and Goal…"), act("detect_type", "Detect Problem Type and Goal"));
    tools.separator();
    tools.command(QStringLiteral("Classifiers…"), act("classifiers", "Classifiers"));
    tools.command(QStringLiteral("Sources…"), act("sources", "Sources"));
    tools.command(QStringLiteral("Book Collections…"), act("collections", "Book Collections"));
    tools.command(QStringLiteral("Trash…"), act("open_trash", "Trash"));
    tools.command(QStringLiteral("Trash Orphans"), act("trash_orphans", "Trash Orphans"));
    auto settings = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Settings"));
    settings.command(QStringLiteral("Settings…"), [this] { open_settings(); });
}

// Uses the same action names as the menus, so a button and its menu entry reach the same handler.
// The label passed along matters only for the status text when no handler is set.
void UnifiedProblemsEditor::build_toolbar() {
    toolbar_ = addToolBar(QStringLiteral("Actions"));
    toolbar_->setMovable(false);
    const auto button = [this](const QString &label, std::function<void()> fn) {
        toolbar_->addAction(label, this, fn);
    };
    const auto act = [this](const QString &name, const QString &label) {
        return [this, name, label] { run_action(name, label); };
    };
    button(QStringLiteral("Refresh"), [this] { refresh(); });
    button(QStringLiteral("Add SGF"), act("add_sgf", "Add SGF"));
    button(QStringLiteral("Batch SGF Import"), act("batch_sgf", "Batch SGF Import"));
    button(QStringLiteral("Add DGR"), act("add_dgr", "Add DGR"));
    button(QStringLiteral("Batch DGR Import"), act("batch_dgr", "Batch DGR Import"));
    button(QStringLiteral("GoProblems"), act("import_goproblems", "GoProblems"));
    button(QStringLiteral("101weiqi"), act("import_101weiqi", "101weiqi"));
    button(QStringLiteral("Import from Books DB"), act("import_books", "Import from Books DB"));
    toolbar_->addSeparator();
    button(QStringLiteral("Classifiers"), act("classifiers", "Classifiers"));
    button(QStringLiteral("Sources"), act("sources", "Sources"));
    button(QStringLiteral("Collections"), act("collections", "Collections"));
    button(QStringLiteral("Trash Orphans"), act("trash_orphans", "Trash Orphans"));
    toolbar_->addSeparator();
    button(QStringLiteral("View"), act("view", "View"));
    button(QStringLiteral("Solver"), act("solver", "Solver"));
    button(QStringLiteral("Edit SGF"), act("edit_sgf", "Edit SGF"));
    button(QStringLiteral("Edit Record"), act("edit_record", "Edit Record"));
    button(QStringLiteral("Bulk Edit"), act("bulk_edit", "Bulk Edit"));
    button(QStringLiteral("Move to Trash"), act("trash_selected", "Move to Trash"));
    button(QStringLiteral("Trash"), act("open_trash", "Trash"));
}

void UnifiedProblemsEditor::connect_filters() {
    for (QComboBox *c : {filters_->region, filters_->to_play, filters_->source, filters_->type, filters_->goal,
                         filters_->difficulty, filters_->uncertain, filters_->status, filters_->answer,
                         filters_->normalization, filters_->library_book, filters_->collection}) {
        // refresh() refills some of these boxes itself. activated reports only choices by the
        // user, so refilling does not lead back into another refresh; currentIndexChanged would.
        connect(c, &QComboBox::activated, this, [this] { apply_filters(); });
    }
    // The normalization box is editable, so Enter in its text field applies a typed value too.
    connect(filters_->normalization->lineEdit(), &QLineEdit::returnPressed, this, [this] { apply_filters(); });
    connect(filters_->search, &QLineEdit::returnPressed, this, [this] { apply_filters(); });
    connect(filters_->apply, &QPushButton::clicked, this, [this] { apply_filters(); });
    connect(filters_->reset_button, &QPushButton::clicked, this, [this] { reset_filters(); });
    connect(filters_->weiqi, &QComboBox::activated, this, [this] { apply_weiqi_shortcut(); });
    // valueChanged is also emitted when code calls setValue(), unlike the signals of the combo
    // boxes above.
    connect(filters_->path_folders, &QSpinBox::valueChanged, this, [this] { path_depth_changed(); });
}

// Runs the handler registered under this name. A name without a handler, or with an empty one,
// changes nothing but the status line.
void UnifiedProblemsEditor::run_action(const QString &name, const QString &label) {
    const auto it = actions_.find(name);
    if (it != actions_.end() && it->second) {
        it->second();
        return;
    }
    set_status(label + QStringLiteral(": not built yet."));
}

void UnifiedProblemsEditor::set_status(const QString &text) {
    // The label is created by build_paging_bar(), so calls made before that are ignored.
    if (status_) status_->setText(text);
}

void UnifiedProblemsEditor::set_busy(bool busy) {
    if (busy) setCursor(Qt::WaitCursor);
    else unsetCursor();
}

// Rebuilds the choice lists and the current page from the database. The order matters: the lists
// are refilled before the filter fields are read, the offset is fitted to the new count before
// rows are fetched, and the old selection is saved before the rows are replaced.
void UnifiedProblemsEditor::refresh() {
    if (!repo_) return;
    source_rows_ = repo_->list_sources();
    QList<std::pair<QString, qint64>> sources;
    for (const QVariantMap &s : source_rows_) {
        // The label depends on depth_, so a change of path depth needs a full refresh and not just
        // a repaint.
        sources.append({_source_filter_label(s, depth_), s.value(QStringLiteral("source_id")).toLongLong()});
    }
    UnifiedProblemsFilters::refill_by_id(filters_->source, sources);
    const QList<QVariantMap> collection_rows = repo_->list_collections();
    QList<std::pair<QString, qint64>> collections;
    // Library books that at least one collection refers to. The catalog may hold others, and these
    // are left out of the book filter because no collection links to them.
    QSet<qint64> linked_books;
    for (const QVariantMap &c : collection_rows) {
        collections.append({QStringLiteral("%1 (%2)")
                                .arg(c.value(QStringLiteral("display_path")).toString())
                                .arg(c.value(QStringLiteral("problem_count")).toInt()),
                            c.value(QStringLiteral("collection_id")).toLongLong()});
        if (!c.value(QStringLiteral("library_book_id")).isNull())
            linked_books.insert(c.value(QStringLiteral("library_book_id")).toLongLong());
    }
    UnifiedProblemsFilters::refill_by_id(filters_->collection, collections);
    QList<std::pair<QString, qint64>> books;
    for (const QVariantMap &b : repo_->list_library_catalog()) {
        const qint64 id = b.value(QStringLiteral("library_book_id")).toLongLong();
        if (!linked_books.contains(id)) continue;
        QString label = b.value(QStringLiteral("title")).toString();
        if (!b.value(QStringLiteral("author")).toString().isEmpty())
            label += QStringLiteral(" — ") + b.value(QStringLiteral("author")).toString();
        books.append({label, id});
    }
    UnifiedProblemsFilters::refill_by_id(filters_->library_book, books);

    // Fields that fail their checks are replaced by default filters without a message, so a
    // refresh can still show rows. The warning is given by apply_filters(), which checks before it
    // calls this method.
    const auto built = build_filters(filters_->inputs());
    const ProblemFilters f = std::holds_alternative<ProblemFilters>(built) ? std::get<ProblemFilters>(built)
                                                                           : ProblemFilters{};
    total_ = repo_->count_problems(f);
    // Turns the offset into a page number and fits it to the current total. With 500 rows a page,
    // offset 1000 means page 3; if only 900 problems are left there are two pages, so page becomes
    // 2 and offset 500. std::max keeps the division from failing on a page size of 0.
    const auto [page, offset] = _page_offset(offset_ / std::max(1, page_size_) + 1, total_, page_size_);
    offset_ = offset;
    // Taken before the rows change, because the reload below may drop the table's selection.
    const QList<qint64> kept = table_->selection();
    page_->depth = depth_;
    page_->rows = repo_->list_problems(f, page_size_, offset_, sort_.column, sort_.descending);
    // Must follow the new rows and come before row_of_key() is asked about them further down.
    page_->keys_changed();
    table_->reload();
    // Rows of the old page that are still shown stay selected.
    QList<qint64> still_shown;
    for (qint64 key : kept) {
        if (page_->row_of_key(key) >= 0) still_shown << key;
    }
    table_->selection_set(still_shown, toolkit::Notify::No);
    const int shown = static_cast<int>(page_->rows.size());
    // An empty page starts at 0 instead of offset_ + 1. With offset 500 and 400 rows of 900 the
    // text reads "Problems 501–900 of 900".
    set_status(
        QStringLiteral("Problems %1–%2 of %3").arg(shown == 0 ? 0 : offset_ + 1).arg(offset_ + shown).arg(total_));
    const int pages = _page_count(total_, page_size_);
    // Shows the page after fitting, so a number typed beyond the end is corrected in the field.
    page_field_->setText(QString::number(page));
    pages_->setText(QStringLiteral("of %1").arg(pages));
    paging_[QStringLiteral("First")]->setEnabled(page > 1);
    paging_[QStringLiteral("Previous")]->setEnabled(page > 1);
    paging_[QStringLiteral("Next")]->setEnabled(page < pages);
    paging_[QStringLiteral("Last")]->setEnabled(page < pages);
}

// The strict way to refresh: the first failed check is shown as a warning, and the rows and offset
// stay as they are.
void UnifiedProblemsEditor::apply_filters() {
    const auto built = build_filters(filters_->inputs());
    if (const auto *message = std::get_if<QString>(&built)) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Filters"), *message);
        return;
    }
    // New filters give a different list, in which the old offset would point at an arbitrary
    // place.
    offset_ = 0;
    refresh();
}

void UnifiedProblemsEditor::reset_filters() {
    filters_->reset();
    offset_ = 0;
    refresh();
}

// Works by choosing an entry in the source filter, found by its label text. It therefore depends
// on the words "101weiqi" and "daily" appearing in source labels, and takes the first entry that
// fits.
void UnifiedProblemsEditor::apply_weiqi_shortcut() {
    const QString choice = filters_->weiqi->currentText();
    if (choice == QLatin1String("All")) {
        filters_->source->setCurrentIndex(0);
        apply_filters();
        return;
    }
    const bool daily = choice == QLatin1String("Daily");
    // Entry 0 stands for no particular source, so the search starts at 1.
    for (int i = 1; i < filters_->source->count(); ++i) {
        const QString label = filters_->source->itemText(i);
        if (!label.contains(QLatin1String("101weiqi"), Qt::CaseInsensitive)) continue;
        // Keeps a label only if it has "daily" exactly when Daily was chosen. For Daily, "101weiqi
        // daily" passes and "101weiqi" is skipped; for the regular choice it is the other way
        // round.
        if (label.contains(QLatin1String("daily"), Qt::CaseInsensitive) != daily) continue;
        filters_->source->setCurrentIndex(i);
        // Needed because setCurrentIndex() does not emit activated, so the connected handler would
        // not run.
        apply_filters();
        return;
    }
    toolkit::dialogs().show_info(this, QStringLiteral("101weiqi filter"),
                                 daily ? QStringLiteral("No downloaded daily problems were found.")
                                       : QStringLiteral("No regular 101weiqi problems were found."));
}

// Each change is saved at once, then the source filter labels and the source column are rebuilt
// with the new depth.
void UnifiedProblemsEditor::path_depth_changed() {
    depth_ = std::clamp(filters_->path_folders->value(), 1, 10);
    save_ui_settings({{QStringLiteral("problems_source_path_depth"), depth_}});
    offset_ = 0;
    refresh();
}

// Writes the values to the map in use first, so they count for this session even if saving fails.
// settings_ moves to the map returned by the save only when that save succeeded and returned one.
void UnifiedProblemsEditor::save_ui_settings(const QVariantMap &values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it) settings_->insert(it.key(), it.value());
    bool saved = false;
    QVariantMap *adopted = toolkit::save_to_owners(parentWidget(), values, &saved);
    if (saved && adopted) settings_ = adopted;
}

void UnifiedProblemsEditor::sort_by_heading(const QString &column_key) {
    sort_.click(column_key);
    // Another order puts other rows on every page, so the view starts again at the first one.
    offset_ = 0;
    relabel_headings();
    refresh();
}

void UnifiedProblemsEditor::relabel_headings() {
    for (int i = 0; i < PROBLEM_COLUMNS().size(); ++i) {
        table_->table_model()->set_heading(i, sort_.heading(PROBLEM_COLUMNS()[i]));
    }
}

void UnifiedProblemsEditor::first_page() {
    offset_ = 0;
    refresh();
}
void UnifiedProblemsEditor::previous_page() {
    offset_ = std::max(0, offset_ - page_size_);
    refresh();
}
void UnifiedProblemsEditor::next_page() {
    // May run past the end; refresh() fits the offset to the last page.
    offset_ += page_size_;
    refresh();
}
void UnifiedProblemsEditor::last_page() {
    const auto built = build_filters(filters_->inputs());
    const ProblemFilters f = std::holds_alternative<ProblemFilters>(built) ? std::get<ProblemFilters>(built)
                                                                           : ProblemFilters{};
    // Counts again instead of using total_, since the database may have changed since the last
    // refresh. With 1200 problems and 500 a page there are 3 pages, so the offset is 2 × 500 =
    // 1000.
    offset_ = (_page_count(repo_->count_problems(f), page_size_) - 1) * page_size_;
    refresh();
}
void UnifiedProblemsEditor::go_to_page() {
    bool ok = false;
    int page = page_field_->text().trimmed().toInt(&ok);
    // Text that is not a number means page 1. A number out of range goes to the nearest page: 9 of
    // 3 pages gives page 3.
    if (!ok) page = 1;
    const auto built = build_filters(filters_->inputs());
    const ProblemFilters f = std::holds_alternative<ProblemFilters>(built) ? std::get<ProblemFilters>(built)
                                                                           : ProblemFilters{};
    offset_ = _page_offset(page, repo_->count_problems(f), page_size_).second;
    refresh();
}

// Takes the label as shown on the button; any other text gives null.
QPushButton *UnifiedProblemsEditor::paging_button(const QString &label) const {
    const auto it = paging_.find(label);
    return it == paging_.end() ? nullptr : it->second;
}

const QList<QVariantMap> &UnifiedProblemsEditor::page_rows() const { return page_->rows; }

QList<qint64> UnifiedProblemsEditor::selected_problem_ids() const { return table_->selection(); }

// Label to source id, without entry 0. If two sources share a label, the id of the later one is
// kept.
std::map<QString, qint64> UnifiedProblemsEditor::source_map() const {
    std::map<QString, qint64> out;
    for (int i = 1; i < filters_->source->count(); ++i) {
        out[filters_->source->itemText(i)] = filters_->source->itemData(i).toLongLong();
    }
    return out;
}

void UnifiedProblemsEditor::set_on_problem_selected(ProblemSelectedCallback callback) {
    on_problem_selected_ = std::move(callback);
    // The menu entry for sending a problem is present only while a callback is set. The context
    // menu needs no rebuild, because it checks the callback whenever it is opened.
    build_menus();
}

void UnifiedProblemsEditor::take_problem_request(ProblemSelectedCallback callback) {
    set_on_problem_selected(std::move(callback));
    show();
    raise();
    activateWindow();
}

void UnifiedProblemsEditor::save_column_widths() {
    if (!table_) return;
    QVariantMap widths;
    for (int i = 0; i < PROBLEM_COLUMNS().size(); ++i) widths.insert(PROBLEM_COLUMNS()[i].key, table_->columnWidth(i));
    // This runs after each left release on the header, including plain clicks, so unchanged widths
    // are not written again.
    if (settings_->value(QStringLiteral("problems_column_widths")).toMap() == widths) return;
    save_ui_settings({{QStringLiteral("problems_column_widths"), widths}});
}

// Only observes: both cases end in the base class call, so the table and header still handle the
// mouse event as usual.
bool UnifiedProblemsEditor::eventFilter(QObject *watched, QEvent *event) {
    if (table_ && watched == table_->horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The widths are read once the release has ended a drag of a separator.
        after(0, [this] { save_column_widths(); });
    }
    if (table_ && watched == table_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            // The filter sees the press before the table does, so selection() still holds the rows
            // as they were. The press itself can reduce them to the single row under the mouse,
            // and this copy is what double_click() restores.
            const auto key = table_->identify_row(e->position().toPoint().y());
            const QList<qint64> selection = table_->selection();
            if (key && selection.size() > 1 && selection.contains(*key)) {
                remembered_selection_ = selection;
                // A timer left from an earlier press would otherwise clear the new copy too early.
                toolkit::scheduler().cancel(remember_timer_);
                remember_timer_ = after(REMEMBER_MS, [this] { remembered_selection_.clear(); });
            }
        }
    }
    return toolkit::TopWindow::eventFilter(watched, event);
}

// Decides which rows a double click is for. With rows 4, 7 and 9 selected, the first press on 7
// may leave only 7; the remembered list brings all three back and bulk edit opens. A row outside
// the selection becomes the only one selected, and its SGF is edited.
void UnifiedProblemsEditor::double_click(qint64 key) {
    if (remembered_selection_.size() > 1 && remembered_selection_.contains(key)) {
        table_->selection_set(remembered_selection_, toolkit::Notify::No);
        remembered_selection_.clear();
        toolkit::scheduler().cancel(remember_timer_);
    } else if (!table_->selection().contains(key)) {
        table_->selection_set({key});
    }
    const auto action = _default_record_action(static_cast<int>(table_->selection().size()));
    // No action applies when no row is selected.
    if (!action) return;
    if (*action == QLatin1String("edit_sgf")) run_action(*action, QStringLiteral("Edit SGF"));
    else run_action(*action, QStringLiteral("Bulk Edit Selected"));
}

// Gives the context menu as pairs of label and enabled state, where an empty label means a
// separator. It also changes the selection: a row outside it becomes the only one selected, while
// a row inside it, or no row, leaves it alone.
QList<std::pair<QString, bool>> UnifiedProblemsEditor::context_entries(std::optional<qint64> row) {
    if (row && !table_->selection().contains(*row)) table_->selection_set({*row});
    const int n = static_cast<int>(table_->selection().size());
    QList<std::pair<QString, bool>> out;
    // The comma joins both appends into one statement, so the entry and its separator appear
    // together or not at all.
    if (on_problem_selected_)
        out.append({QStringLiteral("Send to VedavAdaredid"), n == 1}), out.append({QString(), false});
    out.append({QStringLiteral("Edit SGF"), n == 1});
    out.append({QStringLiteral("Edit Record"), n == 1});
    out.append({QStringLiteral("Bulk Edit Selected"), n >= 1});
    out.append({QStringLiteral("Select All & Edit"), true});
    out.append({QString(), false});
    out.append({QStringLiteral("View Details"), n == 1});
    out.append({QStringLiteral("Open in Solver"), n == 1});
    out.append({QStringLiteral("Add Selected to Book Draft..."), n >= 1});
    out.append({QStringLiteral("Move Selected to Trash"), n >= 1});
    out.append({QString(), false});
    out.append({QStringLiteral("Refresh"), true});
    return out;
}

// Connects each entry by its label, so the texts here must match those of context_entries()
// exactly. A label that matches nothing would still show but do nothing.
void UnifiedProblemsEditor::right_click(std::optional<qint64> key, const QPoint &global) {
    QMenu menu(this);
    // Menu label to action name and the label used for the status line.
    const std::map<QString, std::pair<QString, QString>> actions = {
        {"Edit SGF", {"edit_sgf", "Edit SGF"}},
        {"Edit Record", {"edit_record", "Edit Record"}},
        {"Bulk Edit Selected", {"bulk_edit", "Bulk Edit Selected"}},
        {"View Details", {"view", "View Details"}},
        {"Open in Solver", {"solver", "Open in Solver"}},
        {"Add Selected to Book Draft...", {"book_add_selected", "Add Selected to Book Draft"}},
        {"Move Selected to Trash", {"trash_selected", "Move Selected to Trash"}},
    };
    for (const auto &[label, enabled] : context_entries(key)) {
        if (label.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction *a = menu.addAction(label);
        a->setEnabled(enabled);
        if (label == QLatin1String("Send to VedavAdaredid"))
            connect(a, &QAction::triggered, this, [this] { send_to_problem_editor(); });
        else if (label == QLatin1String("Select All & Edit"))
            connect(a, &QAction::triggered, this, [this] { select_all_and_edit(); });
        else if (label == QLatin1String("Refresh")) connect(a, &QAction::triggered, this, [this] { refresh(); });
        else if (const auto it = actions.find(label); it != actions.end()) {
            const auto [name, status] = it->second;
            connect(a, &QAction::triggered, this, [this, name, status] { run_action(name, status); });
        }
    }
    // Blocks until the menu is closed, so the menu can live on the stack.
    menu.exec(global);
}

// Covers the rows of the current page only, not the whole filtered list.
void UnifiedProblemsEditor::select_all_and_edit() {
    if (page_->rows.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Select All & Edit"),
                                        QStringLiteral("There are no rows on this page."));
        return;
    }
    QList<qint64> keys;
    for (int i = 0; i < page_->row_count(); ++i) keys << page_->row_key(i);
    table_->selection_set(keys);
    // keys cannot be empty here, because an empty page has already returned.
    table_->see(keys.first());
    run_action(QStringLiteral("bulk_edit"), QStringLiteral("Bulk Edit Selected"));
}

void UnifiedProblemsEditor::send_to_problem_editor() { send_to_vedav_adaredid(*this); }

void UnifiedProblemsEditor::keep_solver_window(QWidget *window) {
    // Called only for its side effect of dropping windows that no longer exist, so the list does
    // not grow with dead entries.
    solver_windows();
    solver_windows_ << QPointer<QWidget>(window);
}

// A QPointer becomes null when its widget is deleted. Such entries are removed first, so the
// result holds only existing windows, which the caller does not own.
QList<QWidget *> UnifiedProblemsEditor::solver_windows() {
    solver_windows_.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    QList<QWidget *> out;
    for (const QPointer<QWidget> &w : solver_windows_) out << w.data();
    return out;
}

void UnifiedProblemsEditor::open_settings() {
    const auto choice = ProblemsSettingsDialog::ask(this, preview_->choice());
    // A dialog that returns no choice leaves the preview as it was.
    if (choice) preview_->apply(*choice);
}

// Opens the first of the selected problems. Returns null when nothing is selected or the
// repository has no record for that id; the dialog gets this window as its parent.
ProblemViewDialog *UnifiedProblemsEditor::view_selected() {
    const QList<qint64> ids = selected_problem_ids();
    if (ids.isEmpty()) return nullptr;
    const auto record = repo_->get_problem(ids.first());
    if (!record) return nullptr;
    return new ProblemViewDialog(this, *record);
}

// Claims the single import slot. False means another import holds it and the caller must not
// start; while it is held, close_window() refuses to close.
bool UnifiedProblemsEditor::begin_import() {
    if (import_running_) return false;
    import_running_ = true;
    return true;
}

// The order is deliberate: widths are read while the table is still in place, then the table lets
// go of its rows, the repository is closed, and the window is destroyed last.
void UnifiedProblemsEditor::close_window() {
    if (import_running_) {
        set_status(QStringLiteral("An import is still running."));
        return;
    }
    save_column_widths();
    if (table_) table_->set_source(nullptr);
    if (repo_) repo_->close();
    destroy_window();
}

// Without connection parameters it falls back to the local database server and takes only the
// password from the active configuration.
UnifiedProblemsEditor *launch_unified_problems_editor(QWidget *owner,
                                                      const std::optional<book::PostgresParams> &conn_params,
                                                      ProblemSelectedCallback on_problem_selected,
                                                      const QString &books_schema) {
    book::PostgresParams params;
    if (conn_params) {
        params = *conn_params;
    } else {
        params.host = QStringLiteral("localhost");
        params.port = 5432;
        params.database = QStringLiteral("eklo_db");
        params.user = QStringLiteral("postgres");
        // A configuration that cannot be read does not stop the launch; the password then keeps
        // its default value.
        try {
            params.password = book::get_active_config().pg_password;
        } catch (const std::exception &) {
        }
    }
    UnifiedProblemsSchemas schemas;
    // A blank schema name keeps the default from UnifiedProblemsSchemas.
    if (!books_schema.trimmed().isEmpty()) schemas.books = books_schema.trimmed();
    return UnifiedProblemsEditor::open(owner, params, std::move(on_problem_selected), schemas);
}

} // namespace eklo::problems
