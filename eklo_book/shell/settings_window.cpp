/*
 * Builds the settings form, fills it from the store and writes it back on "Save". The constructor
 * creates the controls first and loads their values afterwards through value(), which falls back
 * to the built-in defaults. Until _save() runs, edits and a reset live only in the controls, so
 * "Cancel" just closes the window. _save() checks the numbers before it writes the first key, so
 * rejected input changes nothing. Languages are shown as labels but stored as codes, and the two
 * lookup functions translate between them.
 */
#include "eklo_book/shell/settings_window.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/variable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

// Turns a stored JSON value into the text of a control. QString::number gives the short form, so
// 40.0 becomes "40" and 5.0 becomes "5". Null, arrays and objects end in toString(), which gives
// an empty string for them.
QString as_text(const QJsonValue &value) {
    if (value.isDouble()) return QString::number(value.toDouble());
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

QLabel *heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame *separator(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

// The width follows the font: with digits 8 pixels wide, 40 characters give 40 * 8 + 12 = 332
// pixels. It limits the visible width, not the length of the text.
QLineEdit *entry(int chars, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
    return edit;
}

QComboBox *choice(const QStringList &values, QWidget *parent) {
    auto *combo = new QComboBox(parent);
    combo->addItems(values);
    combo->setEditable(false);
    return combo;
}

// A text that the list lacks leaves the current selection alone, so an unknown stored value shows
// the first entry of a freshly filled combo box.
void select_text(QComboBox *combo, const QString &text) {
    const int index = combo->findText(text);
    if (index >= 0) combo->setCurrentIndex(index);
}

} // namespace

// The match is exact, and the first entry with the label wins. _save() relies on the empty result
// to recognise a choice that stands for no language.
std::optional<QString> language_code_of_label(const QString &label) {
    for (const auto &language : TEXT_LANGUAGES()) {
        if (language.second == label) return language.first;
    }
    return std::nullopt;
}

// The caller chooses the fallback for an unknown code: the first label for the default language,
// "Use default" for the language of one book.
QString language_label_of_code(const QString &code, const QString &missing) {
    for (const auto &language : TEXT_LANGUAGES()) {
        if (language.first == code) return language.second;
    }
    return missing;
}

// The controls are filled only after the whole form exists, and the window is sized and placed
// last. The settings pointer is kept and not owned, so the store must outlive the window.
BookEditorSettingsWindow::BookEditorSettingsWindow(QWidget *master, BookEditorSettings *settings_manager,
                                                   std::optional<qint64> book_id,
                                                   std::function<void()> reapply_text_language)
    : toolkit::TopWindow(master), settings_(settings_manager), book_id_(book_id),
      reapply_text_language_(std::move(reapply_text_language)) {
    setWindowTitle(QStringLiteral("Book Editor Settings"));
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    QStringList labels;
    for (const auto &language : TEXT_LANGUAGES()) labels << language.second;

    column->addWidget(heading(QStringLiteral("General Settings"), central));
    auto *general = new QFormLayout;
    language_combo = choice({"EN", "RU"}, central);
    directory_entry = entry(40, central);
    backend_combo = choice({"auto", "mupdf", "qtpdf"}, central);
    viewer_mode_combo = choice({"lightweight", "editor_based"}, central);
    full_sequence_check = new QCheckBox(QStringLiteral("Show full sequence on open"), central);
    reuse_window_check = new QCheckBox(QStringLiteral("Reuse viewer window"), central);
    auto *sequence = new QVBoxLayout;
    sequence->addWidget(full_sequence_check);
    sequence->addWidget(reuse_window_check);
    general->addRow(QStringLiteral("Language:"), language_combo);
    general->addRow(QStringLiteral("Default Directory:"), directory_entry);
    general->addRow(QStringLiteral("PDF Backend:"), backend_combo);
    general->addRow(QStringLiteral("Diagram Viewer:"), viewer_mode_combo);
    general->addRow(QStringLiteral("Diagram Sequence:"), sequence);
    column->addLayout(general);

    column->addWidget(separator(central));
    column->addWidget(heading(QStringLiteral("Diagram Detection Settings"), central));
    auto *detection = new QFormLayout;
    min_width_entry = entry(8, central);
    min_height_entry = entry(8, central);
    // The row has no parent when it is returned; addRow() puts it into the form layout, which then
    // owns it. The stretch keeps the unit next to the field.
    const auto with_unit = [central](QLineEdit *edit) {
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(new QLabel(QStringLiteral("pixels"), central));
        row->addStretch(1);
        return row;
    };
    detection->addRow(QStringLiteral("Min Diagram Width:"), with_unit(min_width_entry));
    detection->addRow(QStringLiteral("Min Diagram Height:"), with_unit(min_height_entry));
    column->addLayout(detection);

    column->addWidget(separator(central));
    column->addWidget(heading(QStringLiteral("Zoom Settings"), central));
    auto *zoom = new QFormLayout;
    zoom_step_entry = entry(8, central);
    max_zoom_entry = entry(8, central);
    min_zoom_entry = entry(8, central);
    zoom->addRow(QStringLiteral("Zoom Step:"), zoom_step_entry);
    zoom->addRow(QStringLiteral("Max Zoom:"), max_zoom_entry);
    zoom->addRow(QStringLiteral("Min Zoom:"), min_zoom_entry);
    column->addLayout(zoom);

    auto *group = new QGroupBox(QStringLiteral("Text window language"), central);
    auto *languages = new QFormLayout(group);
    default_language_combo = choice(labels, group);
    // "Use default" goes first, so it is also what stays selected when select_text finds no match.
    book_language_combo = choice(QStringList{QStringLiteral("Use default")} + labels, group);
    languages->addRow(QStringLiteral("Default for books:"), default_language_combo);
    languages->addRow(QStringLiteral("Current book:"), book_language_combo);
    column->addWidget(group);

    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("Save"), central);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), central);
    auto *reset = new QPushButton(QStringLiteral("Reset to Defaults"), central);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addWidget(reset);
    column->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    connect(cancel, &QPushButton::clicked, this, [this] { destroy_window(); });
    // The reset sits behind a question because it overwrites whatever the user has typed. It still
    // needs "Save" to take effect.
    connect(reset, &QPushButton::clicked, this, [this] {
        if (toolkit::dialogs().ask_yes_no(this, QStringLiteral("Reset Settings"),
                                          QStringLiteral("Reset all settings to default values?")))
            _reset_defaults();
    });
    setCentralWidget(central);

    const QJsonObject defaults = BookEditorSettings::defaults();
    select_text(language_combo, as_text(value("language")));
    directory_entry->setText(as_text(value("last_directory")));
    select_text(backend_combo, as_text(value("backend_preference")));
    select_text(viewer_mode_combo, as_text(value("diagram_viewer_mode")));
    // The argument true covers a stored value that is not a boolean, such as the text "no";
    // value() itself covers only a missing key.
    full_sequence_check->setChecked(value("diagram_viewer_show_full_sequence").toBool(true));
    reuse_window_check->setChecked(value("diagram_viewer_reuse_window").toBool(true));
    min_width_entry->setText(as_text(value("diagram_min_width")));
    min_height_entry->setText(as_text(value("diagram_min_height")));
    zoom_step_entry->setText(as_text(value("zoom_step")));
    max_zoom_entry->setText(as_text(value("max_zoom")));
    min_zoom_entry->setText(as_text(value("min_zoom")));
    select_text(default_language_combo,
                language_label_of_code(value("text_window_language").toString(), TEXT_LANGUAGES().first().second));
    if (book_id_) {
        // The overrides are one object keyed by the book id as text, for example {"7": "ja"}. A
        // book without an entry yields an empty code, and a code unknown to the table is shown as
        // "Use default".
        const QJsonObject overrides = value("text_window_languages_by_book").toObject();
        select_text(book_language_combo, language_label_of_code(overrides.value(QString::number(*book_id_)).toString(),
                                                                QStringLiteral("Use default")));
    } else {
        book_language_combo->setEnabled(false);
    }
    set_resizable(false, false);
    // The final size must be known before the window is centred, since rect() is used for the
    // position.
    adjustSize();
    // Centres on the primary screen without its panels. With 1920x1040 available at the origin and
    // a 400x600 window, the centres are (959, 519) and (199, 299), so the window moves to (760,
    // 220). Without a screen the position is left alone.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void BookEditorSettingsWindow::run() {
    show_modal();
    wait_closed();
}

