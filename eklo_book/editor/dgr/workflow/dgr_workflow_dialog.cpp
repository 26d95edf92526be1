/*
 * Runs the workflow window: it builds the form, the action buttons and the panes, and keeps one
 * settings record per workflow. The constructor loads the stored records into saved_, creates the
 * form variables, builds the widgets bound to them and then lets switch_to fill everything for the
 * active workflow. On the way back, store_active_record copies the form and mapping_ into the
 * record of active_, and write_entry hands all records to the settings manager. Thus active_ must
 * name the workflow the form shows whenever something is stored. Analysis results, plan and
 * snapshot belong to one workflow and are dropped on a switch.
 */
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"

#include "eklo_book/editor/dgr/mapping/dgr_batch_compare.h"
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"
#include "eklo_book/editor/dgr/workflow/dgr_import_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_series_profiles.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_scope.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/var_binders.h"

#include <opencv2/imgproc.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace eklo::book::editor::dgr_workflows {
namespace {

const QString RECOGNIZED_SGF_HELP = QStringLiteral(
    "SGF exported by Rudizuvodid Ada / Batch: PDF page and diagram number map to the exact marked frame. Choose "
    "pages, Analyze, then Preview import. Matching positions merge into trees.");

// A line edit tied to a form variable. With `chars` above 0 its width is capped at that many
// digits plus two and 8 pixels, so 5 gives room for seven digits; 0 leaves the width to the
// layout.
QLineEdit *entry(toolkit::StringVar var, int chars, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    toolkit::bind(var, edit);
    if (chars > 0) edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (chars + 2) + 8);
    return edit;
}

// A combo box tied to a form variable. Here `chars` sets a minimum width and not a maximum as in
// entry(), so longer items can still widen the box.
QComboBox *chooser(toolkit::StringVar var, const QStringList &items, bool editable, int chars, QWidget *parent) {
    auto *combo = new QComboBox(parent);
    combo->addItems(items);
    combo->setEditable(editable);
    toolkit::bind(var, combo);
    if (chars > 0) combo->setMinimumContentsLength(chars);
    return combo;
}

// A mapping file as JSON (UTF-8, a byte-order mark allowed); nothing, with the reason, when it
// cannot be read.
std::optional<SourceMapping> read_mapping_file(const QString &path, QString &failure) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        failure = error.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        failure = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    QJsonObject object = doc.object();
    // Both shapes are accepted: a bare map of file names to frames, or an object that carries this
    // map under "mapping". The inner map is taken just when it is an object, so a bare map with a
    // file called "mapping" and an array as its frame is still read as a bare map.
    if (object.value(QStringLiteral("mapping")).isObject()) object = object.value(QStringLiteral("mapping")).toObject();
    return object.toVariantMap();
}

// The mapping without what no reader can use: an entry that is no frame, and metadata lists and
// maps of another shape. The keys left out are added to `dropped`.
SourceMapping well_formed_mapping(const SourceMapping &mapping, QStringList &dropped) {
    // True for a list whose items all have the given type; an empty list passes, so an empty
    // "_excluded" is kept.
    const auto list_of = [](const QVariant &value, QMetaType::Type item) {
        if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) return false;
        const QVariantList items = value.toList();
        return std::all_of(items.begin(), items.end(), [item](const QVariant &v) { return v.typeId() == item; });
    };
    SourceMapping out;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        const QString &name = it.key();
        bool readable = true;
        if (name == QLatin1String("_excluded")) readable = list_of(it.value(), QMetaType::QString);
        else if (name == QLatin1String("_pending_positions")) readable = it.value().typeId() == QMetaType::QVariantMap;
        else if (name == QLatin1String("_initial_positions") || name == QLatin1String("_pending_initial_positions"))
            readable = list_of(it.value(), QMetaType::QVariantMap);
        else if (!name.startsWith(u'_')) readable = frame_of(it.value()).has_value();
        // A metadata key that none of the branches names stays readable and is copied as it is, so
        // data of other features survives loading.
        if (readable) out.insert(name, it.value());
        else dropped << name;
    }
    return out;
}

int whole(const QString &text, const QString &what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("%1 must be a whole number.").arg(what));
    return value;
}

} // namespace

// The fields of the form, one string variable each. The constructor creates the variables from
// this list, and switch_to and store_active_record carry them to and from the record. A new field
// must be added here first, since vars.at() throws for a key that is not in the map.
const QStringList &FORM_KEYS() {
    static const QStringList keys{"folder",        "first",
                                  "last",          "scope",
                                  "pattern",       "template",
                                  "output",        "game_first",
                                  "game_last",     "structure_preset",
                                  "section_level", "base_number",
                                  "parent_h1",     "parent_h2",
                                  "task_layout",   "task_first",
                                  "task_last",     "answer_first",
                                  "answer_last",   "answer_file_order",
                                  "base_aliases",  "variation_aliases"};
    return keys;
}

// Record keys without a form field. store_active_record starts from the stored record and writes
// the form over it, so these values outlast every saving of the form.
const QStringList &ACTION_KEYS() {
    static const QStringList keys{"mapping_path",
                                  "authoritative_map",
                                  "saved_sequence",
                                  "saved_sequence_folder",
                                  "manual_sources",
                                  "seen_sources",
                                  "chapter_mapping_context",
                                  "mapping_initialized",
                                  "refill_after_clear",
                                  "unassign_undo",
                                  "frame_options",
                                  "sequence_archives",
                                  "sequence_proposal_backup"};
    return keys;
}

