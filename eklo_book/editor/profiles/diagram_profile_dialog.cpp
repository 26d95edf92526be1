/*
 * Builds the windows for editing a book's diagram caption rules, pinning captions to frames on a
 * PDF page, and inserting a diagram token into text. The profile window edits a working JSON copy,
 * profile_, and compares it with the snapshot unchanged_ to decide whether closing needs a
 * question. Its form shows one type at a time, so flush() has to copy the widgets back into
 * profile_ before the scope or type changes or the profile is checked or saved. scope_ is 0 for
 * the book rules and n for sections_[n - 1]; a section without its own entry shows the book's
 * types read-only. The page label window writes into the profile it is given, while choose_caption
 * works from the stored profile.
 */
#include "eklo_book/editor/profiles/diagram_profile_dialog.h"

#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/profiles/caption_placement.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

namespace eklo::book::editor::diagram_profile_dialog {

namespace dp = diagram_profiles;

namespace {

const QString PROFILE_TITLE = QStringLiteral("Diagram profile");
const QString HELP = QStringLiteral(
    "Use one placeholder: {number} = 12 / 17б / A; {LETTER} = A / Б; {letter} = a / б.\n"
    "The | means OR: number|LETTER / number|letter sets letter case;\n"
    "number|LETTER|letter preserves it. Numeric suffixes (17б) stay unchanged.\n"
    "Omit for Number = none. Include the caption prefix in Aliases.\n"
    "Optional / none: the printed label may be empty.\n"
    "Text links: all = every mention; first = first mention; manual = Dia button.\n"
    "Numbering: book = throughout the book; chapter = restarts in each selected H1/H2 section.");

QComboBox *choice(QWidget *parent, const QStringList &items) {
    auto *box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

// Decodes what() as UTF-8, so Cyrillic in a message reaches the dialogs intact.
QString error_text(const std::exception &e) { return QString::fromUtf8(e.what()); }

QJsonArray chapter_ranges(const QList<store::Section> &sections) {
    QJsonArray ranges;
    for (const store::Section &s : sections) ranges.append(s.to_json());
    return ranges;
}

} // namespace

// A page_frames callback in the host takes precedence, and the profile argument is then not used.
// Otherwise the targets of the book are loaded and filtered down to the requested page, so this
// path costs a load on each call. The result is empty when the page has no targets.
QList<PageFrame> book_page_frames(const ProfileHost &host, int page, const std::optional<QJsonObject> &profile) {
    if (host.page_frames) return host.page_frames(page);
    TargetsSource source;
    source.book_id = host.book_id;
    source.profile = profile;
    QList<PageFrame> frames;
    for (const BookTarget &target : load_book_targets(source, 0, false).targets)
        if (target.page == page) frames.append({target.position, target.link_id, target.title});
    return frames;
}

DiagramProfileDialog::DiagramProfileDialog(QWidget *parent, ProfileHost host)
    : toolkit::TopWindow(parent), host_(std::move(host)) {
    store::ProfileViewer v = viewer();
    profile_ = store::load(v, true).value_or(dp::defaults());
    dp::validate(profile_);
    // A profile without this key is treated as grouped by H1.
    const int level = profile_.value("section_heading_level").toInt(1);
    sections_ = store::chapters(v, level);
    // The stored ranges are replaced by ones computed from the current contents. This comes before
    // the snapshot below, so refreshed page ranges by themselves do not count as an edit when the
    // window closes.
    profile_["chapter_ranges"] = chapter_ranges(sections_);
    unchanged_ = profile_;

    setWindowTitle(QStringLiteral("Diagram profile / Book %1").arg(host_.book_id));
    resize(1030, 820);
    set_min_size(920, 780);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *top = new QHBoxLayout;
    enabled_box = new QCheckBox(QStringLiteral("Use this profile for text and diagrams"), central);
    enabled_box->setChecked(profile_.value("enabled").toBool(true));
    top->addWidget(enabled_box);
    top->addStretch(1);
    auto *save_button = new QPushButton(QStringLiteral("Save profile"), central);
    top->addWidget(save_button);
    layout->addLayout(top);

    auto *grouping = new QHBoxLayout;
    grouping->addWidget(new QLabel(QStringLiteral("Diagram grouping profile:"), central));
    grouping_choice = choice(central, {QStringLiteral("Chapters (H1)"), QStringLiteral("Paragraphs (H2)")});
    // Item 0 stands for level 1 and item 1 for level 2; the activated handler turns the index back
    // into a level by adding 1.
    grouping_choice->setCurrentIndex(level == 2 ? 1 : 0);
    grouping->addWidget(grouping_choice);
    grouping->addStretch(1);
    layout->addLayout(grouping);

    auto *scope_row = new QHBoxLayout;
    scope_choice = new QComboBox(central);
    scope_row->addWidget(scope_choice, 1);
    customize_button = new QPushButton(QStringLiteral("Customize section"), central);
    inherit_button = new QPushButton(QStringLiteral("Inherit book rules"), central);
    scope_row->addWidget(customize_button);
    scope_row->addWidget(inherit_button);
    layout->addLayout(scope_row);
    status_ = new QLabel(central);
    layout->addWidget(status_);
    auto *preset = new QPushButton(QString::fromUtf8("Пресет: Диаграмма N / Д. N — сквозная нумерация книги"), central);
    layout->addWidget(preset, 0, Qt::AlignLeft);

    auto *panes = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    types_ = new QTreeWidget(central);
    types_->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Standard caption")});
    types_->setRootIsDecorated(false);
    types_->setSelectionMode(QAbstractItemView::SingleSelection);
    left->addWidget(types_, 1);
    auto *type_buttons = new QHBoxLayout;
    add_button = new QPushButton(QStringLiteral("Add type"), central);
    remove_button = new QPushButton(QStringLiteral("Remove type"), central);
    type_buttons->addWidget(add_button);
    type_buttons->addWidget(remove_button);
    left->addLayout(type_buttons);
    panes->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    auto *form = new QFormLayout;
    id_field = new QLineEdit(central);
    // The ID stays read-only because flush() finds the edited type by it and page labels store it
    // as type_id. rebuild() leaves this field out when it enables the form.
    id_field->setEnabled(false);
    name_field = new QLineEdit(central);
    caption_field = new QLineEdit(central);
    role_choice = choice(central, dp::ROLES);
    // The item texts of this box and of the other fixed choices are the values flush() writes into
    // the profile, so rewording an item changes the stored data and not just the screen.
    number_choice = choice(central, {QStringLiteral("required"), QStringLiteral("optional"), QStringLiteral("none")});
    numbering_choice = choice(central, {QStringLiteral("book"), QStringLiteral("chapter")});
    links_choice = choice(central, {QStringLiteral("all"), QStringLiteral("first"), QStringLiteral("manual")});
    relation_choice = choice(central, dp::RELATIONS);
    aliases_field = new QLineEdit(central);
    style_choice = choice(central, dp::TEXT_STYLES);
    form->addRow(QStringLiteral("Stable type ID"), id_field);
    form->addRow(QStringLiteral("Type name"), name_field);
    form->addRow(QStringLiteral("Caption template"), caption_field);
    form->addRow(QStringLiteral("Meaning"), role_choice);
    form->addRow(QStringLiteral("Number: required / optional / none"), number_choice);
    form->addRow(QStringLiteral("Numbering scope"), numbering_choice);
    form->addRow(QStringLiteral("Text links"), links_choice);
    form->addRow(QStringLiteral("Relation hint"), relation_choice);
    form->addRow(QStringLiteral("Aliases (semicolon separated)"), aliases_field);
    form->addRow(QStringLiteral("Text style"), style_choice);
    right->addLayout(form);
    right->addWidget(new QLabel(QStringLiteral("Caption label:"), central));
    auto *placeholders = new QGridLayout;
    for (qsizetype i = 0; i < dp::CAPTION_PLACEHOLDERS.size(); ++i) {
        const QString placeholder = dp::CAPTION_PLACEHOLDERS[i];
        auto *button = new QPushButton(placeholder, central);
        // Three buttons to a row: index 4 lands in row 1, column 1.
        placeholders->addWidget(button, int(i / 3), int(i % 3));
        placeholder_buttons << button;
        // The placeholder is captured by value because the loop variable is gone by the time the
        // button is clicked.
        connect(button, &QPushButton::clicked, this, [this, placeholder] { insert_placeholder(placeholder); });
    }
    right->addLayout(placeholders);
    auto *help = new QLabel(HELP, central);
    help->setWordWrap(true);
    right->addWidget(help);
    right->addStretch(1);
    panes->addLayout(right, 1);
    layout->addLayout(panes, 1);

    auto *test = new QGroupBox(QStringLiteral("Test recognition — changes here do not write book text"), central);
    auto *test_layout = new QHBoxLayout(test);
    sample_field = new QLineEdit(QString::fromUtf8("Д. 12; Фигура. 3; Базовая Диа. 1; Ответ 17б"), test);
    test_layout->addWidget(sample_field, 1);
    auto *check_button = new QPushButton(QStringLiteral("Check"), test);
    test_layout->addWidget(check_button);
    layout->addWidget(test);
    result_ = new QLabel(central);
    result_->setWordWrap(true);
    layout->addWidget(result_);

    auto *footer = new QHBoxLayout;
    auto *labels_button = new QPushButton(QString::fromUtf8("Label diagrams on current page…"), central);
    footer->addWidget(labels_button);
    footer->addWidget(new QLabel(QStringLiteral("Section overrides inherit all types until customized. SGF trees are "
                                                "not changed by profile edits."),
                                 central),
                      1);
    layout->addLayout(footer);
    setCentralWidget(central);

    connect(save_button, &QPushButton::clicked, this, [this] { save_profile(); });
    // activated is emitted for a choice made by the user, not for setCurrentIndex. The methods
    // below can therefore move this box and the scope box from code without starting these
    // handlers again.
    connect(grouping_choice, &QComboBox::activated, this, [this](int index) { change_grouping(index + 1); });
    connect(scope_choice, &QComboBox::activated, this, [this](int index) { choose_scope(index); });
    connect(customize_button, &QPushButton::clicked, this, [this] { customize_section(); });
    connect(inherit_button, &QPushButton::clicked, this, [this] { inherit_book_rules(); });
    connect(preset, &QPushButton::clicked, this, [this] { apply_preset(); });
    // Unlike activated, currentItemChanged also fires when code fills, clears or moves the list.
    // loading_ filters out those changes, and the null check covers a list that has lost its
    // current item.
    connect(types_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!loading_ && item) select_type(types_->indexOfTopLevelItem(item));
    });
    connect(add_button, &QPushButton::clicked, this, [this] { add_type(); });
    connect(remove_button, &QPushButton::clicked, this, [this] { remove_type(); });
    connect(check_button, &QPushButton::clicked, this, [this] { check(); });
    connect(labels_button, &QPushButton::clicked, this, [this] { label_current_page(); });
    // The window is destroyed only when close_action() agrees; a cancelled question or a failed
    // save leaves it open with the edits intact.
    on_close_request([this] {
        if (close_action()) destroy_window();
    });
    // Both calls need the finished widgets. The scope box is filled first, then rebuild() fills
    // the type list and shows the first type in the form.
    rebuild_scope_choices();
    rebuild();
}

