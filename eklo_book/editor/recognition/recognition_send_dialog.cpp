/*
 * Turns saved settings into a scrollable form, keeps its widgets in step with the user's choices,
 * and turns the form back into options for the caller. build() makes the widgets from an initial
 * RecognitionSendForm, and form() reads them back into the same kind of structure, so the size
 * note, the checks on Send and the stored settings share one representation. Changing the target
 * or the database box goes through update_enabled_states(). Send and Cancel both set options_ and
 * then call finish(), and ask_recognition_send_options() copies those options when the window
 * closes.
 */
#include "eklo_book/editor/recognition/recognition_send_dialog.h"

#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <exception>

namespace eklo::book {

namespace {

QLabel *grey_note(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: grey;"));
    return label;
}

// No validator is set, so the field accepts free text. form() passes that text on unparsed, and
// check_send_form() judges it when Send is pressed.
QLineEdit *number_field(const QString &text, QWidget *parent, int width = 60) {
    auto *field = new QLineEdit(text, parent);
    field->setMaximumWidth(width);
    return field;
}

// Selects an existing item where there is one. Otherwise an editable box takes the text as typed,
// while a fixed list keeps its current item: a saved model that is not in the list still appears
// in llm_, but nvidia_ stays where it was.
void choose(QComboBox *combo, const QString &text) {
    const int i = combo->findText(text);
    if (i >= 0) combo->setCurrentIndex(i);
    else if (combo->isEditable()) combo->setEditText(text);
}

// Looks the key up through the env file and the key store but reports only whether a value was
// found, so the key itself does not reach the label.
QString key_status_text(const QString &name, const RecognitionSendContext &c) {
    return local_env_value(name, c.env_file, RecognitionKeyStore(c.key_store)).isEmpty()
               ? QStringLiteral("API key: not configured")
               : QStringLiteral("API key: configured");
}

} // namespace

// settings is kept by reference and must outlive the dialog, while the context is owned by it.
// Both are stored before build() runs, because the initial form is computed from them.
RecognitionSendDialog::RecognitionSendDialog(BookEditorSettings &settings, RecognitionSendContext context,
                                             QWidget *owner)
    : TopWindow(owner), settings_(settings), context_(std::move(context)) {
    setWindowTitle(QStringLiteral("Send Diagrams to Recognition"));
    setWindowModality(Qt::ApplicationModal);
    build();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen a fixed size stands in, so the calculation below still has
    // something to work on.
    const QSize available = screen ? screen->availableSize() : QSize(1280, 1024);
    // Leaves 80 pixels of the available screen free, within fixed limits. An available area of
    // 1366 x 768 gives 780 x 688. One of 800 x 600 gives 720 x 680, because the lower limit wins
    // over the screen height.
    resize(std::min(780, std::max(660, available.width() - 80)), std::min(920, std::max(680, available.height() - 80)));
    set_min_size(660, 620);
    // Closing the window by its frame takes the same path as the Cancel button, so it also ends
    // with no action.
    on_close_request([this] { cancel(); });
}

// The button is filed in buttons_ under its text, so a second button with the same text would
// replace the first in the map, though both would still work on screen. The dialog is the context
// of the connection, which ends with it.
QPushButton *RecognitionSendDialog::add_button(QWidget *parent, const QString &text, std::function<void()> fn) {
    auto *b = new QPushButton(text, parent);
    connect(b, &QPushButton::clicked, this, [fn = std::move(fn)] { fn(); });
    buttons_.insert(text, b);
    return b;
}

void RecognitionSendDialog::build() {
    // One snapshot of the starting values fills the widgets through the whole of build(). Later
    // code must read the widgets through form(), not this.
    const RecognitionSendForm f = initial_send_form(settings_, context_);
    auto *outer = new QWidget(this);
    auto *outer_column = new QVBoxLayout(outer);
    scroll_ = new QScrollArea(outer);
    scroll_->setWidgetResizable(true);
    auto *content = new QWidget(scroll_);
    auto *column = new QVBoxLayout(content);
    scroll_->setWidget(content);
    outer_column->addWidget(scroll_, 1);

    // 1. Target.
    auto *target_box = new QGroupBox(QStringLiteral("Recognition target"), content);
    auto *target_column = new QVBoxLayout(target_box);
    target_group_ = new QButtonGroup(this);
    for (const auto &[value, text] : RECOGNITION_TARGETS()) {
        auto *radio = new QRadioButton(text, target_box);
        targets_.insert(value, radio);
        target_group_->addButton(radio);
        target_column->addWidget(radio);
        // A change of target makes two radios emit toggled, the one going off and the one going
        // on. Reacting only to the second gives one update per change.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on) update_enabled_states();
        });
    }
    column->addWidget(target_box);

    // 2. Profile, content mode, static stones, size.
    auto *profile_box = new QGroupBox(QStringLiteral("Recognition profile"), content);
    auto *profile_grid = new QGridLayout(profile_box);
    profile_ = new QComboBox(profile_box);
    profile_->addItems(context_.profiles);
    profile_grid->addWidget(profile_, 0, 0, 1, 2);
    profile_grid->addWidget(new QLabel(QStringLiteral("Content mode:"), profile_box), 1, 0);
    content_ = new QComboBox(profile_box);
    // Only the display text goes into the box, and form() returns that same text. The same holds
    // for the static stones below, so restoring a choice means matching its display text.
    for (const auto &option : RECOGNITION_CONTENT_MODE_OPTIONS()) content_->addItem(option.first);
    profile_grid->addWidget(content_, 1, 1);
    profile_grid->addWidget(new QLabel(QStringLiteral("Static stones:"), profile_box), 2, 0);
    static_ = new QComboBox(profile_box);
    for (const auto &option : RECOGNITION_STATIC_SOURCE_OPTIONS()) static_->addItem(option.first);
    profile_grid->addWidget(static_, 2, 1);
    profile_grid->addWidget(new QLabel(QStringLiteral("Diagram size:"), profile_box), 3, 0);
    auto *size_row = new QHBoxLayout;
    width_ = number_field(f.width, profile_box);
    height_ = number_field(f.height, profile_box);
    size_row->addWidget(width_);
    size_row->addWidget(new QLabel(QStringLiteral("×"), profile_box));
    size_row->addWidget(height_);
    size_row->addStretch(1);
    profile_grid->addLayout(size_row, 3, 1);
    profile_grid->addWidget(
        grey_note(QStringLiteral("Size is width × height in grid intersections; applied to every recognition method."),
                  profile_box),
        4, 0, 1, 2);
    column->addWidget(profile_box);

    // 3-4. Model services.
    const auto key_row = [this](QGroupBox *box, QGridLayout *grid, const QString &name) {
        grid->addWidget(add_button(box, QStringLiteral("Set API key..."), [this, name] { set_api_key(name); }), 1, 0);
        // Both services use the same caption, so the entry just made by add_button() is moved to a
        // key that includes the name, such as "Set API key... NVIDIA_API_KEY". Otherwise the
        // second button would replace the first. The common prefix is kept because
        // update_enabled_states() finds these buttons by it.
        buttons_.insert(QStringLiteral("Set API key... ") + name, buttons_.take(QStringLiteral("Set API key...")));
        auto *status = new QLabel(key_status_text(name, context_), box);
        key_status_.insert(name, status);
        grid->addWidget(status, 1, 1);
    };
    auto *llm_box = new QGroupBox(QStringLiteral("LLM model (OpenRouter)"), content);
    auto *llm_grid = new QGridLayout(llm_box);
    llm_ = new QComboBox(llm_box);
    // Editable, so a model outside the list can be typed or restored. The NVIDIA and Codex boxes
    // accept only listed models.
    llm_->setEditable(true);
    llm_->addItems(OPENROUTER_RECOGNITION_MODELS());
    choose(llm_, f.llm_model);
    llm_grid->addWidget(llm_, 0, 0, 1, 2);
    key_row(llm_box, llm_grid, QStringLiteral("OPENROUTER_API_KEY"));
    column->addWidget(llm_box);
    auto *nvidia_box = new QGroupBox(QStringLiteral("NVIDIA NIM model"), content);
    auto *nvidia_grid = new QGridLayout(nvidia_box);
    nvidia_ = new QComboBox(nvidia_box);
    nvidia_->addItems(NVIDIA_RECOGNITION_MODELS());
    choose(nvidia_, f.nvidia_model);
    nvidia_grid->addWidget(nvidia_, 0, 0, 1, 2);
    key_row(nvidia_box, nvidia_grid, QStringLiteral("NVIDIA_API_KEY"));
    column->addWidget(nvidia_box);

    // 5. Pages.
    auto *pages_box = new QGroupBox(QStringLiteral("Pages to recognize"), content);
    auto *pages_grid = new QGridLayout(pages_box);
    pages_grid->addWidget(new QLabel(QStringLiteral("From page:"), pages_box), 0, 0);
    start_ = number_field(f.start_page, pages_box);
    pages_grid->addWidget(start_, 0, 1);
    pages_grid->addWidget(new QLabel(QStringLiteral("To page:"), pages_box), 0, 2);
    end_ = number_field(f.end_page, pages_box);
    pages_grid->addWidget(end_, 0, 3);
    pages_grid->addWidget(add_button(pages_box, QStringLiteral("Current page"),
                                     [this] {
                                         // A current page below 1 becomes page 1. When both texts
                                         // change, the size note is computed twice: going from
                                         // 1-200 to page 12 passes through 12-200 before it
                                         // settles on 12-12.
                                         const QString page = QString::number(std::max(1, context_.current_page));
                                         start_->setText(page);
                                         end_->setText(page);
                                     }),
                          0, 4);
    pages_grid->addWidget(add_button(pages_box, QStringLiteral("Whole book"),
                                     [this] {
                                         start_->setText(QStringLiteral("1"));
                                         // A book with a page count of 0 still gives the range 1
                                         // to 1.
                                         end_->setText(QString::number(std::max(1, context_.page_count)));
                                     }),
                          0, 5);
    pages_grid->addWidget(new QLabel(QStringLiteral("Pages in range:"), pages_box), 1, 0);
    auto *parity_group = new QButtonGroup(this);
    // Column 0 holds the row's label, so All, Odd only and Even only land in columns 1, 2 and 3.
    int parity_column = 1;
    for (const auto &[value, text] :
         {std::pair{"all", "All"}, std::pair{"odd", "Odd only"}, std::pair{"even", "Even only"}}) {
        auto *radio = new QRadioButton(QString::fromLatin1(text), pages_box);
        parity_group->addButton(radio);
        parities_.insert(QString::fromLatin1(value), radio);
        pages_grid->addWidget(radio, 1, parity_column++);
    }
    // The form's parity has to be one of the three keys inserted above, since the lookup result is
    // used directly.
    parities_.value(f.page_parity)->setChecked(true);
    column->addWidget(pages_box);

    // 6. Diagrams, frame size, only empty.
    auto *diagram_box = new QGroupBox(QStringLiteral("Diagram"), content);
    auto *diagram_column = new QVBoxLayout(diagram_box);
    auto *selection_row = new QHBoxLayout;
    auto *selection_group = new QButtonGroup(this);
    // Adds a radio at the current end of the row, so the order of these calls and the addWidget()
    // calls between them is the order on screen. It captures locals by reference and is usable
    // only inside build(); the connected slot captures just the dialog.
    const auto selection_radio = [&](const QString &value, const QString &text) {
        auto *radio = new QRadioButton(text, diagram_box);
        selection_group->addButton(radio);
        selections_.insert(value, radio);
        selection_row->addWidget(radio);
        connect(radio, &QRadioButton::toggled, this, [this] { update_selection_fields(); });
    };
    selection_radio(QStringLiteral("one"), QStringLiteral("One:"));
    number_ = number_field(f.number, diagram_box);
    selection_row->addWidget(number_);
    selection_radio(QStringLiteral("range"), QStringLiteral("Range:"));
    from_ = number_field(f.from, diagram_box);
    to_ = number_field(f.to, diagram_box);
    selection_row->addWidget(from_);
    selection_row->addWidget(new QLabel(QStringLiteral("to"), diagram_box));
    selection_row->addWidget(to_);
    selection_radio(QStringLiteral("all"), QStringLiteral("All"));
    selection_row->addStretch(1);
    diagram_column->addLayout(selection_row);
    auto *size_box = new QGroupBox(QStringLiteral("Batch markup size filter (pixels)"), diagram_box);
    auto *size_grid = new QGridLayout(size_box);
    min_w_ = number_field(f.min_width, size_box, 80);
    max_w_ = number_field(f.max_width, size_box, 80);
    min_h_ = number_field(f.min_height, size_box, 80);
    max_h_ = number_field(f.max_height, size_box, 80);
    size_grid->addWidget(new QLabel(QStringLiteral("Width from"), size_box), 0, 0);
    size_grid->addWidget(min_w_, 0, 1);
    size_grid->addWidget(new QLabel(QStringLiteral("to"), size_box), 0, 2);
    size_grid->addWidget(max_w_, 0, 3);
    size_grid->addWidget(new QLabel(QStringLiteral("Height from"), size_box), 1, 0);
    size_grid->addWidget(min_h_, 1, 1);
    size_grid->addWidget(new QLabel(QStringLiteral("to"), size_box), 1, 2);
    size_grid->addWidget(max_h_, 1, 3);
    size_grid->addWidget(
        grey_note(
            QStringLiteral("Inclusive; applied to Batch and LLM recognition. Defaults leave out only small marks."),
            size_box),
        2, 0, 1, 4);
    // Small boards (9 x 9, corners) fall under the default minimum: the user sees how many frames go.
    size_note_ = new QLabel(size_box);
    size_note_->setWordWrap(true);
    size_grid->addWidget(size_note_, 3, 0, 1, 4);
    diagram_column->addWidget(size_box);
    only_empty_ = new QCheckBox(QStringLiteral("Only diagrams without a position (keep entered SGF)"), diagram_box);
    only_empty_->setChecked(f.only_empty);
    diagram_column->addWidget(only_empty_);
    // Checked only now because the toggled signal runs update_selection_fields(), which needs
    // number_, from_ and to_ to exist.
    selections_.value(f.selection)->setChecked(true);
    column->addWidget(diagram_box);

    // 7. Codex.
    auto *codex_box = new QGroupBox(QStringLiteral("Codex subscription"), content);
    auto *codex_column = new QVBoxLayout(codex_box);
    codex_ = new QComboBox(codex_box);
    codex_->addItems(CODEX_RECOGNITION_MODELS());
    choose(codex_, f.codex_model);
    codex_column->addWidget(codex_);
    codex_fallback_ = new QCheckBox(QStringLiteral("Retry rejected Luna result with GPT-5.4"), codex_box);
    codex_fallback_->setChecked(f.codex_fallback);
    codex_column->addWidget(codex_fallback_);
    codex_column->addWidget(
        new QLabel(QStringLiteral("Uses Codex CLI login (run 'codex login' once if needed)."), codex_box));
    column->addWidget(codex_box);

    // 8-10.
    interactive_ = new QCheckBox(QStringLiteral("Interactive batch: quick settings before each diagram"), content);
    interactive_->setChecked(f.interactive);
    link_answers_ = new QCheckBox(QStringLiteral("For recognized answers, also link the matching task as Var 0"),
                                  content);
    link_answers_->setChecked(f.link_answers);
    tasks_only_ = new QCheckBox(QStringLiteral("Only task diagrams from TOC (Var 0; answers are skipped)"), content);
    tasks_only_->setChecked(f.tasks_only);
    for (QCheckBox *box : {interactive_, link_answers_, tasks_only_}) column->addWidget(box);

    // 11. Destinations.
    auto *save_box = new QGroupBox(QStringLiteral("Save recognized SGF"), content);
    auto *save_column = new QVBoxLayout(save_box);
    auto *folder_row = new QHBoxLayout;
    output_dir_ = new QLineEdit(f.output_dir, save_box);
    folder_row->addWidget(output_dir_, 1);
    folder_row->addWidget(add_button(save_box, QStringLiteral("Folder…"), [this] {
        const QString chosen = toolkit::dialogs().ask_directory(this, QStringLiteral("Recognized SGF folder"),
                                                                output_dir_->text().trimmed());
        // An empty answer from the folder dialog keeps the path already entered.
        if (!chosen.isEmpty()) output_dir_->setText(chosen);
    }));
    save_column->addLayout(folder_row);
    save_column->addWidget(add_button(save_box, QStringLiteral("SGF only — import and merge later"), [this] {
        // These two boxes are created further down, which works because the members are read at
        // the click and not when the button is made. Unchecking the database box also refreshes
        // the enabled states through its toggled signal.
        save_sgf_->setChecked(true);
        save_db_->setChecked(false);
    }));
    save_sgf_ = new QCheckBox(QStringLiteral("Write SGF files: Book-PDF page-diagram number.sgf"), save_box);
    save_sgf_->setChecked(f.save_sgf);
    save_db_ = new QCheckBox(QStringLiteral("Update diagram SGF in the current book database"), save_box);
    save_db_->setChecked(f.save_db);
    // Connected after the initial value is set, so filling the form does not trigger an update.
    // build() makes that call itself once the target is known.
    connect(save_db_, &QCheckBox::toggled, this, [this] { update_enabled_states(); });
    save_column->addWidget(save_sgf_);
    save_column->addWidget(save_db_);
    column->addWidget(save_box);
    column->addStretch(1);

    // This row belongs to the outer widget below the scroll area, so Cancel and Send stay in view
    // while the form scrolls.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add_button(outer, QStringLiteral("Cancel"), [this] { cancel(); }));
    buttons->addStretch(1);
    QPushButton *send = add_button(outer, QStringLiteral("Send"), [this] { on_ok(); });
    send->setDefault(true);
    buttons->addWidget(send);
    outer_column->addLayout(buttons);
    setCentralWidget(outer);

    // The profile's own choices first, then what was saved for it.
    if (!f.profile.isEmpty()) profile_->setCurrentText(f.profile);
    choose(content_, f.content_mode);
    choose(static_, f.static_source);
    connect(profile_, &QComboBox::currentTextChanged, this, [this](const QString &p) { choose_profile(p); });
    // This fires update_enabled_states(), which touches widgets from nearly all the groups, so it
    // has to wait until they have been created.
    targets_.value(f.action)->setChecked(true);
    // The target's signal may already have cleared this box. The saved value is put back, and the
    // explicit update below decides again whether it may stay.
    interactive_->setChecked(f.interactive);
    update_selection_fields();
    update_enabled_states();
    // Connected last because update_size_note() calls form(), which reads the whole set of input
    // widgets. It also avoids recomputing the note while the fields are being filled.
    for (QLineEdit *field : {start_, end_, min_w_, max_w_, min_h_, max_h_})
        connect(field, &QLineEdit::textChanged, this, [this] { update_size_note(); });
    for (QRadioButton *radio : parities_) connect(radio, &QRadioButton::toggled, this, [this] { update_size_note(); });
    update_size_note();

    // The wheel moves the form, also over a choice: turning it over the profile or content mode would
    // change them unseen while the user only scrolls.
    scroll_->viewport()->installEventFilter(this);
    // The search finds only boxes that exist now, so a combo box added to the content later needs
    // its own filter.
    for (QComboBox *box : content->findChildren<QComboBox *>()) box->installEventFilter(this);
}

