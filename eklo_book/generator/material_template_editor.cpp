/*
 * Builds one tab of controls per layout from a JSON profile and turns the controls back into that
 * profile on saving. The constructor loads the profile once and keeps two copies: opened_, which
 * stays as loaded, and working_, from which the tabs are filled. Control changes live in the
 * widgets until save_templates runs copy_controls for each layout, while the task scheme goes into
 * working_ as soon as its dialog saves. Validation comes before writing, and working_ takes the
 * edited templates only after the write went through.
 */
#include "eklo_book/generator/material_template_editor.h"

#include "eklo_book/generator/scheme_dialog.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/notebook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace eklo::book::generator {

namespace ms = editor::book_material_structure;

namespace {

const QString TITLE = QStringLiteral("Book Structure — Templates and Styles");
const QStringList HEADINGS{"H1", "H2", "H3", "H4", "H5", "H6"};
const QStringList BODIES{"Body", "Note"};
const QStringList DIAGRAM_STYLES{"D0", "D1", "D2", "D3"};
const QStringList PLACEMENTS{"Inherit", "Block", "Left", "Right"};
// Caption roles listed under the base part; the variant part takes VARIANT_ROLES, and a role in
// neither list is shown under no part.
const QStringList BASE_ROLES{"figure", "base", "task"};
const QStringList VARIANT_ROLES{"diagram", "answer", "custom"};

QStringList mode_keys() { return QStringList{QString::fromLatin1(REGULAR_TEXT_MODE)} + MODES(); }

// A current value that is not in items leaves the first entry selected, because a box that is not
// editable ignores a text without a match. A stored heading of H9 would show as H1, and saving
// would then store H1.
QComboBox *choice(QWidget *parent, const QStringList &items, const QString &current) {
    auto *box = new QComboBox(parent);
    box->addItems(items);
    box->setEditable(false);
    box->setCurrentText(current);
    return box;
}

// A style with no stored placement, or with a word outside PLACEMENTS, counts as Inherit. If only
// D1 is stored, as Left, then D1 gives Left and D2 gives Inherit; the comparison is
// case-sensitive.
QString placement_of(const QJsonObject &entry, const QString &style) {
    const QString stored = entry.value("placements").toObject().value(style).toString();
    return PLACEMENTS.contains(stored) ? stored : QStringLiteral("Inherit");
}

} // namespace

// Missing types are treated as an empty list, and a line without names ends in a dash.
QString MaterialTemplateEditor::captions_line(const std::optional<QJsonArray> &types, const QStringList &roles) {
    QStringList names;
    for (const QJsonValue &value : types.value_or(QJsonArray())) {
        const QJsonObject type = value.toObject();
        if (!roles.contains(type.value("role").toString())) continue;
        const QJsonArray aliases = type.value("aliases").toArray();
        // A first alias that is not a string falls back to the name, and a kind left without text
        // is skipped. Aliases Dia and Diagram give Dia, listed once even if a second kind also
        // starts with it.
        const QString name = aliases.isEmpty() ? type.value("name").toString()
                                               : aliases.first().toString(type.value("name").toString());
        if (!name.isEmpty() && !names.contains(name)) names << name;
    }
    return QStringLiteral("Captions: ") + (names.isEmpty() ? QString::fromUtf8("—") : names.join(QStringLiteral(", ")));
}

MaterialTemplateEditor::MaterialTemplateEditor(QWidget *owner, ms::MaterialViewer viewer,
                                               const std::optional<QJsonArray> &caption_types,
                                               std::function<void(const QJsonObject &)> on_saved)
    : toolkit::TopWindow(owner), viewer_(std::move(viewer)), on_saved_(std::move(on_saved)) {
    setWindowTitle(TITLE);
    // Both copies must be filled before the tabs are built, as layout_tab reads working_.
    // save_template_edits later gets opened_ beside the edited profile, as the state the edits
    // started from.
    opened_ = ms::load_profile(viewer_);
    working_ = opened_;
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    tabs = new toolkit::Notebook(central);
    for (const QString &layout : ms::LAYOUTS())
        tabs->add(layout_tab(layout, caption_types), ms::LAYOUT_NAMES()[layout]);
    column->addWidget(tabs, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *save = new QPushButton(QStringLiteral("Save Templates"), central);
    auto *close = new QPushButton(QStringLiteral("Close"), central);
    buttons->addWidget(save);
    buttons->addWidget(close);
    column->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { save_templates(); });
    connect(close, &QPushButton::clicked, this, [this] { destroy_window(); });
    setCentralWidget(central);
}

