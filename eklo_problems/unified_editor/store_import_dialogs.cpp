/*
 * Builds the two modal dialogs that collect the settings for a store import. Both rely on
 * StoreImportFields: build() creates the widgets, each dialog places them in its own layout, and
 * choice() turns their state into plain values on accepting. The books dialog adds a table to pick
 * from and refuses an empty selection, while the external one takes its source as a whole.
 * Accepting stores the result before the window is destroyed and cancelling clears it, so the
 * opener can tell the two apart.
 */
#include "eklo_problems/unified_editor/store_import_dialogs.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/unified_editor/file_imports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::problems {

namespace {

// A QComboBox is not editable by default, so its text is one of `items`. If `current` is not among
// them, setCurrentText() changes nothing and the first item stays selected.
QComboBox *read_only_choice(QWidget *parent, const QStringList &items, const QString &current) {
    auto *box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentText(current);
    return box;
}

// Turns a shown label into its code. A label with an empty code, such as the "Unspecified" added
// in build(), and a label not in the map both give no value instead of an empty string.
std::optional<QString> code_of(const ClassifierOptions &options, const QString &label) {
    const QString code = options.codes.value(label);
    return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
}

// Puts a caption and a field side by side. The field moves from the parent it was built with into
// the new box, which owns it from then on.
QWidget *labelled(QWidget *parent, const QString &label, QWidget *field) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(label, box));
    field->setParent(box);
    row->addWidget(field);
    return box;
}

} // namespace

// Creates the widgets under `parent` but adds them to no layout; the caller must place each one.
// The options are kept as members because choice() needs their label-to-code maps later.
void StoreImportFields::build(QWidget *parent, const ClassifierOptions &type_options,
                              const ClassifierOptions &goal_options) {
    types = type_options;
    goals = goal_options;
    // Loops over pointers so that the members themselves change. An empty list gets a single
    // "Unspecified" entry with an empty code, so the box has an item to show and code_of() reports
    // no choice.
    for (ClassifierOptions *options : {&types, &goals}) {
        if (!options->labels.isEmpty()) continue;
        options->labels << QStringLiteral("Unspecified");
        options->codes.insert(QStringLiteral("Unspecified"), QString());
    }
    // The box lists region codes, not their labels, so choice() can pass on the text as it stands.
    QStringList regions{AUTO_REGION};
    for (const auto &[code, label] : REGION_LABELS()) regions << code;
    region = read_only_choice(parent, regions, AUTO_REGION);
    rank = read_only_choice(parent, _rank_choices(), QStringLiteral("10k"));
    type = read_only_choice(parent, types.labels, QStringLiteral("Unspecified"));
    goal = read_only_choice(parent, goals.labels, QStringLiteral("Unspecified"));
    force = new QCheckBox(QStringLiteral("Force reprocess unchanged records"), parent);
    remove_missing = new QCheckBox(QStringLiteral("Remove source rows no longer present"), parent);
}

// Needs build() to have run, as it reads the widgets through their pointers. With the automatic
// region and "Unspecified" for type and goal, those three values stay unset; the rating always
// comes from the rank box, which starts at "10k".
StoreImportChoice StoreImportFields::choice() const {
    StoreImportChoice c;
    if (region->currentText() != AUTO_REGION) c.region_override = region->currentText();
    c.rating = rating_for_rank_choice(rank->currentText());
    c.problem_type = code_of(types, type->currentText());
    c.problem_goal = code_of(goals, goal->currentText());
    c.force_reprocess = force->isChecked();
    c.remove_missing = remove_missing->isChecked();
    return c;
}

