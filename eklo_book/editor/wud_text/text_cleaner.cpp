/*
 * Runs the text cleaner as a window that goes from a start screen to a settings screen and then
 * drives one cleaning run. start() swaps the central widget and creates the input fields,
 * settings() copies them into a CleanerSettings, and run() passes that to clean_text_file with
 * hooks that come back as dialogs. A break in the page numbers thus travels through ask_sequence
 * to PageSequenceDialog and returns as a SequenceAction. A null path_entry marks the start screen,
 * which is why the methods test it before touching the other fields. Both windows delete
 * themselves on closing.
 */
#include "eklo_book/editor/wud_text/text_cleaner.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace eklo::book::editor::wud_text {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.text_cleaner"));
    return logger;
}

// The minimum width is counted in characters of the button's own font, so it follows the font
// size. The button has no parent until a layout takes it.
QPushButton *wide_button(const QString &text, int chars) {
    auto *button = new QPushButton(text);
    button->setMinimumWidth(toolkit::width_in_chars(button->font(), chars));
    return button;
}

QLabel *label(const QString &text, const QFont &font) {
    auto *l = new QLabel(text);
    l->setFont(font);
    return l;
}

} // namespace

// Display text only: nothing is parsed from it, so a change to the presets or the cleaning rules
// has to be repeated here by hand.
QString text_cleaner_description() {
    return QStringLiteral("Инструмент Clean Text выполняет следующие операции:\n"
                          "\n"
                          "1. Убирает все пустые строки из текстового файла\n"
                          "2. Находит строки с номерами страниц (только цифры) и добавляет перед ними символ @\n"
                          "   - Проверяет последовательность номеров\n"
                          "   - Предлагает варианты при нарушении последовательности\n"
                          "   - Выдаёт статистику обработанных номеров\n"
                          "3. Удаляет короткие шаблонные строки по заданным шаблонам:\n"
                          "   - \"DD DD\" (цифра-цифра пробел цифра-цифра)\n"
                          "   - \"A DD\" (буква пробел цифра-цифра)\n"
                          "   - \"символы = символы\" (равенство с символами)\n"
                          "   - Возможность задать свой шаблон\n"
                          "4. Сохраняет результат в новый файл с суффиксом \"Clean.txt\"\n"
                          "\n"
                          "Start?");
}