bool RecognitionSendDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Wheel) {
        // Only the direction of the wheel counts: one event moves the bar by one single step,
        // however large the delta. With a step of 20, turning up at 100 gives 80, and the scroll
        // bar itself clamps at its ends.
        const int step = static_cast<QWheelEvent *>(event)->angleDelta().y();
        QScrollBar *bar = scroll_->verticalScrollBar();
        if (step > 0) bar->setValue(bar->value() - bar->singleStep());
        if (step < 0) bar->setValue(bar->value() + bar->singleStep());
        // The event is consumed even when the vertical delta is 0, so a sideways wheel movement
        // does not reach the combo box either.
        return true;
    }
    return TopWindow::eventFilter(watched, event);
}

// Serves both the combo box signal and direct callers. A direct call with another profile only
// changes the box, and the resulting signal does the work in a second pass. A name that is not in
// the list changes nothing, because the box is not editable and sends no signal.
void RecognitionSendDialog::choose_profile(const QString &profile) {
    if (profile_->currentText() != profile) {
        profile_->setCurrentText(profile); // comes back here through the signal
        return;
    }
    // Picking a profile overwrites a size typed by hand and resets the content mode, but leaves
    // the static stones choice alone.
    const QPair<int, int> size = send_profile_size(context_, profile);
    width_->setText(QString::number(size.first));
    height_->setText(QString::number(size.second));
    choose(content_, QStringLiteral("Use profile setting"));
}

