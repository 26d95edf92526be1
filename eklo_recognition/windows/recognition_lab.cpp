/*
 * Drives an interactive window that runs grid detection and stone recognition on one crop at a
 * time and keeps the profile, the fields and the picture in step. The constructor loads the
 * profiles, builds the widgets, restores the stored state and then refreshes the views. User
 * actions change the members first and then call the refresh methods, which rebuild the widgets
 * from those members. The results (grid, stones, labels, warning) belong to current_image under
 * the chosen profile, so they are cleared when another diagram is shown, a profile is applied or a
 * new run starts. A changed setting moves the window to the custom profile, and profile or setting
 * changes are written to the state store at once.
 */
#include "eklo_recognition/windows/recognition_lab.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/var_binders.h"
#include "eklo_recognition/book_context.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/recognition_step.h"
#include "eklo_recognition/windows/lab_overlay.h"
#include "eklo_recognition/windows/window_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <opencv2/imgcodecs.hpp>

namespace eklo::recognition {

namespace {

const auto log = core::get_logger(QStringLiteral("eklo_recognition.lab"));

// The entries of the content, board type, corner and side lists go into the profile settings
// exactly as written here, so renaming one changes what is stored and what the recognition code
// receives.
const QStringList CONTENT_TYPES = {"auto", "full", "marked", "numbered", "stones_only", "stones_and_markup"};
const QStringList BOARD_TYPES = {"auto", "full", "corner", "side", "internal"};
// Kept as text for the combo box; the handler in build_ui turns the numeric entries into integers
// before storing them.
const QStringList BOARD_SIZES = {"auto", "9", "13", "19", "arbitrary"};
const QStringList CORNERS = {"top-left", "top-right", "bottom-left", "bottom-right"};
const QStringList SIDES = {"top", "bottom", "left", "right"};
// These limits apply to the displayed picture only; detection and recognition read current_image,
// not the scaled picture.
constexpr int MAX_SHOWN_WIDTH = 720;
constexpr int MAX_SHOWN_HEIGHT = 640;

// Ignores case and outer spaces, so " Custom " and "custom preferences" both count as the custom
// profile. restore_state uses it to keep such a stored name from being looked up as a profile
// file.
bool is_custom_name(const QString &name) {
    const QString n = name.trimmed().toLower();
    return n == u"custom" || n == u"custom preferences";
}

// A box that is not editable ignores setCurrentText for a text it does not hold, so an unlisted
// value is added first. A profile with board size 11, for example, adds "11" to the size list,
// where it stays for later choices.
void set_choice(QComboBox *box, const QString &value) {
    if (box->findText(value) < 0) box->addItem(value);
    box->setCurrentText(value);
}

// The parent passed in owns the box, so callers keep plain pointers and never delete it.
QComboBox *choice(QWidget *parent, const QStringList &values) {
    auto *box = new QComboBox(parent);
    box->addItems(values);
    return box;
}

// Gives the text used to find a value in BOARD_SIZES: a whole number becomes its plain digits, and
// anything else, such as "auto", keeps its own text.
QString shown_number(const QVariant &v) {
    int n = 0;
    return read_whole_number(v, n) ? QString::number(n) : v.toString();
}

} // namespace

// The order of the calls matters. Profiles must be loaded before restore_state looks up the stored
// name, and the widgets must exist by then because restore_state may write to the status line. The
// refresh calls come last, since they read the restored profile and write into the widgets.
RecognitionLab::RecognitionLab(QWidget *master, std::optional<BookDiagramContext> context, const QString &data_dir)
    : TopWindow(master), book_diagram_context(std::move(context)), data_dir_(data_dir), state_(data_dir) {
    setWindowTitle(TITLE);
    resize(1120, 780);
    reload_profiles();
    build_ui();
    restore_state();
    refresh_profile_box();
    refresh_fields();
    refresh_navigation();
    refresh_image();
    on_close_request([this] { closing(); });
}

// Rebuilds the map from the profile files. The custom profile lives in memory, so it is set aside
// before the clear and put back afterwards; on the first call the map is empty and there is
// nothing to keep.
void RecognitionLab::reload_profiles() {
    const std::optional<QVariantMap> custom = profiles.contains(CUSTOM_PROFILE)
                                                  ? std::optional(profiles.value(CUSTOM_PROFILE))
                                                  : std::nullopt;
    profiles.clear();
    const RecognitionSettings store(data_dir_);
    for (const QString &name : store.list_profiles()) {
        // The try sits inside the loop so that one profile that does not load is logged and left
        // out while the others still appear.
        try {
            profiles.insert(name, store.load_profile(name));
        } catch (const std::exception &e) {
            log.warning(QStringLiteral("Profile %1 skipped: %2").arg(name, QString::fromUtf8(e.what())));
        }
    }
    // Inserted last, so the values in memory win over a profile file of the same name.
    if (custom) profiles.insert(CUSTOM_PROFILE, *custom);
}

// Picks the starting profile. Stored values are laid over the defaults, so a key missing from the
// state still has a value. These merged settings are used only when the stored name is empty,
// custom or no longer among the loaded profiles; they then become the custom profile.
void RecognitionLab::restore_state() {
    const QVariantMap section = state_.load();
    QVariantMap settings = RecognitionSettings::DEFAULTS;
    for (auto it = section.begin(); it != section.end(); ++it) {
        // These two keys are the Lab's own bookkeeping, not recognition settings, and must not end
        // up in the profile.
        if (it.key() == u"current_profile" || it.key() == u"last_lab_profile") continue;
        settings.insert(it.key(), it.value());
    }
    const QString stored = section.value(QStringLiteral("current_profile")).toString().trimmed();
    last_named_profile_ = section.value(QStringLiteral("last_lab_profile")).toString().trimmed();
    if (!stored.isEmpty() && !is_custom_name(stored) && profiles.contains(stored)) {
        // The profile file wins over the values the Lab stored when it last ran it.
        current_profile = stored;
        current_profile_settings = profiles.value(stored);
        // Keeps the two names in agreement: a named profile that is current is also the last named
        // one.
        last_named_profile_ = stored;
    } else {
        current_profile = CUSTOM_PROFILE;
        current_profile_settings = settings;
        profiles.insert(CUSTOM_PROFILE, settings);
    }
    // Checked after load(), which is what reads the state. While the store reports damage,
    // save_lab_state writes nothing unless the user asks for it.
    if (state_.damaged()) set_status(state_.warning());
}

// Creates the widgets first and connects them at the end. The widget members are null until this
// has run, so no refresh method or set_status may be called before it.
void RecognitionLab::build_ui() {
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    // Stays empty here; top_bars() hands this layout out so that other bars can be added above the
    // main row.
    top_bars_ = new QVBoxLayout();
    outer->addLayout(top_bars_);
    auto *main_row = new QHBoxLayout();
    outer->addLayout(main_row, 1);

    auto *scroll = new QScrollArea(central);
    image_ = new QLabel(scroll);
    image_->setAlignment(Qt::AlignCenter);
    image_->setMinimumSize(320, 320);
    scroll->setWidget(image_);
    scroll->setWidgetResizable(true);
    main_row->addWidget(scroll, 3);

    auto *panel = new QVBoxLayout();
    main_row->addLayout(panel, 2);

    auto *profile_group = new QGroupBox(QStringLiteral("Profile"), central);
    auto *profile_layout = new QVBoxLayout(profile_group);
    profile_box_ = new QComboBox(profile_group);
    profile_layout->addWidget(profile_box_);
    auto *profile_buttons = new QHBoxLayout();
    auto *save_profile = new QPushButton(QStringLiteral("Save Profile As..."), profile_group);
    auto *save_state = new QPushButton(QStringLiteral("Save Lab Settings"), profile_group);
    profile_buttons->addWidget(save_profile);
    profile_buttons->addWidget(save_state);
    profile_layout->addLayout(profile_buttons);
    panel->addWidget(profile_group);

    auto *settings_group = new QGroupBox(QStringLiteral("Settings"), central);
    auto *form = new QFormLayout(settings_group);
    content_box_ = choice(settings_group, CONTENT_TYPES);
    board_type_box_ = choice(settings_group, BOARD_TYPES);
    board_size_box_ = choice(settings_group, BOARD_SIZES);
    corner_box_ = choice(settings_group, CORNERS);
    side_box_ = choice(settings_group, SIDES);
    width_spin_ = new QSpinBox(settings_group);
    height_spin_ = new QSpinBox(settings_group);
    for (QSpinBox *spin : {width_spin_, height_spin_}) {
        spin->setRange(0, 19);
        // A spin box shows its special text at its minimum, so 0 appears as "auto".
        spin->setSpecialValueText(QStringLiteral("auto"));
    }
    form->addRow(QStringLiteral("Content:"), content_box_);
    form->addRow(QStringLiteral("Board type:"), board_type_box_);
    form->addRow(QStringLiteral("Board size:"), board_size_box_);
    form->addRow(QStringLiteral("Corner:"), corner_box_);
    form->addRow(QStringLiteral("Side:"), side_box_);
    form->addRow(QStringLiteral("Visible width:"), width_spin_);
    form->addRow(QStringLiteral("Visible height:"), height_spin_);
    panel->addWidget(settings_group);

    auto *diagram_group = new QGroupBox(QStringLiteral("Diagram"), central);
    auto *diagram_layout = new QVBoxLayout(diagram_group);
    navigation_ = new QLabel(diagram_group);
    diagram_layout->addWidget(navigation_);
    auto *nav_row = new QHBoxLayout();
    previous_button_ = new QPushButton(QStringLiteral("◀ Previous"), diagram_group);
    next_button_ = new QPushButton(QStringLiteral("Next ▶"), diagram_group);
    auto *open_images = new QPushButton(QStringLiteral("Open Images..."), diagram_group);
    nav_row->addWidget(previous_button_);
    nav_row->addWidget(next_button_);
    nav_row->addWidget(open_images);
    diagram_layout->addLayout(nav_row);
    auto *run_row = new QHBoxLayout();
    auto *detect = new QPushButton(QStringLiteral("Detect Grid"), diagram_group);
    recognize_button_ = new QPushButton(QStringLiteral("Recognize"), diagram_group);
    run_row->addWidget(detect);
    run_row->addWidget(recognize_button_);
    diagram_layout->addLayout(run_row);
    auto *save_file = new QCheckBox(QStringLiteral("Save SGF file"), diagram_group);
    auto *save_db = new QCheckBox(QStringLiteral("Save SGF into the book database"), diagram_group);
    // save_result reads these variables, not the check boxes, so the binding is what carries the
    // user's choice to it.
    toolkit::bind(save_sgf_file_var, save_file);
    toolkit::bind(save_sgf_db_var, save_db);
    diagram_layout->addWidget(save_file);
    diagram_layout->addWidget(save_db);
    save_button_ = new QPushButton(QStringLiteral("Save Result"), diagram_group);
    diagram_layout->addWidget(save_button_);
    panel->addWidget(diagram_group);

    results_ = results_view(central);
    panel->addWidget(results_, 1);

    status_ = new QLabel(central);
    status_->setWordWrap(true);
    outer->addWidget(status_);
    setCentralWidget(central);

    // textActivated fires only when the user picks an entry, not when code sets the text, so
    // filling the box in refresh_profile_box does not apply a profile again. _apply_profile can
    // throw, and the exception must be caught here because it may not pass through Qt's event
    // loop.
    connect(profile_box_, &QComboBox::textActivated, this, [this](const QString &name) {
        try {
            _apply_profile(name);
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
        }
    });
    // The inner lambda takes its own copy of the key because it runs long after build_ui has
    // returned.
    const auto text_setting = [this](QComboBox *box, const QString &key) {
        connect(box, &QComboBox::textActivated, this, [this, key](const QString &value) { set_setting(key, value); });
    };
    text_setting(content_box_, QStringLiteral("content_type"));
    text_setting(board_type_box_, QStringLiteral("board_type"));
    text_setting(corner_box_, QStringLiteral("corner_position"));
    text_setting(side_box_, QStringLiteral("side_position"));
    // Stores a size such as "13" as the integer 13, while "auto" and "arbitrary" stay text.
    connect(board_size_box_, &QComboBox::textActivated, this, [this](const QString &value) {
        bool number = false;
        const int n = value.toInt(&number);
        set_setting(QStringLiteral("board_size"), number ? QVariant(n) : QVariant(value));
    });
    const auto size_setting = [this](QSpinBox *spin, const QString &region_key, const QString &board_key) {
        // Unlike textActivated, valueChanged also fires when code calls setValue. The flag keeps
        // refresh_fields from being taken for a user's edit, which would turn a named profile into
        // the custom one.
        connect(spin, &QSpinBox::valueChanged, this, [this, region_key, board_key](int value) {
            if (refreshing_) return;
            set_setting(region_key, value);
            // A positive size goes to both keys: choosing 13 sets the region and the board to 13.
            // Choosing 0 writes the region key only.
            if (value > 0) set_setting(board_key, value);
        });
    };
    size_setting(width_spin_, QStringLiteral("region_width"), QStringLiteral("board_width"));
    size_setting(height_spin_, QStringLiteral("region_height"), QStringLiteral("board_height"));
    connect(save_profile, &QPushButton::clicked, this, [this] { ask_save_profile(); });
    connect(save_state, &QPushButton::clicked, this, [this] {
        if (save_lab_state(true)) set_status(QStringLiteral("Lab settings saved."));
    });
    connect(previous_button_, &QPushButton::clicked, this, [this] { previous_diagram(); });
    connect(next_button_, &QPushButton::clicked, this, [this] { next_diagram(); });
    connect(open_images, &QPushButton::clicked, this, [this] { ask_open_images(); });
    connect(detect, &QPushButton::clicked, this, [this] { detect_grid(); });
    connect(recognize_button_, &QPushButton::clicked, this, [this] { recognize(); });
    connect(save_button_, &QPushButton::clicked, this, [this] { save_result(); });
}

// Entries appear in the map's key order. current_profile must already be a key of profiles, or the
// box cannot select it; this is why set_setting inserts the custom profile before calling here.
void RecognitionLab::refresh_profile_box() {
    refreshing_ = true;
    profile_box_->clear();
    profile_box_->addItems(profiles.keys());
    profile_box_->setCurrentText(current_profile);
    refreshing_ = false;
}

// Copies the current settings into the fields without changing them: refreshing_ is set
// throughout, so set_setting and the spin box handlers return at once.
void RecognitionLab::refresh_fields() {
    refreshing_ = true;
    const QVariantMap &s = current_profile_settings;
    set_choice(content_box_, setting_text(s, QStringLiteral("content_type"), QStringLiteral("auto")));
    set_choice(board_type_box_, setting_text(s, QStringLiteral("board_type"), QStringLiteral("auto")));
    set_choice(board_size_box_, shown_number(s.value(QStringLiteral("board_size"), QStringLiteral("auto"))));
    set_choice(corner_box_, setting_text(s, QStringLiteral("corner_position"), QStringLiteral("top-left")));
    set_choice(side_box_, setting_text(s, QStringLiteral("side_position"), QStringLiteral("top")));
    // The clamp affects only what is shown. A stored width of 25 appears as 19, but the settings
    // keep 25 until the user edits the field.
    width_spin_->setValue(std::clamp(setting_int(s, QStringLiteral("region_width"), 0), 0, 19));
    height_spin_->setValue(std::clamp(setting_int(s, QStringLiteral("region_height"), 0), 0, 19));
    refreshing_ = false;
}

// Redraws the crop with whatever results are present; call it after current_image or the results
// change.
void RecognitionLab::refresh_image() {
    if (current_image.empty()) {
        // A QLabel holds either text or a pixmap and the last call wins, so the text is set last
        // here, while below the pixmap is set last.
        image_->setPixmap({});
        image_->setText(QStringLiteral("No diagram"));
        return;
    }
    QImage shown = recognition_overlay(current_image, grid_info, stones, markups);
    shown = fitted(shown, MAX_SHOWN_WIDTH, MAX_SHOWN_HEIGHT);
    image_->setText({});
    image_->setPixmap(QPixmap::fromImage(shown));
}

// Also rewrites the results text, so it is needed after each change of the results, not only after
// moving to another diagram.
void RecognitionLab::refresh_navigation() {
    const int n = int(diagrams.size());
    const LabDiagram *d = current_diagram();
    // The index is shown from 1: index 2 of 3 diagrams reads "3 / 3", and Next is off because 2 +
    // 1 is not below 3. The name is filled in last, so a percent sign in it cannot be taken for a
    // placeholder.
    navigation_->setText(d ? QStringLiteral("Diagram %1 / %2: %3").arg(current_diagram_idx + 1).arg(n).arg(d->name)
                           : QStringLiteral("No diagrams loaded"));
    previous_button_->setEnabled(d && current_diagram_idx > 0);
    next_button_->setEnabled(d && current_diagram_idx + 1 < n);
    results_->setPlainText(results_text());
}

// Built afresh from the current record and results on each call. Record lines appear only for keys
// that are present, so a diagram from an image file, whose record is empty, shows recognition
// results alone.
QString RecognitionLab::results_text() const {
    QStringList lines;
    if (const LabDiagram *d = current_diagram()) {
        const QVariantMap &r = d->record;
        if (r.contains(QStringLiteral("page")))
            lines << QStringLiteral("Page %1, diagram %2")
                         .arg(r.value(QStringLiteral("page")).toString(), r.value(QStringLiteral("index")).toString());
        const QVariantMap geometry = r.value(QStringLiteral("_book_geometry")).toMap();
        if (geometry.contains(QStringLiteral("col_from")))
            lines << QStringLiteral("Stored range: columns %1–%2, rows %3–%4")
                         .arg(geometry.value(QStringLiteral("col_from")).toString(),
                              geometry.value(QStringLiteral("col_to")).toString(),
                              geometry.value(QStringLiteral("row_from")).toString(),
                              geometry.value(QStringLiteral("row_to")).toString());
        if (r.contains(QStringLiteral("_static_position_mode")))
            lines
                << QStringLiteral("Static stones: %1").arg(r.value(QStringLiteral("_static_position_mode")).toString());
        const QVariantMap linked = r.value(QStringLiteral("_linked_static_position")).toMap();
        if (!linked.isEmpty())
            lines << QStringLiteral("Linked task position: %1 black, %2 white stones")
                         .arg(linked.value(QStringLiteral("black")).toList().size())
                         .arg(linked.value(QStringLiteral("white")).toList().size());
        if (r.contains(QStringLiteral("_pdf_hints_error")))
            lines << QStringLiteral("PDF hints unavailable: %1")
                         .arg(r.value(QStringLiteral("_pdf_hints_error")).toString());
    }
    if (grid_info) {
        // The blank line separates the record's notes from the recognition part and is left out
        // when there are no notes.
        if (!lines.isEmpty()) lines << QString();
        lines << recognition_summary(*grid_info, stones, markups);
        if (!markup_warning.isEmpty()) lines << QStringLiteral("Marks: %1").arg(markup_warning);
        // After detect_grid alone there are no stones or labels, so only the summary appears and
        // the board rows are left out.
        if (!stones.empty() || !markups.empty())
            lines << QString() << recognized_board_rows(*grid_info, stones, markups);
    }
    return lines.join(u'\n');
}

// Drops all four results together so that stones never remain beside a grid from another run. It
// does not redraw; the caller refreshes afterwards.
void RecognitionLab::clear_results() {
    grid_info.reset();
    stones.clear();
    markups.clear();
    markup_warning.clear();
}

void RecognitionLab::set_status(const QString &text) { status_->setText(text); }
QString RecognitionLab::status_text() const { return status_->text(); }

// Returns null for index -1 and for an empty list. The pointer leads into diagrams, so do not keep
// it across a change of that list.
const LabDiagram *RecognitionLab::current_diagram() const {
    return current_diagram_idx >= 0 && current_diagram_idx < diagrams.size() ? &diagrams[current_diagram_idx] : nullptr;
}

void RecognitionLab::_apply_profile(const QString &name) {
    // Thrown before anything is changed, so an unknown name leaves the current profile and its
    // results as they were.
    if (!profiles.contains(name)) throw core::ValueError(QStringLiteral("Unknown profile: %1").arg(name));
    current_profile = name;
    current_profile_settings = profiles.value(name);
    // The custom profile does not overwrite this name, so the last named profile is still known
    // while the Lab runs on custom settings.
    if (name != CUSTOM_PROFILE) last_named_profile_ = name;
    clear_results();
    refresh_profile_box();
    refresh_fields();
    refresh_image();
    refresh_navigation();
    set_status(QStringLiteral("Profile: %1").arg(name));
    // Saved after the status is set, so that a failed save can replace the message with its own.
    save_lab_state();
}

void RecognitionLab::set_setting(const QString &key, const QVariant &value) {
    if (refreshing_) return;
    // Picking the value already in force must not turn a named profile into the custom one. A key
    // that is absent compares as different, so choosing "auto" for it still counts as a change.
    if (current_profile_settings.value(key) == value) return;
    // The base is recorded only on leaving a named profile. Two edits starting from profile A give
    // base A both times, because by the second edit the current profile is already the custom one.
    if (current_profile != CUSTOM_PROFILE) {
        current_profile_settings.insert(QStringLiteral("_base_profile_name"), current_profile);
        current_profile_settings.insert(QStringLiteral("_description"),
                                        QStringLiteral("Changed in the Lab from %1").arg(current_profile));
        current_profile = CUSTOM_PROFILE;
    }
    current_profile_settings.insert(key, value);
    profiles.insert(CUSTOM_PROFILE, current_profile_settings);
    refresh_profile_box();
    save_lab_state();
}

void RecognitionLab::save_profile_as(const QString &name) {
    const RecognitionSettings store(data_dir_);
    // Called only for its check, before anything is written; the path it returns is not used.
    store.profile_path(name); // the name's check
    QVariantMap values = current_profile_settings;
    // These entries describe where the settings came from or which diagram they were for, so they
    // stay out of the saved file. They are removed from a copy, and the current settings are
    // untouched until the profile is applied.
    for (const char *key : {"_base_profile_name", "_description", "_content_type_override", "_diagram_size_override",
                            "current_profile", "_profile_name"})
        values.remove(QLatin1String(key));
    store.save_profile(name, values);
    // Must come before _apply_profile, which accepts only names already in the map.
    reload_profiles();
    _apply_profile(name);
    set_status(QStringLiteral("Profile saved: %1").arg(name));
}

void RecognitionLab::ask_save_profile() {
    // For custom settings the name they were based on is offered, as that is the profile the user
    // most likely means to update.
    const QString suggested = current_profile == CUSTOM_PROFILE
                                  ? current_profile_settings.value(QStringLiteral("_base_profile_name")).toString()
                                  : current_profile;
    const std::optional<QString> name = toolkit::dialogs().ask_string(this, QStringLiteral("Save Profile"),
                                                                      QStringLiteral("Profile name:"), suggested);
    // A cancelled dialog and a blank name both end here without a message.
    if (!name || name->trimmed().isEmpty()) return;
    try {
        // A typed name of an existing profile would replace its file for good.
        if (RecognitionSettings(data_dir_).list_profiles().contains(name->trimmed()) &&
            !toolkit::dialogs().ask_yes_no(this, TITLE,
                                           QStringLiteral("The profile \"%1\" exists. Replace it with the current "
                                                          "settings?")
                                               .arg(name->trimmed()),
                                           toolkit::DefaultAnswer::No))
            return;
        save_profile_as(name->trimmed());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
    }
}

// Runs unasked after each profile or setting change and on closing, so it reports problems in the
// log and the status line and returns false instead of throwing.
bool RecognitionLab::save_lab_state(bool asked) {
    const QVariantMap values = lab_state_values(current_profile, last_named_profile_, current_profile_settings);
    try {
        if (!state_.damaged()) return state_.save(values);
        // An automatic save neither touches a damaged file nor opens a dialog; only the button's
        // call goes on to the question.
        if (!asked) return false;
        if (!toolkit::dialogs().ask_yes_no(this, TITLE,
                                           QStringLiteral("The Lab settings file could not be read when the Lab "
                                                          "opened.\nReplace it with the current settings? A copy of "
                                                          "the damaged file is kept."),
                                           toolkit::DefaultAnswer::No))
            return false;
        state_.replace(values);
        return true;
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("Lab settings were not saved: %1").arg(QString::fromUtf8(e.what()));
        log.warning(message);
        set_status(message);
        return false;
    }
}

void RecognitionLab::load_book_diagram_batch(const QList<LabDiagram> &items) {
    diagrams = items;
    // With the index at -1 and the image released, an empty batch leaves no current diagram, and
    // both refresh calls then show the empty state. Otherwise show_diagram sets both again.
    current_diagram_idx = -1;
    current_image.release();
    clear_results();
    if (!diagrams.isEmpty()) show_diagram(0);
    else {
        refresh_image();
        refresh_navigation();
    }
    set_status(QStringLiteral("Loaded %1 diagram(s).").arg(diagrams.size()));
}

void RecognitionLab::load_image_files(const QStringList &paths) {
    QStringList unreadable;
    // The old count is the index of the first image to be added. With 3 diagrams loaded and two of
    // three files readable, the new ones get indexes 3 and 4, and 3 is shown. If none can be read,
    // the size stays 3 and the shown diagram does not change.
    const int first = int(diagrams.size());
    for (const QString &path : paths) {
        // imread takes a byte string, so the path is first put into the system's file name
        // encoding. The colour flag gives three channels even for a grey image, and a file that
        // cannot be decoded comes back as an empty matrix.
        cv::Mat image = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_COLOR);
        if (image.empty()) {
            unreadable << QFileInfo(path).fileName();
            continue;
        }
        diagrams.append(LabDiagram{image, QFileInfo(path).fileName(), {}});
    }
    if (diagrams.size() > first) show_diagram(first);
    if (!unreadable.isEmpty())
        set_status(QStringLiteral("Not an image: %1").arg(unreadable.join(QStringLiteral(", "))));
}