// The default is looked up under the same name and passed as the fallback, so a key absent from
// the store still gives a usable value for its control.
QJsonValue BookEditorSettingsWindow::value(const char *key) const {
    const QString name = QString::fromLatin1(key);
    return settings_->get(name, BookEditorSettings::defaults().value(name));
}

// Works in two stages: parse and check all numbers, then write key by key. A failed check returns
// before the first write. The window closes only on full success, so after an error the user's
// input is still there to correct.
bool BookEditorSettingsWindow::_save() {
    toolkit::Dialogs &boxes = toolkit::dialogs();
    const std::optional<qlonglong> min_w = toolkit::try_int(min_width_entry->text().trimmed());
    const std::optional<qlonglong> min_h = toolkit::try_int(min_height_entry->text().trimmed());
    const std::optional<double> step = toolkit::try_double(zoom_step_entry->text().trimmed());
    const std::optional<double> most = toolkit::try_double(max_zoom_entry->text().trimmed());
    const std::optional<double> least = toolkit::try_double(min_zoom_entry->text().trimmed());
    // One unreadable field is enough to stop. Blank fields count as unreadable too, since spaces
    // are trimmed before parsing.
    if (!min_w || !min_h || !step || !most || !least) {
        boxes.show_error(this, QStringLiteral("Error"),
                         QStringLiteral("Please enter valid numbers for numeric fields"));
        return false;
    }
    // The limit itself is allowed: 5 passes and 4 is refused, for width and height alike.
    if (*min_w < 5 || *min_h < 5) {
        boxes.show_error(this, QStringLiteral("Error"),
                         QStringLiteral("Minimum diagram size must be at least 5x5 pixels"));
        return false;
    }
    // The upper bound is included and the lower one is not: 1 passes, 0 is refused.
    if (*step <= 0 || *step > 1) {
        boxes.show_error(this, QStringLiteral("Error"), QStringLiteral("Zoom step must be between 0 and 1"));
        return false;
    }
    // The minimum must be positive and strictly below the maximum. 0.1 with 5 passes; 2 with 2 is
    // refused, since it would leave no range to zoom in.
    if (*least <= 0 || *most <= *least) {
        boxes.show_error(this, QStringLiteral("Error"), QStringLiteral("Invalid zoom range"));
        return false;
    }
    try {
        QStringList failures;
        // A failed write is noted and the remaining keys are still put, so one error does not lose
        // the other choices. The message later shows the last error noted.
        const auto put = [&](const char *key, const QJsonValue &v) {
            if (!settings_->set(QString::fromLatin1(key), v)) failures << settings_->last_error();
        };
        put("language", language_combo->currentText());
        put("last_directory", directory_entry->text());
        put("backend_preference", backend_combo->currentText());
        put("diagram_viewer_mode", viewer_mode_combo->currentText());
        put("diagram_viewer_show_full_sequence", full_sequence_check->isChecked());
        put("diagram_viewer_reuse_window", reuse_window_check->isChecked());
        put("diagram_min_width", double(*min_w));
        put("diagram_min_height", double(*min_h));
        put("zoom_step", *step);
        put("max_zoom", *most);
        put("min_zoom", *least);
        put("text_window_language",
            language_code_of_label(default_language_combo->currentText()).value_or(QStringLiteral("auto")));
        if (book_id_) {
            // The whole object is read, changed for one book and written back, which keeps the
            // other books' languages. For book 7, {"3": "ru", "7": "ja"} becomes {"3": "ru"} when
            // "Use default" is chosen.
            QJsonObject overrides = value("text_window_languages_by_book").toObject();
            const QString key = QString::number(*book_id_);
            if (const std::optional<QString> code = language_code_of_label(book_language_combo->currentText()))
                overrides.insert(key, *code);
            else overrides.remove(key);
            put("text_window_languages_by_book", overrides);
        }
        // Runs before the failures are looked at, because the store already holds the new values
        // even when the file could not be written.
        if (reapply_text_language_) reapply_text_language_();
        if (!failures.isEmpty()) {
            // The store keeps the values, but the file does not hold them: say so.
            boxes.show_error(this, QStringLiteral("Error"),
                             QStringLiteral("Failed to save settings: ") + failures.last());
            return false;
        }
    } catch (const std::exception &e) {
        boxes.show_error(this, QStringLiteral("Error"),
                         QStringLiteral("Failed to save settings: ") + core::error_text(e));
        return false;
    }
    boxes.show_info(this, QStringLiteral("Success"), QStringLiteral("Settings saved successfully!"));
    destroy_window();
    return true;
}

// Fills the controls from literals, not from BookEditorSettings::defaults(), so a changed default
// has to be changed here too. The combo texts must match list entries exactly, as select_text
// ignores others. "5.0" and the "5" shown after loading parse to the same number.
void BookEditorSettingsWindow::_reset_defaults() {
    select_text(language_combo, QStringLiteral("EN"));
    select_text(default_language_combo, QStringLiteral("Book primary language"));
    select_text(book_language_combo, QStringLiteral("Use default"));
    directory_entry->setText(QDir::homePath());
    select_text(backend_combo, QStringLiteral("auto"));
    select_text(viewer_mode_combo, QStringLiteral("lightweight"));
    full_sequence_check->setChecked(true);
    reuse_window_check->setChecked(true);
    min_width_entry->setText(QStringLiteral("40"));
    min_height_entry->setText(QStringLiteral("40"));
    zoom_step_entry->setText(QStringLiteral("0.1"));
    max_zoom_entry->setText(QStringLiteral("5.0"));
    min_zoom_entry->setText(QStringLiteral("0.1"));
}

} // namespace eklo::book
