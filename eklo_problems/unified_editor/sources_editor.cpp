/*
 * Shows the problem sources in a table and writes changes to them through the repository. Adding
 * and editing get their fields from a SourceItemDialog run by ask_, where an empty answer means
 * that nothing is written. Each change is then passed as a function to write, which deals with a
 * failure and reads the list again. rows_ holds the repository rows behind the table, and the
 * source id as text links the two. The repository is held by reference and must outlive the
 * editor.
 */
#include "eklo_problems/unified_editor/sources_editor.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::problems {

namespace {

// A null value and a key missing from the row both give an empty text.
QString cell(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// A field holding only blanks counts as left empty.
std::optional<QString> given(const QLineEdit *field) {
    const QString t = field->text().trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

// Each entry is both the text shown in the combo box and the value that save passes on, so
// rewording one changes what is stored.
const QStringList SourceItemDialog::KINDS{QStringLiteral("website"), QStringLiteral("archive"), QStringLiteral("book"),
                                          QStringLiteral("manual"), QStringLiteral("other")};

SourceItemDialog::SourceItemDialog(QWidget *owner, const std::optional<QVariantMap> &current)
    : toolkit::TopWindow(owner) {
    setWindowTitle(QStringLiteral("Problem Source"));
    // Without a current row, as when adding, each field starts empty.
    const auto value = [&](const char *key) { return current ? cell(current->value(QLatin1String(key))) : QString(); };
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *form = new QFormLayout;
    code = new QLineEdit(value("code"), central);
    name = new QLineEdit(value("name"), central);
    base_url = new QLineEdit(value("base_url"), central);
    language = new QLineEdit(value("language_code"), central);
    name->setMinimumWidth(name->fontMetrics().averageCharWidth() * 44);
    kind = new QComboBox(central);
    kind->addItems(KINDS);
    const QString stored = value("source_kind");
    // A new source has no stored kind and starts at "other"; a stored kind that is not in KINDS
    // shows as "other" too, and saving then gives that kind.
    kind->setCurrentIndex(KINDS.contains(stored) ? KINDS.indexOf(stored) : KINDS.indexOf(QStringLiteral("other")));
    form->addRow(QStringLiteral("Code:"), code);
    form->addRow(QStringLiteral("Name:"), name);
    form->addRow(QStringLiteral("Kind:"), kind);
    form->addRow(QStringLiteral("Base URL:"), base_url);
    form->addRow(QStringLiteral("Language:"), language);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_button = new QPushButton(QStringLiteral("Save"), central);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    setCentralWidget(central);
    // Sized to its contents first, so that fixing the size and centring come after the size is
    // settled.
    adjustSize();
    set_resizable(false, false);
    center_on_owner();
}

void SourceItemDialog::save() {
    SourceFields f;
    f.code = code->text().trimmed();
    f.name = name->text().trimmed();
    // Checked after trimming, so a code or name of blanks is refused as well. The early return
    // leaves the dialog open with the typed values.
    if (f.code.isEmpty() || f.name.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Source"), QStringLiteral("Code and name are required."));
        return;
    }
    f.source_kind = kind->currentText();
    f.base_url = given(base_url);
    f.language_code = given(language);
    // Stored before the window goes, so that the code that waited for it to close finds the
    // fields.
    result_ = f;
    destroy_window();
}

void SourceItemDialog::cancel() {
    // An empty result is what tells add and edit to write nothing.
    result_.reset();
    destroy_window();
}

SourcesEditor::SourcesEditor(QWidget *owner, UnifiedProblemsRepository &repository)
    : toolkit::TopWindow(owner), repo_(repository), ask_([](SourceItemDialog *d) { return toolkit::ask_modal(d); }) {
    setWindowTitle(QStringLiteral("Problem Sources"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *bar = new QHBoxLayout;
    add_button = new QPushButton(QStringLiteral("Add"), central);
    edit_button = new QPushButton(QStringLiteral("Edit"), central);
    delete_button = new QPushButton(QStringLiteral("Delete"), central);
    refresh_button = new QPushButton(QStringLiteral("Refresh"), central);
    for (QPushButton *b : {add_button, edit_button, delete_button, refresh_button}) bar->addWidget(b);
    bar->addStretch(1);
    layout->addLayout(bar);
    table = new toolkit::TreeTable({{QStringLiteral("id"), QStringLiteral("ID"), 60},
                                    {QStringLiteral("code"), QStringLiteral("Code"), 180},
                                    {QStringLiteral("name"), QStringLiteral("Name"), 390, 20, true},
                                    {QStringLiteral("kind"), QStringLiteral("Kind"), 120}},
                                   false, central);
    layout->addWidget(table, 1);
    setCentralWidget(central);
    connect(add_button, &QPushButton::clicked, this, [this] { add(); });
    connect(edit_button, &QPushButton::clicked, this, [this] { edit(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { remove(); });
    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh(); });
    table->on_double_click(this, [this](const QString &, const QString &) { edit(); });
    resize(900, 520);
    center_on_owner();
    // Fills the table, so it has to come after the table is created.
    refresh();
}

void SourcesEditor::refresh() {
    table->clear_rows();
    rows_ = repo_.list_sources();
    for (const QVariantMap &r : rows_) {
        // The id is the key of the table row as well as its first column; edit compares it as text
        // and remove turns it back into a number.
        const QString id = cell(r.value(QStringLiteral("source_id")));
        table->insert(QString(), -1, id, QString(),
                      {id, cell(r.value(QStringLiteral("code"))), cell(r.value(QStringLiteral("name"))),
                       cell(r.value(QStringLiteral("source_kind")))});
    }
}

// Runs fn at once, inside the call. The prefix is put before the error's own text.
void SourcesEditor::write(const QString &title, const QString &prefix, const std::function<void()> &fn) {
    try {
        fn();
    } catch (const std::exception &e) {
        // Rolled back before the message is shown, so the transaction does not stay open while the
        // user reads it. The test is needed because fn can fail with no transaction begun.
        if (repo_.conn().in_transaction()) repo_.conn().rollback();
        toolkit::dialogs().show_error(this, title, prefix + QString::fromUtf8(e.what()));
    }
    // Reached after success and failure alike, so the table shows what the database holds.
    refresh();
}

void SourcesEditor::add() {
    const auto f = ask_(new SourceItemDialog(this));
    if (!f) return;
    // Capturing by reference works because write calls the function before it returns.
    write(QStringLiteral("Add Source"), QString(),
          [&] { repo_.create_source(f->code, f->name, f->source_kind, f->base_url, f->language_code); });
}

void SourcesEditor::edit() {
    const QStringList selected = table->selection();
    if (selected.isEmpty()) return;
    std::optional<QVariantMap> current;
    // The form is filled from the rows of the last refresh, without another query. Of several
    // selected rows, only the first is edited.
    for (const QVariantMap &r : rows_)
        if (cell(r.value(QStringLiteral("source_id"))) == selected.first()) current = r;
    if (!current) return;
    const auto f = ask_(new SourceItemDialog(this, current));
    if (!f) return;
    // The id comes from the stored row and not from the form, so the code itself can be changed.
    const qint64 id = current->value(QStringLiteral("source_id")).toLongLong();
    write(QStringLiteral("Edit Source"), QString(),
          [&] { repo_.update_source(id, f->code, f->name, f->source_kind, f->base_url, f->language_code); });
}

void SourcesEditor::remove() {
    const QStringList selected = table->selection();
    if (selected.isEmpty()) return;
    const QString title = QStringLiteral("Delete Source");
    if (!toolkit::dialogs().ask_yes_no(this, title, QStringLiteral("Delete the selected source?"))) return;
    const qint64 id = selected.first().toLongLong();
    // The prefix offers the likely cause, and the error text of the delete follows it.
    write(title, QStringLiteral("The source may still be referenced.\n\n"), [&] { repo_.delete_source(id); });
}

} // namespace eklo::problems