store::ProfileViewer DiagramProfileDialog::viewer() const {
    return {host_.book_id, host_.settings_manager, host_.document_pages, {}};
}

QStringList DiagramProfileDialog::scope_names() const {
    QStringList names;
    for (int i = 0; i < scope_choice->count(); ++i) names << scope_choice->itemText(i);
    return names;
}

QString DiagramProfileDialog::status_text() const { return status_->text(); }
QString DiagramProfileDialog::result_text() const { return result_->text(); }

QList<std::pair<QString, QString>> DiagramProfileDialog::listed_types() const {
    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < types_->topLevelItemCount(); ++i)
        rows.append({types_->topLevelItem(i)->text(0), types_->topLevelItem(i)->text(1)});
    return rows;
}

// Finds the selected section's own entry in "chapters" by ID, since the order there need not match
// sections_. Empty means either the book scope or a section that inherits, so callers that must
// tell these apart also test scope_. Going through toVariant lets an ID stored as the number 3
// match the text "3".
std::optional<int> DiagramProfileDialog::override_index() const {
    if (scope_ == 0) return std::nullopt;
    const QString id = sections_.value(scope_ - 1).id;
    const QJsonArray chapters = profile_.value("chapters").toArray();
    for (int i = 0; i < chapters.size(); ++i)
        if (chapters[i].toObject().value("id").toVariant().toString() == id) return i;
    return std::nullopt;
}

