/*
 * Shows a modal form for the scan settings and ends in one of three outcomes: scan, manual work or
 * cancel. The constructor reads the stored values through a host callback, builds the controls and
 * files them in maps by setting key; show_settings and settings carry values between those
 * controls and a ScanSettings. The three page fields are kept consistent by handlers that hold
 * writing_ while they set text, so their own changes do not set them off again. The closing
 * methods fill record and choice before the window is destroyed. Deleting markup also starts here
 * but leaves the window open.
 */
#include "eklo_book/editor/detection/scan_settings_dialog.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.scan_settings"));
    return logger;
}

// Nine digits at most keep the value inside int, so toInt cannot overflow. A signed number such as
// -5 passes here and is fitted to the book by the range functions; empty text or 12a gives
// nothing.
std::optional<int> whole_number(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch()) return std::nullopt;
    return t.toInt();
}

struct SliderField {
    const char *key;
    const char *label;
    // Slider positions, not setting values: 5 to 30 for min_score stands for 0.5 to 3.0.
    int low, high;
};

// Whole-number sliders; min_score runs in tenths and the overlap in percent.
const SliderField SLIDERS[] = {
    {"max_diagrams", "Максимальное количество диаграмм на страницу:", 2, 25},
    {"min_score", "Минимальный score диаграммы (качество):", 5, 30},
    {"overlap_threshold", "Порог перекрытия диаграмм (%):", 0, 60},
    {"min_distance", "Минимальное расстояние между диаграммами (px):", 0, 50},
    {"min_width", "Минимальная ширина диаграммы (px):", 20, 200},
    {"min_height", "Минимальная высота диаграммы (px):", 20, 200},
    {"max_width", "Максимальная ширина диаграммы (px):", 100, 800},
    {"max_height", "Максимальная высота диаграммы (px):", 100, 800},
};

// Undoes the slider scaling for display: position 15 of min_score reads 1.5, position 20 of the
// overlap reads 20%, and other keys show the position itself.
QString slider_text(const QString &key, int position) {
    if (key == u"min_score") return QString::number(position / 10.0, 'f', 1);
    if (key == u"overlap_threshold") return QStringLiteral("%1%").arg(position);
    return QString::number(position);
}

} // namespace