// Two workflows are matched by their label before the kind is looked at, so they get their own
// text whatever kind they have. A kind without a branch ends at the filename template text.
QString help_text(const QString &label) {
    if (label == STRUCTURED_POSITION)
        return QStringLiteral(
            "Files are assigned in order from the first marked frame in the selected range; reviewed mappings are "
            "retained. Related positions and variations share an SGF tree within each H1 chapter. Use {*} to "
            "include lettered and suffixed diagrams. D styles control SGF boundaries only when the option below is "
            "enabled.");
    if (label == SEQUENTIAL_FRAMES)
        return QStringLiteral(
            "DGR files in filename order fill marked frames in the selected page range, by page and diagram number. "
            "Captions and chapter numbers are ignored. Related positions are combined into SGF trees. Use Move Up / "
            "Move Down or drag to adjust assignments; reviewed mappings are retained. Default template: {*}.DGR (all "
            "DGR files).");
    const QString kind = mode_kind(label);
    if (kind == QLatin1String("tasks"))
        return QStringLiteral(
            "Task with moves: variant 1, answers from 2. Static task: position 0, answers from 1. Reference diagrams "
            "(rd): assign manually to import separately. Filename groups: \"group\" = task, \"number\" = answer "
            "suffix.");
    if (kind == QLatin1String("independent"))
        return QStringLiteral(
            "Each file is converted independently. No shared trees. Named group \"number\" proposes matches to "
            "diagram captions; every assignment can be changed below.");
    if (kind == QLatin1String("games"))
        return QStringLiteral(
            "Select the section/page range to link, then the pages containing existing games. Only unique exact "
            "board matches are proposed. The original played line and other linked frames are retained.");
    if (kind == QLatin1String("structure"))
        return QString::fromUtf8(
            "Section rules define the ranges, structures, folders and role-specific templates. Edit Section "
            "rules\u2026, "
            "Analyze, then review/import. The range fields above are used by the other workflows.");
    return QStringLiteral(
        "Choose a filename template or edit it. Fields are optional; without {H1}, files form one group. {number}: "
        "diagram number. {*} or * (or no {number}): STRICT file order; Analyze and import rebuild assignments, "
        "ignoring saved mapping. Wildcards can repeat. Other characters, including extra braces, are literal. "
        "Separate alternatives with |.");
}

// The base classes are initialised first, so viewer.window is read before the viewer is moved into
// viewer_. key_ is made from viewer_ and needs it to be declared earlier in the class. The
// settings key carries the book id, for instance dgr_workflows_12 for book 12, which keeps the
// books' records apart.
DgrWorkflowDialog::DgrWorkflowDialog(WorkflowViewer viewer)
    : toolkit::TopWindow(viewer.window), StructureRuleActions(static_cast<DgrWorkflowHost &>(*this)),
      WorkflowFrameOptions(static_cast<DgrWorkflowHost &>(*this)),
      SequenceRepairActions(static_cast<DgrWorkflowHost &>(*this)),
      WorkflowVisualChecks(static_cast<DgrWorkflowHost &>(*this)), viewer_(std::move(viewer)),
      key_(QStringLiteral("dgr_workflows_%1").arg(viewer_.book_id)) {
    setWindowTitle(QStringLiteral("DGR / SGF workflows / Book %1").arg(viewer_.book_id));
    fill_auto_sequence_viewer = viewer_.auto_sequence_viewer;
    fill_visual_match_viewer = viewer_.auto_sequence_viewer;
    // Returns a copy of visual_sources made at the time of the call, so functions replaced after
    // construction are used by the section search as well.
    section_search_sources = [this] { return visual_sources; };
    visual_sources.placements = [this](int first, int last) {
        return load_placements(viewer_.book_id, first, last, false);
    };
    visual_sources.render_page = [this](int page) {
        // The document is asked for on each call and not kept, because the viewer may have opened
        // or closed one since. Without a document the error passes to the caller.
        const PdfDocument *doc = viewer_.document ? viewer_.document() : nullptr;
        if (!doc) throw core::RuntimeError(QStringLiteral("Open the book's PDF first."));
        // Pages count from 1 here and from 0 in the document: page 12 is rendered as index 11.
        const QImage image = doc->render(page - 1, 3.0).convertToFormat(QImage::Format_RGB888);
        // The matrix uses the image's own memory, so `image` must live until the conversion is
        // done. The line length is passed because QImage pads rows to four bytes: 101 pixels take
        // 303 bytes but 304 in memory, and without it the rows would be read shifted.
        cv::Mat rgb(image.height(), image.width(), CV_8UC3, const_cast<uchar *>(image.constBits()),
                    image.bytesPerLine());
        // A separate matrix that owns its pixels; returning `rgb` would leave it pointing into an
        // image that is gone.
        cv::Mat bgr;
        cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
        return bgr;
    };
    visual_sources.diameters = [this] {
        const PdfDocument *doc = viewer_.document ? viewer_.document() : nullptr;
        // The calibration is looked up by PDF file name. The open document's own path comes first;
        // without a document, or with one of another type or without a path, the viewer's path is
        // used.
        const auto *mupdf = dynamic_cast<const MuPdfDocument *>(doc);
        const QString source = mupdf && !mupdf->path().isEmpty() ? QFileInfo(mupdf->path()).fileName()
                                                                 : QFileInfo(viewer_.pdf_path).fileName();
        return dgr::calibration_diameters(viewer_.book_id, source);
    };
    resize(1360, 960);
    set_min_size(1050, 700);

    const QJsonObject stored = migrate_structure_settings(load_entry());
    saved_ = stored.value(QStringLiteral("profiles")).toObject();
    // A book without a record for the default workflow starts from the first of its older series
    // profiles. Once such a record exists the older settings are not read again.
    if (!saved_.contains(DEFAULT_WORKFLOW) && viewer_.settings_manager) {
        const QJsonValue older = viewer_.settings_manager->get(SERIES_SETTINGS_PREFIX +
                                                               QString::number(viewer_.book_id));
        const QJsonObject series = migrate_profile_settings(older.isObject() ? older.toObject() : QJsonObject());
        QJsonObject first =
            series.value(QStringLiteral("profiles")).toObject().value(SERIES_PROFILES().front().first).toObject();
        if (!first.isEmpty()) {
            const QJsonValue mapping = first.value(QStringLiteral("mapping"));
            // The older profile kept a file path under "mapping", whereas the record here expects
            // an object there. The path moves to "mapping_path", from which switch_to can load the
            // file, and "mapping" starts empty.
            first.insert(QStringLiteral("mapping_path"), mapping.isString() ? mapping.toString() : QString());
            first.insert(QStringLiteral("mapping"), QJsonObject());
            saved_.insert(DEFAULT_WORKFLOW, first);
        }
    }
    const QString stored_active = stored.value(QStringLiteral("active")).toString();
    // The stored label counts just when it is one of the known workflows; otherwise the default
    // workflow opens.
    active_ = DEFAULT_WORKFLOW;
    for (const auto &[label, kind] : MODES())
        if (label == stored_active) active_ = stored_active;

    // The variables must exist before build(), which looks them up with vars.at() to bind the
    // widgets.
    for (const QString &form_key : FORM_KEYS()) vars.emplace(form_key, toolkit::StringVar());
    use_d_styles_for_sgf.set(false);
    recheck_linked.set(false);
    more_options.set(false);
    unresolved_only.set(false);
    link_pdf.set(stored.value(QStringLiteral("link_pdf")).toBool(true));
    status_.set(INITIAL_STATUS);
    profile.set(active_);

    build();
    on_close_request([this] { close_window(); });
    // Comes after build() because it fills the widgets. The argument says that no form is to be
    // saved yet: the variables are still empty, and storing them would overwrite the active
    // workflow's record with blanks.
    switch_to(true);
}