void RecognitionSendDialog::set_target(const QString &action) {
    // An unknown action is ignored. Checking a radio that was off updates the enabled states
    // through its signal.
    if (QRadioButton *radio = targets_.value(action)) radio->setChecked(true);
}

// Wraps the context's callback in a cache, or returns an empty function when there is no callback.
// The result captures the dialog and must not be used after it is gone.
std::function<QList<FrameEntry>(int page)> RecognitionSendDialog::page_frames() {
    if (!context_.page_frames) return {};
    return [this](int page) {
        auto it = frames_of_page_.find(page);
        // The callback runs only on a miss. If the user edits the range from 1-10 to 1-12, pages 1
        // to 10 come from the map and only 11 and 12 are read. A page without frames is remembered
        // too.
        if (it == frames_of_page_.end()) it = frames_of_page_.emplace(page, context_.page_frames(page)).first;
        return it->second;
    };
}

void RecognitionSendDialog::update_size_note() {
    if (!context_.page_frames) {
        size_note_->hide();
        return;
    }
    // The note is computed from the form as it stands, so it also has to cope with half-typed
    // numbers.
    size_note_->setText(size_filter_note(form(), context_.page_count, page_frames()));
}

void RecognitionSendDialog::update_selection_fields() {
    const auto on = [this](const char *which) { return selections_.value(QString::fromLatin1(which))->isChecked(); };
    number_->setEnabled(on("one"));
    from_->setEnabled(on("range"));
    to_->setEnabled(on("range"));
}