void RecognitionLab::ask_open_images() {
    const QStringList paths = ask_diagram_images(this);
    if (!paths.isEmpty()) load_image_files(paths);
}

void RecognitionLab::show_diagram(int index) {
    // next_diagram and previous_diagram rely on this check: a step past either end does nothing.
    if (index < 0 || index >= diagrams.size()) return;
    current_diagram_idx = index;
    // Copying a cv::Mat shares its pixels, so clone() gives the window its own buffer and keeps
    // the batch's image apart from work on current_image.
    current_image = diagrams[index].image.clone();
    clear_results();
    refresh_image();
    refresh_navigation();
}

// Combines the profile with the diagram's record on each call and leaves current_profile_settings
// alone, so hints from one diagram do not carry over to the next.
QVariantMap RecognitionLab::diagram_settings() const {
    const LabDiagram *d = current_diagram();
    return d ? settings_for_diagram(current_profile_settings, d->record) : current_profile_settings;
}

bool RecognitionLab::detect_grid() {
    if (current_image.empty()) {
        set_status(QStringLiteral("No diagram to work on."));
        return false;
    }
    // Also drops earlier stones and labels, so after this a full recognition is needed before
    // save_result accepts the diagram.
    clear_results();
    GridInfo grid;
    // Used when the detector returns an empty grid without throwing; an exception replaces it with
    // its own reason.
    QString failure = QStringLiteral("Grid not detected.");
    try {
        grid = GridDetector(std::nullopt, diagram_settings()).detect_grid(current_image);
    } catch (const std::exception &e) {
        failure = QStringLiteral("Grid detection failed: %1").arg(QString::fromUtf8(e.what()));
    }
    if (!grid.empty()) grid_info = grid;
    // Refreshed on failure too, so that the previous overlay and text disappear.
    refresh_image();
    refresh_navigation();
    if (!grid_info) {
        set_status(failure);
        return false;
    }
    set_status(QStringLiteral("Grid detected: %1×%2").arg(grid_info->columns()).arg(grid_info->rows()));
    return true;
}

