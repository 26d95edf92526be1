/*
 * Shows the sources of a corner database as a filtered list and provides the dialogs that add,
 * edit and open them, all on a connection that belongs to the caller. A refresh copies the stored
 * sources into rows_ and fills the table with those that pass the filters; a selected row is then
 * looked up in that copy by its code. The edit dialog writes to the database itself, then runs a
 * callback that refreshes the list, then closes. Failed writes are rolled back if a transaction is
 * open and reported as text.
 */
#include "eklo_problems/corner_db/windows/sources_window.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_problems/input_problems/ui/corner_save_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::problems::corner {

namespace {

// Gives the order of the rows in the edit dialog and the keys of entries. The value map in the
// constructor, pick and save use the same strings, so a renamed field has to change in all of
// them; a lookup under an unknown key yields a null line edit.
const QStringList FIELDS{"Source", "Author", "Cover", "Cover2", "PDF", "SGF"};

} // namespace

// The presence of a code selects the mode. With one, the dialog edits that source and cod stays
// null; without one, cod is created for the new code.
SourceEditDialog::SourceEditDialog(QWidget *owner, CornerProblemDB &db, const std::optional<QString> &code,
                                   std::function<void()> saved)
    : toolkit::TopWindow(owner), db_(db), code_(code), saved_(std::move(saved)) {
    setWindowTitle(code ? QStringLiteral("Edit Source") : QStringLiteral("Add Source"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *grid = new QGridLayout;
    int r = 0;
    const auto label = [&](const QString &text) {
        auto *l = new QLabel(text, central);
        l->setFixedWidth(toolkit::width_in_chars(l->font(), 10));
        return l;
    };
    if (code) {
        // The code is shown as plain text because save uses it as the key for the update; an
        // edited key would address another source.
        grid->addWidget(new QLabel(QStringLiteral("Cod: ") + *code, central), r++, 0, 1, 3);
    } else {
        cod = new QLineEdit(central);
        grid->addWidget(label(QStringLiteral("Cod")), r, 0);
        grid->addWidget(cod, r++, 1);
    }
    std::optional<SourceRecord> stored;
    // Reads the record again instead of taking it from the list, so the fields start from what is
    // stored now. If nothing is found, values stays empty and the fields open blank.
    if (code) stored = db.get_source_full(*code);
    const QMap<QString, QString> values = stored ? QMap<QString, QString>{{"Source", stored->source},
                                                                          {"Author", stored->author},
                                                                          {"Cover", stored->cover},
                                                                          {"Cover2", stored->cover2},
                                                                          {"PDF", stored->pdf},
                                                                          {"SGF", stored->sgf}}
                                                 : QMap<QString, QString>{};
    for (const QString &field : FIELDS) {
        auto *e = new QLineEdit(values.value(field), central);
        e->setMinimumWidth(toolkit::width_in_chars(e->font(), 50));
        grid->addWidget(label(field), r, 0);
        grid->addWidget(e, r, 1);
        entries.insert(field, e);
        // Source and Author are free text. The other four fields hold paths and get a button in
        // the third column.
        if (field != u"Source" && field != u"Author") {
            auto *b = new QPushButton(QStringLiteral("..."), central);
            // The lambda holds its own copy of the field name, so each button fills its own row.
            connect(b, &QPushButton::clicked, this, [this, field] { pick(field); });
            grid->addWidget(b, r, 2);
            pick_buttons.insert(field, b);
        }
        // Both modes use row 0 for the code, so Source to SGF land in rows 1 to 6.
        ++r;
    }
    layout->addLayout(grid);
    status = new QLabel(central);
    status->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(status);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_button = new QPushButton(QStringLiteral("Save"), central);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_Return), [this] { save(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_Escape), [this] { destroy_window(); });
    // The size is settled first, because the centred position depends on it.
    adjustSize();
    center_on_owner();
}

// Asks for a folder for SGF, a PDF file for PDF and an image for either cover. Only the line edit
// changes; the database is written in save.
void SourceEditDialog::pick(const QString &field) {
    QString path;
    if (field == u"SGF") {
        path = toolkit::dialogs().ask_directory(this, QStringLiteral("SGF"), entries.value(field)->text());
    } else {
        const toolkit::FileTypes types = field == u"PDF" ? toolkit::FileTypes{{"PDF", "*.pdf"}, {"All", "*.*"}}
                                                         : toolkit::FileTypes{{"Images", "*.png;*.jpg;*.jpeg;*.gif"},
                                                                              {"All", "*.*"}};
        path = toolkit::dialogs().ask_open_file(this, {field, types});
    }
    // An empty path means that nothing was chosen, so the previous entry is kept.
    if (!path.isEmpty()) entries.value(field)->setText(path);
}

// Checks the input, writes, refreshes the owner and closes, in that order. Each failure returns
// early and leaves the dialog open with the reason in status. Values are trimmed before the
// checks, so a name of spaces counts as empty.
void SourceEditDialog::save() {
    // code_ has to be tested first: when editing, cod is null.
    const QString code = code_ ? *code_ : cod->text().trimmed();
    if (code.isEmpty()) {
        status->setText(QStringLiteral("Cod required"));
        return;
    }
    const QString name = entries.value("Source")->text().trimmed();
    if (name.isEmpty()) {
        status->setText(QStringLiteral("Source required"));
        return;
    }
    const auto text = [&](const char *field) { return entries.value(QLatin1String(field))->text().trimmed(); };
    try {
        // Adding passes only code, name and author, so the update below is what stores the paths
        // in both modes. It also makes adding under an existing code a replacement: a new "KAGE"
        // over a stored one ends as a single source with the new values.
        if (!code_) db_.add_source(code, name, text("Author"));
        db_.update_source(code, name, text("Author"), text("Cover"), text("Cover2"), text("PDF"), text("SGF"));
    } catch (const std::exception &e) {
        // The connection is shared with the caller, so a transaction left open by the failed write
        // must not stay on it. The check avoids a rollback when none is open.
        if (db_.conn().in_transaction()) db_.conn().rollback();
        status->setText(core::error_text(e));
        return;
    }
    // Runs after the write, so the owner reads the new values, and before the dialog is destroyed
    // along with the stored callback.
    if (saved_) saved_();
    destroy_window();
}

// The buttons follow the order of paths, which lets the caller connect button i to path i. Only
// Cancel is connected here.
OpenPathDialog::OpenPathDialog(QWidget *owner, const QList<QPair<QString, QString>> &paths)
    : toolkit::TopWindow(owner) {
    setWindowTitle(QStringLiteral("Open Path"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("Выберите что открыть:"), central));
    for (const auto &[name, path] : paths) {
        auto *b = new QPushButton(name + QStringLiteral(": ") + path, central);
        path_buttons << b;
        layout->addWidget(b);
    }
    cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    layout->addWidget(cancel_button);
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    setCentralWidget(central);
    adjustSize();
    center_on_owner();
}

// The table and both filters must exist before the signals are connected and the first refresh
// runs, since refresh uses all three.
SourcesWindow::SourcesWindow(QWidget *master, CornerProblemDB &db) : toolkit::TopWindow(master), db_(db) {
    setWindowTitle(QStringLiteral("Sources"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *bar = new QHBoxLayout;
    const auto button = [&](const QString &text, std::function<void()> fn) {
        auto *b = new QPushButton(text, central);
        connect(b, &QPushButton::clicked, this, std::move(fn));
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("Add"), [this] { add_source(); });
    button(QStringLiteral("Edit"), [this] { edit_source(); });
    button(QStringLiteral("Delete"), [this] { delete_source(); });
    button(QStringLiteral("Open"), [this] { open_selected(); });
    bar->addStretch(1);
    button(QStringLiteral("Close"), [this] { destroy_window(); });
    layout->addLayout(bar);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Search:"), central));
    search = new QLineEdit(central);
    search->setFixedWidth(toolkit::width_in_chars(search->font(), 24) + 8);
    filters->addWidget(search);
    filters->addWidget(new QLabel(QStringLiteral("Author:"), central));
    author = new QComboBox(central);
    // Typing alone does not filter the list; refresh runs when an entry is activated. Text that
    // matches no author counts as no filter.
    author->setEditable(true);
    author->setMinimumContentsLength(18);
    filters->addWidget(author);
    clear_button = new QPushButton(QStringLiteral("Clear"), central);
    clear_button->setFixedWidth(toolkit::width_in_chars(clear_button->font(), 6) + 16);
    filters->addWidget(clear_button);
    filters->addStretch(1);
    layout->addLayout(filters);
    table = new toolkit::TreeTable({{"Cod", "Cod", 70, 20, true},
                                    {"Source", "Source", 240, 20, true},
                                    {"Author", "Author", 140, 20, true},
                                    {"Cover", "Cover", 90, 20, true},
                                    {"Cover2", "Cover2", 90, 20, true},
                                    {"PDF", "PDF", 120, 20, true},
                                    {"SGF", "SGF", 120, 20, true}},
                                   false, central);
    table->set_select_mode(toolkit::SelectMode::Browse);
    layout->addWidget(table, 1);
    setCentralWidget(central);
    connect(search, &QLineEdit::textChanged, this, [this] { refresh(); });
    // This signal comes from the user's choice and not from changes made in code, so refilling the
    // box in refresh does not trigger another refresh.
    connect(author, &QComboBox::activated, this, [this] { refresh(); });
    connect(clear_button, &QPushButton::clicked, this, [this] {
        // With the signal blocked, clearing both filters costs one refresh. Otherwise the first
        // one would run with the old author still set.
        search->blockSignals(true);
        search->clear();
        search->blockSignals(false);
        author->setCurrentText(QString());
        refresh();
    });
    resize(520, 320);
    refresh();
}

// Rereads the sources and rebuilds both the table and the author choices. filling_ makes a call
// that arrives during a running refresh return at once, so rows are not filled twice.
void SourcesWindow::refresh() {
    if (filling_) return;
    filling_ = true;
    table->clear_rows();
    try {
        rows_ = list_sources_with_paths(db_);
    } catch (const std::exception &e) {
        // Keeps rows_ in step with the table, which is already empty, so selected cannot return a
        // source that is no longer listed.
        rows_.clear();
        toolkit::dialogs().show_error(this, QStringLiteral("Sources"), core::error_text(e));
    }
    // The authors come from all rows, not just the shown ones, so the choices do not shrink with
    // the filter.
    const QStringList authors = source_authors(rows_);
    QString filter = author->currentText();
    // If the filter is "Cho" and Cho's last source was just deleted, the filter becomes empty here
    // and the other sources appear again.
    if (!filter.isEmpty() && !authors.contains(filter)) filter.clear();
    for (const SourceRecord &r : rows_) {
        if (!source_row_shown(r, search->text(), filter)) continue;
        // The code serves as the row key, which selected compares with cod.
        table->insert(QString(), -1, r.cod, QString(), {r.cod, r.source, r.author, r.cover, r.cover2, r.pdf, r.sgf});
    }
    // Clearing the box also loses its text, which is why the filter was saved above and is set
    // again below. The blank first item stands for no author filter.
    author->clear();
    author->addItem(QString());
    author->addItems(authors);
    author->setCurrentText(filter);
    filling_ = false;
}

// Finds the record for the first selected key in the copy made by the last refresh, so a change in
// the database shows here only after another one.
std::optional<SourceRecord> SourcesWindow::selected() const {
    const QStringList keys = table->selection();
    if (keys.isEmpty()) return std::nullopt;
    for (const SourceRecord &r : rows_)
        if (r.cod == keys.first()) return r;
    return std::nullopt;
}

SourceEditDialog *SourcesWindow::add_source() {
    auto *d = new SourceEditDialog(this, db_, std::nullopt, [this] { refresh(); });
    // Callers receive the dialog while it is still open, so the list is updated through the
    // callback and not after this call.
    d->show_modal();
    return d;
}

SourceEditDialog *SourcesWindow::edit_source() {
    const auto row = selected();
    if (!row) return nullptr;
    auto *d = new SourceEditDialog(this, db_, row->cod, [this] { refresh(); });
    d->show_modal();
    return d;
}

void SourcesWindow::delete_source() {
    const auto row = selected();
    if (!row) return;
    if (!toolkit::dialogs().ask_yes_no(
            this, QStringLiteral("Delete"),
            QStringLiteral("Удалить источник '%1'? (Связанные задачи сохранят CodSource)").arg(row->cod)))
        return;
    try {
        db_.delete_source(row->cod);
    } catch (const std::exception &e) {
        if (db_.conn().in_transaction()) db_.conn().rollback();
        toolkit::dialogs().show_error(this, QStringLiteral("Delete"), core::error_text(e));
    }
    // Also runs after a failed deletion, so the list shows what the database holds.
    refresh();
}

// Returns null when nothing is selected, when the source has no path and when its single path was
// opened directly.
OpenPathDialog *SourcesWindow::open_selected() {
    const auto row = selected();
    if (!row) return nullptr;
    const auto paths = source_open_paths(*row);
    if (paths.isEmpty()) {
        toolkit::dialogs().show_info(this, QStringLiteral("Open"), QStringLiteral("Нет путей для открытия"));
        return nullptr;
    }
    if (paths.size() == 1) {
        open_path(paths.front().second);
        return nullptr;
    }
    auto *d = new OpenPathDialog(this, paths);
    // Path and button share an index. Each lambda copies its path, because the list is gone by the
    // time a button is clicked.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths[i].second;
        connect(d->path_buttons[i], &QPushButton::clicked, this, [this, d, path] {
            open_path(path);
            d->destroy_window();
        });
    }
    d->show_modal();
    return d;
}

void SourcesWindow::open_path(const QString &path) {
    // A returned value is the text of the failure; success shows nothing.
    if (const auto error = open_with_default_application(path))
        toolkit::dialogs().show_error(this, QStringLiteral("Open"), *error);
}

// Has to run before the editor asks for the window. The stored function only creates it, on the
// database that the editor passes in.
void install_problem_editor_sources_window() {
    input::corner_sources_window_opener() = [](QWidget *owner, CornerProblemDB &db) -> QWidget * {
        return new SourcesWindow(owner, db);
    };
}

} // namespace eklo::problems::corner