// Without a settings manager, or with a stored value that is no object, the window starts from an
// empty record and its defaults.
QJsonObject DgrWorkflowDialog::load_entry() const {
    if (!viewer_.settings_manager) return {};
    const QJsonValue value = viewer_.settings_manager->get(key_);
    return value.isObject() ? value.toObject() : QJsonObject();
}

// The form as text with outer blanks removed; this is what gets stored and what a snapshot holds.
QMap<QString, QString> DgrWorkflowDialog::values() const {
    QMap<QString, QString> out;
    for (const auto &[form_key, var] : vars) out.insert(form_key, var.get().trimmed());
    return out;
}

// Runs a button's action and turns an exception into an error box. Qt does not support exceptions
// leaving a slot, so actions that may throw have to go through here. core::Error has its own
// handler because its text comes from message().
void DgrWorkflowDialog::guard(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const core::Error &error) {
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Error, QStringLiteral("DGR workflow"),
                                        error.message());
    } catch (const std::exception &error) {
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Error, QStringLiteral("DGR workflow"),
                                        QString::fromUtf8(error.what()));
    }
}

// Null without a settings manager, which reads as an empty text through toString().
QJsonValue DgrWorkflowDialog::editor_setting(const QString &setting) const {
    return viewer_.settings_manager ? viewer_.settings_manager->get(setting) : QJsonValue();
}

// Copies the form, the mapping and the two options into the record of active_, in memory alone. It
// goes by active_ and not by the workflow chooser, because during a switch the chooser already
// shows the new workflow while the form still holds the old one.
void DgrWorkflowDialog::store_active_record() {
    QJsonObject record = saved_.value(active_).toObject();
    const QMap<QString, QString> form = values();
    for (auto it = form.begin(); it != form.end(); ++it) record.insert(it.key(), it.value());
    record.insert(QStringLiteral("mapping"), QJsonObject::fromVariantMap(mapping_));
    record.insert(QStringLiteral("recheck_linked"), recheck_linked.get());
    record.insert(QStringLiteral("use_d_styles_for_sgf"), use_d_styles_for_sgf.get());
    saved_.insert(active_, record);
}

void DgrWorkflowDialog::remember() {
    store_active_record();
    save_settings();
}

// Writes all records at once and reports a failure through its result and `failure`, without a box
// of its own, so that save_settings can show an error and close_window can ask a question. Without
// a settings manager it counts as written, as there is nowhere to write to.
bool DgrWorkflowDialog::write_entry(QString &failure) {
    if (!viewer_.settings_manager) return true;
    const QJsonObject entry{{"active", active_}, {"profiles", saved_}, {"link_pdf", link_pdf.get()}};
    if (viewer_.settings_manager->set(key_, entry)) return true;
    failure = viewer_.settings_manager->last_error();
    return false;
}

bool DgrWorkflowDialog::save_settings() {
    QString failure;
    if (write_entry(failure)) return true;
    toolkit::dialogs().show_message(this, toolkit::MessageKind::Error, QStringLiteral("DGR workflow"),
                                    QStringLiteral("The workflow settings were not saved: %1").arg(failure));
    return false;
}

// Setting the variable does not switch by itself, since the chooser reacts just to a choice made
// by the user; the switch is therefore called here.
void DgrWorkflowDialog::switch_workflow(const QString &label) {
    profile.set(label);
    switch_to(false);
}