bool DiagramProfileDialog::editable() const { return scope_ == 0 || override_index().has_value(); }

// An inheriting section falls back to the whole profile, which is how the book's types come to be
// listed for it.
QJsonObject DiagramProfileDialog::scope_object() const {
    if (const auto i = override_index()) return profile_.value("chapters").toArray().at(*i).toObject();
    return profile_;
}

QJsonArray DiagramProfileDialog::scope_types() const { return scope_object().value("types").toArray(); }

// Qt's JSON values are copies, so a changed type list has to be put back level by level: into the
// section, the section into the array, the array into profile_. For an inheriting section neither
// branch applies, which keeps a stray call from altering the book rules.
void DiagramProfileDialog::set_scope_types(const QJsonArray &types) {
    if (const auto i = override_index()) {
        QJsonArray chapters = profile_.value("chapters").toArray();
        QJsonObject section = chapters.at(*i).toObject();
        section["types"] = types;
        chapters[*i] = section;
        profile_["chapters"] = chapters;
    } else if (scope_ == 0) {
        profile_["types"] = types;
    }
}

// Item 0 is the book and item n is sections_[n - 1], the same numbering scope_ uses. A section
// with first page 12 and last page 40 is listed with "(12–40)" after its name.
void DiagramProfileDialog::rebuild_scope_choices() {
    scope_choice->clear();
    scope_choice->addItem(QStringLiteral("Book defaults"));
    for (const store::Section &s : sections_)
        scope_choice->addItem(QString::fromUtf8("%1 (%2–%3)").arg(s.name).arg(s.first).arg(s.last));
    // Keeps the index inside the list: with three sections there are four items, so 3 is the
    // highest that can be selected.
    scope_choice->setCurrentIndex(std::min(scope_, int(scope_choice->count()) - 1));
}