// pages_ is computed from host_, not from the argument, which has been moved from by then; host_
// must stay declared before pages_, as members are initialised in declaration order. A book
// reported with 0 pages counts as 1 so that the range limits stay valid.
ScanSettingsDialog::ScanSettingsDialog(QWidget *parent, ScanSettingsDialogHost host, bool single_page)
    : TopWindow(parent), host_(std::move(host)), single_page_(single_page), pages_(std::max(1, host_.page_count)) {
    setWindowTitle(QStringLiteral("Настройки сканирования диаграмм"));
    resize(980, 760);
    setWindowModality(Qt::ApplicationModal);
    center_on_owner();

    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // eventFilter multiplies this step by the wheel notches, so one notch moves the form 20
    // pixels.
    scroll->verticalScrollBar()->setSingleStep(20);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);

    auto *heading = new QLabel(QStringLiteral("Параметры сканирования диаграмм"), content);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    heading->setFont(bold);
    column->addWidget(heading);

    auto *book = new QGroupBox(QStringLiteral("Информация о книге"), content);
    auto *book_lines = new QVBoxLayout(book);
    book_lines->addWidget(new QLabel(
        QStringLiteral("ID: %1").arg(host_.book_id ? QString::number(*host_.book_id) : QStringLiteral("None")), book));
    book_lines->addWidget(new QLabel(QStringLiteral("Название: %1").arg(host_.book_name), book));
    book_lines->addWidget(new QLabel(QStringLiteral("Страниц: %1").arg(host_.page_count), book));
    column->addWidget(book);

    const ScanSettings stored = read_scan_settings(host_.read_setting, pages_);

    // For a single page the range controls are not built; the range methods recognise this by the
    // null start_field.
    if (!single_page_) {
        auto *range = new QGroupBox(QStringLiteral("Диапазон страниц"), content);
        auto *range_column = new QVBoxLayout(range);
        auto *form = new QFormLayout();
        start_field = new QLineEdit(range);
        count_field = new QLineEdit(range);
        end_field = new QLineEdit(range);
        form->addRow(QStringLiteral("Начальная страница:"), start_field);
        form->addRow(QStringLiteral("Количество страниц:"), count_field);
        form->addRow(QStringLiteral("Конечная страница:"), end_field);
        range_column->addLayout(form);
        range_line = new QLabel(range);
        range_line->setStyleSheet(QStringLiteral("color: grey;"));
        range_column->addWidget(range_line);
        auto *quick = new QHBoxLayout();
        for (const char *name : {"Вся книга", "Первые 50", "Следующие 25", "Текущая", "До конца"}) {
            const QString label = QString::fromUtf8(name);
            auto *button = new QPushButton(label, range);
            connect(button, &QPushButton::clicked, this, [this, label] { quick_range(label); });
            quick->addWidget(button);
        }
        range_column->addLayout(quick);
        column->addWidget(range);
        writing_ = true;
        start_field->setText(QString::number(stored.start_page));
        count_field->setText(QString::number(stored.page_count));
        end_field->setText(QString::number(std::min(stored.start_page + stored.page_count - 1, pages_)));
        writing_ = false;
        // Runs after writing_ is off, as it would return at once otherwise; it sets the status
        // line and count_limit for the opening range.
        range_from_count();
        // Connected after the first fill, so the handlers answer later edits alone. Start and
        // count share a handler because after either one the end is recomputed; editing the end
        // recomputes the count.
        connect(start_field, &QLineEdit::textChanged, this, [this] { range_from_count(); });
        connect(count_field, &QLineEdit::textChanged, this, [this] { range_from_count(); });
        connect(end_field, &QLineEdit::textChanged, this, [this] { range_from_end(); });
    }

    auto *parameters = new QGroupBox(QStringLiteral("Параметры детекции"), content);
    auto *form = new QFormLayout(parameters);
    // This helper and the next two file each control under its setting key. show_settings and
    // settings look up the same keys and use the pointers unchecked, so a renamed key must change
    // there too.
    const auto add_check = [&](const char *key, const char *label) {
        auto *box = new QCheckBox(QString::fromUtf8(label), parameters);
        checks.insert(QString::fromLatin1(key), box);
        form->addRow(box);
    };
    const auto add_spin = [&](const char *key, const char *label, int low, int high) {
        auto *spin = new QSpinBox(parameters);
        spin->setRange(low, high);
        spins.insert(QString::fromLatin1(key), spin);
        form->addRow(QString::fromUtf8(label), spin);
    };
    const auto add_choice = [&](const char *key, const char *label, const QStringList &items) {
        auto *box = new QComboBox(parameters);
        box->addItems(items);
        choices.insert(QString::fromLatin1(key), box);
        form->addRow(QString::fromUtf8(label), box);
        return box;
    };
    for (const SliderField &f : SLIDERS) {
        const QString key = QString::fromLatin1(f.key);
        auto *row = new QHBoxLayout();
        auto *slider = new QSlider(Qt::Horizontal, parameters);
        slider->setRange(f.low, f.high);
        auto *value = new QLabel(parameters);
        value->setMinimumWidth(40);
        // The label is the context object, so the connection ends with it. valueChanged fires only
        // on a change, which is why show_settings writes the labels itself as well.
        connect(slider, &QSlider::valueChanged, value, [value, key](int v) { value->setText(slider_text(key, v)); });
        row->addWidget(slider);
        row->addWidget(value);
        sliders.insert(key, slider);
        slider_values.insert(key, value);
        form->addRow(QString::fromUtf8(f.label), row);
        if (key == u"overlap_threshold") {
            add_check("exact_count_enabled", "Автоматически определить структуру страницы");
            add_spin("exact_count", "До диаграмм на странице:", 1, 20);
            add_choice("layout_mode", "Структура страницы:", {QStringLiteral("auto"), QStringLiteral("scanned_3x3")});
        } else if (key == u"min_distance") {
            add_check("vertical_split_enabled", "Разделять вертикально слившиеся диаграммы");
            add_check("horizontal_split_enabled", "Разделять горизонтально слившиеся диаграммы");
            add_check("review_after_detection", "После детекции открыть ручную проверку");
            add_check("replace_existing_markup", "Перезаписывать уже размеченные страницы");
        }
    }
    QComboBox *preset = add_choice(
        "size_preset", "Пресет размера:",
        {QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large"), QStringLiteral("Custom")});
    auto *note = new QLabel(QStringLiteral("Размеры применяются строго после уточнения рамок."), parameters);
    note->setStyleSheet(QStringLiteral("color: grey;"));
    form->addRow(note);
    add_spin("expand_boxes_px", "Расширить рамки на px:", 0, 30);
    column->addWidget(parameters);

    auto *quick_settings = new QGroupBox(QStringLiteral("Быстрые настройки"), content);
    auto *quick_column = new QVBoxLayout(quick_settings);
    for (const QString &name : QUICK_SETTINGS) {
        auto *button = new QPushButton(name, quick_settings);
        connect(button, &QPushButton::clicked, this, [this, name] { quick_setting(name); });
        quick_column->addWidget(button);
    }
    column->addWidget(quick_settings);

    auto *buttons = new QHBoxLayout();
    const auto add_button = [&](const char *label, void (ScanSettingsDialog::*act)()) {
        auto *button = new QPushButton(QString::fromUtf8(label), content);
        connect(button, &QPushButton::clicked, this, [this, act] { (this->*act)(); });
        buttons->addWidget(button);
    };
    add_button("Отмена", &ScanSettingsDialog::cancel);
    add_button("Ручной режим", &ScanSettingsDialog::manual_mode);
    add_button("Delete Markup", &ScanSettingsDialog::delete_markup);
    add_button("Начать сканирование", &ScanSettingsDialog::start_scan);
    column->addLayout(buttons);

    scroll->setWidget(content);
    setCentralWidget(scroll);
    show_settings(stored);
    // Wheel events over these controls would change their values while the user scrolls the form,
    // so eventFilter takes them. The search runs after the whole form is built, or later controls
    // would miss the filter.
    for (QWidget *control : content->findChildren<QWidget *>())
        if (qobject_cast<QSlider *>(control) || qobject_cast<QSpinBox *>(control) || qobject_cast<QComboBox *>(control))
            control->installEventFilter(this);
    // textActivated comes from the user's choice alone, so the setCurrentText in show_settings
    // does not lead back here.
    connect(preset, &QComboBox::textActivated, this, [this](const QString &p) { choose_size_preset(p); });
    on_close_request([this] { cancel(); });
}

std::pair<ScanSettingsChoice, QVariantMap> ScanSettingsDialog::ask(QWidget *parent, ScanSettingsDialogHost host,
                                                                   bool single_page) {
    auto *dialog = new ScanSettingsDialog(parent, std::move(host), single_page);
    return toolkit::ask_modal(dialog);
}

bool ScanSettingsDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Wheel) return TopWindow::eventFilter(watched, event);
    // One notch of a common wheel is 120, positive when turned away from the user. Such a notch
    // gives 1 step and lowers the bar's value by 20, which scrolls up; setValue holds it within
    // the bar's limits.
    const int steps = static_cast<QWheelEvent *>(event)->angleDelta().y() / 120;
    QScrollBar *bar = scroll->verticalScrollBar();
    bar->setValue(bar->value() - steps * bar->singleStep());
    // Stops the event here, so the control under the pointer does not see it.
    return true;
}