QWidget *MaterialTemplateEditor::layout_tab(const QString &layout, const std::optional<QJsonArray> &caption_types) {
    const QJsonObject entry = working_.value("templates").toObject().value(layout).toObject();
    TemplateControls &c = controls[layout];
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);

    auto *top = new QHBoxLayout;
    QStringList mode_names;
    for (const QString &mode : mode_keys()) mode_names << ms::TEXT_MODE_NAMES().value(mode, mode);
    const QString mode = entry.value("text_mode").toString();
    c.mode = choice(page, mode_names, ms::TEXT_MODE_NAMES().value(mode, mode));
    c.heading = choice(page, HEADINGS, entry.value("heading_style").toString());
    c.body = choice(page, BODIES, entry.value("body_style").toString());
    for (const auto &[label, box] :
         {std::pair{"Mode", c.mode}, std::pair{"Heading", c.heading}, std::pair{"Text", c.body}}) {
        top->addWidget(new QLabel(QString::fromLatin1(label), page));
        top->addWidget(box);
    }
    top->addStretch();
    column->addLayout(top);

    const LayoutParts parts = ms::PART_OPTIONS(layout);
    const QJsonObject positions = entry.value("position_options").toObject();
    auto *panels = new QHBoxLayout;
    // Builds the group box of one part and hands its widgets back through the reference
    // parameters, which refer to members of c. The returned grid lets the caller add rows below
    // the position options.
    const auto part_panel = [&](const QString &title, const QString &style_key, const QStringList &roles,
                                const QList<PartOption> &options, QComboBox *&style, QComboBox *&placement,
                                QLabel *&captions, std::map<QString, QCheckBox *> &boxes) {
        auto *frame = new QGroupBox(title, page);
        auto *form = new QGridLayout(frame);
        const QString current = entry.value(style_key).toString();
        style = choice(frame, DIAGRAM_STYLES, current);
        placement = choice(frame, PLACEMENTS, placement_of(entry, current));
        form->addWidget(new QLabel(QStringLiteral("Style"), frame), 0, 0);
        form->addWidget(style, 0, 1);
        form->addWidget(new QLabel(QStringLiteral("Placement"), frame), 1, 0);
        form->addWidget(placement, 1, 1);
        captions = new QLabel(captions_line(caption_types, roles), frame);
        captions->setStyleSheet(QStringLiteral("color: grey"));
        captions->setWordWrap(true);
        form->addWidget(captions, 2, 0, 1, 2);
        int row = 3;
        for (const PartOption &option : options) {
            auto *box = new QCheckBox(option.label, frame);
            box->setChecked(positions.value(option.option).toBool());
            boxes[option.option] = box;
            form->addWidget(box, row++, 0, 1, 2);
        }
        // The placement shown is always the one stored for the part's current style.
        QComboBox *shown = placement;
        // Connected after the first selection was made, so filling the box does not run it. The
        // pointer is captured by value because the reference parameter is gone when the signal
        // comes.
        connect(style, &QComboBox::currentTextChanged, frame, [this, layout, shown](const QString &chosen) {
            shown->setCurrentText(
                placement_of(working_.value("templates").toObject().value(layout).toObject(), chosen));
        });
        panels->addWidget(frame, 1);
        return form;
    };
    QGridLayout *base_form = part_panel(parts.base_part, "base_style", BASE_ROLES, parts.base_options, c.base_style,
                                        c.base_placement, c.base_captions, c.base_options);
    part_panel(parts.variant_part, "variant_style", VARIANT_ROLES, parts.variant_options, c.variant_style,
               c.variant_placement, c.variant_captions, c.variant_options);
    if (layout == QLatin1String("tasks")) {
        auto *scheme = new QPushButton(QString::fromUtf8("Task Scheme…"), page);
        connect(scheme, &QPushButton::clicked, this, [this] { open_task_scheme(); });
        // rowCount is the first free row: with two position options in rows 3 and 4 it is 5.
        base_form->addWidget(scheme, base_form->rowCount(), 0, 1, 2);
    }
    column->addLayout(panels);

    auto *options_frame = new QGroupBox(QStringLiteral("Options for This Layout"), page);
    auto *grid = new QGridLayout(options_frame);
    const QJsonObject import = entry.value("import_options").toObject();
    int index = 0;
    for (const ms::OptionFlag &flag : ms::IMPORT_FLAGS()) {
        auto *box = new QCheckBox(flag.label, options_frame);
        box->setChecked(import.value(flag.name).toBool(flag.fallback));
        c.import_options[flag.name] = box;
        grid->addWidget(box, index / 2, index % 2);
        ++index;
    }
    // Flags fill two columns, so this rounds up to the first empty row: five flags occupy rows 0
    // to 2, as do six, and both give row 3.
    const int limit_row = (index + 1) / 2;
    grid->addWidget(new QLabel(QStringLiteral("Maximum diagram title length"), options_frame), limit_row, 0);
    c.title_limit = new QSpinBox(options_frame);
    c.title_limit->setRange(0, 1000);
    c.title_limit->setValue(import.value("title_limit").toInt(40));
    grid->addWidget(c.title_limit, limit_row, 1);
    column->addWidget(options_frame);

    QStringList structure;
    // The choice follows the stored mode when the tab is built; picking another mode in the box
    // does not swap these check boxes. Modes other than the fourth and fifth structured ones get
    // no group.
    if (mode == MODES().value(3)) structure = {"descriptive_diagrams"};
    else if (mode == MODES().value(4)) structure = {"numbered_answers", "answers_by_heading", "pdf_task_headings"};
    if (!structure.isEmpty()) {
        auto *frame = new QGroupBox(QStringLiteral("Structure Analysis"), page);
        auto *boxes = new QVBoxLayout(frame);
        const QJsonObject stored = entry.value("structure_options").toObject();
        for (const ms::OptionFlag &flag : ms::STRUCTURE_FLAGS()) {
            if (!structure.contains(flag.name)) continue;
            auto *box = new QCheckBox(flag.label, frame);
            box->setChecked(stored.value(flag.name).toBool(flag.fallback));
            c.structure_options[flag.name] = box;
            boxes->addWidget(box);
        }
        column->addWidget(frame);
    }
    column->addStretch();
    return page;
}