void DgrWorkflowDialog::switch_to(bool initial) {
    structure_analysis_.reset();
    set_styles_ready(false);
    invalidate_visual_checks();
    // Saves the workflow being left, so it must run before active_ and the form variables change.
    // Later, the old form would be stored under the new workflow's name.
    if (!initial) remember();
    QString label = profile.get();
    bool known = false;
    for (const auto &[name, kind] : MODES()) known = known || name == label;
    if (!known) label = DEFAULT_WORKFLOW;
    active_ = label;
    const QString kind = mode_kind(active_);

    const QJsonObject book_paths = viewer_.settings_manager
                                       ? viewer_.settings_manager
                                             ->get(QStringLiteral("dgr_workflow_book_paths_%1").arg(viewer_.book_id))
                                             .toObject()
                                       : QJsonObject();
    // The record is built in layers: the defaults for the book and kind, then the starting values
    // of the sequential workflow, then what was stored. Later layers win, so a saved page range
    // replaces the "1" to "1" set here.
    WorkflowSettings record = defaults(QString::number(viewer_.book_id), viewer_.pdf_path, kind, book_paths);
    if (active_ == SEQUENTIAL_FRAMES) {
        record.insert("scope", "pages");
        record.insert("first", "1");
        record.insert("last", "1");
        record.insert("template", "{*}.DGR");
    }
    const WorkflowSettings stored = saved_.value(active_).toObject();
    QStringList unreadable_fields, dropped; // stored values no reader can use
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        // A form field may be stored as text or number. With "first" stored as 12 the field shows
        // 12; with a list there, the default stays and the field is named in the status line.
        if (FORM_KEYS().contains(it.key()) && !it.value().isString() && !it.value().isDouble()) {
            unreadable_fields << it.key(); // the default stays
            continue;
        }
        record.insert(it.key(), it.value());
    }
    // "chapters" is not among the choices of the scope list, so a stored value of that name is
    // read as H1.
    if (record.value("scope").toString() == QLatin1String("chapters")) record.insert("scope", "H1");
    recheck_linked.set(stored.value("recheck_linked").toBool(false));
    use_d_styles_for_sgf.set(stored.value("use_d_styles_for_sgf").toBool(false));
    // This workflow does not work with the first template of the list: the second takes its place,
    // whether the first came from the defaults or from the stored record.
    if (active_ == STRUCTURED_POSITION && record.value("template").toString() == FILENAME_TEMPLATES[0])
        record.insert("template", FILENAME_TEMPLATES[1]);

    const QStringList scopes = kind == QLatin1String("tasks") ? QStringList{"pages", "tasks", "H1", "H2", "H3"}
                                                              : QStringList{"H1", "H2", "H3", "pages"};
    QComboBox *scope_chooser = choosers.value("scope");
    {
        // clear() and addItems() change the current item. Their signals are held back so that
        // these passing values do not count as a choice; the loop below sets the real scope. The
        // items have to be in place by then, since a combo box that is not editable can show just
        // the texts in its list.
        const QSignalBlocker block(scope_chooser);
        scope_chooser->clear();
        scope_chooser->addItems(scopes);
    }
    for (const QString &form_key : FORM_KEYS()) {
        const QJsonValue value = record.value(form_key);
        // Numbers become text on the way, and a field missing from the record becomes empty.
        vars.at(form_key).set(value.isString() ? value.toString() : value.toVariant().toString());
    }
    // Brings the chooser back in line when an unknown label was replaced by the default workflow.
    if (profile.get() != active_) profile.set(active_);

    // A damaged record or mapping file leaves out what it cannot give and says so; a missing
    // mapping file leaves the mapping empty.
    QStringList notes;
    if (!unreadable_fields.isEmpty())
        notes << QStringLiteral("Saved fields that could not be read start from their defaults: %1.")
                     .arg(unreadable_fields.join(QStringLiteral(", ")));
    // A "mapping" of the wrong shape is reported by its key, and the next line then reads it as an
    // empty map.
    if (record.contains("mapping") && !record.value("mapping").isObject()) dropped << QStringLiteral("mapping");
    mapping_ = well_formed_mapping(record.value("mapping").toObject().toVariantMap(), dropped);
    const QString mapping_path = record.value("mapping_path").toString();
    // The file is a fallback for an empty mapping. With "authoritative_map" set, an empty mapping
    // is meant as such and the file is not read, so assignments that were cleared do not come back
    // on the next switch.
    if (mapping_.isEmpty() && !record.value("authoritative_map").toBool() && !mapping_path.isEmpty() &&
        QFileInfo(mapping_path).isFile()) {
        QString failure;
        if (const std::optional<SourceMapping> read = read_mapping_file(mapping_path, failure))
            mapping_ = well_formed_mapping(*read, dropped);
        else
            notes << QStringLiteral("The saved mapping %1 could not be read (%2); the mapping starts empty.")
                         .arg(QDir::toNativeSeparators(mapping_path), failure);
    }
    if (!dropped.isEmpty())
        notes << QStringLiteral("Saved assignments that could not be read were left out: %1.")
                     .arg(dropped.join(QStringLiteral(", ")));
    if (!notes.isEmpty()) status_.set(notes.join(QLatin1Char(' ')));

    // Everything below was worked out from the files and frames of the workflow just left; kept,
    // it would show or import rows that do not belong to the new mapping.
    sources_.clear();
    targets_.clear();
    plan_.reset();
    snapshot_.reset();
    set_target_choices({});
    games.clear();
    game_matches.clear();
    task_block_issues.clear();
    list_->clear_rows();

    // Filename templates serve the "chapters" kind and filename expressions the others, so just
    // one of the two fields can be edited at a time. The template is set read-only in its line
    // edit and also disabled as a combo box, which keeps its list from being opened.
    template_entry_->setReadOnly(kind != QLatin1String("chapters"));
    choosers.value("template")->setEnabled(kind == QLatin1String("chapters"));
    pattern_entry_->setEnabled(kind != QLatin1String("chapters"));
    games_box_->setVisible(kind == QLatin1String("games"));
    task_box_->setVisible(kind == QLatin1String("tasks"));
    toggle_extra_options();
    help_override_.clear();
    help_label_->setText(help_text(active_));
}

