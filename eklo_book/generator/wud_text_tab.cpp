// The "2. Text" tab of the generator window: the common text options, the regular-text paragraph
// options, the page range, the text-mode notebook with the structured modes and their options, the
// structured panel and the older import rules window.
#include "eklo_book/generator/material_options.h"
#include "eklo_book/generator/ocr_regular_dictionary.h"
#include "eklo_book/generator/page_number_formats.h"
#include "eklo_book/generator/replace_text_in_book_dialog.h"
#include "eklo_book/generator/wud_book_generator_window.h"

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
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

namespace eklo::book::generator {

namespace {

// The logger is a function-local static, so it is built on the first call and then reused. That
// avoids depending on the order in which static objects in different translation units are
// initialised.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.wud_book_generator"));
    return logger;
}

// Builds a read-only list of languages. A current value that is not in LANGUAGES is replaced by
// "ru" explicitly, because setCurrentText on a non-editable combo box ignores text it cannot match
// and would leave the first entry selected instead.
QComboBox *language_choice(const QString &current) {
    auto *box = new QComboBox;
    box->addItems(WUDBookGeneratorWindow::LANGUAGES);
    box->setCurrentText(WUDBookGeneratorWindow::LANGUAGES.contains(current) ? current : QStringLiteral("ru"));
    return box;
}

QLabel *note(const QString &text) {
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: grey"));
    return label;
}

// Title of the error dialogs that the button handlers of this tab open when an action throws.
const QString STRUCTURED_TEXT = QStringLiteral("Structured Text");

// The positions mode starts with these layout options on for this book.
constexpr qint64 POSITIONS_DEFAULT_BOOK = 40;

} // namespace

// Tab captions, matched to MODES() by position: structured_options puts label i on the page built
// for mode i. The list therefore needs an entry for each mode in the same order, and a mode that
// is added or moved needs the same change here.
const QStringList WUDBookGeneratorWindow::STRUCTURED_TAB_LABELS{"Позиции", "Партии", "Задачи → Ответы", "Задачи подряд",
                                                                "Ответы подряд"};

bool WUDBookGeneratorWindow::extra_text_uncaptioned() const { return extra_text_uncaptioned_var; }