// Leaves the page range alone, so presets and quick settings do not disturb the typed pages.
void ScanSettingsDialog::show_settings(const ScanSettings &s) {
    const auto set_choice = [this](const char *key, const QString &text) {
        QComboBox *box = choices.value(QString::fromLatin1(key));
        // On a box that is not editable setCurrentText does nothing for text missing from the
        // list, so the text has to be added first.
        if (box->findText(text) < 0) box->addItem(text); // a stored value kept as it is
        box->setCurrentText(text);
    };
    sliders["max_diagrams"]->setValue(s.max_diagrams);
    // Rounds to the nearest tenth: a stored 1.25 becomes position 13 and comes back from
    // settings() as 1.3.
    sliders["min_score"]->setValue(int(std::lround(s.min_score * 10)));
    // The slider ends at 60, so a stored overlap of 0.8 shows as 60% and is read back as 0.6.
    sliders["overlap_threshold"]->setValue(int(std::lround(s.overlap_threshold * 100)));
    sliders["min_distance"]->setValue(s.min_distance);
    sliders["min_width"]->setValue(s.min_width);
    sliders["min_height"]->setValue(s.min_height);
    sliders["max_width"]->setValue(s.max_width);
    sliders["max_height"]->setValue(s.max_height);
    // A slider already at the wanted position sends no signal: at an opening overlap of 0 the
    // label would stay blank without this.
    for (auto it = sliders.cbegin(); it != sliders.cend(); ++it)
        slider_values[it.key()]->setText(slider_text(it.key(), it.value()->value()));
    checks["exact_count_enabled"]->setChecked(s.exact_count_enabled);
    checks["vertical_split_enabled"]->setChecked(s.vertical_split_enabled);
    checks["horizontal_split_enabled"]->setChecked(s.horizontal_split_enabled);
    checks["review_after_detection"]->setChecked(s.review_after_detection);
    checks["replace_existing_markup"]->setChecked(s.replace_existing_markup);
    spins["exact_count"]->setValue(s.exact_count);
    spins["expand_boxes_px"]->setValue(s.expand_boxes_px);
    set_choice("layout_mode", s.layout_mode);
    set_choice("size_preset", s.size_preset);
}

