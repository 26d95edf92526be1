#include "eklo_book/generator/wud_book_generator_window.h"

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

namespace eklo::book::generator {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.wud_book_generator"));
    return logger;
}

const QString TITLE = QStringLiteral("Generate WUD Book");

QComboBox *language_choice(QWidget *parent, const QString &current) {
    auto *box = new QComboBox(parent);
    box->addItems(WUDBookGeneratorWindow::LANGUAGES);
    box->setCurrentText(WUDBookGeneratorWindow::LANGUAGES.contains(current) ? current : QStringLiteral("ru"));
    return box;
}

} // namespace

const QStringList WUDBookGeneratorWindow::TAB_LABELS{"0. Book Layout", "1. TOC",      "2. Text",
                                                     "3. Markup",      "4. Diagrams", "5. Glossary → Thesaurus"};
const QStringList WUDBookGeneratorWindow::LANGUAGES{"ru", "uk", "en", "ja", "zh", "ko"};
const QStringList WUDBookGeneratorWindow::GEMINI_MODELS{"gemini-2.0-flash-lite",    "gemini-2.0-flash",
                                                        "gemini-2.5-flash-lite",    "gemini-2.5-flash",
                                                        "gemini-flash-lite-latest", "gemini-flash-latest"};

WUDBookGeneratorWindow::WUDBookGeneratorWindow(GeneratorViewer &viewer) : TopWindow(viewer.window), viewer_(viewer) {
    setWindowTitle(TITLE);
    resize(900, 720);
    set_min_size(820, 650);
    legacy.repeat_task_condition = _load_bool_setting(QStringLiteral("wud_main_text_repeat_task_condition"), false);
    legacy.task_condition = _load_string_setting(QStringLiteral("wud_main_text_task_condition"),
                                                 QStringLiteral("В усіх задачах хід чорних."));
    legacy.odd_page_task_condition = _load_string_setting(QStringLiteral("wud_main_text_odd_page_task_condition"),
                                                          legacy.task_condition);
    legacy.even_page_task_condition = _load_string_setting(QStringLiteral("wud_main_text_even_page_task_condition"),
                                                           legacy.task_condition);
    legacy.simple_task_answer = _load_bool_setting(QStringLiteral("wud_main_text_simple_task_answer"), false);
    legacy.series_structure = _load_bool_setting(
        QStringLiteral("wud_main_text_series_structure"),
        _load_bool_setting(QStringLiteral("wud_main_text_book26_structure"), false));
    legacy.problems_start = _load_int_setting(QStringLiteral("wud_main_text_problems_start"), 0);
    legacy.problems_end = _load_int_setting(QStringLiteral("wud_main_text_problems_end"), 0);
    legacy.games_start = _load_int_setting(QStringLiteral("wud_main_text_games_start"), 0);
    legacy.games_end = _load_int_setting(QStringLiteral("wud_main_text_games_end"), 0);
    legacy.problem_cycle = std::max(2, _load_int_setting(QStringLiteral("wud_main_text_problem_cycle"), 4));
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    build_header(column);
    tabs = new toolkit::Notebook(central);
    tabs->add(placeholder_tab(QStringLiteral("Paragraph styles of the book: the style panel opens here once it is "
                                             "built into the generator.")),
              TAB_LABELS[0]);
    tabs->add(build_toc_tab(), TAB_LABELS[1]);
    tabs->add(build_text_tab(), TAB_LABELS[2]);
    tabs->add(build_markup_tab(), TAB_LABELS[3]);
    tabs->add(build_diagrams_tab(), TAB_LABELS[4]);
    tabs->add(placeholder_tab(QStringLiteral("Glossary and thesaurus of the book: the glossary panel opens here "
                                             "once it is built into the generator.")),
              TAB_LABELS[5]);
    column->addWidget(tabs, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *close_button = new QPushButton(QStringLiteral("Close"), central);
    connect(close_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    bottom->addWidget(close_button);
    column->addLayout(bottom);
    setCentralWidget(central);
}

WUDBookGeneratorWindow::~WUDBookGeneratorWindow() = default;

qint64 WUDBookGeneratorWindow::viewer_book_id() const { return viewer_.book_id.value_or(0); }

qint64 WUDBookGeneratorWindow::field_book_id() const {
    const QString text = book_id_var->text().trimmed();
    if (text.isEmpty()) return std::max<qint64>(0, viewer_book_id());
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

QMap<int, QList<QRectF>> WUDBookGeneratorWindow::_diagram_exclusion_boxes_for_range(int start_page,
                                                                                    int end_page) const {
    return diagram_exclusion_boxes_for_range(field_book_id(), start_page, end_page);
}

QString WUDBookGeneratorWindow::book_key(const QString &stem) const {
    return stem + u'_' + QString::number(viewer_book_id());
}

void WUDBookGeneratorWindow::build_header(QVBoxLayout *column) {
    auto *frame = new QGroupBox(QStringLiteral("Book"), this);
    auto *form = new QGridLayout(frame);
    book_id_var = new QLineEdit(viewer_.book_id ? QString::number(*viewer_.book_id) : QStringLiteral("15"), frame);
    book_id_var->setMaximumWidth(100);
    const QString title = viewer_.pdf_path.isEmpty() ? QStringLiteral("WUD Book")
                                                     : QFileInfo(viewer_.pdf_path).completeBaseName();
    book_title_var = new QLineEdit(title, frame);
    pdf_path_var = new QLineEdit(viewer_.pdf_path, frame);
    book_language_var = language_choice(frame, viewer_.primary_language);
    gemini_model_var = new QComboBox(frame);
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
    if (!command) command = viewer_operation(label);
    connect(button, &QPushButton::clicked, this, [this, label, command] { _run_action(label, command); });
    row->addWidget(button);
    row->addStretch();
    column->addLayout(row);
}

void WUDBookGeneratorWindow::_run_action(const QString &label, const std::function<void()> &command) {
    try {
        command();
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[WUD_BOOK_GENERATOR] Step failed: %1\n%2").arg(label, message));
        toolkit::dialogs().show_error(this, TITLE, label + QStringLiteral(" failed:\n") + message);
    }
}

QString WUDBookGeneratorWindow::_current_pdf_path() const {
    const QString path = pdf_path_var->text().trimmed();
    if (path.isEmpty()) throw core::ValueError("PDF path is empty.");
    return path;
}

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

QString WUDBookGeneratorWindow::_load_string_setting(const QString &key, const QString &fallback) const {
    if (!viewer_.settings_manager) return fallback;
    const QJsonValue value = viewer_.settings_manager->get(key);
    const QString text = value.isDouble() ? QString::number(value.toDouble()) : value.toString();
    return text.isEmpty() ? fallback : text;
}

int WUDBookGeneratorWindow::_load_int_setting(const QString &key, int fallback) const {
    if (!viewer_.settings_manager) return fallback;
    const QJsonValue value = viewer_.settings_manager->get(key);
    bool ok = true;
    const int number = value.isDouble() ? value.toInt() : value.toString().trimmed().toInt(&ok);
    return ok && number != 0 ? number : fallback;
}

void WUDBookGeneratorWindow::store(const QString &key, const QJsonValue &value) {
    if (!viewer_.settings_manager) throw core::RuntimeError("The book editor settings are unavailable.");
    if (!viewer_.settings_manager->set(key, value)) throw core::OSError(viewer_.settings_manager->last_error());
}

QWidget *WUDBookGeneratorWindow::build_toc_tab() {
    auto *scroll = new toolkit::ScrollFrame;
    QVBoxLayout *column = scroll->column();
    _add_description(column, QStringLiteral("Open Contents to create or import TOC entries, then insert headings "
                                            "into text pages if needed."));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("TOC PDF pages (1-based):")));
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
    const std::pair<const char *, const char *> switches[] = {
        {"wud_toc_convert_page_numbers", "Local Parser: Convert printed TOC numbers to PDF pages automatically"},
        {"wud_toc_multiline", "Local Parser: TOC entries span multiple lines"},
        {"wud_toc_diagram_captions", "Local Parser: TOC entries are captions below diagrams"},
        {"wud_toc_illustrated", "Local Parser: Text TOC with diagram illustrations"},
        {"wud_toc_section_contents", "Local Parser: Add contents from part / chapter opening pages"},
    };
    for (const auto &[stem, label] : switches) {
        const QString key = book_key(QString::fromLatin1(stem));
        const bool fallback = QLatin1String(stem) == QLatin1String("wud_toc_convert_page_numbers") &&
                              viewer_book_id() == 35;
        auto *box = new QCheckBox(QString::fromUtf8(label));
        box->setChecked(_load_bool_setting(key, fallback));
        connect(box, &QCheckBox::clicked, this, [this, key](bool on) {
            try {
                store(key, on);
            } catch (const std::exception &e) {
                log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save TOC option: %1")
                                .arg(QString::fromUtf8(e.what())));
            }
        });
        toc_switches[QString::fromLatin1(stem)] = box;
        column->addWidget(box);
    }
    for (const char *label :
         {"Preview TOC JSON (Local Parser)", "Preview TOC JSON (Gemini)", "Import TOC JSON + Write TOC Text Pages",
          "Import TOC JSON into Book", "Open / Edit Contents", "Update Contents Text from Current TOC…",
          "Detail Contents from Modified Text (H2/H3)", "Insert Contents Headings", "Update Book_Pages"})
        _add_action(column, QString::fromUtf8(label));
    column->addStretch();
    return scroll;
}

