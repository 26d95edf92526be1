// The structure editor's window, tree, form and structure edits; the layout tools are in
// book_structure_editor_tools.cpp, the user templates in book_structure_editor_templates.cpp and the
// JSON files in book_structure_editor_files.cpp.
#include "eklo_book/layouts/widgets/book_structure_editor.h"

#include "eklo_core/error_text.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace eklo::book::layouts {

namespace {

const QString TITLE = QStringLiteral("Book Structure");
// The texts double as the stored values: fill_form looks them up in the box and form_values reads
// them back unchanged.
const QStringList START_ON = {QStringLiteral("next_page"), QStringLiteral("odd_page"), QStringLiteral("recto"),
                              QStringLiteral("continuous")};

// Long JSON lines scroll sideways instead of wrapping. The minimum height is nine lines of the
// box's own font plus 12 pixels for the frame.
QPlainTextEdit *json_box(QWidget *parent) {
    auto *box = new QPlainTextEdit(parent);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setMinimumHeight(9 * box->fontMetrics().lineSpacing() + 12);
    return box;
}

// findText gives -1 for a text that is not in the list, which clears the choice, and currentText
// is then empty.
void choose_text(QComboBox *choice, const QString &text) { choice->setCurrentIndex(choice->findText(text)); }

} // namespace