// The inverse of show_settings, with the page range added. When the typed range does not read,
// start and count keep their default of 1, so a caller that needs the pages must test typed_range
// first, as start_scan does.
ScanSettings ScanSettingsDialog::settings() const {
    ScanSettings s;
    if (single_page_) {
        s.start_page = std::clamp(host_.current_page, 1, pages_);
        s.page_count = 1;
    } else if (const std::optional<ScanRange> r = typed_range()) {
        s.start_page = r->start;
        s.page_count = r->count;
    }
    s.max_diagrams = sliders["max_diagrams"]->value();
    s.min_score = sliders["min_score"]->value() / 10.0;
    s.overlap_threshold = sliders["overlap_threshold"]->value() / 100.0;
    s.min_distance = sliders["min_distance"]->value();
    s.min_width = sliders["min_width"]->value();
    s.min_height = sliders["min_height"]->value();
    s.max_width = sliders["max_width"]->value();
    s.max_height = sliders["max_height"]->value();
    s.exact_count_enabled = checks["exact_count_enabled"]->isChecked();
    s.vertical_split_enabled = checks["vertical_split_enabled"]->isChecked();
    s.horizontal_split_enabled = checks["horizontal_split_enabled"]->isChecked();
    s.review_after_detection = checks["review_after_detection"]->isChecked();
    s.replace_existing_markup = checks["replace_existing_markup"]->isChecked();
    s.exact_count = spins["exact_count"]->value();
    s.expand_boxes_px = spins["expand_boxes_px"]->value();
    s.layout_mode = choices["layout_mode"]->currentText();
    s.size_preset = choices["size_preset"]->currentText();
    return s;
}

// The end field is not consulted, since the handlers keep it in step with start and count. Whole
// numbers outside the book still give a range: start 500 in a book of 100 pages becomes page 100.
std::optional<ScanRange> ScanSettingsDialog::typed_range() const {
    if (!start_field) return std::nullopt;
    const std::optional<int> start = whole_number(start_field->text());
    const std::optional<int> count = whole_number(count_field->text());
    if (!start || !count) return std::nullopt;
    return scan_range_from_count(*start, *count, pages_);
}

// setText emits textChanged, which would run the range handlers in the middle of an update;
// writing_ makes them return. Equal text is left alone, which keeps the cursor in place while the
// user types.
void ScanSettingsDialog::write_back(QLineEdit *field, int value) {
    const QString text = QString::number(value);
    if (field->text() == text) return;
    writing_ = true;
    field->setText(text);
    writing_ = false;
}

void ScanSettingsDialog::range_from_count() {
    if (writing_ || !start_field) return;
    const std::optional<ScanRange> r = typed_range();
    // Unreadable input changes the status line alone, so a field emptied for retyping is not
    // filled in again.
    if (!r) {
        range_line->setText(QStringLiteral("Введите диапазон страниц"));
        return;
    }
    range_line->setText(r->line);
    count_limit = pages_ - r->start + 1;
    // With start 90 and count 50 in a book of 100 pages, count becomes 11 and end 100. The start
    // field keeps its typed text.
    write_back(count_field, r->count);
    write_back(end_field, r->end);
}

