/*
 * Collects a range, a diagram input profile and its folders in a window, then turns them into an
 * import plan that is previewed or carried out. The fields on screen belong to one active profile
 * at a time: they are copied into saved_ before another profile is loaded, and saved_ goes to the
 * book's settings before a run and on closing. Depending on the profile, one of two planners
 * builds the plan, but both results pass the same checks and the same question before anything is
 * imported. Exceptions thrown by the commands end up in an error box over the window.
 */
#include "eklo_book/editor/dgr/workflow/dgr_import_dialog.h"

#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/planning/dgr_chapter_planner.h"
#include "eklo_book/editor/dgr/planning/dgr_import_engine.h"
#include "eklo_book/editor/dgr/planning/structured_series_plan.h"
#include "eklo_book/editor/dgr/workflow/dgr_plan_preview.h"
#include "eklo_book/editor/dgr/workflow/dgr_series_profiles.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/slots/board_size_confirmation.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>

namespace eklo::book::editor::dgr_workflows {

namespace {

const QString IMPORT_TITLE = QStringLiteral("Import DGR");
const QString MAPPING_TITLE = QStringLiteral("Visual mapping");

// Runs an action, showing what fails in an error box over the window.
template <typename Fn>
void shown(QWidget *parent, const QString &title, Fn &&fn) {
    // Handles exceptions derived from std::exception and nothing else. The remaining steps of fn
    // are skipped after a throw, which lets the commands below use a throw as an early exit with a
    // message.
    try {
        fn();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(parent, title, QString::fromUtf8(e.what()));
    }
}

} // namespace

// The base class is initialized first, so viewer.window is read before viewer is moved into the
// member. Swapping these would read from a moved-from object.
StructuredDgrImportWindow::StructuredDgrImportWindow(WorkflowViewer viewer)
    : toolkit::TopWindow(viewer.window), viewer_(std::move(viewer)) {
    setWindowTitle(QStringLiteral("Import Structured DGR"));
    resize(900, 650);
    set_min_size(850, 620);
    // Without a settings manager the migration still runs, on an empty object, so build() can read
    // saved_ in the same way in both cases.
    if (viewer_.settings_manager) saved_ = migrate_profile_settings(viewer_.settings_manager->get(key()).toObject());
    else saved_ = migrate_profile_settings({});
    build();
    // Closing from the title bar takes the same route as the Close button, so the fields are
    // stored either way.
    on_close_request([this] { close_window(); });
}

// The book id is part of the key, which gives each book its own saved range, profile and folders.
QString StructuredDgrImportWindow::key() const { return SERIES_SETTINGS_PREFIX + QString::number(viewer_.book_id); }

// Creates all the widgets first and loads the saved profile at the end, because switch_profile
// writes to nearly every field made here.
void StructuredDgrImportWindow::build() {
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);

    auto *range = new QGroupBox(QStringLiteral("1. Range"), central);
    auto *range_row = new QHBoxLayout(range);
    chapters = new QRadioButton(QStringLiteral("Chapters"), range);
    pages = new QRadioButton(QStringLiteral("PDF pages"), range);
    // Any saved scope other than "pages", including a missing one on first use, selects chapters.
    const bool by_pages = saved_.value("scope").toString() == QLatin1String("pages");
    (by_pages ? pages : chapters)->setChecked(true);
    first = new QLineEdit(saved_.value("first").toString(QStringLiteral("1")), range);
    last = new QLineEdit(saved_.value("last").toString(QStringLiteral("999")), range);
    auto *entire = new QPushButton(QStringLiteral("Entire book"), range);
    connect(entire, &QPushButton::clicked, this, [this] { entire_book(); });
    buttons.insert(entire->text(), entire);
    range_row->addWidget(chapters);
    range_row->addWidget(pages);
    range_row->addWidget(new QLabel(QStringLiteral("From"), range));
    range_row->addWidget(first);
    range_row->addWidget(new QLabel(QStringLiteral("to"), range));
    range_row->addWidget(last);
    range_row->addWidget(entire);
    range_row->addStretch(1);
    layout->addWidget(range);