// Applies the rules of send_enabled_states() to the widgets. It runs from the toggled signals of
// the targets and of save_db_, and changes the check state of neither, so it does not call itself
// again.
void RecognitionSendDialog::update_enabled_states() {
    // Used when no target is checked yet.
    QString action = QStringLiteral("lab");
    for (auto it = targets_.begin(); it != targets_.end(); ++it)
        if (it.value()->isChecked()) action = it.key();
    const RecognitionSendEnabled e = send_enabled_states(action, save_db_->isChecked());
    // Clearing is separate from disabling: a box cleared here stays off when the user returns to a
    // target that allows it, whereas one that is merely disabled keeps its mark.
    if (e.clear_interactive) interactive_->setChecked(false);
    if (e.clear_link_answers) link_answers_->setChecked(false);
    interactive_->setEnabled(e.interactive);
    save_sgf_->setEnabled(e.save_sgf);
    save_db_->setEnabled(e.save_db);
    link_answers_->setEnabled(e.link_answers);
    llm_->setEnabled(e.llm_model);
    nvidia_->setEnabled(e.nvidia_model);
    codex_->setEnabled(e.codex_model);
    codex_fallback_->setEnabled(e.codex_fallback);
    // Both key buttons follow the same condition, so either key can be set as soon as one of the
    // two model boxes is in use.
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it)
        if (it.key().startsWith(QLatin1String("Set API key..."))) it.value()->setEnabled(e.llm_model || e.nvidia_model);
}