// Refills the type list for the current scope and sets what may be edited. Edits still sitting in
// the form are dropped, so callers that want to keep them call flush() first.
void DiagramProfileDialog::rebuild() {
    // This must come before select_type(0) below, which starts with a flush. A customized section
    // begins with the same type IDs as the book, so a leftover ID would let the old form contents
    // overwrite the type of that ID in the newly shown scope.
    shown_type_.clear();
    loading_ = true;
    types_->clear();
    const QJsonArray types = scope_types();
    for (const QJsonValue &value : types) {
        const QJsonObject type = value.toObject();
        auto *item = new QTreeWidgetItem(types_, {type.value("name").toString(), type.value("caption").toString()});
        item->setData(0, Qt::UserRole, type.value("id").toString());
    }
    const bool can_edit = editable();
    add_button->setEnabled(can_edit);
    remove_button->setEnabled(can_edit);
    for (QPushButton *button : placeholder_buttons) button->setEnabled(can_edit);
    for (QWidget *field :
         std::initializer_list<QWidget *>{name_field, caption_field, aliases_field, role_choice, number_choice,
                                          numbering_choice, links_choice, relation_choice, style_choice})
        field->setEnabled(can_edit);
    // The two buttons exclude each other: a section that inherits can be customized, one with its
    // own entry can go back to inheriting, and the book scope offers neither.
    customize_button->setEnabled(scope_ > 0 && !can_edit);
    inherit_button->setEnabled(scope_ > 0 && can_edit);
    status_->setText(scope_ == 0 ? QStringLiteral("Book rules")
                     : can_edit  ? QStringLiteral("Section override")
                                 : QString::fromUtf8("Inherited from book — click Customize section to change"));
    loading_ = false;
    // With no types the form keeps its old text, but shown_type_ stays empty and flush() therefore
    // writes nothing.
    if (!types.isEmpty()) select_type(0);
}

// The reverse of flush(), to be changed together with it. Aliases are joined with "; " here and
// split at ";" there, so an alias cannot itself contain a semicolon.
void DiagramProfileDialog::fill_form(const QJsonObject &type) {
    id_field->setText(type.value("id").toString());
    name_field->setText(type.value("name").toString());
    caption_field->setText(type.value("caption").toString());
    QStringList aliases;
    for (const QJsonValue &a : type.value("aliases").toArray()) aliases << a.toString();
    aliases_field->setText(aliases.join(QStringLiteral("; ")));
    role_choice->setCurrentText(type.value("role").toString());
    // The number mode, like the text style below, comes from a helper and not from a direct key
    // lookup, since a type made by add_type() has neither key until the form is first flushed.
    number_choice->setCurrentText(dp::number_mode(type));
    numbering_choice->setCurrentText(type.value("numbering").toString());
    links_choice->setCurrentText(type.value("insertion").toString());
    relation_choice->setCurrentText(type.value("relation").toString());
    style_choice->setCurrentText(dp::text_style(type));
}

// Moves the form to another type. The previous type is flushed first, while shown_type_ still
// names it, and the types are read afterwards so that they include those edits. A row out of range
// ends here with the selection unchanged.
void DiagramProfileDialog::select_type(int row) {
    flush();
    const QJsonArray types = scope_types();
    if (row < 0 || row >= types.size()) return;
    const QJsonObject type = types[row].toObject();
    // Moving the current item emits currentItemChanged, which would call back into this method;
    // loading_ stops that until the form is filled.
    loading_ = true;
    types_->setCurrentItem(types_->topLevelItem(row));
    fill_form(type);
    loading_ = false;
    // Set last, so that shown_type_ names a type only once the widgets really hold its values.
    shown_type_ = type.value("id").toString();
}

// Copies the form into the type whose ID is shown_type_. It does nothing while widgets are being
// filled, when no type is shown, or when the section inherits, so it can be called before any step
// that reads or replaces the profile. Keys without a widget survive, because the existing object
// is changed and not built anew.
void DiagramProfileDialog::flush() {
    if (loading_ || shown_type_.isEmpty() || !editable()) return;
    QJsonArray types = scope_types();
    for (int i = 0; i < types.size(); ++i) {
        QJsonObject type = types[i].toObject();
        if (type.value("id").toString() != shown_type_) continue;
        type["name"] = name_field->text().trimmed();
        type["caption"] = caption_field->text().trimmed();
        type["role"] = role_choice->currentText().trimmed();
        type["number_mode"] = number_choice->currentText().trimmed();
        type["numbering"] = numbering_choice->currentText().trimmed();
        type["insertion"] = links_choice->currentText().trimmed();
        type["relation"] = relation_choice->currentText().trimmed();
        type["text_style"] = style_choice->currentText().trimmed();
        QJsonArray aliases;
        // Blank pieces are skipped: "Dia; ; Д." gives the two aliases "Dia" and "Д.".
        for (const QString &alias : aliases_field->text().split(u';'))
            if (!alias.trimmed().isEmpty()) aliases.append(alias.trimmed());
        type["aliases"] = aliases;
        types[i] = type;
        // List rows are in the same order as the types, so the row can be updated in place. A
        // rebuild here would reset the selection to the first type.
        if (QTreeWidgetItem *item = types_->topLevelItem(i)) {
            item->setText(0, type.value("name").toString());
            item->setText(1, type.value("caption").toString());
        }
    }
    set_scope_types(types);
}

// The flush has to run before scope_ changes, because it writes to whichever scope is current; the
// other way round, the edits would go to the newly chosen section.
void DiagramProfileDialog::choose_scope(int index) {
    flush();
    scope_ = std::clamp(index, 0, int(sections_.size()));
    scope_choice->setCurrentIndex(scope_);
    rebuild();
}

