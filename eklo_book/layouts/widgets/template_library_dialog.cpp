/*
 * Lists the stored page templates of one layout and deletes, imports or exports them. The table is
 * a view of a record vector that is read afresh from storage, with row ids as indexes into it. A
 * successful delete or import reloads that vector and then notifies the opener; an export changes
 * nothing here and does neither. Failures reported as core::Error are shown in a message box, and
 * the list stays as it is.
 */
#include "eklo_book/layouts/widgets/template_library_dialog.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::layouts {

namespace {

const QString TITLE = QStringLiteral("User Page Templates");
const toolkit::FileTypes TEMPLATE_FILES = {{QStringLiteral("Eklo template"), QStringLiteral("*.json")},
                                           {QStringLiteral("All files"), QStringLiteral("*.*")}};

} // namespace

TemplateLibraryDialog::TemplateLibraryDialog(QWidget *parent, QString layout_id, std::function<void()> on_change)
    : toolkit::TopWindow(parent), layout_id_(std::move(layout_id)), on_change_(std::move(on_change)) {
    setWindowTitle(TITLE);
    resize(680, 380);
    set_min_size(520, 280);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("Reusable templates attached to this layout definition"), central));
    // With `true` the table has a tree column, addressed as "#0" and column 0, which shows the
    // name; the listed columns follow it.
    list_ = new toolkit::TreeTable({{QStringLiteral("template_id"), QStringLiteral("Template ID"), 170},
                                    {QStringLiteral("file"), QStringLiteral("File"), 250}},
                                   true, central);
    list_->set_heading(QStringLiteral("#0"), QStringLiteral("Name"));
    list_->setColumnWidth(0, 190);
    list_->set_select_mode(toolkit::SelectMode::Browse);
    layout->addWidget(list_, 1);
    auto *buttons = new QHBoxLayout;
    // The captions are also the keys by which the buttons are looked up for the connections below,
    // so a caption must be changed in both places. Otherwise button() returns null and the click
    // is not connected.
    for (const char *text : {"Delete", "Import...", "Export..."})
        buttons->addWidget(new QPushButton(QString::fromLatin1(text), central));
    buttons->addStretch(1);
    buttons->addWidget(new QPushButton(QStringLiteral("Close"), central));
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(button(QStringLiteral("Delete")), &QPushButton::clicked, this, &TemplateLibraryDialog::delete_selected);
    connect(button(QStringLiteral("Import...")), &QPushButton::clicked, this, &TemplateLibraryDialog::import_template);
    connect(button(QStringLiteral("Export...")), &QPushButton::clicked, this, &TemplateLibraryDialog::export_selected);
    connect(button(QStringLiteral("Close")), &QPushButton::clicked, this, [this] { destroy_window(); });
    reload();
}

// Searches all descendants and returns the first with exactly this caption, or null.
QPushButton *TemplateLibraryDialog::button(const QString &text) const {
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

// Reads the records again and refills the table in the same order, so that row ids match indexes.
// Assigning records_ invalidates pointers obtained from selected() before.
void TemplateLibraryDialog::reload() {
    list_->clear_rows();
    records_ = list_user_page_templates(layout_id_);
    for (size_t i = 0; i < records_.size(); ++i)
        list_->insert({}, -1, QString::number(i), records_[i].name,
                      {records_[i].template_id, QFileInfo(records_[i].path).fileName()});
}

// A pointer into records_, good only until the next reload, or null without a selection or with an
// index out of range.
const UserPageTemplateRecord *TemplateLibraryDialog::selected() const {
    const QStringList selection = list_->selection();
    if (selection.isEmpty()) return nullptr;
    const int index = selection.first().toInt();
    return index >= 0 && size_t(index) < records_.size() ? &records_[size_t(index)] : nullptr;
}

// Reloads first, so the opener's callback runs when the dialog already shows the new state. The
// callback may be empty.
void TemplateLibraryDialog::changed() {
    reload();
    if (on_change_) on_change_();
}

void TemplateLibraryDialog::delete_selected() {
    const UserPageTemplateRecord *record = selected();
    if (!record) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("Select a template first."));
        return;
    }
    const QString title = QStringLiteral("Delete User Template");
    // Anything but a yes leaves the stored template alone.
    if (!toolkit::dialogs().ask_yes_no(
            this, title,
            QStringLiteral("Delete '%1'?\n\nExisting book revisions will not be modified.").arg(record->name)))
        return;
    try {
        delete_user_page_template(*record);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, title, e.message());
        // Returns before changed(), so the opener is not notified of a delete that failed.
        return;
    }
    changed();
}

// Tries the import without replacing first and asks only if the id turns out to be taken.
void TemplateLibraryDialog::import_template() {
    const QString path = toolkit::dialogs().ask_open_file(
        this, toolkit::FileRequest{QStringLiteral("Import User Page Template"), TEMPLATE_FILES});
    if (path.isEmpty()) return;
    const QString title = QStringLiteral("Import User Template");
    try {
        // The inner try handles just the taken id. The second import runs inside its handler,
        // which is still within the outer try, so an error thrown there reaches the outer handler
        // and is shown like one from the first attempt.
        try {
            import_user_page_template(path, layout_id_);
        } catch (const core::FileExistsError &) {
            if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Replace User Template"),
                                               QStringLiteral("A template with this ID already exists. Replace it?")))
                return;
            // The third argument allows the existing template to be overwritten.
            import_user_page_template(path, layout_id_, true);
        }
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, title, e.message());
        return;
    }
    changed();
}

void TemplateLibraryDialog::export_selected() {
    const UserPageTemplateRecord *record = selected();
    if (!record) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("Select a template first."));
        return;
    }
    toolkit::FileRequest request{QStringLiteral("Export User Page Template"), TEMPLATE_FILES};
    // Suggests the stored file's own name without its folder.
    request.initial_file = QFileInfo(record->path).fileName();
    request.default_extension = QStringLiteral(".json");
    const QString destination = toolkit::dialogs().ask_save_file(this, request);
    // An empty path means that no destination was chosen.
    if (destination.isEmpty()) return;
    try {
        export_user_page_template(*record, destination);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Export User Template"), e.message());
    }
}

// The callback is moved into the dialog and runs after each successful delete or import, not once
// on closing.
TemplateLibraryDialog *show_template_library(QWidget *parent, const QString &layout_id,
                                             std::function<void()> on_change) {
    auto *dialog = new TemplateLibraryDialog(parent, layout_id, std::move(on_change));
    dialog->show();
    return dialog;
}

} // namespace eklo::book::layouts
