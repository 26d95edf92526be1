/*
 * Builds the tabbed window from which the steps of making a book are started, and fills its
 * controls from the viewer and the stored settings. Buttons made by _add_action run through
 * _run_action, which turns an exception into a log line and an error box, so a step can simply
 * throw. Labels without a command of their own are looked up in the viewer's operations when
 * clicked. Option changes go to the settings, or to a layout template of the book's material
 * profile once configure_generator has chosen a layout. The window keeps a reference to its
 * viewer, which must outlive it.
 */
#include "eklo_book/generator/wud_book_generator_window.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/wud_text/book_material_structure.h"
#include "eklo_book/editor/wud_text/book_toc_sync.h"
#include "eklo_book/generator/book_glossary_panel.h"
#include "eklo_book/generator/book_text_style_panel.h"
#include "eklo_book/generator/book_toc_sync_dialog.h"
#include "eklo_book/generator/material_options.h"
#include "eklo_book/generator/page_geometry.h"
#include "eklo_book/generator/page_number_formats.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/scroll_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace eklo::book::generator {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.wud_book_generator"));
    return logger;
}

const QString TITLE = QStringLiteral("Generate WUD Book");

// A code that is not in LANGUAGES, an empty one included, selects "ru": "de" gives "ru", "uk"
// stays "uk". The box is not editable, so its text is one of the listed codes.
QComboBox *language_choice(QWidget *parent, const QString &current) {
    auto *box = new QComboBox(parent);
    box->addItems(WUDBookGeneratorWindow::LANGUAGES);
    box->setCurrentText(WUDBookGeneratorWindow::LANGUAGES.contains(current) ? current : QStringLiteral("ru"));
    return box;
}

} // namespace

// The constructor picks these by index, so the order here has to match the order in which it adds
// the tabs.
const QStringList WUDBookGeneratorWindow::TAB_LABELS{"0. Book Layout", "1. TOC",      "2. Text",
                                                     "3. Markup",      "4. Diagrams", "5. Glossary → Thesaurus"};
const QStringList WUDBookGeneratorWindow::LANGUAGES{"ru", "uk", "en", "ja", "zh", "ko"};
const QStringList WUDBookGeneratorWindow::GEMINI_MODELS{"gemini-2.0-flash-lite",    "gemini-2.0-flash",
                                                        "gemini-2.5-flash-lite",    "gemini-2.5-flash",
                                                        "gemini-flash-lite-latest", "gemini-flash-latest"};