// Gives an inheriting section its own entry, starting from the book's types. From then on, later
// edits to the book rules no longer reach this section. The guard keeps a section from getting a
// second entry, and override_index() finds the new one through the ID in the section's JSON.
void DiagramProfileDialog::customize_section() {
    if (scope_ == 0 || override_index()) return;
    const store::Section &s = sections_[scope_ - 1];
    QJsonObject section = s.to_json();
    section["types"] = profile_.value("types").toArray(); // JSON values are copies: a deep copy
    QJsonArray chapters = profile_.value("chapters").toArray();
    chapters.append(section);
    profile_["chapters"] = chapters;
    rebuild();
}

// Removes the section's own entry together with its edited types, so there is nothing to flush,
// and then shows the book rules. For the book or an inheriting section it does nothing.
void DiagramProfileDialog::inherit_book_rules() {
    const std::optional<int> i = override_index();
    if (!i) return;
    QJsonArray chapters = profile_.value("chapters").toArray();
    chapters.removeAt(*i);
    profile_["chapters"] = chapters;
    shown_type_.clear();
    scope_ = 0;
    scope_choice->setCurrentIndex(0);
    rebuild();
}

// Regroups the book by H1 or H2 entries. The new sections are fetched and checked before the
// level, sections_ or scope_ is touched, so a level without entries leaves the old grouping in
// force.
void DiagramProfileDialog::change_grouping(int level) {
    const int previous = profile_.value("section_heading_level").toInt(1);
    try {
        flush();
        store::ProfileViewer v = viewer();
        const QList<store::Section> sections = store::chapters(v, level);
        if (sections.isEmpty()) throw core::ValueError(QStringLiteral("No H%1 entries found in Contents.").arg(level));
        profile_["section_heading_level"] = level;
        sections_ = sections;
        profile_["chapter_ranges"] = chapter_ranges(sections_);
        // The old scope_ is an index into the previous section list and means nothing in the new
        // one, so the view returns to the book rules.
        shown_type_.clear();
        scope_ = 0;
        rebuild_scope_choices();
        rebuild();
    } catch (const std::exception &e) {
        // The user's choice has already moved the box, so it is set back: if H2 was picked and the
        // contents have no H2 entries, it shows H1 again.
        grouping_choice->setCurrentIndex(previous == 2 ? 1 : 0);
        toolkit::dialogs().show_error(this, QStringLiteral("Diagram grouping"), error_text(e));
    }
}

// Replaces the working profile with the preset built from it, then shows the first type whose role
// is "diagram". Nothing is stored until the profile is saved.
void DiagramProfileDialog::apply_preset() {
    try {
        flush();
        profile_ = dp::continuous_diagram_preset(profile_);
        enabled_box->setChecked(true);
        shown_type_.clear();
        scope_ = 0;
        scope_choice->setCurrentIndex(0);
        rebuild();
        const QJsonArray types = scope_types();
        for (int i = 0; i < types.size(); ++i)
            if (types[i].toObject().value("role").toString() == QLatin1String("diagram")) {
                select_type(i);
                break;
            }
        sample_field->setText(QString::fromUtf8("Диаграмма 123; см. Д. 123"));
        result_->setText(QString::fromUtf8("Правила заполнены для всей книги и разделов. Нажмите Save profile."));
        // Validation comes last, so if it fails the error appears while the preset is already on
        // screen and can be corrected there.
        dp::validate(profile_);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, PROFILE_TITLE, error_text(e));
    }
}

// Adds a type under the lowest free custom ID of this scope: with custom_1 and custom_3 present,
// the new one is custom_2, named "Custom 2", with the caption "Custom 2 {number}" and its name as
// the first alias.
void DiagramProfileDialog::add_type() {
    if (!editable()) return;
    flush();
    QJsonArray types = scope_types();
    std::set<QString> ids;
    for (const QJsonValue &t : types) ids.insert(t.toObject().value("id").toString());
    int i = 1;
    while (ids.contains(QStringLiteral("custom_%1").arg(i))) ++i;
    const QString name = QStringLiteral("Custom %1").arg(i);
    types.append(QJsonObject{{"id", QStringLiteral("custom_%1").arg(i)},
                             {"name", name},
                             {"aliases", QJsonArray{name}},
                             {"caption", name + QStringLiteral(" {number}")},
                             {"role", "custom"},
                             {"numbering", "chapter"},
                             {"insertion", "all"},
                             {"relation", "none"}});
    set_scope_types(types);
    rebuild();
    // rebuild() has just selected the first type, so the new one, appended at the end, is selected
    // explicitly.
    select_type(int(types.size()) - 1);
}

// Deletes the type shown in the form. Its unsaved form values go with it, so shown_type_ is
// cleared instead of flushed.
void DiagramProfileDialog::remove_type() {
    if (!editable() || shown_type_.isEmpty()) return;
    QJsonArray types = scope_types();
    for (int i = 0; i < types.size(); ++i)
        if (types[i].toObject().value("id").toString() == shown_type_) {
            types.removeAt(i);
            break;
        }
    shown_type_.clear();
    set_scope_types(types);
    rebuild();
}