bool RecognitionLab::recognize() {
    if (current_image.empty()) {
        set_status(QStringLiteral("No diagram to work on."));
        return false;
    }
    clear_results();
    // Failure is reported through ok and error in the returned value, so the results are taken
    // over only when ok is set and otherwise stay cleared.
    const CropRecognition r = recognize_crop(current_image, diagram_settings());
    if (r.ok) {
        grid_info = r.grid_info;
        stones = r.stones;
        markups = r.markups;
        markup_warning = r.markup_warning;
    }
    refresh_image();
    refresh_navigation();
    if (!r.ok) {
        set_status(QStringLiteral("Recognition failed: %1").arg(r.error));
        return false;
    }
    // grid_info is read without a test here, which relies on a successful recognition bringing a
    // grid with it.
    set_status(QStringLiteral("Recognized: %1×%2, %3 stones, %4 labels")
                   .arg(grid_info->columns())
                   .arg(grid_info->rows())
                   .arg(stones.size())
                   .arg(markups.size()));
    return true;
}

std::optional<LabSaveOutcome> RecognitionLab::save_result() {
    const LabDiagram *d = current_diagram();
    // A detected grid is not enough: detect_grid leaves stones empty, so saving waits for
    // recognize().
    if (!d || !grid_info || stones.empty()) {
        set_status(QStringLiteral("Recognize the diagram before saving."));
        return std::nullopt;
    }
    // Diagrams added by load_image_files have an empty record and therefore no page, so they stop
    // here even when a book context is present.
    if (!book_diagram_context || !book_diagram_context->viewer || !d->record.contains(QStringLiteral("page"))) {
        set_status(QStringLiteral("This diagram has no book: open it from the book editor to save it."));
        return std::nullopt;
    }
    const bool to_file = save_sgf_file_var.get(), to_db = save_sgf_db_var.get();
    if (!to_file && !to_db) {
        set_status(QStringLiteral("Choose where to save: an SGF file, the book database or both."));
        return std::nullopt;
    }
    const QVariantMap settings = diagram_settings();
    // A copy, so the messages below do not depend on d, which points into the diagrams list passed
    // to the viewer.
    const QString name = d->name;
    try {
        const LabSaveOutcome outcome = book_diagram_context->viewer->save_recognition(
            LabSaveRequest{*d, *grid_info, stones, markups, settings, to_file, to_db});
        // The result is already saved at this point. A failure to share it with the other diagrams
        // is only logged; without this inner try the outer handler would report the save itself as
        // failed.
        try {
            book_diagram_context->viewer->share_saved_setup(diagrams, current_diagram_idx, outcome.sgf);
        } catch (const std::exception &e) {
            log.warning(QStringLiteral("Set-up of %1 not handed on: %2").arg(name, QString::fromUtf8(e.what())));
        }
        // Only what applies is listed: without the database choice the text may read "Saved
        // <name>: SGF file <path>", and an empty path or skipped list adds no part.
        QStringList parts;
        if (!outcome.sgf_path.isEmpty()) parts << QStringLiteral("SGF file %1").arg(outcome.sgf_path);
        if (to_db) parts << QStringLiteral("updated in the book: %1").arg(outcome.updated);
        if (!outcome.skipped.isEmpty())
            parts << QStringLiteral("not placed: %1").arg(outcome.skipped.join(QStringLiteral(", ")));
        set_status(QStringLiteral("Saved %1: %2").arg(name, parts.join(QStringLiteral("; "))));
        return outcome;
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        set_status(QStringLiteral("Not saved: %1").arg(message));
        toolkit::dialogs().show_error(this, TITLE, QStringLiteral("Could not save %1:\n%2").arg(name, message));
        return std::nullopt;
    }
}

// The state is saved while the window still exists, because a failed save writes to the status
// label. As save_lab_state is called unasked, closing never raises its question, and a failed save
// does not stop the window from closing.
void RecognitionLab::closing() {
    save_lab_state();
    destroy_window();
}

} // namespace eklo::recognition