// The order matters: the stored values are read first, and the header is built before the tabs
// because build_toc_tab reads the book language box. The glossary panel receives this window
// itself and is made after the other tabs.
WUDBookGeneratorWindow::WUDBookGeneratorWindow(GeneratorViewer &viewer) : TopWindow(viewer.window), viewer_(viewer) {
    setWindowTitle(TITLE);
    resize(900, 720);
    set_min_size(820, 650);
    main_text_repeat_task_condition_var = _load_bool_setting(QStringLiteral("wud_main_text_repeat_task_condition"),
                                                             false);
    main_text_task_condition_var = _load_string_setting(QStringLiteral("wud_main_text_task_condition"),
                                                        QStringLiteral("В усіх задачах хід чорних."));
    // Odd and even pages fall back to the general condition, which must be loaded before them. A
    // user who has set only the general text gets it on both.
    main_text_odd_page_task_condition_var = _load_string_setting(
        QStringLiteral("wud_main_text_odd_page_task_condition"), main_text_task_condition_var);
    main_text_even_page_task_condition_var = _load_string_setting(
        QStringLiteral("wud_main_text_even_page_task_condition"), main_text_task_condition_var);
    main_text_simple_task_answer_var = _load_bool_setting(QStringLiteral("wud_main_text_simple_task_answer"), false);
    // The second key is read only to supply the fallback. If the first key is missing and the
    // second holds "true" the result is true; if the first holds false it stays false whatever the
    // second says.
    main_text_series_structure_var = _load_bool_setting(
        QStringLiteral("wud_main_text_series_structure"),
        _load_bool_setting(QStringLiteral("wud_main_text_book26_structure"), false));
    main_text_problems_start_var = _load_int_setting(QStringLiteral("wud_main_text_problems_start"), 0);
    main_text_problems_end_var = _load_int_setting(QStringLiteral("wud_main_text_problems_end"), 0);
    main_text_games_start_var = _load_int_setting(QStringLiteral("wud_main_text_games_start"), 0);
    main_text_games_end_var = _load_int_setting(QStringLiteral("wud_main_text_games_end"), 0);
    // The cycle is at least 2. A missing or zero setting gives 4, a stored 1 or -3 is raised to 2,
    // and a stored 6 is kept.
    main_text_problem_cycle_var = std::max(2, _load_int_setting(QStringLiteral("wud_main_text_problem_cycle"), 4));
    // The profile is kept per book through book_key, unlike the main text settings above, which
    // all books share.
    main_text_profile_var = _load_string_setting(book_key(QStringLiteral("wud_main_text_profile")),
                                                 default_main_text_profile());
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    build_header(column);
    tabs = new toolkit::Notebook(central);
    style_panel = new BookTextStylePanel(nullptr, viewer_);
    tabs->add(style_panel, TAB_LABELS[0]);
    tabs->add(build_toc_tab(), TAB_LABELS[1]);
    tabs->add(build_text_tab(), TAB_LABELS[2]);
    tabs->add(build_markup_tab(), TAB_LABELS[3]);
    tabs->add(build_diagrams_tab(), TAB_LABELS[4]);
    glossary_panel = new BookGlossaryPanel(nullptr, *this);
    tabs->add(glossary_panel, TAB_LABELS[5]);
    column->addWidget(tabs, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *close_button = new QPushButton(QStringLiteral("Close"), central);
    connect(close_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    bottom->addWidget(close_button);
    column->addLayout(bottom);
    setCentralWidget(central);
    // A start of 0 means that no range is stored. The filling waits until the constructor has
    // returned, and with this as the timer's context it is dropped if the window is deleted first.
    if (main_text_series_structure_var && main_text_problems_start_var == 0)
        QTimer::singleShot(0, this, [this] { _fill_series_main_text_ranges(false); });
}

WUDBookGeneratorWindow::~WUDBookGeneratorWindow() = default;

// Gives 0 when the viewer has no book, so keys and comparisons can use a plain number.
qint64 WUDBookGeneratorWindow::viewer_book_id() const { return viewer_.book_id.value_or(0); }

// A blank field means the viewer's book. Text that is no positive number gives 0 and does not fall
// back: with book 12 open, "" gives 12, "40" gives 40, and "abc" or "-3" gives 0.
qint64 WUDBookGeneratorWindow::field_book_id() const {
    const QString text = book_id_var->text().trimmed();
    if (text.isEmpty()) return std::max<qint64>(0, viewer_book_id());
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

QString WUDBookGeneratorWindow::_toc_pages_argument() const {
    return wud_text::normalized_contents_pages(toc_pages_var->text());
}

QMap<int, QList<QRectF>> WUDBookGeneratorWindow::_diagram_exclusion_boxes_for_range(int start_page,
                                                                                    int end_page) const {
    // The frames are looked up for the book in the ID field, which may differ from the one open in
    // the viewer.
    try {
        return diagram_exclusion_boxes_for_range(field_book_id(), start_page, end_page);
    } catch (const std::exception &error) {
        // The text is still read, only without masks over the boards.
        log().warning(
            QStringLiteral("[WUD_BOOK_GENERATOR] Diagram frames unavailable: %1").arg(QString::fromUtf8(error.what())));
        return {};
    }
}

QList<QRectF> WUDBookGeneratorWindow::_refine_diagram_exclusion_boxes(const editor::wud_text::ExtractionPage &page,
                                                                      const QList<QRectF> &boxes,
                                                                      double render_scale) const {
    // The page is passed as a render function, so the refinement can ask for an image at a scale
    // it chooses. The function holds the page by reference and must not be kept after this call.
    return refine_diagram_exclusion_boxes([&page](double scale) { return page.render(scale); }, page.size(), boxes,
                                          viewer_.grid_refiner, render_scale);
}

// Makes a settings key for the book open in the viewer: "wud_toc_multiline" becomes
// "wud_toc_multiline_12" for book 12, and ends in "_0" with no book. Changing the form is enough
// to lose sight of the values already stored.
QString WUDBookGeneratorWindow::book_key(const QString &stem) const {
    return stem + u'_' + QString::number(viewer_book_id());
}

// Like book_key, but follows the ID typed in the header, so the two keys differ as soon as the
// user enters another book.
QString WUDBookGeneratorWindow::field_book_key(const QString &stem) const {
    return stem + u'_' + QString::number(field_book_id());
}

QString WUDBookGeneratorWindow::_wud_db_type(const std::optional<DatabaseConfig> &config) {
    return _viewer_db_type_value(config);
}

QString WUDBookGeneratorWindow::_wud_table_name(const std::optional<DatabaseConfig> &config, const QString &name) {
    return _dgr_table_name(config, name);
}

QString WUDBookGeneratorWindow::_wud_placeholder(const std::optional<DatabaseConfig> &config) {
    return _dgr_placeholder(config);
}

// Creates the fields that the other tabs and the steps read, so it has to run before the tabs are
// built.
void WUDBookGeneratorWindow::build_header(QVBoxLayout *column) {
    auto *frame = new QGroupBox(QStringLiteral("Book"), this);
    auto *form = new QGridLayout(frame);
    // With no open book the field starts at 15. field_book_id then gives 15 while viewer_book_id
    // gives 0.
    book_id_var = new QLineEdit(viewer_.book_id ? QString::number(*viewer_.book_id) : QStringLiteral("15"), frame);
    book_id_var->setMaximumWidth(100);
    // Only the last suffix is dropped: "go.vol1.pdf" suggests the title "go.vol1".
    const QString title = viewer_.pdf_path.isEmpty() ? QStringLiteral("WUD Book")
                                                     : QFileInfo(viewer_.pdf_path).completeBaseName();
    book_title_var = new QLineEdit(title, frame);
    pdf_path_var = new QLineEdit(viewer_.pdf_path, frame);
    book_language_var = language_choice(frame, viewer_.primary_language);
    gemini_model_var = new QComboBox(frame);
    // Editable, so a model name outside the list can be entered.
    gemini_model_var->setEditable(true);
    gemini_model_var->addItems(GEMINI_MODELS);
    form->addWidget(new QLabel(QStringLiteral("Book ID:"), frame), 0, 0);
    form->addWidget(book_id_var, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Title:"), frame), 0, 2);
    form->addWidget(book_title_var, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("PDF:"), frame), 1, 0);
    form->addWidget(pdf_path_var, 1, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("Book language:"), frame), 2, 0);
    form->addWidget(book_language_var, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("Used as the default for text and TOC."), frame), 2, 2, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Gemini model:"), frame), 3, 0);
    form->addWidget(gemini_model_var, 3, 1);
    form->addWidget(new QLabel(QStringLiteral("Used only for optional preview tasks."), frame), 3, 2, 1, 2);
    column->addWidget(frame);
}

QWidget *WUDBookGeneratorWindow::placeholder_tab(const QString &text) {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    _add_description(column, text);
    column->addStretch();
    return page;
}

void WUDBookGeneratorWindow::_add_description(QVBoxLayout *column, const QString &text) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setMaximumWidth(680);
    label->setAlignment(Qt::AlignLeft);
    column->addWidget(label);
    column->addSpacing(12);
}

// The label is the lookup key, so it must match the viewer's operation name exactly. The lookup
// happens at the click and not when the tab is built, so operations registered later are found. A
// missing or empty operation throws, and _run_action shows the message.
std::function<void()> WUDBookGeneratorWindow::viewer_operation(const QString &label) const {
    return [this, label] {
        const auto it = viewer_.operations.find(label);
        if (it == viewer_.operations.end() || !it->second)
            throw core::NotImplementedError(QStringLiteral("This step is not built yet."));
        it->second();
    };
}

void WUDBookGeneratorWindow::_add_action(QVBoxLayout *column, const QString &label, std::function<void()> command) {
    auto *row = new QHBoxLayout;
    auto *button = new QPushButton(label);
    // An empty command means that the viewer carries out the step.
    if (!command) command = viewer_operation(label);
    // Label and command are captured by value because both are gone when this method returns, long
    // before a click.
    connect(button, &QPushButton::clicked, this, [this, label, command] { _run_action(label, command); });
    row->addWidget(button);
    row->addStretch();
    column->addLayout(row);
}

// Every button made by _add_action ends here. Exceptions must not travel out through Qt's event
// loop, so they are caught at this point, logged and shown with the label of the step that failed;
// the window stays usable.
void WUDBookGeneratorWindow::_run_action(const QString &label, const std::function<void()> &command) {
    try {
        command();
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[WUD_BOOK_GENERATOR] Step failed: %1\n%2").arg(label, message));
        toolkit::dialogs().show_error(this, TITLE, label + QStringLiteral(" failed:\n") + message);
    }
}

// Throws on a blank field, so a caller can use the result without its own check for emptiness.
// Whether the file exists is not tested here.
QString WUDBookGeneratorWindow::_current_pdf_path() const {
    const QString path = pdf_path_var->text().trimmed();
    if (path.isEmpty()) throw core::ValueError("PDF path is empty.");
    return path;
}

// Accepts the several shapes a stored switch can have. Only a missing or null value, or the lack
// of a settings manager, gives the fallback. A string is on for "1", "on", "yes" or "true" in any
// case and off for everything else, so "" and "off" give false even when the fallback is true.
// Numbers count as on when not 0, arrays and objects when not empty.
bool WUDBookGeneratorWindow::_load_bool_setting(const QString &key, bool fallback) const {
    if (!viewer_.settings_manager) return fallback;
    const QJsonValue value = viewer_.settings_manager->get(key);
    if (value.isUndefined() || value.isNull()) return fallback;
    if (value.isString()) {
        static const QStringList on{"1", "on", "yes", "true"};
        return on.contains(value.toString().trimmed().toLower());
    }
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0;
    if (value.isArray()) return !value.toArray().isEmpty();
    if (value.isObject()) return !value.toObject().isEmpty();
    return fallback;
}

// An empty text counts as not set, so a value the user has cleared comes back as the fallback on
// the next load. A stored number 12 is read as "12"; other types that are not strings give the
// fallback.
QString WUDBookGeneratorWindow::_load_string_setting(const QString &key, const QString &fallback) const {
    if (!viewer_.settings_manager) return fallback;
    const QJsonValue value = viewer_.settings_manager->get(key);
    const QString text = value.isDouble() ? QString::number(value.toDouble()) : value.toString();
    return text.isEmpty() ? fallback : text;
}

// Zero counts as not set: with a fallback of 4, a stored 0 gives 4. Strings are parsed, so " 7 "
// gives 7 and "abc" gives the fallback. A fraction such as 2.5 also gives the fallback, because
// toInt returns 0 for a number that is not whole.
int WUDBookGeneratorWindow::_load_int_setting(const QString &key, int fallback) const {
    if (!viewer_.settings_manager) return fallback;
    const QJsonValue value = viewer_.settings_manager->get(key);
    bool ok = true;
    const int number = value.isDouble() ? value.toInt() : value.toString().trimmed().toInt(&ok);
    return ok && number != 0 ? number : fallback;
}

// Unlike the loaders, which quietly use a fallback, writing throws when there is no settings
// manager or when it refuses the value, so a caller learns that nothing was saved.
void WUDBookGeneratorWindow::store(const QString &key, const QJsonValue &value) {
    if (!viewer_.settings_manager) throw core::RuntimeError("The book editor settings are unavailable.");
    if (!viewer_.settings_manager->set(key, value)) throw core::OSError(viewer_.settings_manager->last_error());
}

// Saves a changed option in one of two places. Without a layout override it goes to the settings
// under `key`; with one it goes into that layout's template under `name`, and `key` is not used.
void WUDBookGeneratorWindow::save_generator_option(const QString &name, const QString &key, const QJsonValue &value) {
    // While configure_generator fills the controls, a change handler that saves would write the
    // values just read back into the profile.
    if (_material_configuring) return;
    if (!_material_override) {
        store(key, value);
        return;
    }
    if (!viewer_.settings_manager) throw core::RuntimeError("The book editor settings are unavailable.");
    const editor::book_material_structure::MaterialViewer material{viewer_book_id(), viewer_.settings_manager, {}, {}};
    // The whole profile is loaded, changed in one option and saved again, so the options of the
    // other layouts are carried over.
    QJsonObject profile = editor::book_material_structure::load_profile(material);
    set_template_option(profile, _material_override->layout, name, value);
    editor::book_material_structure::save_profile(material, profile);
}

// Sets the controls to a layout of the book's material profile for the pages first to last. The
// layout is checked before anything changes, so an unknown or empty one throws and leaves the
// controls and the previous override alone.
void WUDBookGeneratorWindow::configure_generator(const QString &layout, int first, int last) {
    if (!viewer_.settings_manager) throw core::RuntimeError("The book editor settings are unavailable.");
    const QJsonObject profile = editor::book_material_structure::load_profile(
        {viewer_book_id(), viewer_.settings_manager, {}, {}});
    const QJsonObject entry = profile.value("templates").toObject().value(layout).toObject();
    if (!LAYOUT_KEYS().contains(layout) || entry.isEmpty())
        throw core::ValueError("Unknown material layout: " + layout);
    const QJsonObject defaults = default_template(layout);
    // The override is still set when this method returns. From then on save_generator_option
    // writes to this layout's template.
    _material_override = MaterialBlock{layout, first, last};
    _material_configuring = true;
    // Resets the flag on every way out, exceptions included. If it stayed set,
    // save_generator_option would silently drop all later changes.
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{_material_configuring};
    // The book's own entry wins, and the layout's defaults fill only names it lacks. A null in the
    // entry counts as present and reads as off.
    const auto option = [&](const char *group, const QString &name) {
        const QJsonValue value = entry.value(group).toObject().value(name);
        return value.isUndefined() ? defaults.value(group).toObject().value(name) : value;
    };
    const std::pair<const char *, QCheckBox *> imports[] = {
        {"auto_styles", pdf_auto_styles_var},
        {"clear_words", pdf_clear_words_var},
        {"before_links", pdf_before_links_var},
        {"preserve", pdf_preserve_var},
        {"diagram_links", extra_text_diagram_links_var},
        {"caption_outside", diagram_caption_outside_var},
        {"first_mention", diagram_first_mention_var},
        {"blank_paragraph", extra_text_blank_line_after_paragraph_var},
        {"terminal_breaks", extra_text_keep_terminal_breaks_var},
    };
    for (const auto &[name, box] : imports) box->setChecked(option("import_options", name).toBool());
    // The stored option and the box have opposite senses: "uncaptioned" true leaves the box
    // unticked.
    extra_text_captioned_box->setChecked(!option("import_options", "uncaptioned").toBool());
    const QString mode = entry.value("text_mode").toString();
    // A mode without a prefix of its own uses the general one. The loop below then sets the same
    // boxes twice to the same value, which changes nothing.
    const QString mode_prefix = mode_option_prefix(mode).isEmpty() ? QStringLiteral("position_variants")
                                                                   : mode_option_prefix(mode);
    for (const QString &name : POSITION_OPTIONS()) {
        // Here a missing option simply means off; the layout's defaults are not asked.
        const bool on = entry.value("position_options").toObject().value(name).toBool(false);
        for (const QString &prefix : {QStringLiteral("position_variants"), mode_prefix}) {
            // Not every prefix and name has a box, so a failed lookup is passed over. The keys
            // have the form prefix, underscore, name, "_var".
            const auto it = position_option_vars.find(prefix + u'_' + name + QStringLiteral("_var"));
            if (it != position_option_vars.end()) it->second->setChecked(on);
        }
    }
    const std::pair<const char *, QCheckBox *> structure[] = {{"descriptive_diagrams", descriptive_diagrams_var},
                                                              {"numbered_answers", numbered_answers_var},
                                                              {"answers_by_heading", answers_by_heading_var},
                                                              {"pdf_task_headings", pdf_task_headings_var}};
    for (const auto &[name, box] : structure) box->setChecked(option("structure_options", name).toBool());
    const QJsonValue limit = entry.value("import_options").toObject().value("title_limit");
    // Without a number in the book's entry the limit is 40, whatever the layout's defaults say.
    pdf_title_limit_var->setValue(limit.isDouble() ? limit.toInt() : 40);
    main_text_start_page_var->setValue(first);
    main_text_end_page_var->setValue(last);
    const qsizetype index = MODES().indexOf(mode);
    // Entry 0 of the selector is the one for no known mode, so the modes are shifted by one: index
    // 2 in MODES() selects entry 3, and an unknown mode, with index -1, selects 0. In that case
    // structured_mode_var keeps its former value.
    text_modes->select(index < 0 ? 0 : int(index) + 1);
    if (index >= 0) structured_mode_var = mode;
    // Cleared when the entry has no scheme object, so the scheme of a layout configured earlier
    // does not carry over.
    structured_scheme = entry.value("scheme").isObject() ? std::optional(entry.value("scheme").toObject())
                                                         : std::nullopt;
}

QWidget *WUDBookGeneratorWindow::build_toc_tab() {
    auto *scroll = new toolkit::ScrollFrame;
    QVBoxLayout *column = scroll->column();
    _add_description(column, QStringLiteral("Open Contents to create or import TOC entries, then insert headings "
                                            "into text pages if needed."));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("TOC PDF pages (1-based):")));
    // The viewer's index counts from 0 and the field from 1, so index 4 is shown as "5".
    toc_pages_var = new QLineEdit(QString::number(viewer_.current_page_index + 1));
    toc_pages_var->setMaximumWidth(180);
    row->addWidget(toc_pages_var);
    auto *current = new QPushButton(QStringLiteral("Current page"));
    connect(current, &QPushButton::clicked, this,
            [this] { toc_pages_var->setText(QString::number(viewer_.current_page_index + 1)); });
    row->addWidget(current);
    row->addWidget(new QLabel(QStringLiteral("TOC language:")));
    toc_language_var = language_choice(nullptr, book_language_var->currentText());
    row->addWidget(toc_language_var);
    row->addStretch();
    column->addLayout(row);
    _add_description(column, QStringLiteral("Physical PDF pages containing the TOC, e.g. 5-8, 12; these are not "
                                            "printed page numbers."));
    // The order of this table must match the member pointers in `named` below, which are picked by
    // position.
    const std::pair<const char *, const char *> switches[] = {
        {"wud_toc_convert_page_numbers", "Local Parser: Convert printed TOC numbers to PDF pages automatically"},
        {"wud_toc_multiline", "Local Parser: TOC entries span multiple lines"},
        {"wud_toc_diagram_captions", "Local Parser: TOC entries are captions below diagrams"},
        {"wud_toc_illustrated", "Local Parser: Text TOC with diagram illustrations"},
        {"wud_toc_section_contents", "Local Parser: Add contents from part / chapter opening pages"},
    };
    for (const auto &[stem, label] : switches) {
        const QString key = book_key(QString::fromLatin1(stem));
        // Page conversion starts ticked for book 35 and unticked for the others. This is only the
        // fallback: once the user has clicked the box, the saved value decides.
        const bool fallback = QLatin1String(stem) == QLatin1String("wud_toc_convert_page_numbers") &&
                              viewer_book_id() == 35;
        auto *box = new QCheckBox(QString::fromUtf8(label));
        box->setChecked(_load_bool_setting(key, fallback));
        // clicked fires for the user's clicks and not for setChecked, so loading a value never
        // writes it back. A failed save is only logged, and the box keeps its new state while the
        // window is open.
        connect(box, &QCheckBox::clicked, this, [this, key](bool on) {
            try {
                store(key, on);
            } catch (const std::exception &e) {
                log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save TOC option: %1")
                                .arg(QString::fromUtf8(e.what())));
            }
        });
        toc_switches[QString::fromLatin1(stem)] = box;
        // The size of toc_switches after the insertion tells which switch this is: after the
        // fourth it is 4, which picks index 3, toc_illustrated_var. That holds only while the
        // stems differ and the map was empty before the loop.
        QCheckBox **named[] = {&toc_convert_page_numbers_var, &toc_multiline_var, &toc_diagram_captions_var,
                               &toc_illustrated_var, &toc_section_contents_var};
        *named[toc_switches.size() - 1] = box;
        column->addWidget(box);
    }
    for (const char *label :
         {"Preview TOC JSON (Local Parser)", "Preview TOC JSON (Gemini)", "Import TOC JSON + Write TOC Text Pages",
          "Import TOC JSON into Book", "Open / Edit Contents", "Update Contents Text from Current TOC…",
          "Detail Contents from Modified Text (H2/H3)", "Insert Contents Headings", "Update Book_Pages"}) {
        // The label is both the button text and the value compared here. Three labels have no
        // branch, "Open / Edit Contents", "Insert Contents Headings" and "Update Book_Pages", and
        // so run as viewer operations. Renaming one of them here also means renaming the
        // operation.
        const QString name = QString::fromUtf8(label);
        if (name == QStringLiteral("Update Contents Text from Current TOC…"))
            _add_action(column, name, [this] { open_contents_update(*this); });
        else if (name == QStringLiteral("Preview TOC JSON (Local Parser)"))
            _add_action(column, name, [this] { _run_local_toc_preview(); });
        else if (name == QStringLiteral("Preview TOC JSON (Gemini)"))
            _add_action(column, name, [this] { _run_gemini_toc_preview(); });
        else if (name == QStringLiteral("Import TOC JSON + Write TOC Text Pages"))
            _add_action(column, name, [this] { _import_toc_json_into_book(true); });
        else if (name == QStringLiteral("Import TOC JSON into Book"))
            _add_action(column, name, [this] { _import_toc_json_into_book(); });
        else if (name == QStringLiteral("Detail Contents from Modified Text (H2/H3)"))
            _add_action(column, name, [this] { _detail_toc_from_modified_text(); });
        else _add_action(column, name);
    }
    column->addStretch();
    return scroll;
}