    auto *profile_box = new QGroupBox(QStringLiteral("2. Diagram input profile"), central);
    auto *profile_row = new QHBoxLayout(profile_box);
    profile = new QComboBox(profile_box);
    // The list holds labels only; the code behind a choice is looked up from the label with
    // profile_code().
    for (const auto &[label, code] : SERIES_PROFILES()) profile->addItem(label);
    profile->setEditable(false);
    profile_row->addWidget(profile, 1);
    layout->addWidget(profile_box);

    auto *fields = new QGridLayout;
    const auto browse_row = [&](int row, const QString &label, QWidget *field, QPushButton *browse) {
        fields->addWidget(new QLabel(label, central), row, 0);
        fields->addWidget(field, row, 1);
        if (browse) fields->addWidget(browse, row, 2);
    };
    folder = new QLineEdit(central);
    output = new QLineEdit(central);
    mapping = new QLineEdit(central);
    template_box = new QComboBox(central);
    // The listed templates are suggestions: the box is editable, so another one can be typed, and
    // currentText() is read instead of an index.
    template_box->setEditable(true);
    template_box->addItems(FILENAME_TEMPLATES);
    // The inner lambda captures the field pointer by value because it runs long after this helper
    // has returned. A cancelled dialog gives an empty string, which leaves the field as it was.
    const auto folder_chooser = [this](QLineEdit *field) {
        auto *button = new QPushButton(QString::fromUtf8("Browse\u2026"), this);
        connect(button, &QPushButton::clicked, this, [this, field] {
            const QString chosen = toolkit::dialogs().ask_directory(this, QStringLiteral("Choose folder"),
                                                                    field->text().trimmed());
            if (!chosen.isEmpty()) field->setText(chosen);
        });
        return button;
    };
    auto *mapping_browse = new QPushButton(QString::fromUtf8("Browse\u2026"), central);
    connect(mapping_browse, &QPushButton::clicked, this, [this] {
        toolkit::FileRequest request;
        request.title = QStringLiteral("Saved mapping");
        request.types = {{QStringLiteral("DGR mapping"), QStringLiteral("*.json")}};
        // Starts in the DGR folder as typed at the moment of the click, even if it has not been
        // stored yet.
        request.initial_dir = folder->text().trimmed();
        const QString chosen = toolkit::dialogs().ask_open_file(this, request);
        if (!chosen.isEmpty()) mapping->setText(chosen);
    });
    browse_row(0, QStringLiteral("DGR folder"), folder, folder_chooser(folder));
    browse_row(1, QStringLiteral("SGF output"), output, folder_chooser(output));
    browse_row(2, QStringLiteral("Filename template"), template_box, nullptr);
    browse_row(3, QStringLiteral("Saved mapping (optional)"), mapping, mapping_browse);
    fields->setColumnStretch(1, 1);
    layout->addLayout(fields);

    auto *options = new QGroupBox(QStringLiteral("Mapping profile options"), central);
    auto *options_column = new QVBoxLayout(options);
    use_captions = new QCheckBox(QStringLiteral("Match captions (otherwise use diagram order within each chapter)"),
                                 options);
    zero_is_base = new QCheckBox(QStringLiteral("Diagram 0 is a base position, not a book diagram"), options);
    options_column->addWidget(use_captions);
    options_column->addWidget(zero_is_base);
    layout->addWidget(options);

    description = new QLabel(central);
    description->setWordWrap(true);
    layout->addWidget(description);
    layout->addStretch(1);

    auto *actions = new QHBoxLayout;
    // Captures the locals of build() by reference, so it may be called only within build(). The
    // label is also the key in buttons, so two actions with the same label would overwrite each
    // other there.
    const auto action = [&](const QString &label, std::function<void()> fn) {
        auto *button = new QPushButton(label, central);
        connect(button, &QPushButton::clicked, this, std::move(fn));
        buttons.insert(label, button);
        actions->addWidget(button);
    };
    action(QString::fromUtf8("Reusable workflows\u2026"), [this] { reusable_workflows(); });
    action(QString::fromUtf8("Visual mapping\u2026"), [this] { visual_mapping(); });
    action(QStringLiteral("Preview mapping"), [this] { run(false); });
    action(QStringLiteral("Import"), [this] { run(true); });
    actions->addStretch(1);
    action(QStringLiteral("Close"), [this] { close_window(); });
    layout->addLayout(actions);

