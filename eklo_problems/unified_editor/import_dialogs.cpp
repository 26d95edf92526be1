/*
 * Builds the two modal forms that ask how an import should classify its problems, and for a batch
 * also which folder and source to use. Both embed ClassificationFields, which creates the shared
 * rows and later reads them back into an ImportChoice. Accepting stores the answer in result_
 * before the window is destroyed; cancelling leaves result_ empty, which the import actions take
 * as a request to stop.
 */
#include "eklo_problems/unified_editor/import_dialogs.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::problems {

namespace {

// A combo box is not editable unless told so, which limits the answer to the given items.
// setCurrentText then selects a matching item; if there is none, the first one stays selected.
QComboBox *read_only_choice(QWidget *parent, const QStringList &items, const QString &current) {
    auto *box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentText(current);
    return box;
}

// The boxes list the codes, not the labels, because the selected text goes straight into
// ImportChoice::region.
QStringList region_codes() {
    QStringList out;
    for (const auto &[code, label] : REGION_LABELS()) out << code;
    return out;
}

QLabel *grey_note(const QString &text, QWidget *parent) {
    auto *note = new QLabel(text, parent);
    note->setStyleSheet(QStringLiteral("color: gray"));
    note->setWordWrap(true);
    return note;
}

// The buttons at the bottom, in the order given; returns them.
QList<QPushButton *> button_row(QVBoxLayout *layout, QWidget *parent, const QStringList &labels) {
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QList<QPushButton *> out;
    for (const QString &label : labels) {
        out << new QPushButton(label, parent);
        row->addWidget(out.back());
    }
    layout->addLayout(row);
    return out;
}

std::optional<QString> code_of(const ClassifierOptions &options, const QString &label) {
    // value gives an empty string for a label that is not in the map, so an unknown label and
    // "Unspecified" both end as no classification.
    const QString code = options.codes.value(label);
    return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
}

} // namespace

void ClassificationFields::build(QWidget *parent, QFormLayout *form, const ClassifierOptions &type_options,
                                 const ClassifierOptions &goal_options) {
    // Kept as copies because choice() translates the selected labels back to codes after the
    // constructor's arguments are gone.
    types = type_options;
    goals = goal_options;
    for (ClassifierOptions *options : {&types, &goals}) {
        // An empty list gets one entry, so the box is never blank. Its empty code makes code_of
        // return nothing. Lists that have labels are left as they are.
        if (!options->labels.isEmpty()) continue;
        options->labels << QStringLiteral("Unspecified");
        options->codes.insert(QStringLiteral("Unspecified"), QString());
    }
    // The defaults start here: 10k and uncertain. They stay in force unless the user changes them.
    rank = read_only_choice(parent, _rank_choices(), QStringLiteral("10k"));
    form->addRow(QStringLiteral("Rank:"), rank);
    uncertain = new QCheckBox(QStringLiteral("Uncertain rating"), parent);
    uncertain->setChecked(true);
    form->addRow(QString(), uncertain);
    type = read_only_choice(parent, types.labels, QStringLiteral("Unspecified"));
    form->addRow(QStringLiteral("Problem Type:"), type);
    goal = read_only_choice(parent, goals.labels, QStringLiteral("Unspecified"));
    form->addRow(QStringLiteral("Goal:"), goal);
    force = new QCheckBox(QStringLiteral("Force reprocess unchanged records"), parent);
    form->addRow(QString(), force);
}

// Reads the widgets as they stand, so build must have run and the window must still exist. The
// region is passed in because each dialog has its own region box.
ImportChoice ClassificationFields::choice(const QString &region) const {
    ImportChoice c;
    c.region = region;
    c.rating = rating_for_rank_choice(rank->currentText());
    c.rating_uncertain = uncertain->isChecked();
    c.problem_type = code_of(types, type->currentText());
    c.problem_goal = code_of(goals, goal->currentText());
    c.force_reprocess = force->isChecked();
    return c;
}

RegionDialog::RegionDialog(QWidget *parent, const QString &title, const ClassifierOptions &problem_types,
                           const ClassifierOptions &problem_goals)
    : toolkit::TopWindow(parent) {
    setWindowTitle(title);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *form = new QFormLayout;
    // No "auto" entry here, unlike the batch dialog: the files picked in one go all get the region
    // selected.
    region_ = read_only_choice(central, region_codes(), QStringLiteral("corner"));
    form->addRow(QStringLiteral("Problem region:"), region_);
    // The place of this call decides where the shared rows appear in the form, here below the
    // region.
    fields_.build(central, form, problem_types, problem_goals);
    layout->addLayout(form);
    layout->addWidget(
        grey_note(QStringLiteral("For full-board problems, the original player to move is preserved."), central));
    const auto buttons = button_row(layout, central, {QStringLiteral("OK"), QStringLiteral("Cancel")});
    connect(buttons[0], &QPushButton::clicked, this, [this] { accept(); });
    connect(buttons[1], &QPushButton::clicked, this, [this] { cancel(); });
    // Lets Enter confirm the dialog.
    buttons[0]->setDefault(true);
    setCentralWidget(central);
    // The size is worked out before resizing is switched off, and centring comes last because it
    // depends on the final size.
    adjustSize();
    set_resizable(false, false);
    center_on_owner();
}