// Swaps the placeholder in the caption for the clicked one, or appends it if there is none, so a
// caption does not collect several. The result goes through the widgets and then flush(), which
// also refreshes the list row.
void DiagramProfileDialog::insert_placeholder(const QString &placeholder) {
    if (!editable()) return;
    QString caption = caption_field->text();
    QString current;
    for (const QString &p : dp::CAPTION_PLACEHOLDERS)
        if (caption.contains(p) && p.size() > current.size()) current = p; // the longest one that is there
    if (!current.isEmpty()) {
        caption.replace(current, placeholder);
    } else {
        while (!caption.isEmpty() && caption.back().isSpace()) caption.chop(1);
        // Trailing spaces are gone by now, so "Dia  " plus {letter} becomes "Dia {letter}". An
        // empty caption gets a leading space here, which flush() trims from the stored value.
        caption += u' ' + placeholder;
    }
    caption_field->setText(caption);
    // A caption with a placeholder needs a number, so "none" cannot stay selected.
    if (number_choice->currentText() == QLatin1String("none"))
        number_choice->setCurrentText(QStringLiteral("required"));
    flush();
}

// Tries the sample text against the rules on screen, saved or not, using the types of the selected
// scope; an inheriting section is tested with the book's. The whole profile is validated first.
// Errors go into the result line and not into a message box.
void DiagramProfileDialog::check() {
    try {
        flush();
        dp::validate(profile_);
        QStringList parts;
        for (const dp::CaptionHit &hit : dp::matches(sample_field->text(), scope_object(), true))
            parts << QString::fromUtf8("%1: %2 → %3")
                         .arg(hit.kind.value("name").toString(), hit.number, dp::format_caption(hit.kind, hit.number));
        result_->setText(parts.isEmpty() ? QStringLiteral("No matches") : parts.join(QStringLiteral(" | ")));
    } catch (const std::exception &e) {
        result_->setText(error_text(e));
    }
}

// The label window receives profile_ by reference, so its labels become unsaved edits of this
// window and are stored with the next save. Flushing and validating first means it works with the
// types as they stand in the form.
void DiagramProfileDialog::label_current_page() {
    try {
        flush();
        dp::validate(profile_);
        auto *dialog = new PageLabelsDialog(this, host_, profile_);
        dialog->show_modal();
        dialog->wait_closed();
        rebuild();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Diagram labels"), error_text(e));
    }
}

// Stores the profile and returns whether that worked, which close_action() relies on. If anything
// throws before the assignments, profile_ keeps the edits and unchanged_ the old snapshot, so the
// window still counts as changed.
bool DiagramProfileDialog::save_profile() {
    try {
        flush();
        profile_["enabled"] = enabled_box->isChecked();
        store::ProfileViewer v = viewer();
        const QString section = scope_ > 0 ? sections_[scope_ - 1].id : QString();
        // The returned object replaces the working copy and also becomes the snapshot, so closing
        // right after a save asks nothing.
        profile_ = store::save(v, profile_);
        unchanged_ = profile_;
        shown_type_.clear();
        scope_ = 0;
        // The selected section is found again by the ID remembered above.
        for (int i = 0; i < sections_.size(); ++i)
            if (sections_[i].id == section) scope_ = i + 1;
        scope_choice->setCurrentIndex(scope_);
        rebuild();
        result_->setText(
            QStringLiteral("Profile saved. Book text and diagrams are unchanged until you apply/import them."));
        return true;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, PROFILE_TITLE, error_text(e));
        return false;
    }
}

// Returns true when the window may close. The enabled box is copied here because flush() covers
// just the type form. The comparison is by value, so an edit that was changed back by hand does
// not raise the question.
bool DiagramProfileDialog::close_action() {
    flush();
    profile_["enabled"] = enabled_box->isChecked();
    if (profile_ == unchanged_) return true;
    const std::optional<bool> answer = toolkit::dialogs().ask_yes_no_cancel(this, PROFILE_TITLE,
                                                                            QStringLiteral("Save profile changes?"));
    // No answer means Cancel. Otherwise "No" allows closing and drops the edits, while "Yes"
    // allows it only if the save succeeds.
    if (!answer) return false;
    return !*answer || save_profile();
}