    const QString label = known_profile(saved_.value("profile").toString());
    profile->setCurrentText(label);
    // Called directly because setCurrentText() does not emit activated. At this point active_ is
    // still empty, so store_active() returns at once and the blank new fields do not overwrite the
    // saved values.
    switch_profile(label);
    // The activated signal comes from a choice by the user, not from code that sets the text, so
    // loading a profile cannot trigger itself again. It also fires when the same entry is picked,
    // which stores the fields and loads them back.
    connect(profile, &QComboBox::activated, this, [this](int index) { switch_profile(profile->itemText(index)); });
}

// Copies the fields into saved_ under the active profile without writing to the settings;
// remember() does that. Checkboxes become "1" or "0", the form switch_profile() compares against.
void StructuredDgrImportWindow::store_active() {
    if (active_.isEmpty()) return;
    const QJsonObject values{{"folder", folder->text().trimmed()},
                             {"output", output->text().trimmed()},
                             {"template", template_box->currentText().trimmed()},
                             {"mapping", mapping->text().trimmed()},
                             {"use_captions", use_captions->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
                             {"zero_is_base", zero_is_base->isChecked() ? QStringLiteral("1") : QStringLiteral("0")}};
    // toObject() returns a copy, so the changed profiles object has to be inserted again for
    // saved_ to see it.
    QJsonObject profiles = saved_.value("profiles").toObject();
    profiles.insert(active_, values);
    saved_.insert("profiles", profiles);
}

// The order matters: the fields must be stored while active_ still names the old profile. Changing
// active_ first would file the old profile's folders under the new one.
void StructuredDgrImportWindow::switch_profile(const QString &label) {
    store_active();
    active_ = known_profile(label);
    const QJsonObject values = profile_values(saved_.value("profiles").toObject().value(active_).toObject(),
                                              viewer_.pdf_path);
    folder->setText(values.value("folder").toString());
    output->setText(values.value("output").toString());
    template_box->setCurrentText(values.value("template").toString());
    mapping->setText(values.value("mapping").toString());
    use_captions->setChecked(values.value("use_captions").toString() == QLatin1String("1"));
    zero_is_base->setChecked(values.value("zero_is_base").toString() == QLatin1String("1"));
    // Template, mapping and the two checkboxes apply to the chapter positions profile only. For
    // other profiles they are disabled but still filled, so store_active() keeps their values.
    const bool positions = profile_code(active_) == CHAPTER_POSITIONS;
    for (QWidget *w : std::initializer_list<QWidget *>{template_box, mapping, use_captions, zero_is_base})
        w->setEnabled(positions);
    description->setText(profile_description(profile_code(active_)).join(QLatin1Char('\n')));
}

// Writes the active fields, profile, scope and range to the settings. The range is kept as typed,
// without checking, so an invalid entry is saved too and is reported only when a command parses
// it.
void StructuredDgrImportWindow::remember() {
    store_active();
    saved_.insert("profile", active_);
    saved_.insert("scope", pages->isChecked() ? QStringLiteral("pages") : QStringLiteral("chapters"));
    saved_.insert("first", first->text());
    saved_.insert("last", last->text());
    // With no settings manager the values live in saved_ for as long as the window does, and no
    // error is raised. A set() that returns false is turned into an exception for the caller to
    // show.
    if (viewer_.settings_manager && !viewer_.settings_manager->set(key(), saved_))
        throw core::RuntimeError(QStringLiteral("The import settings could not be saved."));
}

// For chapters it fills in 1 to 999, the same open-ended range used as the default. For pages the
// end is the page count of the PDF, or 0 if no document is available or reading it throws.
void StructuredDgrImportWindow::entire_book() {
    first->setText(QStringLiteral("1"));
    if (!pages->isChecked()) {
        last->setText(QStringLiteral("999"));
        return;
    }
    int count = 0;
    try {
        // The callback itself may be unset, and calling an empty std::function would throw, so it
        // is tested before the returned document is.
        const PdfDocument *doc = viewer_.document ? viewer_.document() : nullptr;
        if (doc) count = doc->page_count();
    } catch (const std::exception &) {
        count = 0;
    }
    last->setText(QString::number(count));
}

// Goes through saving the settings, building a plan, checking it, and then either previewing or
// importing. Both buttons share this path, so the preview shows a plan built in the same way as
// the one that is imported.
void StructuredDgrImportWindow::run(bool do_import) {
    shown(this, IMPORT_TITLE, [&] {
        // Comes first, so a failure to save the settings throws and stops the run before any
        // planning.
        remember();
        const auto [from, to] = import_range(first->text(), last->text());
        const bool by_chapters = chapters->isChecked();
        const QString code = profile_code(active_);
        const QString dgr_folder = folder->text().trimmed();
        // An opener set on the window takes the place of the default connection; planner and
        // import engine both receive this same one.
        const std::function<BooksConnection()> opener = open_connection ? open_connection : [] {
            return _viewer_open_books_connection();
        };
        ImportPlan plan;
        std::optional<structured_series::SeriesPlan> series;
        if (code == CHAPTER_POSITIONS) {
            dgr_sequence_import::PlanRequest request;
            request.folder = dgr_folder;
            request.template_text = template_box->currentText().trimmed();
            // Just one of the two limits is set: a selection of chapters, or a pair of pages.
            if (by_chapters) request.chapters = chapter_selection(dgr_folder, request.template_text, from, to);
            else request.pages = std::make_pair(from, to);
            request.mapping_path = mapping->text().trimmed();
            request.use_captions = use_captions->isChecked();
            request.zero_is_base = zero_is_base->isChecked();
            dgr_sequence_import::PlannerHost host;
            const qint64 book = viewer_.book_id;
            // The loader copies the book id and the opener, so it does not depend on the window.
            // The targets are filled in inside the connection callback and returned after it has
            // ended.
            host.load_targets = [book, opener](int level, bool) {
                LoadedTargets loaded;
                on_books_connection(opener, [&](BooksConnection &books) {
                    loaded = load_book_targets(books.connection, _viewer_pg_schema(books.config),
                                               TargetsSource{book, {}, {}, {}, {}}, level, false);
                });
                return loaded;
            };
            plan = dgr_sequence_import::build_plan(host, request);
        } else {
            // An unset filter means no limit by chapter and is what the page scope uses, leaving
            // the narrowing to limit_series_plan(). With the range 3 to 5 and a series of chapters
            // 1 to 4, the filter holds 3 and 4.
            std::optional<QSet<int>> filter;
            if (by_chapters) {
                QSet<int> wanted;
                for (int c : structured_series::series_chapters(code, std::nullopt))
                    if (c >= from && c <= to) wanted.insert(c);
                filter = wanted;
            }
            series = structured_series::_build_structured_series_dgr_plan(opener, viewer_.book_id, dgr_folder, code,
                                                                          filter);
            // The limit is applied to the series before preview() is taken from it, so the plan
            // that is checked and the series that is imported cover the same range.
            limit_series_plan(*series, by_chapters, from, to);
            plan = series->preview();
        }
        if (plan.records.isEmpty())
            throw core::ValueError(QStringLiteral("No diagrams for the selected range and profile"));
        // Import also ends in the preview when the plan has errors; the user sees them there and
        // nothing is written.
        if (!do_import || !plan.errors.isEmpty()) {
            show_structured_series_dgr_plan(plan, this);
            return;
        }
        if (!toolkit::dialogs().ask_yes_no(this, IMPORT_TITLE, import_question(plan))) return;
        const QString out = import_output_folder(output->text(), dgr_folder);
        int links = 0;
        QString report;
        // The series is set only by the series planner, so its presence tells which engine has to
        // carry out the plan. That engine takes the full series, since plan holds only its
        // preview.
        if (series) {
            structured_series::SeriesImportRequest request;
            request.book_id = viewer_.book_id;
            request.output_dir = out;
            request.open_connection = opener;
            request.confirm_board_sizes = [this](const QList<QString> &sgfs) { book::confirm_board_sizes(sgfs, this); };
            const structured_series::SeriesImportResult result = structured_series::_import_structured_series_dgr_plan(
                *series, request);
            links = result.links_updated;
            report = result.report_path;
        } else {
            dgr_sequence_import::ImportEngineHost host;
            host.book_id = viewer_.book_id;
            host.open_connection = opener;
            host.confirm_board_sizes = [this](const QList<QString> &sgfs) { book::confirm_board_sizes(sgfs, this); };
            const dgr_sequence_import::ImportResult result = dgr_sequence_import::import_plan(host, plan, out);
            links = result.links_updated;
            report = result.report_path;
        }
        // The report path is inserted last, so a percent sign followed by a digit in it is not
        // mistaken for a placeholder.
        toolkit::dialogs().show_info(this, QStringLiteral("Import complete"),
                                     QStringLiteral("Links updated: %1\nReport: %2").arg(links).arg(report));
    });
}

// Opens the mapping window with the values now in the fields. They are not saved to the settings
// at this point; that happens when a mapping is saved there.
void StructuredDgrImportWindow::visual_mapping() {
    shown(this, MAPPING_TITLE, [&] {
        if (profile_code(active_) != CHAPTER_POSITIONS)
            throw core::ValueError(
                QStringLiteral("Visual mapping is available for the Chapters: initial position variations profile."));
        const auto [from, to] = import_range(first->text(), last->text());
        MappingWindowArgs args;
        args.folder = folder->text().trimmed();
        args.template_text = template_box->currentText().trimmed();
        args.mapping_path = mapping->text().trimmed();
        args.scope = pages->isChecked() ? QStringLiteral("pages") : QStringLiteral("chapters");
        args.first = from;
        args.last = to;
        args.use_captions = use_captions->isChecked();
        args.zero_is_base = zero_is_base->isChecked();
        // The mapping window may still be open when this one is gone. The QPointer then reads as
        // null and the callback does nothing, where a plain pointer would dangle.
        const QPointer<StructuredDgrImportWindow> self(this);
        args.on_saved = [self](const QString &path) {
            if (!self) return;
            self->mapping->setText(path);
            // The callback runs after visual_mapping() has returned, outside its error handling,
            // so it needs its own.
            shown(self, MAPPING_TITLE, [&] { self->remember(); });
        };
        // When set, this hook receives the finished arguments and replaces the mapping window
        // altogether.
        if (open_chapter_mapping) {
            open_chapter_mapping(args);
            return;
        }
        MappingViewer mapping_viewer;
        mapping_viewer.window = this;
        mapping_viewer.book_id = viewer_.book_id;
        if (viewer_.mapping_viewer) viewer_.mapping_viewer(mapping_viewer);
        open_mapping_window(mapping_viewer, args);
    });
}

void StructuredDgrImportWindow::reusable_workflows() {
    shown(this, IMPORT_TITLE, [&] {
        // If saving fails, the exception keeps the workflow dialog from opening.
        remember();
        open_workflow_dialog(viewer_);
    });
}

void StructuredDgrImportWindow::close_window() {
    // The error box is shown inside shown(), so a failed save does not keep the window from
    // closing.
    shown(this, IMPORT_TITLE, [&] { remember(); });
    destroy_window();
}

// Qt deletes the window once it has closed, because of WA_DeleteOnClose. A caller that keeps the
// returned pointer should hold it in a QPointer and must not delete the window again.
StructuredDgrImportWindow *open_import_dialog(WorkflowViewer viewer) {
    auto *window = new StructuredDgrImportWindow(std::move(viewer));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

} // namespace eklo::book::editor::dgr_workflows