bool WUDBookGeneratorWindow::extra_text_uncaptioned() const { return !extra_text_captioned_box->isChecked(); }

bool WUDBookGeneratorWindow::store_page_number_formats() {
    const QString value = page_number_formats_var->currentText().trimmed();
    try {
        compile_page_number_formats(value);
        store(book_key(QStringLiteral("wud_page_number_formats")), value);
        return true;
    } catch (const std::exception &e) {
        log().debug(
            QStringLiteral("[WUD_BOOK_GENERATOR] Page-number formats not stored: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

void WUDBookGeneratorWindow::save_clean_options() {
    try {
        store(QStringLiteral("wud_extra_text_blank_line_after_paragraph"),
              extra_text_blank_line_after_paragraph_var->isChecked());
        store(QStringLiteral("wud_extra_text_keep_terminal_breaks"), extra_text_keep_terminal_breaks_var->isChecked());
        store(QStringLiteral("wud_extra_text_diagram_links"), extra_text_diagram_links_var->isChecked());
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save clean text options: %1")
                        .arg(QString::fromUtf8(e.what())));
    }
}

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
    connect(page_number_formats_var, &QComboBox::activated, this, [this] { store_page_number_formats(); });
    connect(page_number_formats_var->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { store_page_number_formats(); });
    formats_row->addWidget(page_number_formats_var);
    formats_row->addWidget(new QLabel(QStringLiteral("Custom: Page {n}; separate formats with ;")));
    formats_row->addStretch();
    common_column->addLayout(formats_row);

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
    const auto saver = [this](const QString &key, const std::function<bool()> &value) {
        return [this, key, value] {
            try {
                store(key, value());
            } catch (const std::exception &e) {
                log().debug(
                    QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save %1: %2").arg(key, QString::fromUtf8(e.what())));
            }
        };
    };
    connect(extra_text_captioned_box, &QCheckBox::toggled, this,
            saver(uncaptioned_key, [this] { return extra_text_uncaptioned(); }));
    connect(
        diagram_caption_outside_var, &QCheckBox::toggled, this,
        saver(QStringLiteral("diagram_caption_outside"), [this] { return diagram_caption_outside_var->isChecked(); }));
    connect(diagram_first_mention_var, &QCheckBox::toggled, this,
            saver(QStringLiteral("diagram_first_mention"), [this] { return diagram_first_mention_var->isChecked(); }));
    column->addWidget(common);

    auto *range = new QGroupBox(QStringLiteral("Range — все режимы Text"));
    auto *range_row = new QHBoxLayout(range);
    range_row->addWidget(new QLabel(QStringLiteral("Pages:")));
    extra_text_start_page_var = new QSpinBox;
    extra_text_end_page_var = new QSpinBox;
    for (QSpinBox *spin : {extra_text_start_page_var, extra_text_end_page_var}) {
        spin->setRange(1, 9999);
        spin->setValue(viewer_.current_page_index + 1);
    }
    range_row->addWidget(extra_text_start_page_var);
    range_row->addWidget(new QLabel(QStringLiteral("-")));
    range_row->addWidget(extra_text_end_page_var);
    range_row->addWidget(new QLabel(QStringLiteral("Language:")));
    extra_text_language_var = language_choice(nullptr, book_language_var->currentText());
    range_row->addWidget(extra_text_language_var);
    for (const char *label : {"Текущая страница", "Весь раздел"}) {
        auto *button = new QPushButton(QString::fromUtf8(label));
        const QString text = QString::fromUtf8(label);
        connect(button, &QPushButton::clicked, this, [this, text] {
            if (text == QStringLiteral("Текущая страница")) {
                extra_text_start_page_var->setValue(viewer_.current_page_index + 1);
                extra_text_end_page_var->setValue(viewer_.current_page_index + 1);
            } else {
                _run_action(text, viewer_operation(text));
            }
        });
        range_row->addWidget(button);
    }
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
    for (const char *label :
         {"Extract Text from PDF", "Clean Text", "Insert Text into Book Pages", "Open General Book Generator"})
        _add_action(regular_column, QString::fromUtf8(label));
    text_modes->add(regular, QStringLiteral("Regular Text"));
    column->addWidget(text_modes);

    auto *source_row = new QHBoxLayout;
    for (const char *label : {"Источник текста всей книги…", "Повторно извлечь всю книгу…"}) {
        auto *button = new QPushButton(QString::fromUtf8(label));
        const QString text = QString::fromUtf8(label);
        connect(button, &QPushButton::clicked, this, [this, text] { _run_action(text, viewer_operation(text)); });
        source_row->addWidget(button);
    }
    source_row->addStretch();
    column->addLayout(source_row);

    structured_panel = new QWidget;
    auto *structured_column = new QVBoxLayout(structured_panel);
    auto *legacy_button = new QPushButton(QStringLiteral("Прежние правила импорта…"));
    connect(legacy_button, &QPushButton::clicked, this, [this] { open_legacy_rules(); });
    structured_column->addWidget(legacy_button);
    for (const char *label : {"Extract Text from PDF", "Clean Text", "Insert Text into Book Pages",
                              "Replace Text in Book", "Generate Text Markups", "Open General Book Generator"})
        _add_action(structured_column, QString::fromUtf8(label));
    column->addWidget(structured_panel);
    text_modes->on_tab_changed(this, [this](int index) {
        structured_panel->setVisible(index != 0);
        text_file_label->setText(index == 0 ? extra_text_file_var : main_text_file_var);
    });
    structured_panel->setVisible(false);
    column->addStretch();
    return scroll;
}

QWidget *WUDBookGeneratorWindow::build_markup_tab() {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    _add_description(column, QStringLiteral("Разметка диаграмм в книге: найти диаграммы на текущей странице или "
                                            "просканировать всю книгу, затем проверить/поправить markup."));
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

void WUDBookGeneratorWindow::save_legacy_rules() {
    try {
        store(QStringLiteral("wud_main_text_repeat_task_condition"), legacy.repeat_task_condition);
        store(QStringLiteral("wud_main_text_task_condition"), legacy.task_condition.trimmed());
        store(QStringLiteral("wud_main_text_odd_page_task_condition"), legacy.odd_page_task_condition.trimmed());
        store(QStringLiteral("wud_main_text_even_page_task_condition"), legacy.even_page_task_condition.trimmed());
        store(QStringLiteral("wud_main_text_simple_task_answer"), legacy.simple_task_answer);
        store(QStringLiteral("wud_main_text_series_structure"), legacy.series_structure);
        store(QStringLiteral("wud_main_text_problems_start"), legacy.problems_start);
        store(QStringLiteral("wud_main_text_problems_end"), legacy.problems_end);
        store(QStringLiteral("wud_main_text_games_start"), legacy.games_start);
        store(QStringLiteral("wud_main_text_games_end"), legacy.games_end);
        store(QStringLiteral("wud_main_text_problem_cycle"), legacy.problem_cycle);
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save task-condition options: %1")
                        .arg(QString::fromUtf8(e.what())));
    }
}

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
    const auto spin = [&](QHBoxLayout *row, int minimum, int *field) {
        auto *box = new QSpinBox;
        box->setRange(minimum, minimum == 2 ? 20 : 9999);
        box->setValue(*field);
        connect(box, &QSpinBox::valueChanged, window, [this, field](int value) {
            *field = value;
            save_legacy_rules();
        });
        row->addWidget(box);
    };
    check(QStringLiteral("Repeat task condition on task-only pages"), &legacy.repeat_task_condition);
    auto *conditions = new QFormLayout;
    entry(conditions, QStringLiteral("Odd pages:"), &legacy.odd_page_task_condition);
    entry(conditions, QStringLiteral("Even pages:"), &legacy.even_page_task_condition);
    column->addLayout(conditions);
    check(
        QStringLiteral("Simple structure: odd pages = tasks, even pages = answers (any TOC heading resets numbering)"),
        &legacy.simple_task_answer);
    auto *series = new QGroupBox(QStringLiteral("Правила структуры серии (не выбирают страницы для обработки)"));
    auto *series_column = new QVBoxLayout(series);
    column->addWidget(series);
    auto *series_box = new QCheckBox(QStringLiteral("Использовать структуру серии"));
    series_box->setChecked(legacy.series_structure);
    connect(series_box, &QCheckBox::toggled, window, [this](bool on) {
        legacy.series_structure = on;
        save_legacy_rules();
    });
    series_column->addWidget(series_box);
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
    range_row(QStringLiteral("Задачи и ответы (глава 3)"), &legacy.problems_start, &legacy.problems_end,
              QStringLiteral("1 страница задач + 3 страницы ответов"));
    range_row(QStringLiteral("Партии (глава 4)"), &legacy.games_start, &legacy.games_end,
              QStringLiteral("Фигура N (H3) и первая Диа. N становятся ссылками"));
    auto *cycle_row = new QHBoxLayout;
    cycle_row->addWidget(new QLabel(QStringLiteral("Длина цикла задач:")));
    spin(cycle_row, 2, &legacy.problem_cycle);
    cycle_row->addStretch();
    series_column->addLayout(cycle_row);
    for (const char *label : {"Заполнить из Contents", "Вставить по этим правилам"}) {
        auto *button = new QPushButton(QString::fromUtf8(label));
        const QString text = QString::fromUtf8(label);
        connect(button, &QPushButton::clicked, window, [this, text] { _run_action(text, viewer_operation(text)); });
        column->addWidget(button);
    }
    window->setCentralWidget(central);
    window->show();
    return window;
}

WUDBookGeneratorWindow *get_wud_book_generator(GeneratorViewer &viewer, bool show) {
    const qint64 book = viewer.book_id.value_or(0);
    WUDBookGeneratorWindow *existing = viewer.wud_book_generator;
    if (existing && viewer.wud_book_generator_book_id == book && !existing->is_destroyed()) {
        if (show) {
            existing->showNormal();
            existing->raise();
            existing->activateWindow();
        }
        return existing;
    }
    auto *window = new WUDBookGeneratorWindow(viewer);
    if (show) window->show();
    viewer.wud_book_generator = window;
    viewer.wud_book_generator_book_id = book;
    return window;
}

} // namespace eklo::book::generator