// Page and frames are fixed when the window opens; rebuild() works from frames_ without loading
// them again. The frames are looked up with the profile as currently edited, including unsaved
// changes.
PageLabelsDialog::PageLabelsDialog(QWidget *parent, const ProfileHost &host, QJsonObject &profile)
    : toolkit::TopWindow(parent), profile_(profile), page_(host.current_page) {
    frames_ = book_page_frames(host, page_, profile_);
    setWindowTitle(QStringLiteral("Diagram labels / current PDF page"));
    resize(750, 470);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    list_ = new QTreeWidget(central);
    list_->setHeaderLabels({QStringLiteral("PDF %1 / Frame").arg(page_), QStringLiteral("Saved / detected caption")});
    list_->setRootIsDecorated(false);
    layout->addWidget(list_, 1);
    auto *row = new QHBoxLayout;
    type_choice = new QComboBox(central);
    for (const QJsonValue &value : scope().value("types").toArray()) {
        const QJsonObject type = value.toObject();
        // The type ID travels as item data, so assign_label() and select_frame() do not depend on
        // the displayed text.
        type_choice->addItem(QStringLiteral("%1 [%2]").arg(type.value("name").toString(), type.value("id").toString()),
                             type.value("id").toString());
    }
    row->addWidget(type_choice, 1);
    number_field = new QLineEdit(central);
    row->addWidget(number_field);
    auto *assign = new QPushButton(QStringLiteral("Assign label"), central);
    auto *clear = new QPushButton(QStringLiteral("Clear label"), central);
    row->addWidget(assign);
    row->addWidget(clear);
    layout->addLayout(row);
    auto *note = new QLabel(QStringLiteral("Select a frame and type. Leave the number empty for an unnumbered diagram "
                                           "(Number = optional / none). Save the parent profile to retain changes."),
                            central);
    note->setWordWrap(true);
    layout->addWidget(note);
    setCentralWidget(central);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item) select_frame(list_->indexOfTopLevelItem(item));
    });
    connect(assign, &QPushButton::clicked, this, [this] { assign_label(); });
    connect(clear, &QPushButton::clicked, this, [this] { clear_label(); });
    rebuild();
}

// Computed from profile_ on each call, so it reflects the current state of the profile for this
// page.
QJsonObject PageLabelsDialog::scope() const { return dp::effective(profile_, page_); }

std::optional<QJsonObject> PageLabelsDialog::type_of(const QString &id) const {
    for (const QJsonValue &value : scope().value("types").toArray())
        if (value.toObject().value("id").toString() == id) return value.toObject();
    return std::nullopt;
}

QStringList PageLabelsDialog::rows() const {
    QStringList out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        out << list_->topLevelItem(i)->text(0) + u'\t' + list_->topLevelItem(i)->text(1);
    return out;
}

// Fills the rows in the order of frames_, which the other methods use to get from a row to its
// frame. A stored label, keyed by link ID, replaces the detected title. If the label's type no
// longer exists in this scope, the title is shown instead.
void PageLabelsDialog::rebuild() {
    const int selected = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    const QJsonObject labels = profile_.value("labels").toObject();
    // Without blocking, clearing and reselecting would trigger select_frame() and overwrite the
    // type and number the user has entered.
    list_->blockSignals(true);
    list_->clear();
    for (const PageFrame &frame : frames_) {
        QString caption = frame.title;
        const QJsonObject label = labels.value(QString::number(frame.link_id)).toObject();
        if (const auto type = type_of(label.value("type_id").toString()))
            caption = dp::format_caption(*type, label.value("number").toString());
        new QTreeWidgetItem(list_, {QString::number(frame.position), caption});
    }
    if (selected >= 0 && selected < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(selected));
    list_->blockSignals(false);
}

// Prefills number and type for a frame. A stored label wins; without one the title is searched,
// and its caption is used only if there is exactly one hit. With none or several, both inputs keep
// what they had.
void PageLabelsDialog::select_frame(int row) {
    if (row < 0 || row >= frames_.size()) return;
    // On a call from the list's own signal the row is already current. On a direct call the list
    // is moved silently, so that this method is not entered a second time.
    if (list_->indexOfTopLevelItem(list_->currentItem()) != row) {
        list_->blockSignals(true);
        list_->setCurrentItem(list_->topLevelItem(row));
        list_->blockSignals(false);
    }
    const PageFrame &frame = frames_[row];
    const QJsonObject label = profile_.value("labels").toObject().value(QString::number(frame.link_id)).toObject();
    QString type_id = label.value("type_id").toString(), number = label.value("number").toString();
    if (label.isEmpty()) {
        const QList<dp::CaptionHit> hits = dp::matches(frame.title, scope(), false);
        if (hits.size() != 1) return;
        type_id = hits[0].kind.value("id").toString();
        number = hits[0].number;
    }
    number_field->setText(number);
    const int index = type_choice->findData(type_id);
    if (index >= 0) type_choice->setCurrentIndex(index);
}