QWidget *WUDBookGeneratorWindow::build_markup_tab() {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    _add_description(column, QStringLiteral("Разметка диаграмм в книге: найти диаграммы на текущей странице или "
                                            "просканировать всю книгу, затем проверить/поправить markup."));
    // These steps all belong to the viewer: the labels are passed without a command, and one with
    // no registered operation still gets a button, which reports the missing step when clicked.
    for (const char *label : {"Automatic Markup", "Gemini Markup Current Page", "Scan Entire Book",
                              "Find Missing / Refine Markup", "Show / Hide Diagram Markup", "Open Markup Editor"})
        _add_action(column, QString::fromUtf8(label));
    column->addStretch();
    return page;
}

QWidget *WUDBookGeneratorWindow::build_diagrams_tab() {
    auto *scroll = new toolkit::ScrollFrame;
    QVBoxLayout *column = scroll->column();
    _add_action(column, QStringLiteral("Diagram profile…"));
    _add_description(column, QStringLiteral("Подготовка диаграмм и запись в БД: для готовых DGR сначала подготовить "
                                            "SGF/JSON, затем при необходимости слить SGF варианты и импортировать "
                                            "связи в книгу."));
    // As on the markup tab, these labels are the names of viewer operations, so a change of
    // wording breaks the lookup.
    for (const char *label :
         {"Send Diagrams to Recognition", "Link Answers to Recognized Tasks (Odd / Even Pages)",
          "Build Task / Answer Links JSON from TOC", "Link Answer Slots to Recognized Tasks from JSON",
          "Prepare DGR SGF Files / JSON", "Batch Merge Book SGF Diagrams", "Import Merged SGF Links from JSON",
          "Batch Import SGF Folder into Book", "Directly Convert DGR and Replace Book Links",
          "Import DGR / chapter workflows"})
        _add_action(column, QString::fromUtf8(label));
    column->addStretch();
    return scroll;
}