void RegionDialog::accept() {
    // Must come before destroy_window, since it reads the widgets.
    result_ = fields_.choice(region_->currentText());
    destroy_window();
}

void RegionDialog::cancel() {
    // Clears the result so that the caller gets an empty optional.
    result_.reset();
    destroy_window();
}

BatchImportDialog::BatchImportDialog(QWidget *parent, const QString &format_name,
                                     const ClassifierOptions &problem_types, const ClassifierOptions &problem_goals)
    : toolkit::TopWindow(parent), format_(format_name) {
    // format_ also appears in the folder prompt, the default source name and the source code, so
    // "SGF" and "DGR" archives of one folder are named apart.
    setWindowTitle(QStringLiteral("Batch %1 Import").arg(format_));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *form = new QFormLayout;
    auto *folder_row = new QHBoxLayout;
    folder_ = new QLineEdit(central);
    auto *browse_button = new QPushButton(QStringLiteral("Browse…"), central);
    connect(browse_button, &QPushButton::clicked, this, [this] { browse(); });
    folder_row->addWidget(folder_, 1);
    folder_row->addWidget(browse_button);
    form->addRow(QStringLiteral("Folder:"), folder_row);
    recursive_ = new QCheckBox(QStringLiteral("Include subfolders"), central);
    recursive_->setChecked(true);
    form->addRow(QString(), recursive_);
    // A label, not an input: the code is derived from the folder and can be selected and copied
    // but not typed.
    source_code_ = new QLabel(QStringLiteral("Select a folder"), central);
    source_code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("Source code:"), source_code_);
    source_name_ = new QLineEdit(QStringLiteral("%1 Archive").arg(format_), central);
    form->addRow(QStringLiteral("Source name:"), source_name_);
    // "auto" is put in front of the codes and preselected, so each record of a batch gets its
    // region inferred from its own SGF text unless a fixed one is chosen.
    region_ = read_only_choice(central, QStringList{AUTO_REGION} + region_codes(), AUTO_REGION);
    form->addRow(QStringLiteral("Region:"), region_);
    fields_.build(central, form, problem_types, problem_goals);
    // Left unchecked, so a batch removes no source rows unless the user asks for it.
    remove_missing_ = new QCheckBox(QStringLiteral("Remove source rows no longer present"), central);
    form->addRow(QString(), remove_missing_);
    layout->addLayout(form);
    layout->addWidget(grey_note(format_ == u"DGR"
                                    ? QStringLiteral("The generated SGF and every original DGR family file are "
                                                     "retained in staging.")
                                    : QStringLiteral("Every original SGF is retained in staging, including rejected "
                                                     "files."),
                                central));
    const auto buttons = button_row(layout, central, {QStringLiteral("Import"), QStringLiteral("Cancel")});
    connect(buttons[0], &QPushButton::clicked, this, [this] { accept(); });
    connect(buttons[1], &QPushButton::clicked, this, [this] { cancel(); });
    buttons[0]->setDefault(true);
    setCentralWidget(central);
    // The width is fixed to give the folder path room; the height follows the content.
    resize(560, sizeHint().height());
    set_resizable(false, false);
    center_on_owner();
}

void BatchImportDialog::browse() {
    // Starts in the folder already entered. An empty answer means the prompt was cancelled, and
    // the fields keep their values.
    const QString folder = toolkit::dialogs().ask_directory(this, QStringLiteral("Select %1 Folder").arg(format_),
                                                            folder_->text().trimmed());
    if (folder.isEmpty()) return;
    folder_->setText(folder);
    source_code_->setText(_archive_source_code(format_, folder));
    // Replaces the source name, including one typed by hand before the folder was chosen.
    source_name_->setText(format_ + QStringLiteral(" — ") + _short_source_path(folder, 1));
}

void BatchImportDialog::accept() {
    const QString folder = folder_->text().trimmed();
    const bool exists = !folder.isEmpty() && QFileInfo(folder).isDir();
    // The folder may have been typed without Browse, or changed after it, so the code is derived
    // again here. The label must be up to date before result_ is filled, because the source code
    // is read from it.
    source_code_->setText(exists ? _archive_source_code(format_, folder) : QStringLiteral("Select a folder"));
    const QString title = QStringLiteral("Batch %1 Import").arg(format_);
    // Each failed check shows a warning and returns with the window still open, so the user can
    // correct the input without losing the rest.
    if (!exists) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("Select an existing folder."));
        return;
    }
    const QString name = source_name_->text().trimmed();
    if (name.isEmpty()) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("Source code and name are required."));
        return;
    }
    // The folder goes in as entered, apart from the trimmed spaces; links in it are resolved
    // later, during the import. As in RegionDialog, the widgets are read before the window goes.
    result_ = BatchImportChoice{folder,
                                recursive_->isChecked(),
                                source_code_->text(),
                                name,
                                fields_.choice(region_->currentText()),
                                remove_missing_->isChecked()};
    destroy_window();
}

void BatchImportDialog::cancel() {
    // Whatever was entered is dropped; no part of it reaches the import.
    result_.reset();
    destroy_window();
}

} // namespace eklo::problems