// The editor works on its own copy of the book. Edits stay in book_ until accept() passes a copy
// to on_accept_, so closing with Cancel leaves the caller's book as it was.
BookStructureEditor::BookStructureEditor(QWidget *parent, const BookPlan &book, LayoutDefinition definition,
                                         QHash<QString, int> preview_counts, QVariantMap source_context,
                                         AcceptPlan on_accept)
    : toolkit::TopWindow(parent), book_(book), definition_(std::move(definition)),
      preview_counts_(std::move(preview_counts)), source_context_(std::move(source_context)),
      on_accept_(std::move(on_accept)) {
    setWindowTitle(QStringLiteral("Book Structure - %1").arg(book_.title));
    resize(1180, 760);
    set_min_size(900, 600);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);

    // The tools in two rows so that every one shows at the least width; each row folds what does
    // not fit into its extension menu.
    QToolBar *tools = nullptr;
    // Starts a new row by pointing tools at a fresh toolbar. The tool helper below holds that
    // pointer by reference and adds to the latest row, so a row has to be started before its first
    // tool.
    const auto tool_row = [&] {
        tools = new QToolBar(central);
        tools->setMovable(false);
        tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
        column->addWidget(tools);
    };
    // The tools that open a window return it; the button needs no result.
    const auto tool = [&](const QString &text, auto action) {
        auto *b = new QToolButton(tools);
        b->setText(text);
        // The inner call drops any result, which lets members returning a window, a bool or
        // nothing share this helper.
        connect(b, &QToolButton::clicked, this, [this, action] { (this->*action)(); });
        tools->addWidget(b);
    };
    tool_row();
    tool(QStringLiteral("Add Chapter"), &BookStructureEditor::add_chapter);
    tool(QStringLiteral("Add Section"), &BookStructureEditor::add_section);
    tool(QStringLiteral("Add Content"), &BookStructureEditor::add_content);
    tool(QStringLiteral("Delete"), &BookStructureEditor::delete_selected);
    tools->addSeparator();
    tool(QStringLiteral("Import JSON..."), &BookStructureEditor::import_json);
    tool(QStringLiteral("Export JSON..."), &BookStructureEditor::export_json);
    tool(QStringLiteral("Preview"), &BookStructureEditor::preview);
    tool(QStringLiteral("Preflight..."), &BookStructureEditor::preflight);
    tool(QStringLiteral("Export PDF Proof..."), &BookStructureEditor::export_pdf_proof);
    tool_row();
    tool(QStringLiteral("Edit Page Geometry..."), &BookStructureEditor::edit_page_geometry);
    tool(QStringLiteral("Book Styles..."), &BookStructureEditor::edit_book_styles);
    tool(QStringLiteral("Layout Rules..."), &BookStructureEditor::edit_layout_rules);
    tool(QStringLiteral("Compare Layouts..."), &BookStructureEditor::compare_layouts);
    library_ = new QToolButton(tools);
    library_->setText(QStringLiteral("Template Library"));
    // A click opens the menu at once; the button has no action of its own.
    library_->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership, so the menu is made a child of the button and goes with it.
    auto *menu = new QMenu(library_);
    menu->addAction(QStringLiteral("Save Current as Template..."), this, [this] { save_current_as_template(); });
    menu->addAction(QStringLiteral("Manage User Templates..."), this, [this] { manage_user_templates(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Extract from Current Book..."), this, [this] { extract_from_current_book(); });
    library_->setMenu(menu);
    tools->addWidget(library_);

    auto *split = new toolkit::SplitPane(Qt::Horizontal, central);
    tree_ = new toolkit::TreeTable({{QStringLiteral("type"), QStringLiteral("Content type"), 135},
                                    {QStringLiteral("template"), QStringLiteral("Template override"), 210}},
                                   true, split);
    tree_->set_heading(QStringLiteral("#0"), QStringLiteral("Title / ID"));
    tree_->setColumnWidth(0, 310);
    tree_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    tree_->set_select_mode(toolkit::SelectMode::Browse);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The tree and the form share the width three to two.
    split->add(tree_, 3);

    auto *form = new QWidget(split);
    auto *grid = new QGridLayout(form);
    int row = 0;
    // Label and widget go into the same row, and only the second call moves the counter on. The
    // widget spans columns 1 and 2; the rows with a button use column 2 for it.
    const auto field = [&](const QString &label, QWidget *widget) {
        grid->addWidget(new QLabel(label, form), row, 0);
        grid->addWidget(widget, row++, 1, 1, 2);
    };
    id_ = new QLineEdit(form);
    field(QStringLiteral("ID:"), id_);
    title_ = new QLineEdit(form);
    field(QStringLiteral("Title:"), title_);
    // The entries are the stored names of the kinds, so that fill_form can find a row's kind by
    // its text.
    content_type_ = new QComboBox(form);
    for (ContentKind kind :
         {ContentKind::TEXT, ContentKind::PROBLEMS, ContentKind::PROBLEM_ANSWERS, ContentKind::GAME_COLLECTION,
          ContentKind::GAME_STORYBOARD, ContentKind::POSITION_ANALYSIS, ContentKind::DIAGRAM_GROUP,
          ContentKind::ARTICLE, ContentKind::MIXED, ContentKind::MANUAL_PAGE})
        content_type_->addItem(content_kind_value(kind));
    field(QStringLiteral("Content type:"), content_type_);
    template_ = new QComboBox(form);
    field(QStringLiteral("Template override:"), template_);
    start_on_ = new QComboBox(form);
    start_on_->addItems(START_ON);
    field(QStringLiteral("Chapter starts on:"), start_on_);
    // Leaves the row counter alone, because the Configure button shares this row.
    grid->addWidget(new QLabel(QStringLiteral("Source JSON:"), form), row, 0, 1, 2);
    auto *configure = new QPushButton(QStringLiteral("Configure Source..."), form);
    connect(configure, &QPushButton::clicked, this, [this] { configure_source(); });
    grid->addWidget(configure, row++, 2, Qt::AlignRight);
    source_ = json_box(form);
    grid->addWidget(source_, row, 0, 1, 3);
    // Both JSON boxes get a stretch of 1 and so divide the spare height evenly.
    grid->setRowStretch(row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Options JSON:"), form), row++, 0, 1, 3);
    options_ = json_box(form);
    grid->addWidget(options_, row, 0, 1, 3);
    grid->setRowStretch(row++, 1);
    auto *apply = new QPushButton(QStringLiteral("Apply Changes"), form);
    connect(apply, &QPushButton::clicked, this, [this] { apply_changes(); });
    grid->addWidget(apply, row++, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    split->add(form, 2);
    column->addWidget(split, 1);

    auto *footer = new QHBoxLayout;
    status_ = new QLabel(QStringLiteral("Select a chapter, section, or content unit."), central);
    footer->addWidget(status_, 1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), central);
    connect(cancel, &QPushButton::clicked, this, [this] { destroy_window(); });
    footer->addWidget(cancel);
    // The label tells what accepting does: with a callback the plan is handed over to be saved,
    // without one the window simply closes.
    accept_ = new QPushButton(on_accept_ ? QStringLiteral("Save to Book") : QStringLiteral("Use Structure"), central);
    connect(accept_, &QPushButton::clicked, this, [this] { accept(); });
    footer->addWidget(accept_);
    column->addLayout(footer);
    setCentralWidget(central);

    // The order of these last steps matters. rebuild_tree() ends by filling the form, which needs
    // the template choices in place to show an override, and the status label to write to.
    refill_template_choices();
    tree_->on_select(this, [this] {
        // While no valid row is selected the form keeps its content.
        if (const auto path = selected()) fill_form(*path);
    });
    // Selects the book row, which replaces the status text set above.
    rebuild_tree();
}

// Searches all descendants, so it finds tool buttons and push buttons alike, and returns the first
// with exactly this text or null. The entries of the Template Library menu are actions, not
// buttons, and are not found.
QAbstractButton *BookStructureEditor::button(const QString &text) const {
    for (QAbstractButton *b : findChildren<QAbstractButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

void BookStructureEditor::set_status(const QString &text) { status_->setText(text); }

// Clearing also drops the current choice, so the form has to be filled again afterwards to show
// the row's override. The blank first entry stands for no override.
void BookStructureEditor::refill_template_choices() {
    template_->clear();
    template_->addItem(QString());
    for (const PageTemplate &t : definition_.page_templates) template_->addItem(t.id);
}

// Translates the selected tree row into a position in the book. The position is checked against
// book_ again, because the book may have changed since rows_ was filled; a row that no longer
// exists counts as no selection.
std::optional<StructurePath> BookStructureEditor::selected() const {
    const QStringList selection = tree_->selection();
    if (selection.isEmpty()) return std::nullopt;
    const auto it = rows_.constFind(selection.first());
    if (it == rows_.constEnd() || !it->exists_in(book_)) return std::nullopt;
    return *it;
}

// Brings the tree in line with book_ after a structural change. Rows are collected per parent,
// inserted, expanded, and then one row is selected, which fills the form as well. rows_ is rebuilt
// in the same pass so that each row id leads back to its path.
void BookStructureEditor::rebuild_tree(const std::optional<StructurePath> &select_path) {
    tree_->clear_rows();
    rows_.clear();
    const std::vector<StructurePath> paths = structure_rows(book_);
    rows_.reserve(qsizetype(paths.size()));
    // Rows go in per parent in one call each: children follow their parent in tree order.
    QHash<QString, QList<toolkit::TreeTable::NewRow>> children;
    // QHash keeps no order, so the parents are listed here as they first appear. A parent's own
    // row is then inserted before its children: top level, book, first chapter, and so on.
    QStringList parents;
    for (const StructurePath &path : paths) {
        const StructureRowText text = structure_row_text(book_, path);
        // Stays empty for the book row, which goes to the top level.
        QString parent;
        if (path.kind == StructureRowKind::Chapter) parent = StructurePath::book().row_id();
        else if (path.kind == StructureRowKind::Section) parent = StructurePath::of_chapter(path.chapter).row_id();
        else if (path.kind == StructureRowKind::Unit)
            parent = StructurePath::of_section(path.chapter, path.section).row_id();
        const QString id = path.row_id();
        rows_.insert(id, path);
        // Must come before the next line, since operator[] creates the entry and contains() would
        // then be true.
        if (!children.contains(parent)) parents << parent;
        children[parent].append({id, text.text, {text.content_type, text.template_override}, {}});
    }
    for (const QString &parent : parents) tree_->insert_rows(parent, -1, children.value(parent));
    tree_->expandAll();
    // The book row is the fallback when no path is given or the given one is gone, as after a
    // deletion.
    StructurePath target = StructurePath::book();
    if (select_path && select_path->exists_in(book_)) target = *select_path;
    select(target);
}

// Makes the row current, scrolls to it and fills the form. A path that is not in the book leads to
// the book row, so callers need not check it.
void BookStructureEditor::select(const StructurePath &path) {
    const StructurePath target = path.exists_in(book_) ? path : StructurePath::book();
    const QString id = target.row_id();
    // Set without notifying the on_select handler, because the form is filled directly at the end.
    tree_->selection_set({id}, toolkit::Notify::No);
    tree_->setCurrentItem(tree_->row(id));
    tree_->setFocus();
    tree_->see(id);
    fill_form(target);
}

// Overwrites the whole form from book_, including text that was typed but not applied. It also
// sets the status, so a caller with a message of its own has to set it afterwards.
void BookStructureEditor::fill_form(const StructurePath &path) {
    const StructureForm form = structure_form(book_, path);
    id_->setText(form.id);
    title_->setText(form.title);
    choose_text(content_type_, form.content_type);
    choose_text(template_, form.template_override);
    choose_text(start_on_, form.start_on);
    source_->setPlainText(form.source_json);
    options_->setPlainText(form.options_json);
    set_status(QStringLiteral("Editing %1: %2").arg(structure_kind_value(path.kind), form.id));
}

// The values are positional and all of them strings, so their order has to follow the fields of
// StructureForm; the compiler would not notice two being swapped.
StructureForm BookStructureEditor::form_values() const {
    return {id_->text(),
            title_->text(),
            content_type_->currentText(),
            template_->currentText(),
            start_on_->currentText(),
            source_->toPlainText(),
            options_->toPlainText()};
}

// Writes the form into the selected row and returns whether that worked. Nothing selected gives
// false without a message. On an error the tree is not rebuilt, so the typed text stays in the
// form to be corrected.
bool BookStructureEditor::apply_changes() {
    const std::optional<StructurePath> path = selected();
    if (!path) return false;
    try {
        apply_structure_form(book_, definition_, *path, form_values());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, core::error_text(e));
        return false;
    }
    // The path is a position, not an id, so it still finds the row when the id was just changed.
    rebuild_tree(path);
    // Comes after the rebuild, which writes its own "Editing" status.
    set_status(QStringLiteral("Changes applied."));
    return true;
}

// Keeps cancelling apart from an empty answer: a cancelled dialog gives nullopt, while an answer
// of spaces gives an empty string.
std::optional<QString> BookStructureEditor::ask_identity_text(const QString &prompt, const QString &initial) {
    const std::optional<QString> answer = toolkit::dialogs().ask_string(this, TITLE, prompt, initial);
    if (!answer) return std::nullopt;
    return answer->trimmed();
}

// A cancelled or empty id adds nothing. A cancelled or empty title does not stop the addition; the
// id is used instead, so the id "c1" alone gives a chapter titled "c1".
void BookStructureEditor::add_chapter() {
    const std::optional<QString> id = ask_identity_text(QStringLiteral("New chapter ID:"));
    if (!id || id->isEmpty()) return;
    const std::optional<QString> title = ask_identity_text(QStringLiteral("New chapter title:"));
    book_.chapters.push_back(Chapter{.id = *id, .title = title && !title->isEmpty() ? *title : *id});
    // The new chapter is the last one, so its index is the new size less one.
    rebuild_tree(StructurePath::of_chapter(int(book_.chapters.size()) - 1));
}

void BookStructureEditor::add_section() {
    // The chapter is derived from the current selection; without one there is nowhere to put the
    // section, and the user is told before any question is asked.
    const std::optional<int> chapter = target_chapter(book_, selected());
    if (!chapter) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("Select a chapter first."));
        return;
    }
    const std::optional<QString> id = ask_identity_text(QStringLiteral("New section ID:"));
    if (!id || id->isEmpty()) return;
    const std::optional<QString> title = ask_identity_text(QStringLiteral("New section title:"));
    auto &sections = book_.chapters[size_t(*chapter)].sections;
    // An empty title falls back to the id, as for chapters.
    sections.push_back(Section{.id = *id, .title = title && !title->isEmpty() ? *title : *id});
    rebuild_tree(StructurePath::of_section(*chapter, int(sections.size()) - 1));
}

// Adds a unit to the section derived from the selection. Only an id is asked for: the unit starts
// as text with a preview count of 1, and its kind and source are then set in the form, which the
// rebuild opens on the new row.
void BookStructureEditor::add_content() {
    const std::optional<StructurePath> section = target_section(selected());
    if (!section) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("Select a section first."));
        return;
    }
    const std::optional<QString> id = ask_identity_text(QStringLiteral("New content unit ID:"));
    if (!id || id->isEmpty()) return;
    auto &units = book_.chapters[size_t(section->chapter)].sections[size_t(section->section)].units;
    units.push_back(
        ContentUnit{.id = *id, .kind = ContentKind::TEXT, .source = {{QStringLiteral("preview_count"), 1}}});
    rebuild_tree(StructurePath::of_unit(section->chapter, section->section, int(units.size()) - 1));
}