QString DgrWorkflowDialog::help() const { return help_label_->text(); }

// The expression and output rows are optional for the "chapters" kind and shown for the others
// regardless of the check box. It reads active_, so switch_to calls it after active_ is set.
void DgrWorkflowDialog::toggle_extra_options() {
    const bool shown = more_options.get() || mode_kind(active_) != QLatin1String("chapters");
    for (const QString &form_key : {QStringLiteral("pattern"), QStringLiteral("output")})
        for (QWidget *widget : rows_.value(form_key)) widget->setVisible(shown);
}

// Asks isHidden() and not isVisible(), so the answer also holds while the window itself is not on
// screen. The row's caption stands for the whole row; an unknown key gives false.
bool DgrWorkflowDialog::row_shown(const QString &form_key) const {
    const QList<QWidget *> widgets = rows_.value(form_key);
    return !widgets.isEmpty() && !widgets.front()->isHidden();
}

void DgrWorkflowDialog::use_recognized_sgf() {
    // The switch comes first because it fills all form fields from the record; fields set before
    // it would be overwritten.
    switch_workflow(DEFAULT_WORKFLOW);
    vars.at("folder").set(viewer_.recognized_sgf_folder);
    // For book 12 the template reads 12-{page}-{number}.sgf, so the page and number in a file name
    // lead to the frame.
    vars.at("template").set(QStringLiteral("%1-{page}-{number}.sgf").arg(viewer_.book_id));
    vars.at("scope").set("pages");
    // The viewer counts pages from 0 and the form from 1: index 41 gives the range 42 to 42.
    const QString page = QString::number(viewer_.current_page_index + 1);
    vars.at("first").set(page);
    vars.at("last").set(page);
    plan_.reset();
    snapshot_.reset();
    // Put into the label directly, so it stays until the next switch sets the workflow's own text
    // again.
    help_label_->setText(RECOGNIZED_SGF_HELP);
    status_.set(QStringLiteral("Recognized SGF selected. Set the PDF page range and click Analyze / refresh."));
}

void DgrWorkflowDialog::change_sgf_grouping() {
    // The plan was made with the former tree boundaries and must not be imported after the change.
    // The snapshot stays, since the form fields it holds did not change.
    plan_.reset();
    remember();
    status_.set(QStringLiteral("SGF grouping option saved. Preview import to review the new tree boundaries."));
}

void DgrWorkflowDialog::browse(const QString &form_key) {
    const QString chosen = toolkit::dialogs().ask_directory(this, QStringLiteral("Choose folder"),
                                                            vars.at(form_key).get().trimmed());
    // An empty answer means the question was cancelled, and the field keeps its folder.
    if (!chosen.isEmpty()) vars.at(form_key).set(chosen);
}

// The viewer's own handler has precedence; without one the import dialog opens on the same viewer.
void DgrWorkflowDialog::legacy() {
    if (viewer_.legacy) {
        viewer_.legacy();
        return;
    }
    open_import_dialog(viewer_);
}

// The close button and the window's own close request both end here. Previews and checks are
// stopped first, then the form is stored in memory and written. When the writing fails and the
// user answers no, the window stays open with its records intact, though the previews and the
// check have ended by then.
void DgrWorkflowDialog::close_window() {
    cancel_previews();
    stop_visual_checks();
    store_active_record();
    // The window holds the only copy of what was not written: closing it then is the user's choice.
    QString failure;
    if (!write_entry(failure) &&
        !toolkit::dialogs().ask_yes_no(this, QStringLiteral("DGR workflow"),
                                       QStringLiteral("The workflow settings were not saved: %1\nClose the window "
                                                      "and lose the changes since they were last saved?")
                                           .arg(failure)))
        return;
    destroy_window();
}

void DgrWorkflowDialog::fill_task_example() {
    vars.at("task_layout").set("Tasks first, then answers");
    // The expression takes the task from "group" and the answer from "number": task12.dgr gives
    // group 12 and no number, 12-3.dgr gives group 12 and number 3. The lazy start lets any text
    // stand before the digits.
    vars.at("pattern").set(QStringLiteral(R"(.*?(?P<group>\d+)(?:-(?P<number>\d+))?\.dgr)"));
    // Becomes empty when the setting is missing. The example fills in fields and nothing else;
    // analysis has to be started by the user.
    vars.at("folder").set(editor_setting(QStringLiteral("dgr_task_example_folder")).toString());
    vars.at("task_first").set("119");
    vars.at("task_last").set("123");
    vars.at("answer_first").set("124");
    vars.at("answer_last").set("140");
    vars.at("scope").set("tasks");
    vars.at("first").set("1");
    vars.at("last").set("20");
}