// Returns the viewer's window for its current book and makes one when there is none to reuse. With
// `show` false an existing window is left as it is and a new one stays hidden, so steps can use it
// in the background.
WUDBookGeneratorWindow *get_wud_book_generator(GeneratorViewer &viewer, bool show) {
    const qint64 book = viewer.book_id.value_or(0);
    WUDBookGeneratorWindow *existing = viewer.wud_book_generator;
    // The window is reused only for the same book, because its fields and per-book keys were
    // filled for that book: after a change from book 12 to 13 a new one is made, and the old one
    // is not closed here. is_destroyed is asked through the stored pointer, so the object must
    // still exist after its window was closed.
    if (existing && viewer.wud_book_generator_book_id == book && !existing->is_destroyed()) {
        if (show) {
            // showNormal also brings back a minimised window, which raise alone would not do.
            existing->showNormal();
            existing->raise();
            existing->activateWindow();
        }
        return existing;
    }
    auto *window = new WUDBookGeneratorWindow(viewer);
    if (show) window->show();
    // Registered only after the constructor has succeeded; if that throws, the viewer keeps its
    // former window and book id. The two fields must change together, as the reuse test compares
    // both.
    viewer.wud_book_generator = window;
    viewer.wud_book_generator_book_id = book;
    return window;
}

} // namespace eklo::book::generator
