/*
 * Lists the four classifier kinds on tabs and edits their rows through the repository. A tab reads
 * its rows in refresh; add and edit open an item dialog, and save_from hands the row it returns to
 * the repository and then reads the list again. The kind string set in ClassifiersEditor runs
 * through all of this: it picks the columns, the fields of the dialog and the vocabulary the
 * repository works on. The tabs hold a reference to the repository, so it must outlive them.
 */
#include "eklo_problems/unified_editor/classifiers_editor.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace eklo::problems {

namespace {

const QString DIFFICULTY = QStringLiteral("difficulty");

QString cell(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// Parses the trimmed text as an int: " 12 " gives 12, while "1.5", "abc" or a number beyond the
// int range gives nothing. Empty text depends on the flag: a cleared sort order counts as 0, but
// an empty rating does not count as a number.
std::optional<int> whole_number(const QString &text, bool empty_is_zero) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return empty_is_zero ? std::optional<int>(0) : std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The column ids double as keys into the rows of list_classifier: refresh looks up each cell by
// its column id. An id that is not a key there would leave its column empty, or show "No"
// throughout for is_active.
QList<toolkit::TreeColumn> columns_for(const QString &kind) {
    QList<toolkit::TreeColumn> c{{QStringLiteral("code"), QStringLiteral("Code"), 120},
                                 {QStringLiteral("name"), QStringLiteral("Name"), 140}};
    if (kind == u"type") c.append({QStringLiteral("parent_code"), QStringLiteral("Parent"), 130});
    if (kind == DIFFICULTY) {
        c.append({QStringLiteral("min_rating"), QStringLiteral("Minimum"), 70});
        c.append({QStringLiteral("max_rating"), QStringLiteral("Maximum"), 70});
        c.append({QStringLiteral("default_rating"), QStringLiteral("Default"), 70});
    }
    c.append({QStringLiteral("sort_order"), QStringLiteral("Order"), 60});
    c.append({QStringLiteral("is_active"), QStringLiteral("Active"), 55});
    c.append({QStringLiteral("description"), QStringLiteral("Description"), 280});
    return c;
}

} // namespace

ClassifierItemDialog::ClassifierItemDialog(QWidget *parent, const QString &kind,
                                           const std::optional<QVariantMap> &current, const QStringList &type_codes)
    : toolkit::TopWindow(parent), kind_(kind), current_(current) {
    setWindowTitle(QStringLiteral("Classifier Item"));
    const bool difficulty = kind == DIFFICULTY;
    // Gives an empty text for a new item as well as for a null or absent value, so the fields
    // below need no case of their own.
    const auto value = [&](const char *key) { return current ? cell(current->value(QLatin1String(key))) : QString(); };
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *form = new QFormLayout;
    code = new QLineEdit(value("code"), central);
    // The code is typed only for a new item. When editing, the field keeps the code of the row,
    // which edit also passes on as the original code.
    code->setEnabled(!current);
    form->addRow(QStringLiteral("Code:"), code);
    name = new QLineEdit(value("name"), central);
    name->setEnabled(!difficulty);
    form->addRow(QStringLiteral("Name:"), name);
    // For the other kinds parent_code stays null, and save tests that pointer to decide whether
    // there is a parent to read.
    if (kind == u"type") {
        parent_code = new QComboBox(central);
        // The blank first entry means "no parent"; save leaves the parent unset for it.
        parent_code->addItem(QString());
        // The item itself is left out of the list, so that a type cannot be made its own parent.
        for (const QString &c : type_codes)
            if (!current || c != value("code")) parent_code->addItem(c);
        // A combo box that is not editable ignores a text it does not hold, so a parent code
        // missing from type_codes leaves the blank entry chosen.
        parent_code->setCurrentText(value("parent_code"));
        form->addRow(QStringLiteral("Parent:"), parent_code);
    }
    if (difficulty) {
        // Shown read-only: the repository refuses every change to a group's boundaries, so an
        // editable form would only invite edits that are always lost.
        for (auto [field, label, key] : {std::tuple{&min_rating, "Minimum rating:", "min_rating"},
                                         std::tuple{&max_rating, "Maximum rating:", "max_rating"},
                                         std::tuple{&default_rating, "Default rating:", "default_rating"}}) {
            *field = new QLineEdit(value(key), central);
            (*field)->setReadOnly(true);
            form->addRow(QString::fromUtf8(label), *field);
        }
    }
    sort_order = new QLineEdit(current ? value("sort_order") : QStringLiteral("0"), central);
    form->addRow(QStringLiteral("Sort order:"), sort_order);
    description = new QPlainTextEdit(value("description"), central);
    // Room for about 42 average characters by 5 lines, plus 12 pixels each way. With a 7 pixel
    // character and a 15 pixel line that is 306 by 87 pixels.
    description->setFixedSize(description->fontMetrics().averageCharWidth() * 42 + 12,
                              description->fontMetrics().lineSpacing() * 5 + 12);
    form->addRow(QStringLiteral("Description:"), description);
    active = new QCheckBox(QStringLiteral("Active"), central);
    // A new item starts as active; an existing one shows its stored flag.
    active->setChecked(!current || current->value(QStringLiteral("is_active")).toBool());
    active->setEnabled(!difficulty);
    form->addRow(QString(), active);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *save_button = new QPushButton(QStringLiteral("Save"), central);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    setCentralWidget(central);
    // The order matters: the size is computed from the finished central widget, then fixed, and
    // only then can the window be centred by it.
    adjustSize();
    set_resizable(false, false);
    center_on_owner();
}

// Collects the fields in a local row and sets result_ only after every check has passed. Each
// early return leaves the dialog open with the input as typed.
void ClassifierItemDialog::save() {
    const QString title = QStringLiteral("Classifier");
    UnifiedProblemsRepository::ClassifierRow row;
    row.code = code->text().trimmed();
    row.name = name->text().trimmed();
    if (row.code.isEmpty() || row.name.isEmpty()) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("Code and name are required."));
        return;
    }
    const std::optional<int> order = whole_number(sort_order->text(), true);
    bool numbers = order.has_value();
    // The rating fields are created for difficulty groups only and are null for the other kinds,
    // so this test must come before they are touched.
    if (kind_ == DIFFICULTY) {
        for (QLineEdit *field : {min_rating, max_rating, default_rating})
            numbers = numbers && whole_number(field->text(), false).has_value();
    }
    if (!numbers) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("Order and numeric value must be numbers."));
        return;
    }
    // Here order surely holds a value: numbers started from has_value(), and a false one has
    // returned above.
    row.sort_order = *order;
    const QString text = description->toPlainText().trimmed();
    // A blank description is left unset in the row rather than stored as an empty text.
    if (!text.isEmpty()) row.description = text;
    row.is_active = active->isChecked();
    if (parent_code) {
        const QString p = parent_code->currentText().trimmed();
        if (!p.isEmpty()) row.parent_code = p;
    }
    result_ = row;
    destroy_window();
}