void ScanSettingsDialog::range_from_end() {
    if (writing_ || !start_field) return;
    const std::optional<int> start = whole_number(start_field->text());
    const std::optional<int> end = whole_number(end_field->text());
    if (!start || !end) {
        range_line->setText(QStringLiteral("Введите диапазон страниц"));
        return;
    }
    const ScanRange r = scan_range_from_end(*start, *end, pages_);
    write_back(start_field, r.start);
    write_back(end_field, r.end);
    // Here the end leads: start 20 and end 44 give a count of 25. typed_range reads the count
    // field, so it must be rewritten for the scan to cover the new end.
    write_back(count_field, r.count);
    count_limit = pages_ - r.start + 1;
    range_line->setText(r.line);
}

void ScanSettingsDialog::quick_range(const QString &button) {
    if (!start_field) return;
    const std::optional<ScanRange> r = quick_scan_range(button, host_.current_page, pages_);
    if (!r) return;
    // write_back silences the handlers, so range_from_count is called by hand afterwards to bring
    // the end field, the status line and count_limit up to date.
    write_back(start_field, r->start);
    write_back(count_field, r->count);
    range_from_count();
}

// Starts from what the controls show, so edits to settings the button does not touch survive.
void ScanSettingsDialog::quick_setting(const QString &button) {
    ScanSettings s = settings();
    apply_quick_setting(s, button);
    show_settings(s);
}

// Custom leaves the four sizes as they stand; Medium, for example, moves their sliders to 100, 65,
// 360 and 260.
void ScanSettingsDialog::choose_size_preset(const QString &preset) {
    ScanSettings s = settings();
    apply_size_preset(s, preset);
    s.size_preset = preset;
    show_settings(s);
}

void ScanSettingsDialog::start_scan() {
    // Has to come before settings(), which would quietly give page 1 for a range that does not
    // read.
    if (!single_page_ && !typed_range()) {
        toolkit::dialogs().show_error(this, QStringLiteral("Invalid Page Range"),
                                      QStringLiteral("Please enter valid numeric values for the page range."));
        return;
    }
    // A single-page scan leaves the range out of the record, so saving it does not replace the
    // stored page range.
    record = settings().record(!single_page_);
    if (host_.save) host_.save(record);
    choice = ScanSettingsChoice::Scan;
    destroy_window();
}

void ScanSettingsDialog::manual_mode() {
    record.clear();
    choice = ScanSettingsChoice::Manual;
    destroy_window();
}

// Also runs on a close request. The record is cleared so that no settings go out with a cancelled
// choice.
void ScanSettingsDialog::cancel() {
    record.clear();
    choice = ScanSettingsChoice::Cancelled;
    destroy_window();
}

// Works beside the scan choice: neither record nor choice is touched, so a scan can follow. It
// needs a book id, a readable range and the user's consent, in this order, before the deletion is
// called.
void ScanSettingsDialog::delete_markup() {
    toolkit::Dialogs &boxes = toolkit::dialogs();
    const QString title = QStringLiteral("Delete Markup");
    if (!host_.book_id) {
        boxes.show_message(this, toolkit::MessageKind::Warning, title,
                           QStringLiteral("Open a book from the database before deleting markup."));
        return;
    }
    int start = std::clamp(host_.current_page, 1, pages_), count = 1;
    if (!single_page_) {
        const std::optional<ScanRange> r = typed_range();
        if (!r) {
            boxes.show_error(this, QStringLiteral("Invalid Page Range"),
                             QStringLiteral("Please enter valid numeric values for the page range."));
            return;
        }
        start = r->start;
        count = r->count;
    }
    const int end = std::min(start + count - 1, pages_);
    if (!boxes.ask_yes_no(this, title,
                          QStringLiteral("Delete diagram markup for pages %1-%2?\n\nOnly page markup links will be "
                                         "removed. SGF diagrams are preserved.")
                              .arg(start)
                              .arg(end)))
        return;
    // Qt does not support exceptions that leave a slot, so errors from the deletion end here as a
    // log entry and a message.
    try {
        // Calling an empty std::function would throw bad_function_call; this gives the user a
        // readable reason through the same handler.
        if (!host_.delete_range) throw std::runtime_error("no book database");
        const auto [links, placeholders] = host_.delete_range(start, end);
        boxes.show_info(
            this, title,
            QStringLiteral("Deleted markup links: %1\nDeleted placeholder diagrams: %2").arg(links).arg(placeholders));
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("Failed to delete diagram markup: %1").arg(error));
        boxes.show_error(this, title, QStringLiteral("Failed to delete markup:\n%1").arg(error));
    }
}

} // namespace eklo::book