// Starts from the stored objects and overwrites only what has a control, so keys unknown to this
// window, and structure options without a check box in this tab, are kept.
void MaterialTemplateEditor::copy_controls(const QString &layout, QJsonObject &entry) const {
    const TemplateControls &c = controls.at(layout);
    QJsonObject import = entry.value("import_options").toObject();
    for (const auto &[name, box] : c.import_options) import[name] = box->isChecked();
    bool whole = false;
    const int limit = c.title_limit->text().trimmed().toInt(&whole);
    // The field's text is parsed here, so an emptied field is refused: it converts to no number
    // and whole is false.
    if (!whole || limit < 0 || limit > 1000)
        throw core::ValueError(QStringLiteral("%1: the maximum diagram title length must be a whole number from 0 "
                                              "to 1000.")
                                   .arg(ms::LAYOUT_NAMES().value(layout)));
    import["title_limit"] = limit;
    entry["import_options"] = import;
    QJsonObject positions = entry.value("position_options").toObject();
    for (const auto *boxes : {&c.base_options, &c.variant_options})
        for (const auto &[name, box] : *boxes) positions[name] = box->isChecked();
    entry["position_options"] = positions;
    QJsonObject structure = entry.value("structure_options").toObject();
    for (const auto &[name, box] : c.structure_options) structure[name] = box->isChecked();
    entry["structure_options"] = structure;
    QString mode = c.mode->currentText();
    // Turns the shown name back into its stored key; a text matching no name is stored as it is.
    for (const QString &key : mode_keys())
        if (ms::TEXT_MODE_NAMES().value(key, key) == mode) mode = key;
    entry["text_mode"] = mode;
    entry["heading_style"] = c.heading->currentText();
    entry["body_style"] = c.body->currentText();
    entry["base_style"] = c.base_style->currentText();
    entry["variant_style"] = c.variant_style->currentText();
    QJsonObject placements = entry.value("placements").toObject();
    // Variant first, so that a style both parts share keeps the base part's placement.
    placements[c.variant_style->currentText()] = c.variant_placement->currentText();
    // With D1 chosen for both parts, variant Left and base Right store D1 as Right. Placements of
    // styles that neither part has chosen stay as they were.
    placements[c.base_style->currentText()] = c.base_placement->currentText();
    entry["placements"] = placements;
}

bool MaterialTemplateEditor::save_templates() {
    try {
        // The work is done on copies, so a bad title limit in the last layout leaves working_
        // unchanged although earlier layouts were already copied.
        QJsonObject edited = working_;
        QJsonObject templates = edited.value("templates").toObject();
        for (const QString &layout : ms::LAYOUTS()) {
            QJsonObject entry = templates.value(layout).toObject();
            copy_controls(layout, entry);
            templates[layout] = entry;
        }
        edited["templates"] = templates;
        ms::validate(edited);
        const QJsonObject saved = ms::save_template_edits(viewer_, opened_, edited);
        working_ = edited;
        if (on_saved_) on_saved_(saved);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Structure Profile"), core::error_text(e));
        return false;
    }
    destroy_window();
    return true;
}

SchemeDialog *MaterialTemplateEditor::open_task_scheme() {
    const QJsonObject tasks = working_.value("templates").toObject().value("tasks").toObject();
    // A scheme that is missing or not an object reaches the dialog as no scheme.
    const std::optional<QJsonObject> scheme = tasks.value("scheme").isObject()
                                                  ? std::optional<QJsonObject>(tasks.value("scheme").toObject())
                                                  : std::nullopt;
    auto *dialog = new SchemeDialog(this, scheme, [this](const QJsonObject &saved) {
        // The scheme changes working_ alone and is written out with the next save_templates, which
        // starts from working_ and has no control that overwrites it. Each nested object is a
        // copy, so every level has to be put back into its parent.
        QJsonObject templates = working_.value("templates").toObject();
        QJsonObject entry = templates.value("tasks").toObject();
        entry["scheme"] = saved;
        templates["tasks"] = entry;
        working_["templates"] = templates;
    });
    dialog->show();
    return dialog;
}

} // namespace eklo::book::generator