// Drops the result, so that save_from finds no row and returns without saving or refreshing.
void ClassifierItemDialog::cancel() {
    result_.reset();
    destroy_window();
}

ClassifierTab::ClassifierTab(QWidget *parent, UnifiedProblemsRepository &repo, const QString &kind)
    : QWidget(parent), repo_(repo), kind_(kind) {
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    add_button = new QPushButton(QStringLiteral("Add"), this);
    edit_button = new QPushButton(QStringLiteral("Edit"), this);
    delete_button = new QPushButton(QStringLiteral("Delete"), this);
    auto *refresh_button = new QPushButton(QStringLiteral("Refresh"), this);
    for (QPushButton *b : {add_button, edit_button, delete_button, refresh_button}) bar->addWidget(b);
    bar->addStretch(1);
    // Difficulty groups keep only Refresh enabled.
    const bool editable = kind != DIFFICULTY;
    for (QPushButton *b : {add_button, edit_button, delete_button}) b->setEnabled(editable);
    layout->addLayout(bar);
    table = new toolkit::TreeTable(columns_for(kind), false, this);
    layout->addWidget(table, 1);
    connect(add_button, &QPushButton::clicked, this, [this] { add(); });
    connect(edit_button, &QPushButton::clicked, this, [this] { edit(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { remove(); });
    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh(); });
    // A double click calls edit whatever the kind, so it opens a difficulty group too, although
    // the Edit button is disabled there. The dialog then shows the ratings read-only.
    table->on_double_click(this, [this](const QString &, const QString &) { edit(); });
    // Comes last because it fills the table created above.
    refresh();
}