// Makes a new repository on each call, shared by whoever holds the pointer. Without a settings
// manager it gets an empty configuration path.
std::shared_ptr<diagram_placement_store::PlacementRepository> DgrWorkflowDialog::placement_repository() {
    return std::make_shared<diagram_placement_store::PlacementRepository>(
        translator::TranslationViewer{viewer_.book_id},
        viewer_.settings_manager ? viewer_.settings_manager->config_file() : QString());
}

// Records the form as it stands and drops the plan and the game matches, which came from an
// earlier state of the form. The snapshot then tells which field values the next results belong
// to.
void DgrWorkflowDialog::take_snapshot() {
    snapshot_ = values();
    plan_.reset();
    games.clear();
    game_matches.clear();
}

// Snapshot and plan go together, because a plan without the form values it was made for could not
// be matched to them. The game lists are left alone here.
void DgrWorkflowDialog::forget_snapshot() {
    snapshot_.reset();
    plan_.reset();
}

// Stacks form, actions, panes, status line and bottom buttons. The panes' row alone stretches, so
// extra window height goes to the list and the previews.
void DgrWorkflowDialog::build() {
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *grid = new QGridLayout(central);
    grid->addWidget(build_form(), 0, 0);
    grid->addWidget(build_actions(), 1, 0);
    grid->addWidget(build_panes(), 2, 0);
    grid->setRowStretch(2, 1);
    auto *status_label = new QLabel(central);
    status_label->setWordWrap(true);
    status_label->setMaximumWidth(1100);
    toolkit::bind(status_, status_label);
    grid->addWidget(status_label, 3, 0);
    auto *bottom = new QHBoxLayout;
    auto *legacy_button = new QPushButton(QString::fromUtf8("Legacy series profiles\u2026"), central);
    connect(legacy_button, &QPushButton::clicked, this, [this] { legacy(); });
    auto *close_button = new QPushButton(QStringLiteral("Save settings and close"), central);
    connect(close_button, &QPushButton::clicked, this, [this] { close_window(); });
    // Buttons are registered under their visible text, so changing a label, its ellipsis included,
    // changes the key by which the button is found.
    buttons.insert(legacy_button->text(), legacy_button);
    buttons.insert(close_button->text(), close_button);
    bottom->addWidget(legacy_button);
    bottom->addStretch(1);
    bottom->addWidget(close_button);
    grid->addLayout(bottom, 4, 0);
}