void PageLabelsDialog::assign_label() {
    try {
        const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
        if (row < 0) throw core::ValueError(QStringLiteral("Select a frame first."));
        const QString type_id = type_choice->currentData().toString();
        const std::optional<QJsonObject> type = type_of(type_id);
        if (!type) throw core::ValueError(QStringLiteral("Choose a diagram type."));
        const QString number = number_field->text().trimmed();
        // Called for the exception it can throw and not for its result: a number that cannot be
        // formatted for this type stops here, before anything is stored.
        dp::format_caption(*type, number);
        QJsonObject labels = profile_.value("labels").toObject();
        const QString key = dp::number_key(number);
        for (const PageFrame &other : frames_) {
            // The frame's own label is skipped, so it can be assigned again or corrected. The
            // search covers the frames of this page; the same number on another page is not looked
            // for.
            if (other.link_id == frames_[row].link_id) continue;
            const QJsonObject held = labels.value(QString::number(other.link_id)).toObject();
            // Numbers are compared by their keys and not as typed text, together with the type, so
            // two types may share a number.
            if (held.value("type_id").toString() == type_id && dp::number_key(held.value("number").toString()) == key)
                throw core::ValueError(QStringLiteral("This label is already assigned to another frame on this page. "
                                                      "Clear that assignment first."));
        }
        labels[QString::number(frames_[row].link_id)] = QJsonObject{
            {"type_id", type_id}, {"number", number}, {"page", page_}};
        profile_["labels"] = labels;
        rebuild();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Diagram label"), error_text(e));
    }
}

// Removes the stored label, after which rebuild() shows the frame's title again. With no row
// selected nothing happens.
void PageLabelsDialog::clear_label() {
    const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    if (row < 0) return;
    QJsonObject labels = profile_.value("labels").toObject();
    labels.remove(QString::number(frames_[row].link_id));
    profile_["labels"] = labels;
    rebuild();
}

CaptionChooserDialog::CaptionChooserDialog(QWidget *parent, const QJsonObject &scope, const QList<int> &positions,
                                           int suggested, bool caption_outside)
    : QDialog(parent), types_(scope.value("types").toArray()), positions_(positions), outside_(caption_outside) {
    setWindowTitle(QStringLiteral("Insert diagram link"));
    setModal(true);
    // A suggestion that is not among the positions gives way to the first one: positions 1 and 3
    // with suggestion 2 start at 1. The same value prefills the printed label.
    const int start = positions_.contains(suggested) ? suggested : positions_.value(0);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    type_choice = new QComboBox(this);
    // Items are added in the order of types_, because insert() uses the box's index directly as an
    // index into that array.
    for (const QJsonValue &value : types_) {
        const QJsonObject type = value.toObject();
        type_choice->addItem(QStringLiteral("%1 [%2]").arg(type.value("name").toString(), type.value("id").toString()));
    }
    label_field = new QLineEdit(QString::number(start), this);
    frame_choice = new QComboBox(this);
    for (const int p : positions_) frame_choice->addItem(QString::number(p), p);
    frame_choice->setCurrentIndex(int(positions_.indexOf(start)));
    form->addRow(QStringLiteral("Type"), type_choice);
    form->addRow(QStringLiteral("Printed label: 12, 17б, A, B (or empty)"), label_field);
    form->addRow(QStringLiteral("Frame on this PDF page"), frame_choice);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *insert_button = new QPushButton(QStringLiteral("Insert"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(insert_button);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(insert_button, &QPushButton::clicked, this, [this] { insert(); });
}

// Builds the token from frame and caption: frame 2 with the caption "Dia 12" gives "@DIAGRAM2:Dia
// 12@". On an error the dialog stays open and token_ is not changed.
void CaptionChooserDialog::insert() {
    try {
        const QJsonObject type = types_.at(type_choice->currentIndex()).toObject();
        const QString caption = dp::format_caption(type, label_field->text().trimmed());
        const int frame = frame_choice->currentData().toInt();
        if (!positions_.contains(frame)) throw core::ValueError(QStringLiteral("Choose an existing frame"));
        // The caption is substituted last, so a percent sign followed by a digit inside it is not
        // taken for a placeholder.
        QString token = QStringLiteral("@DIAGRAM%1:%2@").arg(frame).arg(caption);
        if (outside_) token = caption_placement::move_captions_outside_tokens(token);
        token_ = token;
        accept();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Diagram caption"), error_text(e));
    }
}

// Asks for a type, label and frame on the given page and returns the token to insert. It reads the
// stored profile, or the defaults if there is none, so unsaved edits in an open profile window
// have no effect here.
std::optional<QString> choose_caption(QWidget *parent, const ProfileHost &host, int page, int suggested) {
    store::ProfileViewer viewer{host.book_id, host.settings_manager, host.document_pages, {}};
    const QJsonObject profile = store::load(viewer).value_or(dp::defaults());
    // The set removes repeated positions and sorts them: 3, 1, 3 is offered as 1, 3.
    std::set<int> distinct;
    for (const PageFrame &frame : book_page_frames(host, page, profile)) distinct.insert(frame.position);
    if (distinct.empty()) {
        toolkit::dialogs().show_info(parent, QStringLiteral("Diagram link"),
                                     QStringLiteral("First mark diagrams on this PDF page in Markup."));
        return std::nullopt;
    }
    // Without a settings manager, or with the setting absent, the caption stays inside the token.
    const bool outside = host.settings_manager &&
                         host.settings_manager->get(QStringLiteral("diagram_caption_outside")).toBool(false);
    CaptionChooserDialog dialog(parent, dp::effective(profile, page), QList<int>(distinct.begin(), distinct.end()),
                                suggested, outside);
    dialog.exec();
    return dialog.token();
}

} // namespace eklo::book::editor::diagram_profile_dialog