// Copies the widgets without parsing or checking them, so it can be called while the input is
// still invalid. The radio groups are exclusive, so at most one key matches in each loop; with
// none checked, the structure's default remains.
RecognitionSendForm RecognitionSendDialog::form() const {
    RecognitionSendForm f;
    for (auto it = targets_.begin(); it != targets_.end(); ++it)
        if (it.value()->isChecked()) f.action = it.key();
    f.profile = profile_->currentText();
    f.content_mode = content_->currentText();
    f.static_source = static_->currentText();
    f.width = width_->text();
    f.height = height_->text();
    f.llm_model = llm_->currentText();
    f.nvidia_model = nvidia_->currentText();
    f.codex_model = codex_->currentText();
    f.codex_fallback = codex_fallback_->isChecked();
    f.start_page = start_->text();
    f.end_page = end_->text();
    for (auto it = parities_.begin(); it != parities_.end(); ++it)
        if (it.value()->isChecked()) f.page_parity = it.key();
    for (auto it = selections_.begin(); it != selections_.end(); ++it)
        if (it.value()->isChecked()) f.selection = it.key();
    f.number = number_->text();
    f.from = from_->text();
    f.to = to_->text();
    f.min_width = min_w_->text();
    f.max_width = max_w_->text();
    f.min_height = min_h_->text();
    f.max_height = max_h_->text();
    f.only_empty = only_empty_->isChecked();
    // A disabled box may still carry its mark, so it counts only while enabled. The other check
    // boxes are reported as they are marked, enabled or not.
    f.interactive = interactive_->isChecked() && interactive_->isEnabled();
    f.link_answers = link_answers_->isChecked();
    f.tasks_only = tasks_only_->isChecked();
    f.save_sgf = save_sgf_->isChecked();
    f.save_db = save_db_->isChecked();
    f.output_dir = output_dir_->text();
    return f;
}