// Keeps the rows in rows_ as well as in the table: add and edit take the type codes and the
// current values from there without another query.
void ClassifierTab::refresh() {
    table->clear_rows();
    rows_ = repo_.list_classifier(kind_);
    const QList<toolkit::TreeColumn> columns = columns_for(kind_);
    for (const QVariantMap &row : rows_) {
        QStringList values;
        for (const toolkit::TreeColumn &c : columns) {
            const QVariant v = row.value(c.id);
            values << (c.id == u"is_active" ? (v.toBool() ? QStringLiteral("Yes") : QStringLiteral("No")) : cell(v));
        }
        // The code serves as the row's key, so selection() returns codes, which edit looks up in
        // rows_ and remove passes to the repository.
        table->insert(QString(), -1, row.value(QStringLiteral("code")).toString(), QString(), values);
    }
}

// Shared end of add and edit. original_code is empty for a new item and otherwise the code the row
// was selected by.
void ClassifierTab::save_from(ClassifierItemDialog *dialog, const std::optional<QString> &original_code) {
    auto row = toolkit::ask_modal(dialog);
    if (!row) return;
    row->original_code = original_code;
    try {
        repo_.save_classifier(kind_, *row);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Classifier"), QString::fromUtf8(e.what()));
    }
    // Runs after a refused save too, so the table shows what the repository holds and not what was
    // typed.
    refresh();
}

void ClassifierTab::add() {
    QStringList type_codes;
    // Only a type has a parent to choose, so the other kinds pass an empty list.
    if (kind_ == u"type")
        for (const QVariantMap &r : rows_) type_codes << r.value(QStringLiteral("code")).toString();
    save_from(new ClassifierItemDialog(window(), kind_, std::nullopt, type_codes), std::nullopt);
}

// One pass over rows_ finds the selected row and, for types, gathers the codes for the parent
// list. Only the first selected row is edited; with no selection, or a code no longer in rows_,
// nothing opens.
void ClassifierTab::edit() {
    const QStringList selected = table->selection();
    if (selected.isEmpty()) return;
    std::optional<QVariantMap> current;
    QStringList type_codes;
    for (const QVariantMap &r : rows_) {
        const QString code = r.value(QStringLiteral("code")).toString();
        if (code == selected.first()) current = r;
        if (kind_ == u"type") type_codes << code;
    }
    if (!current) return;
    save_from(new ClassifierItemDialog(window(), kind_, current, type_codes), selected.first());
}

// Asks first, then deletes the first selected code. The list is read again whether the repository
// deleted the item or refused.
void ClassifierTab::remove() {
    const QStringList selected = table->selection();
    if (selected.isEmpty()) return;
    const QString title = QStringLiteral("Delete Classifier");
    if (!toolkit::dialogs().ask_yes_no(this, title, QStringLiteral("Delete '%1'?").arg(selected.first()))) return;
    try {
        repo_.delete_classifier(kind_, selected.first());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, QString::fromUtf8(e.what()));
    }
    refresh();
}

ClassifiersEditor::ClassifiersEditor(QWidget *parent, UnifiedProblemsRepository &repo) : toolkit::TopWindow(parent) {
    setWindowTitle(QStringLiteral("Problem Classifiers"));
    notebook = new QTabWidget(this);
    // The first of each pair is the kind the repository is called with, the second only the tab's
    // label. Each tab reads its list while being constructed, so opening the window calls
    // list_classifier four times.
    for (const auto &[kind, label] : {std::pair{"type", "Problem Types"}, std::pair{"goal", "Goals"},
                                      std::pair{"difficulty", "Difficulty Groups"}, std::pair{"tag", "Tags"}}) {
        auto *tab = new ClassifierTab(notebook, repo, QString::fromUtf8(kind));
        tabs << tab;
        notebook->addTab(tab, QString::fromUtf8(label));
    }
    setCentralWidget(notebook);
    resize(860, 560);
    center_on_owner();
}

} // namespace eklo::problems