PageSequenceDialog::PageSequenceDialog(QWidget *owner, const SequenceBreak &at) : toolkit::TopWindow(owner) {
    setObjectName(QStringLiteral("PageSequenceDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Нарушение последовательности номеров"));
    resize(480, 280);
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->addWidget(label(QStringLiteral("Обнаружено нарушение последовательности:"),
                            toolkit::font_in_points(QStringLiteral("Arial"), 10, true)));
    column->addWidget(new QLabel(QStringLiteral("Номер строки в файле: %1 из %2").arg(at.line).arg(at.total)));
    column->addWidget(new QLabel(QStringLiteral("Текущий счётчик страниц: %1").arg(at.counter)));
    QLabel *found = label(QStringLiteral("Встретился номер: %1").arg(at.found),
                          toolkit::font_in_points(QStringLiteral("Arial"), 9, true));
    found->setStyleSheet(QStringLiteral("color: red"));
    column->addWidget(found);
    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    column->addWidget(separator);
    column->addWidget(new QLabel(QStringLiteral("Выберите действие:")));
    // The order is the one the public buttons array promises. That array holds four entries, so a
    // fifth answer here needs a larger array as well, or the loop below writes past its end.
    const std::pair<QString, SequenceAction> answers[] = {
        {QStringLiteral("Игнорировать (оставить как текст)"), SequenceAction::Ignore},
        {QStringLiteral("Удалить эту строку"), SequenceAction::Delete},
        {QStringLiteral("Удалять число %1 автоматически").arg(at.found), SequenceAction::DeleteAuto},
        {QStringLiteral("Прервать обработку"), SequenceAction::Cancel},
    };
    for (std::size_t k = 0; k < std::size(answers); ++k) {
        QPushButton *button = wide_button(answers[k].first, 30);
        // Copied out for the lambda to capture by value, because answers is gone once the
        // constructor returns.
        const SequenceAction action = answers[k].second;
        connect(button, &QPushButton::clicked, this, [this, action] {
            // Stored before the window goes, since the dialog deletes itself on closing. Without a
            // click result_ keeps its initial Cancel.
            result_ = action;
            destroy_window();
        });
        column->addWidget(button, 0, Qt::AlignHCenter);
        buttons[k] = button;
    }
    column->addStretch(1);
    setCentralWidget(central);
    // Centres by the size set above: on a free area of 1920 by 1040 at the origin the centre is
    // (959, 519), so a 480 by 280 dialog moves to (719, 379). Without a screen the position is
    // left to the window system.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Builds the start screen alone. The settings fields stay null until start(), so code that reaches
// for them must go through start() first.
TextCleanerWindow::TextCleanerWindow(QWidget *parent) : toolkit::TopWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Clean Text Tool"));
    resize(700, 600);
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->addWidget(
        label(QStringLiteral("Clean Text Tool"), toolkit::font_in_points(QStringLiteral("Helvetica"), 14, true)), 0,
        Qt::AlignHCenter);
    description = new QTextEdit;
    description->setFont(toolkit::font_in_points(QStringLiteral("Consolas"), 10));
    description->setLineWrapMode(QTextEdit::WidgetWidth);
    description->setPlainText(text_cleaner_description());
    description->setReadOnly(true);
    // Room for twenty lines of the description: a line spacing of 15 pixels gives at least 300.
    // Beyond that the stretch factor lets the field grow with the window.
    description->setMinimumHeight(QFontMetrics(description->font()).lineSpacing() * 20);
    column->addWidget(description, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    start_button = wide_button(QStringLiteral("Start"), 15);
    cancel_button = wide_button(QStringLiteral("Cancel"), 15);
    connect(start_button, &QPushButton::clicked, this, &TextCleanerWindow::start);
    connect(cancel_button, &QPushButton::clicked, this, &TextCleanerWindow::destroy_window);
    row->addWidget(start_button);
    row->addWidget(cancel_button);
    row->addStretch(1);
    column->addLayout(row);
    setCentralWidget(central);
}

void TextCleanerWindow::start() {
    // The settings screen is already up. Building it a second time would throw away what the user
    // has entered.
    if (path_entry) return;
    // These widgets disappear with the old central widget, so the public pointers are cleared
    // rather than left dangling.
    description = nullptr;
    start_button = cancel_button = nullptr;
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->addWidget(label(QStringLiteral("Параметры очистки текста"),
                            toolkit::font_in_points(QStringLiteral("Helvetica"), 12, true)),
                      0, Qt::AlignHCenter);

    auto *file_group = new QGroupBox(QStringLiteral("1. Выбор файла"));
    auto *file_row = new QHBoxLayout(file_group);
    // Doubles as the sign that the settings screen exists. settings() tests this one pointer and
    // then reads the other fields unchecked, so they must all be created in this same method.
    path_entry = new QLineEdit;
    path_entry->setMinimumWidth(toolkit::width_in_chars(path_entry->font(), 50));
    auto *browse_button = new QPushButton(QStringLiteral("Обзор..."));
    connect(browse_button, &QPushButton::clicked, this, &TextCleanerWindow::browse);
    file_row->addWidget(path_entry, 1);
    file_row->addWidget(browse_button);
    column->addWidget(file_group);

    auto *numbers_group = new QGroupBox(QStringLiteral("2. Обработка номеров страниц"));
    auto *numbers_column = new QVBoxLayout(numbers_group);
    page_numbers_check = new QCheckBox(QStringLiteral("Обрабатывать номера страниц (добавить @ перед числами)"));
    page_numbers_check->setChecked(true);
    numbers_column->addWidget(page_numbers_check);
    column->addWidget(numbers_group);

    auto *patterns_group = new QGroupBox(QStringLiteral("3. Шаблоны коротких строк для удаления"));
    auto *patterns_column = new QVBoxLayout(patterns_group);
    patterns_column->addWidget(new QLabel(QStringLiteral("Предустановленные шаблоны:")));
    const QString presets[] = {
        QStringLiteral("Шаблон \"DD DD\" (например: \"12 34\")"),
        QStringLiteral("Шаблон \"A DD\" (например: \"A 12\")"),
        QStringLiteral("Шаблон \"символы = символы\""),
    };
    // Captions and boxes are paired by index, and settings() reads the boxes as 0, 1 and 2 in this
    // order. Reordering the presets means changing settings() too.
    for (std::size_t k = 0; k < preset_checks.size(); ++k) {
        preset_checks[k] = new QCheckBox(presets[k]);
        preset_checks[k]->setChecked(true);
        patterns_column->addWidget(preset_checks[k]);
    }
    auto *length_row = new QHBoxLayout;
    length_row->addWidget(new QLabel(QStringLiteral("Максимальная длина строки для удаления:")));
    max_length_spin = new QSpinBox;
    // The spin box keeps the limit between 1 and 100, so settings() passes it on without a check
    // of its own. The default of 8 leaves room for a five-character line such as "12 34".
    max_length_spin->setRange(1, 100);
    max_length_spin->setValue(8);
    length_row->addWidget(max_length_spin);
    length_row->addStretch(1);
    patterns_column->addLayout(length_row);
    patterns_column->addWidget(new QLabel(QStringLiteral("Пользовательские regex-шаблоны (один на строку):")));
    QLabel *hint = label(QStringLiteral("Подсказка: \\d - цифра, \\w - буква/цифра, \\s - пробел, . - любой символ"),
                         toolkit::font_in_points(QStringLiteral("Helvetica"), 8));
    hint->setStyleSheet(QStringLiteral("color: grey"));
    patterns_column->addWidget(hint);
    custom_patterns_text = new QPlainTextEdit;
    custom_patterns_text->setFont(toolkit::font_in_points(QStringLiteral("Consolas"), 9));
    // The text lines alone would not fit, because the frame and the document margin take space at
    // the top and at the bottom. With a line spacing of 14, a frame of 1 and a margin of 4 the
    // height is 56 + 10 = 66 pixels.
    const int four_lines = QFontMetrics(custom_patterns_text->font()).lineSpacing() * 4 +
                           2 * (custom_patterns_text->frameWidth() +
                                int(custom_patterns_text->document()->documentMargin()));
    custom_patterns_text->setFixedHeight(four_lines);
    patterns_column->addWidget(custom_patterns_text);
    column->addWidget(patterns_group);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Kept in a member so that it can be reached from outside, while the close button stays local.
    run_button = new QPushButton(QStringLiteral("Обработать"));
    auto *close_button = new QPushButton(QStringLiteral("Отмена"));
    connect(run_button, &QPushButton::clicked, this, &TextCleanerWindow::run);
    connect(close_button, &QPushButton::clicked, this, &TextCleanerWindow::destroy_window);
    buttons->addWidget(run_button);
    buttons->addWidget(close_button);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    // The start screen goes with its widget; the new one is shown at once, not on the next turn.
    setCentralWidget(central);
    central->show();
}

void TextCleanerWindow::browse() {
    toolkit::FileRequest request;
    request.title = QStringLiteral("Выберите текстовый файл");
    request.types = {{QStringLiteral("Text files"), QStringLiteral("*.txt")},
                     {QStringLiteral("All files"), QStringLiteral("*.*")}};
    const QString path = toolkit::dialogs().ask_open_file(this, request);
    // An empty path means that no file was chosen, and the path entered earlier then stays.
    if (!path.isEmpty() && path_entry) path_entry->setText(path);
}

// A snapshot of the fields, so later edits do not touch a run in progress. Before start() it
// returns a default CleanerSettings. The path loses surrounding blanks, while the custom patterns
// go on as one multi-line text, neither split nor checked here.
CleanerSettings TextCleanerWindow::settings() const {
    CleanerSettings s;
    if (!path_entry) return s;
    s.input = path_entry->text().trimmed();
    s.page_numbers = page_numbers_check->isChecked();
    s.two_numbers = preset_checks[0]->isChecked();
    s.letter_and_number = preset_checks[1]->isChecked();
    s.equality = preset_checks[2]->isChecked();
    s.max_length = max_length_spin->value();
    s.custom_patterns = custom_patterns_text->toPlainText();
    return s;
}

SequenceAction TextCleanerWindow::ask_sequence(const SequenceBreak &at) {
    // Not deleted here: the dialog carries WA_DeleteOnClose. Closing it by the title bar yields
    // Cancel.
    return toolkit::ask_modal(new PageSequenceDialog(this, at));
}

void TextCleanerWindow::run() {
    toolkit::Dialogs &boxes = toolkit::dialogs();
    const CleanerSettings s = settings();
    // A bad path is reported before any cleaning starts, and the window stays open for a
    // correction.
    if (const QString problem = cleaner_input_problem(s.input); !problem.isEmpty()) {
        boxes.show_error(this, QStringLiteral("Ошибка"), problem);
        return;
    }
    // The hooks borrow this window and the local reference boxes, so they must not be kept beyond
    // this call.
    CleanerHooks hooks;
    hooks.ask_sequence = [this](const SequenceBreak &at) { return ask_sequence(at); };
    hooks.keep_partial = [this, &boxes](const QString &question) {
        return boxes.ask_yes_no(this, QStringLiteral("Прерывание обработки"), question);
    };
    hooks.bad_pattern = [this, &boxes](const PatternError &e) {
        boxes.show_warning(this, QStringLiteral("Внимание"),
                           QStringLiteral("Некорректный regex-шаблон: %1\n%2").arg(e.pattern, e.error));
    };
    try {
        // A normal return leads to the closing of the window, whatever the report says. An
        // exception leaves the window open with its settings, so the user can change them and run
        // again.
        const CleanerReport report = clean_text_file(s, hooks);
        boxes.show_info(this, QStringLiteral("Готово"), cleaner_report_message(report));
    } catch (const std::exception &e) {
        // The exception text is read as UTF-8, so Russian messages come out right only if they
        // were thrown in that encoding.
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[CLEAN_TEXT] Error processing %1: %2").arg(s.input, error));
        boxes.show_error(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка обработки файла:\n") + error);
        return;
    }
    destroy_window();
}

// The returned pointer does not own the window, which deletes itself on closing. A caller that
// keeps it needs a guarded pointer such as QPointer.
TextCleanerWindow *show_text_cleaner(QWidget *parent) {
    try {
        auto *window = new TextCleanerWindow(parent);
        window->show();
        window->raise();
        return window;
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[CLEAN_TEXT] Error opening the text cleaner: ") + error);
        toolkit::dialogs().show_error(parent, QStringLiteral("Ошибка"),
                                      QStringLiteral("Не удалось открыть инструмент очистки текста:\n") + error);
        return nullptr;
    }
}

} // namespace eklo::book::editor::wud_text