// Removes the selected row after a confirmation. The book row can't be deleted, as the tree and
// the fallback in select() depend on it.
void BookStructureEditor::delete_selected() {
    const std::optional<StructurePath> path = selected();
    if (!path || path->kind == StructureRowKind::Book) return;
    // Read from the book, not from the form, so the question names the stored id even if the field
    // was edited.
    const QString id = structure_form(book_, *path).id;
    if (!toolkit::dialogs().ask_yes_no(this, TITLE,
                                       QStringLiteral("Delete %1 '%2'?").arg(structure_kind_value(path->kind), id)))
        return;
    remove_structure_row(book_, *path);
    // Without a path the selection returns to the book row, since the deleted position may now
    // belong to the next sibling.
    rebuild_tree();
}

// Applies the form first, so edits to the selected row are not lost on saving, and a form that
// can't be applied keeps the window open.
void BookStructureEditor::accept() {
    if (!apply_changes()) return;
    if (on_accept_) {
        try {
            // The callback gets a copy of its own. If it throws, the error is shown and the window
            // stays open with all edits, so saving can be tried again.
            on_accept_(BookPlan(book_));
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(this, QStringLiteral("Save Book Structure"), core::error_text(e));
            return;
        }
    }
    destroy_window();
}

// Opens the editor without waiting for it: the call returns at once, and the result arrives later
// through on_accept. The returned pointer leads to the open window, which Cancel and a successful
// accept end through destroy_window().
BookStructureEditor *show_book_structure_editor(QWidget *parent, const BookPlan &book,
                                                const LayoutDefinition &definition,
                                                const QHash<QString, int> &preview_counts,
                                                const QVariantMap &source_context,
                                                BookStructureEditor::AcceptPlan on_accept) {
    auto *editor = new BookStructureEditor(parent, book, definition, preview_counts, source_context,
                                           std::move(on_accept));
    editor->show();
    return editor;
}

} // namespace eklo::book::layouts