QWidget *DgrWorkflowDialog::build_form() {
    auto *box = new QGroupBox(QStringLiteral("Workflow and range"), this);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    QStringList labels;
    for (const auto &[label, kind] : MODES()) labels << label;
    auto *top = new QHBoxLayout;
    auto *workflow = new QComboBox(box);
    workflow->addItems(labels);
    workflow->setMinimumContentsLength(32);
    toolkit::bind(profile, workflow);
    // activated is sent for a choice by the user and not when code sets the item. switch_to and
    // switch_workflow set the bound variable themselves, and a signal for such changes would start
    // a second switch inside the first.
    connect(workflow, &QComboBox::activated, this, [this] { switch_to(false); });
    choosers.insert("profile", workflow);
    top->addWidget(workflow);
    auto *scope = chooser(vars.at("scope"), {"H1", "H2", "H3", "pages"}, false, 12, box);
    choosers.insert("scope", scope);
    top->addWidget(scope);
    top->addWidget(new QLabel(QStringLiteral("From"), box));
    top->addWidget(entry(vars.at("first"), 5, box));
    top->addWidget(new QLabel(QStringLiteral("to"), box));
    top->addWidget(entry(vars.at("last"), 5, box));
    auto *more = new QCheckBox(QStringLiteral("More settings"), box);
    toolkit::bind(more_options, more);
    connect(more, &QCheckBox::toggled, this, [this] { toggle_extra_options(); });
    top->addWidget(more);
    top->addStretch(1);
    grid->addLayout(top, 0, 0, 1, 3);

    // Adds a captioned field and records its widgets in rows_ under the form key, so that
    // toggle_extra_options can hide caption, field and browse button together. The caption must
    // stay first in the list, as row_shown looks at the front widget.
    const auto add_row = [&](int row, const QString &form_key, const QString &label, QWidget *field,
                             bool browse_button) {
        auto *caption = new QLabel(label, box);
        grid->addWidget(caption, row, 0);
        grid->addWidget(field, row, 1);
        QList<QWidget *> widgets{caption, field};
        if (browse_button) {
            auto *button = new QPushButton(QString::fromUtf8("Browse\u2026"), box);
            connect(button, &QPushButton::clicked, this, [this, form_key] { browse(form_key); });
            grid->addWidget(button, row, 2);
            widgets << button;
        }
        rows_.insert(form_key, widgets);
    };
    add_row(1, "folder", QStringLiteral("DGR / SGF folder"), entry(vars.at("folder"), 0, box), true);
    auto *templates = chooser(vars.at("template"), FILENAME_TEMPLATES, true, 0, box);
    choosers.insert("template", templates);
    // The line edit inside the editable combo box; it belongs to the box, and switch_to uses it to
    // make the text read-only.
    template_entry_ = templates->lineEdit();
    add_row(2, "template", QStringLiteral("Filename template"), templates, false);
    pattern_entry_ = entry(vars.at("pattern"), 0, box);
    add_row(3, "pattern", QStringLiteral("Filename expression"), pattern_entry_, false);
    add_row(4, "output", QStringLiteral("SGF / reports folder"), entry(vars.at("output"), 0, box), true);
    auto *rules = new QPushButton(QString::fromUtf8("Section rules\u2026"), box);
    connect(rules, &QPushButton::clicked, this, [this] { guard([this] { edit_structure_rules(); }); });
    buttons.insert(rules->text(), rules);
    grid->addWidget(rules, 1, 3);

    // This box and the task box are both built for every workflow, and switch_to shows the one
    // that fits the kind. Their fields therefore exist, and are stored, in the other workflows
    // too.
    games_box_ = new QGroupBox(box);
    auto *games_row = new QHBoxLayout(games_box_);
    games_row->addWidget(new QLabel(QStringLiteral("Existing games: PDF pages"), games_box_));
    games_row->addWidget(entry(vars.at("game_first"), 5, games_box_));
    games_row->addWidget(new QLabel(QStringLiteral("to"), games_box_));
    games_row->addWidget(entry(vars.at("game_last"), 5, games_box_));
    auto *references = new QPushButton(QString::fromUtf8("Find references in book text\u2026"), games_box_);
    connect(references, &QPushButton::clicked, this, [this] { guard([this] { find_references(); }); });
    buttons.insert(references->text(), references);
    games_row->addWidget(references);
    games_row->addStretch(1);
    grid->addWidget(games_box_, 5, 0, 1, 4);

    help_label_ = new QLabel(box);
    help_label_->setWordWrap(true);
    help_label_->setMaximumWidth(1060);
    // Reserves three lines, so shorter help texts do not make the form shrink.
    help_label_->setMinimumHeight(help_label_->fontMetrics().lineSpacing() * 3);
    grid->addWidget(help_label_, 7, 0, 1, 4);

    auto *parents = new QHBoxLayout;
    parents->addWidget(new QLabel(QStringLiteral("For H2/H3: within H1"), box));
    parents->addWidget(entry(vars.at("parent_h1"), 6, box));
    parents->addWidget(new QLabel(QStringLiteral("For H3: within H2"), box));
    parents->addWidget(entry(vars.at("parent_h2"), 6, box));
    parents->addWidget(new QLabel(QStringLiteral("(blank = all parents; From / to selects the chosen level)"), box));
    parents->addStretch(1);
    grid->addLayout(parents, 8, 0, 1, 4);

    task_box_ = new QGroupBox(QString::fromUtf8("Tasks and answers \u2014 section order"), box);
    // Two lines, so that the long check box text is never cut at the window's smallest width.
    auto *task_lines = new QVBoxLayout(task_box_);
    auto *tasks = new QHBoxLayout;
    auto *task_options = new QHBoxLayout;
    task_lines->addLayout(tasks);
    task_lines->addLayout(task_options);
    auto *layout_choice = chooser(vars.at("task_layout"),
                                  {"Alternating tasks and answers", "Tasks first, then answers"}, false, 32, task_box_);
    choosers.insert("task_layout", layout_choice);
    tasks->addWidget(layout_choice);
    tasks->addWidget(new QLabel(QStringLiteral("Tasks: PDF pages"), task_box_));
    tasks->addWidget(entry(vars.at("task_first"), 6, task_box_));
    tasks->addWidget(new QLabel(QString::fromUtf8("\u2014"), task_box_));
    tasks->addWidget(entry(vars.at("task_last"), 6, task_box_));
    tasks->addWidget(new QLabel(QStringLiteral("Answers: PDF pages"), task_box_));
    tasks->addWidget(entry(vars.at("answer_first"), 6, task_box_));
    tasks->addWidget(new QLabel(QString::fromUtf8("\u2014"), task_box_));
    tasks->addWidget(entry(vars.at("answer_last"), 6, task_box_));
    auto *file_order = new QCheckBox(
        QStringLiteral("Answers in file order within each task (review in Visual mapping)"), task_box_);
    // Tied to its variable by hand, because the field is stored as "Yes" or "No" and not as a
    // truth value. Any text other than "Yes", the empty one included, shows as unchecked.
    file_order->setChecked(vars.at("answer_file_order").get() == QLatin1String("Yes"));
    vars.at("answer_file_order").trace(file_order, [file_order](const QString &value) {
        // Without the blocker, updating the box would send toggled and write "No" back over
        // whatever other text the variable had just been given.
        const QSignalBlocker block(file_order);
        file_order->setChecked(value == QLatin1String("Yes"));
    });
    connect(file_order, &QCheckBox::toggled, this,
            [this](bool on) { vars.at("answer_file_order").set(on ? QStringLiteral("Yes") : QStringLiteral("No")); });
    tasks->addStretch(1);
    task_options->addWidget(file_order);
    auto *example = new QPushButton(QStringLiteral("Example: 20 tasks, task blocks"), task_box_);
    connect(example, &QPushButton::clicked, this, [this] { fill_task_example(); });
    buttons.insert(example->text(), example);
    task_options->addWidget(example);
    task_options->addStretch(1);
    grid->addWidget(task_box_, 9, 0, 1, 4);
    return box;
}