// Checks first and saves afterwards. A form error or a size filter refusal shows a message and
// returns with the window open and nothing stored, so the user can correct the input. The same
// snapshot is checked and saved.
void RecognitionSendDialog::on_ok() {
    const RecognitionSendForm f = form();
    RecognitionSendCheck check = check_send_form(f, context_.page_count);
    if (check.error) {
        toolkit::dialogs().show_error(this, check.error->first, check.error->second);
        return;
    }
    // Uses the same cached frames as the size note, so the refusal and the note rest on the same
    // data.
    if (const auto refusal = size_filter_refusal(f, check.options, context_.page_count, page_frames())) {
        toolkit::dialogs().show_warning(this, QStringLiteral("No Diagrams"), *refusal);
        return;
    }
    save_model_choices(check.options, context_.env_file);
    store_send_settings(settings_, f, check.options, context_.book_id);
    // Must be set before finish(), because the closed handler in ask_recognition_send_options()
    // copies the options from the dialog.
    options_ = check.options;
    finish();
}

// Discards the choices without storing the form. An API key entered meanwhile stays saved, since
// set_api_key() writes it at once.
void RecognitionSendDialog::cancel() {
    options_ = RecognitionSendOptions{};
    options_.action.reset();
    finish();
}

void RecognitionSendDialog::finish() {
    // The flag is raised before the window is destroyed, so a second call, including one made
    // during closing, returns here and destroy_window() is called only once.
    if (finished_) return;
    finished_ = true;
    destroy_window();
}