BooksImportDialog::BooksImportDialog(QWidget *parent, const QList<QVariantMap> &books,
                                     const ClassifierOptions &problem_types, const ClassifierOptions &problem_goals)
    : toolkit::TopWindow(parent),
      books_(std::make_unique<MapRowsSource>(QStringLiteral("book_id"),
                                             QStringList{QStringLiteral("book_id"), QStringLiteral("title"),
                                                         QStringLiteral("author"), QStringLiteral("sgf_count")},
                                             [](const QVariantMap &row, const QString &column) -> QVariant {
                                                 // A missing or null value becomes an empty cell;
                                                 // other values, such as sgf_count, are shown as
                                                 // text.
                                                 const QVariant v = row.value(column);
                                                 return v.isNull() ? QString() : v.toString();
                                             })) {
    setWindowTitle(QStringLiteral("Import Problems from Books Database"));
    resize(800, 570);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *note = new QLabel(QStringLiteral("Select books. Only diagrams labelled as problems are imported; shared "
                                           "page questions and answer explanations are linked automatically."),
                            central);
    note->setWordWrap(true);
    note->setMaximumWidth(760);
    layout->addWidget(note);
    books_->rows = books;
    table_ = new toolkit::ModelTable({{QStringLiteral("book_id"), QStringLiteral("ID"), 55},
                                      {QStringLiteral("title"), QStringLiteral("Book"), 430},
                                      {QStringLiteral("author"), QStringLiteral("Author"), 180},
                                      {QStringLiteral("sgf_count"), QStringLiteral("SGF"), 65}},
                                     central);
    table_->set_select_mode(toolkit::SelectMode::Extended);
    // The dialog owns the source through books_ and the table gets a plain pointer, so books_ must
    // not be replaced while the table uses it.
    table_->set_source(books_.get());
    layout->addWidget(table_, 1);

    fields_.build(central, problem_types, problem_goals);
    auto *first = new QHBoxLayout;
    first->addWidget(labelled(central, QStringLiteral("Classification:"), fields_.region));
    first->addWidget(labelled(central, QStringLiteral("Rank:"), fields_.rank));
    first->addWidget(labelled(central, QStringLiteral("Problem Type:"), fields_.type));
    first->addStretch(1);
    auto *import = new QPushButton(QStringLiteral("Import"), central);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    first->addWidget(import);
    first->addWidget(cancel_button);
    layout->addLayout(first);
    auto *second = new QHBoxLayout;
    second->addWidget(labelled(central, QStringLiteral("Goal:"), fields_.goal));
    second->addWidget(fields_.force);
    second->addWidget(fields_.remove_missing);
    second->addStretch(1);
    layout->addLayout(second);
    connect(import, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    setCentralWidget(central);
    center_on_owner();
}

void BooksImportDialog::accept() {
    const QList<toolkit::RowKey> selected = table_->selection();
    // Nothing picked gives a warning and leaves the dialog open with result_ untouched.
    if (selected.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Import"), QStringLiteral("Select at least one book."));
        return;
    }
    BooksImportChoice choice;
    // In table order, whatever order the rows were picked in.
    for (const QVariantMap &row : books_->rows) {
        // Converted to qint64 to be compared with the table's row keys. Picking book 7 and then 3
        // from rows listed 3, 5, 7 gives book_ids 3, 7.
        const qint64 id = row.value(QStringLiteral("book_id")).toLongLong();
        if (selected.contains(id)) choice.book_ids << id;
    }
    choice.options = fields_.choice();
    result_ = choice;
    destroy_window();
}

void BooksImportDialog::cancel() {
    result_.reset();
    destroy_window();
}

ExternalImportDialog::ExternalImportDialog(QWidget *parent, const QString &source_name,
                                           const ClassifierOptions &problem_types,
                                           const ClassifierOptions &problem_goals)
    : toolkit::TopWindow(parent) {
    setWindowTitle(QStringLiteral("Import %1").arg(source_name));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(
        new QLabel(QStringLiteral("Import all recognized SGF records from %1.").arg(source_name), central));
    fields_.build(central, problem_types, problem_goals);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Region classification:"), fields_.region);
    form->addRow(QStringLiteral("Fallback rank for missing/unrecognized source rank:"), fields_.rank);
    form->addRow(QStringLiteral("Problem Type:"), fields_.type);
    form->addRow(QStringLiteral("Goal:"), fields_.goal);
    form->addRow(QString(), fields_.force);
    form->addRow(QString(), fields_.remove_missing);
    layout->addLayout(form);
    auto *note = new QLabel(QStringLiteral("auto considers the board size, touched edges, and position coverage.\n"
                                           "For ambiguous collections, you can force a specific region."),
                            central);
    note->setStyleSheet(QStringLiteral("color: gray"));
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *import = new QPushButton(QStringLiteral("Import"), central);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(import);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    import->setDefault(true);
    connect(import, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    setCentralWidget(central);
    // The order matters: the window takes the size its contents need, is then fixed at that size,
    // and is centred last, when the size is final.
    adjustSize();
    set_resizable(false, false);
    center_on_owner();
}

// There is nothing to pick here, so accepting is never refused; the preset values alone make a
// complete choice.
void ExternalImportDialog::accept() {
    result_ = fields_.choice();
    destroy_window();
}

void ExternalImportDialog::cancel() {
    result_.reset();
    destroy_window();
}

} // namespace eklo::problems