QWidget *DgrWorkflowDialog::build_actions() {
    auto *bar = new QWidget(this);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    // Makes a button whose action runs through guard() and enters it in `buttons`. The action is
    // copied into the connection, since the button outlives this function and its arguments.
    const auto add_button = [&](QHBoxLayout *line, const QString &label, std::function<void()> action) {
        auto *button = new QPushButton(label, bar);
        connect(button, &QPushButton::clicked, this, [this, action] { guard(action); });
        buttons.insert(label, button);
        line->addWidget(button);
    };
    auto *first = new QHBoxLayout;
    add_button(first, QStringLiteral("Analyze / refresh"), [this] { analyze(true); });
    add_button(first, QString::fromUtf8("Visual mapping\u2026"), [this] { visual_mapping(); });
    add_button(first, QString::fromUtf8("Open mapping\u2026"), [this] { open_mapping(); });
    add_button(first, QString::fromUtf8("Save mapping\u2026"), [this] { save_mapping(); });
    add_button(first, QStringLiteral("Preview import"), [this] { preview(); });
    add_button(first, QString::fromUtf8("Import selected range\u2026"), [this] { import_selected(); });
    add_button(first, QString::fromUtf8("Recognized SGF\u2026"), [this] { use_recognized_sgf(); });
    first->addStretch(1);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    add_button(second, QStringLiteral("Check assigned diagrams"), [this] { request_visual_check(); });
    auto *stop = new QPushButton(QStringLiteral("Stop check"), bar);
    connect(stop, &QPushButton::clicked, this, [this] { stop_visual_checks(); });
    buttons.insert(stop->text(), stop);
    second->addWidget(stop);
    add_button(second, QString::fromUtf8("Repair sequence\u2026"), [this] { repair_sequence(); });
    add_button(second, QStringLiteral("Undo sequence repair"), [this] { undo_sequence_repair(); });
    auto *link = new QCheckBox(QStringLiteral("Link to PDF"), bar);
    toolkit::bind(link_pdf, link);
    // Connected after the binding, so a state that the binding puts into the box does not call
    // show_source at a time when the list and the previews are not built yet.
    connect(link, &QCheckBox::toggled, this, [this] { show_source(false); });
    second->addWidget(link);
    sequence_label_ = new QLabel(bar);
    second->addWidget(sequence_label_);
    second->addStretch(1);
    column->addLayout(second);

    auto *third = new QHBoxLayout;
    add_button(third, QString::fromUtf8("Auto-link diagrams\u2026"), [this] { choose_auto_link_scope(); });
    add_button(third, QStringLiteral("Clear"), [this] { clear(); });
    add_button(third, QStringLiteral("Unassign range"), [this] { unassign_range(); });
    add_button(third, QStringLiteral("Undo unassign"), [this] { undo_unassign(); });
    auto *recheck = new QCheckBox(QStringLiteral("Recheck linked diagrams"), bar);
    toolkit::bind(recheck_linked, recheck);
    // clicked and not toggled: it is sent for the user's click, not when switch_to restores the
    // stored value. At that moment active_ already names the new workflow while the fields still
    // hold the old form, and remember() would store the one under the other.
    connect(recheck, &QCheckBox::clicked, this, [this] { remember(); });
    third->addWidget(recheck);
    third->addWidget(
        new QLabel(QStringLiteral("Match DGR files to frames in the selected range by image similarity."), bar));
    third->addStretch(1);
    column->addLayout(third);

    auto *fourth = new QHBoxLayout;
    fourth->addWidget(add_frame_controls(bar));
    auto *d_styles = new QCheckBox(QString::fromUtf8("Use D0\u2013D3 styles as SGF group boundaries"), bar);
    toolkit::bind(use_d_styles_for_sgf, d_styles);
    // Uses clicked for the same reason as the recheck box; otherwise restoring the option on a
    // switch would also save the form and replace the status text.
    connect(d_styles, &QCheckBox::clicked, this, [this] { change_sgf_grouping(); });
    fourth->addWidget(d_styles);
    fourth->addStretch(1);
    column->addLayout(fourth);
    return bar;
}

QWidget *DgrWorkflowDialog::build_panes() {
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setMinimumHeight(260);
    auto *left = new QWidget(split);
    left->resize(650, 380);
    auto *left_column = new QVBoxLayout(left);
    // The column names are keys, not texts: the heading sort refers to "source", "group", "target"
    // and "similarity", so a heading may be reworded but its key has to stay.
    list_ = new toolkit::TreeTable({{"source", QStringLiteral("Source DGR / SGF"), 200, 50},
                                    {"group", QStringLiteral("Group / variant"), 85, 50},
                                    {"target", QStringLiteral("PDF frame"), 85, 50},
                                    {"state", QStringLiteral("Status / game"), 190, 50},
                                    {"similarity", QStringLiteral("Match %"), 80, 50},
                                    {"style", QStringLiteral("D style"), 60, 50},
                                    {"import_type", QStringLiteral("Dynamic / Static"), 110, 50}},
                                   false, left);
    list_->tag_configure(QStringLiteral("visual_review"),
                         {QColor(QStringLiteral("#b03020")), std::nullopt, std::nullopt});
    list_->tag_configure(QStringLiteral("mapped"), {QColor(QStringLiteral("#167328")), std::nullopt, std::nullopt});
    list_->tag_configure(QStringLiteral("unmapped"), {QColor(QStringLiteral("#a04000")), std::nullopt, std::nullopt});
    // Several rows can be selected at once, so code that reads the selection must expect more than
    // one.
    list_->set_select_mode(toolkit::SelectMode::Extended);
    left_column->addWidget(list_);
    build_review_tools(left, left_column);
    QWidget *right = build_previews(split);
    // Added in this order so that the list is pane 0 and the previews pane 1, to which the stretch
    // factors refer. Of 500 extra pixels the list gets 300 and the previews 200.
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    return split;
}

// The window deletes itself when it closes, so the caller does not own the returned pointer and
// may use it just as long as the window is open. A caller that keeps it needs a guarded pointer
// such as QPointer.
DgrWorkflowDialog *open_workflow_dialog(WorkflowViewer viewer) {
    auto *dialog = new DgrWorkflowDialog(std::move(viewer));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

} // namespace eklo::book::editor::dgr_workflows