// Validates the formats in the combo box and stores them for the book. Returns false, with a debug
// log entry, if the text does not compile or cannot be stored; in the first case the previously
// stored value stays in place.
bool WUDBookGeneratorWindow::store_page_number_formats() {
    const QString value = page_number_formats_var->currentText().trimmed();
    try {
        // The compiled result is dropped. The call is here for its exception, which skips the
        // store below, so it has to come first.
        compile_page_number_formats(value);
        store(book_key(QStringLiteral("wud_page_number_formats")), value);
        return true;
    } catch (const std::exception &e) {
        log().debug(
            QStringLiteral("[WUD_BOOK_GENERATOR] Page-number formats not stored: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// Writes the three clean-text options together, whichever of them was toggled. It runs as a slot,
// and Qt does not support exceptions escaping from a slot, so a failed save ends up in the debug
// log and the check box keeps its new state.
void WUDBookGeneratorWindow::save_clean_options() {
    try {
        save_generator_option(QStringLiteral("blank_paragraph"),
                              QStringLiteral("wud_extra_text_blank_line_after_paragraph"),
                              extra_text_blank_line_after_paragraph_var->isChecked());
        save_generator_option(QStringLiteral("terminal_breaks"), QStringLiteral("wud_extra_text_keep_terminal_breaks"),
                              extra_text_keep_terminal_breaks_var->isChecked());
        save_generator_option(QStringLiteral("diagram_links"), QStringLiteral("wud_extra_text_diagram_links"),
                              extra_text_diagram_links_var->isChecked());
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save clean text options: %1")
                        .arg(QString::fromUtf8(e.what())));
    }
}

// Creates a check box that loads its own setting and saves itself on each toggle. The key
// addresses the stored value, while the name is what save_generator_option receives beside it and
// what the failure log shows. The caller gets the box back so that it can keep a pointer for
// reading the state later.
QCheckBox *WUDBookGeneratorWindow::option_box(QVBoxLayout *column, const QString &label, const QString &name,
                                              const QString &key, bool fallback) {
    auto *box = new QCheckBox(label);
    // The state is loaded before the signal is connected, so filling in the stored or fallback
    // value does not count as a user change and writes nothing back.
    box->setChecked(_load_bool_setting(key, fallback));
    // The name and key are captured by value because the references passed to option_box are no
    // longer valid when the user toggles the box.
    connect(box, &QCheckBox::toggled, this, [this, name, key](bool on) {
        try {
            save_generator_option(name, key, on);
        } catch (const std::exception &e) {
            log().debug(
                QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save %1: %2").arg(name, QString::fromUtf8(e.what())));
        }
    });
    column->addWidget(box);
    return box;
}

// Builds the whole tab from top to bottom and returns its scroll frame. The order matters in
// several places: widgets get their stored values before their signals are connected, and the
// notebook, file label and structured panel exist before structured_options adds the mode tabs and
// restores the last one. book_language_var must already exist, since its text seeds the language
// choice here.
QWidget *WUDBookGeneratorWindow::build_text_tab() {
    auto *scroll = new toolkit::ScrollFrame;
    QVBoxLayout *column = scroll->column();
    _add_action(column, QStringLiteral("Diagram profile…"));
    _add_description(column, QStringLiteral("Обычный текст, позиции и варианты, раскадровка партий, задачи и ответы. "
                                            "Выберите режим обработки и проверьте связи с размеченными рамками."));
    auto *common = new QGroupBox(QStringLiteral("Общие параметры текста"));
    auto *common_column = new QVBoxLayout(common);
    auto *formats_row = new QHBoxLayout;
    formats_row->addWidget(new QLabel(QStringLiteral("Remove page numbers:")));
    page_number_formats_var = new QComboBox;
    page_number_formats_var->setEditable(true);
    page_number_formats_var->addItems(PAGE_NUMBER_FORMATS);
    page_number_formats_var->setMinimumContentsLength(28);
    page_number_formats_var->setCurrentText(
        _load_string_setting(book_key(QStringLiteral("wud_page_number_formats")), QStringLiteral("7")));
    // Two signals cover the two ways of editing: activated fires when an entry is picked from the
    // list, editingFinished when typed text is confirmed with Enter or loses focus. A half-typed
    // format is therefore not compiled on every key press.
    connect(page_number_formats_var, &QComboBox::activated, this, [this] { store_page_number_formats(); });
    connect(page_number_formats_var->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { store_page_number_formats(); });
    formats_row->addWidget(page_number_formats_var);
    formats_row->addWidget(new QLabel(QStringLiteral("Custom: Page {n}; separate formats with ;")));
    formats_row->addStretch();
    common_column->addLayout(formats_row);

    // Unlike option_box, this helper does not connect anything. The boxes made with it get their
    // save handlers further down, after their initial states are set. It captures by reference,
    // which is fine because it is called only while build_text_tab runs.
    const auto option = [&](const QString &label, bool checked) {
        auto *box = new QCheckBox(label);
        box->setChecked(checked);
        common_column->addWidget(box);
        return box;
    };
    extra_text_blank_line_after_paragraph_var = option(
        QStringLiteral("Blank line between paragraphs"),
        _load_bool_setting(QStringLiteral("wud_extra_text_blank_line_after_paragraph"), false));
    extra_text_keep_terminal_breaks_var = option(
        QStringLiteral("Не склеивать строки после точки (.) или точки с запятой (;) и строки короче полной "
                       "строки"),
        _load_bool_setting(QStringLiteral("wud_extra_text_keep_terminal_breaks"), false));
    extra_text_diagram_links_var = option(QStringLiteral("Вставлять ссылки на диаграммы, если они есть"),
                                          _load_bool_setting(QStringLiteral("wud_extra_text_diagram_links"), true));
    const QString uncaptioned_key = book_key(QStringLiteral("wud_uncaptioned_diagrams"));
    // The box shows the opposite of what is stored: the setting says "uncaptioned", the label says
    // the diagrams have captions. A stored true gives an unchecked box, and a missing setting
    // falls back to false, which gives a checked one.
    extra_text_captioned_box = option(QStringLiteral("Диаграммы имеют подписи"),
                                      !_load_bool_setting(uncaptioned_key, false));
    diagram_caption_outside_var = option(
        QStringLiteral("Ссылка перед названием: @DIAGRAM1:@Рис. 1 (снять — на названии)"),
        _load_bool_setting(QStringLiteral("diagram_caption_outside"), false));
    diagram_first_mention_var = option(QStringLiteral("Ссылка только при первом упоминании (выключено — при каждом)"),
                                       _load_bool_setting(QStringLiteral("diagram_first_mention"), true));
    for (QCheckBox *box :
         {extra_text_blank_line_after_paragraph_var, extra_text_keep_terminal_breaks_var, extra_text_diagram_links_var})
        connect(box, &QCheckBox::toggled, this, [this] { save_clean_options(); });
    // Makes a slot that saves one option. The value is passed as a function and not as a bool, so
    // it is read when the signal fires; a bool would freeze the state the box had while the tab
    // was being built.
    const auto saver = [this](const QString &name, const QString &key, const std::function<bool()> &value) {
        return [this, name, key, value] {
            try {
                save_generator_option(name, key, value());
            } catch (const std::exception &e) {
                log().debug(
                    QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save %1: %2").arg(key, QString::fromUtf8(e.what())));
            }
        };
    };
    // Brings the flag in line with the box by hand, because the toggled signal was not connected
    // when the box received its stored state.
    extra_text_uncaptioned_var = !extra_text_captioned_box->isChecked();
    // This connection must stay ahead of the next one. Qt calls slots in the order they were
    // connected, so the flag is already updated when the saver reads it through
    // extra_text_uncaptioned(). Swapped, the saver would store the previous state.
    connect(extra_text_captioned_box, &QCheckBox::toggled, this,
            [this](bool captioned) { extra_text_uncaptioned_var = !captioned; });
    connect(extra_text_captioned_box, &QCheckBox::toggled, this,
            saver(QStringLiteral("uncaptioned"), uncaptioned_key, [this] { return extra_text_uncaptioned(); }));
    connect(diagram_caption_outside_var, &QCheckBox::toggled, this,
            saver(QStringLiteral("caption_outside"), QStringLiteral("diagram_caption_outside"),
                  [this] { return diagram_caption_outside_var->isChecked(); }));
    connect(diagram_first_mention_var, &QCheckBox::toggled, this,
            saver(QStringLiteral("first_mention"), QStringLiteral("diagram_first_mention"),
                  [this] { return diagram_first_mention_var->isChecked(); }));
    regular_options(common_column);
    column->addWidget(common);

    auto *range = new QGroupBox(QStringLiteral("Range — все режимы Text"));
    auto *range_row = new QHBoxLayout(range);
    range_row->addWidget(new QLabel(QStringLiteral("Pages:")));
    extra_text_start_page_var = new QSpinBox;
    extra_text_end_page_var = new QSpinBox;
    // Both ends start at the page open in the viewer, so the initial range is a single page. The
    // start field is connected to sync_text_range after this loop, which keeps the initial
    // setValue from triggering it; the end field has no such handler.
    for (QSpinBox *spin : {extra_text_start_page_var, extra_text_end_page_var}) {
        spin->setRange(1, 9999);
        spin->setValue(_current_viewer_page_number());
    }
    connect(extra_text_start_page_var, &QSpinBox::valueChanged, this, [this] { sync_text_range(); });
    range_row->addWidget(extra_text_start_page_var);
    range_row->addWidget(new QLabel(QStringLiteral("-")));
    range_row->addWidget(extra_text_end_page_var);
    range_row->addWidget(new QLabel(QStringLiteral("Language:")));
    extra_text_language_var = language_choice(book_language_var->currentText());
    range_row->addWidget(extra_text_language_var);
    auto *current = new QPushButton(QStringLiteral("Текущая страница"));
    connect(current, &QPushButton::clicked, this, [this] { _set_main_text_current_page(); });
    range_row->addWidget(current);
    auto *section = new QPushButton(QStringLiteral("Весь раздел"));
    // The section lookup can throw, so the handler turns the exception into an error dialog and
    // does not let it leave the slot.
    connect(section, &QPushButton::clicked, this, [this] {
        try {
            _set_main_text_section_range();
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(this, STRUCTURED_TEXT, QString::fromUtf8(e.what()));
        }
    });
    range_row->addWidget(section);
    text_file_label = new QLabel;
    text_file_label->setStyleSheet(QStringLiteral("color: grey"));
    range_row->addWidget(text_file_label, 1);
    column->addWidget(range);

    text_modes = new toolkit::Notebook;
    auto *regular = new QWidget;
    auto *regular_column = new QVBoxLayout(regular);
    _add_description(regular_column,
                     QStringLiteral("Обычный текст книги: главы с разобранными позициями, статьи, предисловие и "
                                    "словарь. Извлечение и очистка текста, вставка ссылок на диаграммы при "
                                    "необходимости."));
    // "Clean Text" gets an explicit command, while the other labels are passed to _add_action
    // without one. The same label appears in the structured panel below, where it runs
    // _clean_main_text_file on the other text file, so the two buttons must not share a handler.
    for (const char *label :
         {"Extract Text from PDF", "Clean Text", "Insert Text into Book Pages", "Open General Book Generator"}) {
        const QString text = QString::fromUtf8(label);
        if (text == QLatin1String("Clean Text"))
            _add_action(regular_column, text, [this] { _clean_extra_text_file(); });
        else _add_action(regular_column, text);
    }
    text_modes->add(regular, QStringLiteral("Regular Text"));
    column->addWidget(text_modes);

    auto *source_row = new QHBoxLayout;
    const std::pair<QString, std::function<void()>> source_buttons[] = {
        {QStringLiteral("Источник текста всей книги…"), [this] { _open_book_text_source(); }},
        {QStringLiteral("Повторно извлечь всю книгу…"), [this] { _refresh_book_text_source(); }}};
    // The label and command are copied into locals before the lambda captures them. The bindings
    // refer to elements of source_buttons, a local array that is gone by the time a button is
    // clicked, and structured bindings cannot be captured by lambdas before C++20.
    for (const auto &[text, command] : source_buttons) {
        auto *button = new QPushButton(text);
        const QString label = text;
        const std::function<void()> run = command;
        connect(button, &QPushButton::clicked, this, [this, label, run] { _run_action(label, run); });
        source_row->addWidget(button);
    }
    source_row->addStretch();
    column->addLayout(source_row);

    // One panel serves all structured modes. It sits below the notebook and not inside a tab, so
    // its profile row and actions are built once and are shown or hidden as the tabs change.
    structured_panel = new QWidget;
    auto *structured_column = new QVBoxLayout(structured_panel);
    auto *profile_frame = new QGroupBox(QStringLiteral("Text profile"));
    auto *profile_row = new QHBoxLayout(profile_frame);
    text_profile_label = new QLabel;
    profile_row->addWidget(text_profile_label, 1);
    auto *choose = new QPushButton(QStringLiteral("Choose profile…"));
    connect(choose, &QPushButton::clicked, this, [this] { _choose_main_text_profile(); });
    profile_row->addWidget(choose);
    structured_column->addWidget(profile_frame);
    auto *legacy_button = new QPushButton(QStringLiteral("Прежние правила импорта…"));
    connect(legacy_button, &QPushButton::clicked, this, [this] { open_legacy_rules(); });
    auto *legacy_row = new QHBoxLayout;
    legacy_row->addWidget(legacy_button);
    legacy_row->addStretch();
    structured_column->addLayout(legacy_row);
    for (const char *label : {"Extract Text from PDF", "Clean Text", "Insert Text into Book Pages",
                              "Replace Text in Book", "Generate Text Markups", "Open General Book Generator"}) {
        const QString text = QString::fromUtf8(label);
        if (text == QLatin1String("Clean Text"))
            _add_action(structured_column, text, [this] { _clean_main_text_file(); });
        else if (text == QLatin1String("Replace Text in Book"))
            _add_action(structured_column, text, [this] { _repair_saved_text_symbols_dialog(); });
        else _add_action(structured_column, text);
    }
    column->addWidget(structured_panel);
    // Tab 0 is Regular Text; all later tabs are structured modes. The handler shows the shared
    // panel for those and switches the file label between the regular and the structured text
    // file. It is registered before structured_options so that it is in place when a stored mode
    // is selected.
    text_modes->on_tab_changed(this, [this](int index) {
        structured_panel->setVisible(index != 0);
        text_file_label->setText(index == 0 ? extra_text_file_var : main_text_file_var);
    });
    // Sets the starting state for Regular Text, the only tab added so far. This must come before
    // structured_options, which may select a structured tab; hiding the panel afterwards would
    // leave that tab without its actions.
    structured_panel->setVisible(false);
    show_main_text_profile();
    structured_options();
    column->addStretch();
    return scroll;
}

// Adds the paragraph-structure group to the common options: dictionary and diagram-profile
// buttons, four per-book PDF options, the title length limit and the style preview. The controls
// load their values first and then save themselves on change.
void WUDBookGeneratorWindow::regular_options(QVBoxLayout *parent) {
    auto *frame = new QGroupBox(QStringLiteral("Структура абзацев"));
    auto *column = new QVBoxLayout(frame);
    // Adds a left-aligned button whose exceptions end in an error dialog. The click handler holds
    // its own copy of the action, since the parameter is gone once the row has been built.
    const auto guarded_button = [&](const QString &label, const std::function<void()> &action) {
        auto *button = new QPushButton(label);
        connect(button, &QPushButton::clicked, this, [this, action] {
            try {
                action();
            } catch (const std::exception &e) {
                toolkit::dialogs().show_error(this, STRUCTURED_TEXT, QString::fromUtf8(e.what()));
            }
        });
        auto *row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch();
        column->addLayout(row);
    };
    guarded_button(QStringLiteral("Словарь OCR — замены и Review…"), [this] { regular_dictionary(this); });
    // viewer_operation is called now and returns a callable; the operation itself runs on the
    // click, inside the guard.
    guarded_button(QStringLiteral("Подписи и ссылки диаграмм — профиль книги…"),
                   viewer_operation(QStringLiteral("Diagram profile…")));
    // Derives both identifiers from one short name. For "auto_styles" the option is saved under
    // the name "auto_styles" and the key is built by book_key from "wud_pdf_auto_styles". Renaming
    // an option here therefore also changes where its stored value is looked up.
    const auto pdf_option = [&](const char *name, const char *label, bool fallback) {
        const QString option = QString::fromLatin1(name);
        return option_box(column, QString::fromUtf8(label), option, book_key(QStringLiteral("wud_pdf_") + option),
                          fallback);
    };
    pdf_auto_styles_var = pdf_option(
        "auto_styles", "Предлагать H1–H6 для новых групп (сохранённые правила применяются всегда)", false);
    pdf_clear_words_var = pdf_option("clear_words", "Убирать форматирование слов при назначении стиля", false);
    pdf_before_links_var = pdf_option("before_links", "Первое упоминание на странице: ссылка перед абзацем", true);
    pdf_preserve_var = pdf_option("preserve", "Сохранять назначенные стили и ссылки при повторном импорте", true);
    auto *limit_row = new QHBoxLayout;
    limit_row->addWidget(new QLabel(QStringLiteral("Максимальная длина заголовка диаграммы:")));
    pdf_title_limit_var = new QSpinBox;
    pdf_title_limit_var->setRange(0, 1000);
    const int stored_limit = _load_int_setting(book_key(QStringLiteral("wud_pdf_title_limit")), 40);
    // A stored limit outside 0 to 1000 falls back to 40 and is not clamped to the nearest end:
    // 1500 becomes 40, while 0 and 1000 are kept. Without the test the spin box would clamp 1500
    // to 1000. The signal is connected afterwards, so the correction is not written back by
    // itself.
    pdf_title_limit_var->setValue(stored_limit >= 0 && stored_limit <= 1000 ? stored_limit : 40);
    connect(pdf_title_limit_var, &QSpinBox::valueChanged, this, [this](int value) {
        try {
            save_generator_option(QStringLiteral("title_limit"), book_key(QStringLiteral("wud_pdf_title_limit")),
                                  value);
        } catch (const std::exception &e) {
            log().debug(
                QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save title_limit: %1").arg(QString::fromUtf8(e.what())));
        }
    });
    limit_row->addWidget(pdf_title_limit_var);
    limit_row->addStretch();
    column->addLayout(limit_row);
    guarded_button(QStringLiteral("Определить стили — просмотр групп…"), [this] { style_groups_dialog(); });
    parent->addWidget(frame);
}

// Appends a tab for each structured mode, loads the saved page scheme, then restores the last used
// mode. The tab handler is registered before the final select, so the restored tab can set
// structured_mode_var in the same way as a click does.
void WUDBookGeneratorWindow::structured_options() {
    // Number of tabs already present, used to convert between tab and mode indexes. With Regular
    // Text alone it is 1, so tab 3 is MODES()[2], and mode 2 is selected as tab 3. Taking the
    // count after the loop would break both conversions.
    const int first_tab = text_modes->count();
    for (int i = 0; i < MODES().size(); ++i) text_modes->add(structured_mode_tab(i), STRUCTURED_TAB_LABELS[i]);
    const QJsonValue stored_scheme = viewer_.settings_manager ? viewer_.settings_manager->get(
                                                                    book_key(QStringLiteral("wud_structured_scheme")))
                                                              : QJsonValue();
    // Without a settings manager, or when the stored value is not a JSON object, the scheme stays
    // empty. The optional lets other code tell "no scheme chosen" from a scheme object with no
    // entries.
    structured_scheme = stored_scheme.isObject() ? std::optional(stored_scheme.toObject()) : std::nullopt;
    const QString mode_key = book_key(QStringLiteral("wud_text_mode"));
    text_modes->on_tab_changed(this, [this, first_tab, mode_key](int index) {
        // On a regular tab the mode is cleared but not stored, so the setting keeps the last
        // structured mode and the next start goes back to it.
        if (index < first_tab) {
            structured_mode_var.clear();
            return;
        }
        structured_mode_var = MODES()[index - first_tab];
        // While this flag is set, a tab change still updates structured_mode_var but does not
        // overwrite the mode stored for the book.
        if (_material_configuring) return;
        try {
            store(mode_key, structured_mode_var);
        } catch (const std::exception &e) {
            log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save the text mode: %1")
                            .arg(QString::fromUtf8(e.what())));
        }
    });
    // The fallback opens the first mode for the one default book when nothing is stored yet. A
    // stored name that is not found in MODES() gives index -1, and the notebook then stays on the
    // tab it shows.
    const QString fallback = viewer_book_id() == POSITIONS_DEFAULT_BOOK ? MODES()[0] : QString();
    const QString stored = _load_string_setting(mode_key, fallback);
    if (const qsizetype index = MODES().indexOf(stored); index >= 0) text_modes->select(first_tab + int(index));
}

// Builds the page for one mode. Layout option groups depend on the mode's option prefix, the other
// controls on its index. The index is the position in MODES(), so reordering the modes would put
// the controls below on the wrong tabs.
QWidget *WUDBookGeneratorWindow::structured_mode_tab(int index) {
    const QString mode = MODES()[index];
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *title = new QLabel(mode);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    // An empty prefix means the mode has no layout options, and both option groups are left out.
    const QString prefix = mode_option_prefix(mode);
    if (!prefix.isEmpty()) {
        const LayoutParts parts = layout_parts(mode_layout(mode));
        auto *row = new QHBoxLayout;
        const auto part = [&](const QString &name, const QList<PartOption> &options) {
            auto *group = new QGroupBox(name);
            auto *group_column = new QVBoxLayout(group);
            for (const PartOption &option : options) {
                // These three options start checked only when both conditions hold: the
                // position_variants prefix and the default book. The fallback matters until a
                // value has been stored; after that the stored value wins.
                const bool fallback = prefix == QLatin1String("position_variants") &&
                                      viewer_book_id() == POSITIONS_DEFAULT_BOOK &&
                                      QStringList{"base_below", "base_section", "variant_above"}.contains(
                                          option.option);
                // The map key joins prefix and option, for example
                // "position_variants_base_below_var", and for book 40 the setting is
                // "wud_position_variants_base_below_40". The prefix keeps equally named options of
                // different modes apart, both in the map and in the settings.
                position_option_vars[prefix + u'_' + option.option + QStringLiteral("_var")] = option_box(
                    group_column, option.label, QStringLiteral("position:") + option.option,
                    QStringLiteral("wud_%1_%2_%3").arg(prefix, option.option).arg(viewer_book_id()), fallback);
            }
            group_column->addStretch();
            row->addWidget(group);
        };
        part(parts.base_part, parts.base_options);
        part(parts.variant_part, parts.variant_options);
        column->addLayout(row);
    }
    // Shortcut for structure options that are off by default. "descriptive_diagrams" is saved
    // under the name "structure:descriptive_diagrams", with a key built by book_key from
    // "wud_descriptive_diagrams".
    const auto structure_box = [&](const char *option, const char *label) {
        const QString name = QString::fromLatin1(option);
        return option_box(column, QString::fromUtf8(label), QStringLiteral("structure:") + name,
                          book_key(QStringLiteral("wud_") + name), false);
    };
    const auto action_button = [&](const QString &label, const std::function<void()> &action) {
        auto *button = new QPushButton(label);
        connect(button, &QPushButton::clicked, this, [this, action] {
            try {
                action();
            } catch (const std::exception &e) {
                toolkit::dialogs().show_error(this, STRUCTURED_TEXT, QString::fromUtf8(e.what()));
            }
        });
        auto *button_row = new QHBoxLayout;
        button_row->addWidget(button);
        button_row->addStretch();
        column->addLayout(button_row);
    };
    if (index == 0) {
        action_button(QStringLiteral("Profile: base D1, variations D2"), [this] { save_positions_profile(); });
        column->addWidget(note(QStringLiteral("Set base-position names in Diagram profile: Model type, base role.")));
    } else if (index == 3) {
        descriptive_diagrams_var = structure_box("descriptive_diagrams",
                                                 "Descriptive diagrams (Диа. N) among tasks are not tasks");
        column->addWidget(note(QStringLiteral("A paragraph may open with explanatory diagrams; task numbers come "
                                              "from «Задача N».")));
    } else if (index == 4) {
        // One book links its answers by number unless told otherwise.
        numbered_answers_var = option_box(column, QStringLiteral("Связывать ответы с задачами по номеру в заголовке"),
                                          QStringLiteral("structure:numbered_answers"),
                                          book_key(QStringLiteral("wud_numbered_answers")), viewer_book_id() == 51);
        answers_by_heading_var = structure_box(
            "answers_by_heading", "Link answers to the preceding task heading (Задача N / Ответ на задачу N)");
        pdf_task_headings_var = structure_box("pdf_task_headings",
                                              "Task heading on the PDF page: diagrams below an italic «Задача N» "
                                              "belong to it (Диа. numbers restart per task)");
        column->addWidget(note(QStringLiteral("«Решение N», «Неправильный ответ N», «Сравнительная диаграмма N», "
                                              "«Вариант N».\nОбозначения Na/Nb относятся к задаче N. Сохранённые "
                                              "связи используются при импорте диаграмм.")));
    }
    column->addWidget(
        note(QStringLiteral("Диапазон страниц задан ниже. Ссылки используют существующие рамки диаграмм.")));
    // The page scheme controls appear on the "Задачи → Ответы" tab only: one button opens the
    // scheme dialog, the other takes over the scheme saved earlier for the book.
    if (index == 2) {
        action_button(QStringLiteral("Схема страниц…"), [this] { scheme_dialog(); });
        auto *previous = new QPushButton(QStringLiteral("Как раньше"));
        connect(previous, &QPushButton::clicked, this, [this] {
            try {
                use_previous_scheme();
            } catch (const std::exception &e) {
                toolkit::dialogs().show_error(this, STRUCTURED_TEXT, QString::fromUtf8(e.what()));
            }
        });
        column->addWidget(previous);
    }
    action_button(QStringLiteral("Просмотр структуры / вставка текста…"), [this] { structure_preview(); });
    column->addStretch();
    return page;
}

// Makes the scheme saved for the book the current one. It reads the settings again and ignores
// structured_scheme, which may have been changed since the tab was built. If nothing usable is
// stored it throws before touching the member, so the current scheme survives, and the button
// handler shows the message.
void WUDBookGeneratorWindow::use_previous_scheme() {
    const QJsonValue stored = viewer_.settings_manager
                                  ? viewer_.settings_manager->get(book_key(QStringLiteral("wud_structured_scheme")))
                                  : QJsonValue();
    if (!stored.isObject()) throw core::ValueError("Для книги ещё не сохранена схема.");
    structured_scheme = stored.toObject();
    toolkit::dialogs().show_info(this, QStringLiteral("Как раньше"),
                                 QStringLiteral("Схема предыдущей главы выбрана. Первая страница текущего диапазона — "
                                                "начало нового цикла."));
}

// Stores the whole set of legacy rules from the member variables; the handlers in
// open_legacy_rules call it after each edit. They must update their member first, because this
// method reads the members and not the widgets. Failures are logged, so typing is not interrupted
// by dialogs.
void WUDBookGeneratorWindow::save_legacy_rules() {
    try {
        store(QStringLiteral("wud_main_text_repeat_task_condition"), main_text_repeat_task_condition_var);
        // The condition texts are trimmed in the stored copy only. The members keep what was
        // typed, so a space at the end of an unfinished phrase is still there when the next word
        // follows.
        store(QStringLiteral("wud_main_text_task_condition"), main_text_task_condition_var.trimmed());
        store(QStringLiteral("wud_main_text_odd_page_task_condition"), main_text_odd_page_task_condition_var.trimmed());
        store(QStringLiteral("wud_main_text_even_page_task_condition"),
              main_text_even_page_task_condition_var.trimmed());
        store(QStringLiteral("wud_main_text_simple_task_answer"), main_text_simple_task_answer_var);
        store(QStringLiteral("wud_main_text_series_structure"), main_text_series_structure_var);
        store(QStringLiteral("wud_main_text_problems_start"), main_text_problems_start_var);
        store(QStringLiteral("wud_main_text_problems_end"), main_text_problems_end_var);
        store(QStringLiteral("wud_main_text_games_start"), main_text_games_start_var);
        store(QStringLiteral("wud_main_text_games_end"), main_text_games_end_var);
        store(QStringLiteral("wud_main_text_problem_cycle"), main_text_problem_cycle_var);
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save task-condition options: %1")
                        .arg(QString::fromUtf8(e.what())));
    }
}

// Opens a new window on each call, with widgets bound to this object's members through pointers.
// The connections use the window as their context, so Qt drops them when it is destroyed.
// legacy_rules_refresh is replaced each time and serves the window opened last.
toolkit::TopWindow *WUDBookGeneratorWindow::open_legacy_rules() {
    auto *window = new toolkit::TopWindow(this);
    window->setWindowTitle(QStringLiteral("Прежние правила импорта"));
    auto *central = new QWidget(window);
    auto *column = new QVBoxLayout(central);
    const auto check = [&](const QString &label, bool *field) {
        auto *box = new QCheckBox(label);
        box->setChecked(*field);
        connect(box, &QCheckBox::toggled, window, [this, field](bool on) {
            *field = on;
            save_legacy_rules();
        });
        column->addWidget(box);
        return box;
    };
    const auto entry = [&](QFormLayout *form, const QString &label, QString *field) {
        auto *edit = new QLineEdit(*field);
        connect(edit, &QLineEdit::textChanged, window, [this, field](const QString &text) {
            *field = text;
            save_legacy_rules();
        });
        form->addRow(label, edit);
    };
    // The list is shared because legacy_rules_refresh keeps it after this function returns.
    // QPointer turns null when its spin box is deleted, which lets the refresh notice that the
    // window is gone; a plain pointer would dangle.
    auto spins = std::make_shared<QList<std::pair<QPointer<QSpinBox>, int *>>>();
    // The minimum also picks the maximum: 2, used for the cycle length, gives 2 to 20, and any
    // other minimum gives an upper end of 9999.
    const auto spin = [&](QHBoxLayout *row, int minimum, int *field) {
        auto *box = new QSpinBox;
        spins->append({box, field});
        // The range has to be set before the value. A new QSpinBox accepts 0 to 99, so a stored
        // page 150 would be cut to 99 if setValue came first.
        box->setRange(minimum, minimum == 2 ? 20 : 9999);
        box->setValue(*field);
        connect(box, &QSpinBox::valueChanged, window, [this, field](int value) {
            *field = value;
            save_legacy_rules();
        });
        row->addWidget(box);
    };
    check(QStringLiteral("Repeat task condition on task-only pages"), &main_text_repeat_task_condition_var);
    auto *conditions = new QFormLayout;
    entry(conditions, QStringLiteral("Odd pages:"), &main_text_odd_page_task_condition_var);
    entry(conditions, QStringLiteral("Even pages:"), &main_text_even_page_task_condition_var);
    column->addLayout(conditions);
    check(
        QStringLiteral("Simple structure: odd pages = tasks, even pages = answers (any TOC heading resets numbering)"),
        &main_text_simple_task_answer_var);
    auto *series = new QGroupBox(QStringLiteral("Правила структуры серии (не выбирают страницы для обработки)"));
    auto *series_column = new QVBoxLayout(series);
    column->addWidget(series);
    // Built by hand because the check helper adds its boxes to the window's main column, and this
    // one belongs inside the series group.
    auto *series_box = new QCheckBox(QStringLiteral("Использовать структуру серии"));
    series_box->setChecked(main_text_series_structure_var);
    connect(series_box, &QCheckBox::toggled, window, [this](bool on) {
        main_text_series_structure_var = on;
        save_legacy_rules();
    });
    series_column->addWidget(series_box);
    // Adds a row with the first and last page of a chapter. The parameter named note hides the
    // note() helper of this file, so the grey label is created directly.
    const auto range_row = [&](const QString &label, int *first, int *last, const QString &note) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(label));
        spin(row, 0, first);
        spin(row, 0, last);
        auto *grey = new QLabel(note);
        grey->setStyleSheet(QStringLiteral("color: grey"));
        row->addWidget(grey);
        series_column->addLayout(row);
    };
    range_row(QStringLiteral("Задачи и ответы (глава 3)"), &main_text_problems_start_var, &main_text_problems_end_var,
              QStringLiteral("1 страница задач + 3 страницы ответов"));
    range_row(QStringLiteral("Партии (глава 4)"), &main_text_games_start_var, &main_text_games_end_var,
              QStringLiteral("Фигура N (H3) и первая Диа. N становятся ссылками"));
    auto *cycle_row = new QHBoxLayout;
    cycle_row->addWidget(new QLabel(QStringLiteral("Длина цикла задач:")));
    spin(cycle_row, 2, &main_text_problem_cycle_var);
    cycle_row->addStretch();
    series_column->addLayout(cycle_row);
    // Copies the members back into the spin boxes after code outside this window has changed them.
    // Boxes that no longer exist are skipped.
    legacy_rules_refresh = [spins] {
        for (const auto &[box, field] : *spins) {
            if (!box) continue;
            // Without the blocker each setValue would run the change handler, writing the member
            // again and saving the full rule set once per box. The blocker ends with the loop
            // pass, so later user edits are handled normally.
            const QSignalBlocker quiet(box);
            box->setValue(*field);
        }
    };
    auto *fill = new QPushButton(QStringLiteral("Заполнить из Contents"));
    connect(fill, &QPushButton::clicked, window, [this] { _fill_series_main_text_ranges(true); });
    series_column->addWidget(fill);
    auto *insert = new QPushButton(QStringLiteral("Вставить по этим правилам"));
    connect(insert, &QPushButton::clicked, window, [this] {
        // Without a structured mode the insertion takes its legacy path, which reads these fields.
        const QString mode = structured_mode_var;
        // The mode is emptied for the duration of the call only. The copy taken above is put back
        // after the try block, so it returns both on success and after a caught std::exception,
        // and structured_mode_var matches the selected tab again.
        structured_mode_var.clear();
        try {
            // The second pair of parentheses runs the returned operation at once. It has to finish
            // before the mode is restored below.
            viewer_operation(QStringLiteral("Insert Text into Book Pages"))();
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(this, QStringLiteral("Structured Text"), QString::fromUtf8(e.what()));
        }
        structured_mode_var = mode;
    });
    column->addWidget(insert);
    window->setCentralWidget(central);
    window->show();
    return window;
}

// Opens the text replacement dialog for the book in the ID field, handing it the viewer's
// callbacks and settings through a context. An ID of zero or below is rejected with a message
// before anything is created.
void WUDBookGeneratorWindow::_repair_saved_text_symbols_dialog() {
    const qint64 id = field_book_id();
    if (id <= 0) {
        toolkit::dialogs().show_error(this, QStringLiteral("Replace Text in Book"),
                                      QStringLiteral("Enter a valid Book ID."));
        return;
    }
    GeneratorViewer &v = viewer();
    ReplaceTextContext context;
    context.book_id = id;
    // The viewer counts pages from 0 and the dialog from 1, so index 11 becomes page 12. The
    // number is captured by value: the dialog keeps the page that was open when it was started,
    // even if the viewer moves on. An index of -1 would give 0, which std::max raises to 1.
    const int page = v.current_page_index + 1;
    context.current_page = [page] { return std::max(1, page); };
    context.turn_to_page = v.turn_to_page;
    context.refresh_text_window = v.refresh_text_window;
    context.rebuild_problem_book = v.rebuild_problem_book;
    context.active_editor = v.active_editor;
    context.settings = v.settings_manager;
    // The history goes into the folder that holds the settings file. Without a settings manager
    // the field keeps its default.
    if (v.settings_manager) context.history_folder = QFileInfo(v.settings_manager->config_file()).absolutePath();
    auto *dialog = new ReplaceTextInBookDialog(v.window ? v.window : this, std::move(context));
    // show() returns immediately, so the dialog stays open beside the viewer after this method
    // ends. That is why it is allocated on the heap, with a parent window, and takes over the
    // context by move.
    dialog->show();
    dialog->raise();
}

} // namespace eklo::book::generator