// Saves a key immediately, independent of Send. A name other than OPENROUTER_API_KEY gets the
// NVIDIA texts, and the name must have a status label from build(), because that label is updated
// at the end.
void RecognitionSendDialog::set_api_key(const QString &name) {
    const bool openrouter = name == QLatin1String("OPENROUTER_API_KEY");
    const QString title = openrouter ? QStringLiteral("OpenRouter API key") : QStringLiteral("NVIDIA API key");
    const QString prompt = openrouter ? QStringLiteral("OpenRouter API key:") : QStringLiteral("NVIDIA API key:");
    const std::optional<QString> typed = toolkit::dialogs().ask_string(this, title, prompt, QString(), true);
    // No value means the prompt was cancelled, which passes silently. An entry that is blank after
    // trimming gets a warning instead, and the stored key is kept.
    if (!typed) return;
    const QString key = typed->trimmed();
    if (key.isEmpty()) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("The key was not changed."));
        return;
    }
    try {
        // A failure to store arrives as an exception. It is shown to the user, and the status
        // label keeps its previous text.
        set_provider_key(name, key, RecognitionKeyStore(context_.key_store));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title,
                                      QStringLiteral("Could not save local settings:\n") + QString::fromUtf8(e.what()));
        return;
    }
    key_status_.value(name)->setText(QStringLiteral("API key: configured"));
}

RecognitionSendOptions ask_recognition_send_options(BookEditorSettings &settings, const RecognitionSendContext &context,
                                                    QWidget *owner) {
    // A guarded pointer, because the dialog may already be deleted when show_modal() returns. It
    // then reads as null and the wait below is skipped.
    QPointer<RecognitionSendDialog> dialog = new RecognitionSendDialog(settings, context, owner);
    RecognitionSendOptions result;
    // Starts with no action, so the caller sees a cancelled launch if the closed handler never
    // runs.
    result.action.reset();
    // The options are copied while the dialog still exists, since it may be gone once the wait
    // ends. The handler writes to the local result by reference, so this function must not return
    // while the dialog can still close.
    QObject::connect(dialog, &RecognitionSendDialog::closed, dialog,
                     [&result, d = dialog.data()] { result = d->options(); });
    dialog->show_modal();
    // Waits only if the dialog is still open; one that finished inside show_modal() has nothing
    // left to wait for.
    if (dialog && !dialog->finished()) dialog->wait_closed();
    return result;
}

} // namespace eklo::book
