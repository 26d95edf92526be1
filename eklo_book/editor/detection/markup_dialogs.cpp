/*
 * Collects the settings for a run of generated text markups, takes pasted answer text, and shows
 * finished markup for editing, copying and saving. The two modal dialogs share one pattern: a
 * static ask() runs the dialog on the stack, a check refuses bad input and leaves it open, and an
 * optional result is filled just before accept(), so a cancelled dialog yields nothing. The
 * settings travel as a QVariantMap whose string keys are written by _generate() and read again by
 * summary_text(), so a renamed key has to change in both. The editor window is not modal and
 * reports its closing through a callback.
 */
#include "eklo_book/editor/detection/markup_dialogs.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book {

namespace {

// Refused input is reported through this helper and finished work through auto_info; a failed copy
// or save goes to show_error instead.
void auto_warning(QWidget *parent, const QString &title, const QString &message) {
    toolkit::dialogs().show_auto_close(parent, toolkit::MessageKind::Warning, title, message);
}

void auto_info(QWidget *parent, const QString &title, const QString &message) {
    toolkit::dialogs().show_auto_close(parent, toolkit::MessageKind::Info, title, message);
}

QFont font_of(const char *family, int points, bool bold = false) {
    QFont font{QString::fromLatin1(family), points};
    font.setBold(bold);
    return font;
}

// The whole number a field holds as typed; nothing for anything else.
std::optional<int> typed_number(const QSpinBox *box) {
    // The text is read rather than value(), because value() still gives the last accepted number
    // while the field is empty or half typed. An empty field fails toInt and yields nothing.
    bool ok = false;
    const int value = box->cleanText().trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

TypedSpinBox::TypedSpinBox(int minimum, int maximum, int value) : minimum_(minimum), maximum_(maximum) {
    // The Qt range is deliberately far wider than minimum..maximum, otherwise the box would refuse
    // or correct typed numbers outside them. It is set before the value, since setValue clips to
    // the range in force, 0 to 99 by default.
    setRange(-999999, 999999);
    setValue(value);
}

// Only stepping uses the narrow limits. With limits 1 and 20, a typed 50 stays 50 until an arrow
// is used; a step up then gives clamp(51, 1, 20) = 20.
void TypedSpinBox::stepBy(int steps) { setValue(std::clamp(value() + steps, minimum_, maximum_)); }

// The position in this list is also the index in preset_var, so the combo box must be filled in
// the same order. The first pattern accepts "01. " but not "01-a. "; the second accepts both, as
// the hyphen and letter are optional. The list is a function static, so the returned reference
// stays valid.
const QList<std::pair<QString, QString>> &GenerateTextMarkupsDialog::SEPARATOR_PRESETS() {
    static const QList<std::pair<QString, QString>> presets{
        {QString::fromUtf8("Только цифры"), QStringLiteral(R"(^\s*\d+\.\s*)")},
        {QString::fromUtf8("Цифры с буквой"), QString::fromUtf8(R"(^\s*\d+(?:-[A-Za-zА-Яа-я])?\.\s*)")},
    };
    return presets;
}

GenerateTextMarkupsDialog::GenerateTextMarkupsDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Generate Text Markups"));
    resize(460, 560);
    setMinimumSize(400, 400);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(QString::fromUtf8("Параметры генерации разметки"));
    heading->setFont(font_of("Arial", 12, true));
    column->addWidget(heading);

    // Adds a titled box to the column and returns its form. Boxes appear in the order of the
    // calls, and widgets made without a parent get one when they are added to the form.
    const auto group = [&](const char *title) {
        auto *box = new QGroupBox(QString::fromUtf8(title));
        auto *form = new QFormLayout(box);
        column->addWidget(box);
        return form;
    };
    QFormLayout *pages = group("Диапазон страниц");
    start_page_var = new TypedSpinBox(1, 9999, 1);
    pages->addRow(QString::fromUtf8("Первая страница (N0):"), start_page_var);
    QFormLayout *diagrams = group("Параметры диаграмм");
    start_diagram_var = new TypedSpinBox(1, 9999, 1);
    first_page_diagrams_var = new TypedSpinBox(1, 20, 6);
    other_pages_diagrams_var = new TypedSpinBox(1, 20, 8);
    // Zero is allowed here as "not entered yet"; _generate() asks for at least 1 when the field is
    // open for input.
    diagram_total_var = new TypedSpinBox(0, 9999, 0);
    diagrams->addRow(QString::fromUtf8("Номер первой диаграммы (P1):"), start_diagram_var);
    diagrams->addRow(QString::fromUtf8("Диаграмм на 1-й странице:"), first_page_diagrams_var);
    diagrams->addRow(QString::fromUtf8("Диаграмм на остальных страницах:"), other_pages_diagrams_var);
    diagrams->addRow(QString::fromUtf8("Всего диаграмм (без слияния):"), diagram_total_var);
    QFormLayout *type = group("Тип разметки");
    markup_type_var = new QComboBox;
    markup_type_var->addItems({QStringLiteral("Problem"), QStringLiteral("Answer")});
    type->addRow(markup_type_var);
    QFormLayout *merge = group("Слияние с пользовательским текстом");
    merge_answers_var = new QCheckBox(QString::fromUtf8("Добавить ответы из текста"));
    merge->addRow(merge_answers_var);
    // Starts with the first preset's pattern, so that it agrees with preset_var, which shows its
    // first entry once filled.
    separator_var = new QLineEdit(SEPARATOR_PRESETS().first().second);
    merge->addRow(QString::fromUtf8("Разделитель (regex):"), separator_var);
    preset_var = new QComboBox;
    for (const auto &[name, pattern] : SEPARATOR_PRESETS()) preset_var->addItem(name);
    merge->addRow(preset_var);
    auto *hint = new QLabel(QString::fromUtf8("Выберите шаблон или введите свой. Примеры: \"01. Ответ\" для первого "
                                              "варианта или \"01-a. Ответ\" для расширенного."));
    hint->setWordWrap(true);
    hint->setFont(font_of("Arial", 9));
    hint->setStyleSheet(QStringLiteral("color: grey"));
    merge->addRow(hint);

    auto *buttons = new QHBoxLayout;
    auto *generate = new QPushButton(QString::fromUtf8("Сгенерировать"));
    auto *cancel = new QPushButton(QString::fromUtf8("Отмена"));
    generate->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(generate);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    column->addStretch();

    connect(generate, &QPushButton::clicked, this, [this] { _generate(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(merge_answers_var, &QCheckBox::toggled, this, [this] { _update_state(); });
    connect(markup_type_var, &QComboBox::currentTextChanged, this, [this] { _update_state(); });
    // Connected after the combo box is filled, so adding the entries does not run this handler.
    // Choosing another preset overwrites a pattern typed by hand; picking the current one again
    // emits no change and keeps it. The index can be -1 when nothing is selected, hence the check.
    connect(preset_var, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < SEPARATOR_PRESETS().size()) separator_var->setText(SEPARATOR_PRESETS()[index].second);
    });
    // Brings the fields in line with the initial choices: no merging and type Problem, so the
    // total is open and the separator fields are disabled.
    _update_state();
}

// The return value of exec() is not needed: `result` is set only on the path that accepts. It is
// copied out before the dialog on the stack is destroyed.
std::optional<QVariantMap> GenerateTextMarkupsDialog::ask(QWidget *parent) {
    GenerateTextMarkupsDialog dialog(parent);
    dialog.raise();
    dialog.exec();
    return dialog.result;
}

void GenerateTextMarkupsDialog::_update_state() {
    const bool merging = merge_answers_var->isChecked();
    separator_var->setEnabled(merging);
    preset_var->setEnabled(merging);
    // The total is asked for only when Problem markup is generated without merging; in the other
    // cases it is held at 0. _generate() tests the same condition, so the two must change
    // together.
    const bool total_open = !merging && markup_type_var->currentText() == QLatin1String("Problem");
    if (!total_open) diagram_total_var->setValue(0);
    else if (!diagram_total_var->isEnabled()) diagram_total_var->setValue(0);
    // Must come last, because the branch above uses isEnabled() to learn the state before this
    // call. A total typed while the field was already open therefore survives an update.
    diagram_total_var->setEnabled(total_open);
}

// Checks run in order and stop at the first failure with one notice, leaving the dialog open and
// `result` untouched. The record is built only after all of them pass.
void GenerateTextMarkupsDialog::_generate() {
    const QString title = QStringLiteral("Invalid Input");
    const std::optional<int> start_page = typed_number(start_page_var), start_diagram = typed_number(start_diagram_var),
                             first = typed_number(first_page_diagrams_var),
                             other = typed_number(other_pages_diagrams_var), total = typed_number(diagram_total_var);
    if (!start_page || !start_diagram || !first || !other || !total) {
        auto_warning(this, title, QString::fromUtf8("Пожалуйста, введите корректные числа"));
        return;
    }
    // The arrows cannot go below 1, but a typed 0 or negative count gets through the spin box and
    // is caught here.
    if (*first < 1 || *other < 1) {
        auto_warning(this, title, QString::fromUtf8("Количество диаграмм должно быть больше 0"));
        return;
    }
    const bool merging = merge_answers_var->isChecked();
    const QString separator = separator_var->text().trimmed();
    // The separator matters only when merging; otherwise its field is disabled and the record
    // carries an empty pattern.
    if (merging && separator.isEmpty()) {
        auto_warning(this, title, QString::fromUtf8("Укажите регулярное выражение разделителя"));
        return;
    }
    const QString type = markup_type_var->currentText();
    if (!merging && type == QLatin1String("Problem") && *total < 1) {
        auto_warning(this, title, QString::fromUtf8("Укажите количество диаграмм для генерации"));
        return;
    }
    // The dialog asks for no last page, so end_page repeats start_page. Passed unchanged to
    // summary_text(), a start page of 5 reads as pages 5-5, one page in total.
    result = QVariantMap{{QStringLiteral("start_page"), *start_page},
                         {QStringLiteral("end_page"), *start_page},
                         {QStringLiteral("start_diagram"), *start_diagram},
                         {QStringLiteral("markup_type"), type},
                         {QStringLiteral("first_page_diagrams"), *first},
                         {QStringLiteral("other_pages_diagrams"), *other},
                         {QStringLiteral("diagram_total"), std::max(0, *total)},
                         {QStringLiteral("merge_answers"), merging},
                         {QStringLiteral("separator_pattern"), merging ? separator : QString()}};
    accept();
}

// Return and the keypad Enter submit the form when the focused field passes the key on. Other keys
// go to QDialog, which closes on Escape without a result.
void GenerateTextMarkupsDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        _generate();
        return;
    }
    QDialog::keyPressEvent(event);
}

AnswerMergeDialog::AnswerMergeDialog(QWidget *parent, int expected_count, const QString &pattern) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Ответы для слияния"));
    resize(720, 600);
    setMinimumSize(600, 420);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    // A count of 0 or less is shown as "?". Both values go into one arg() call, which substitutes
    // them in a single pass, so a "%1" inside the pattern would stay as it is.
    explanation = new QLabel(
        QString::fromUtf8("Вставьте текст с ответами, используя указанный разделитель.\n"
                          "Каждый ответ должен начинаться с шаблона, совпадающего с регулярным "
                          "выражением.\nОжидается диаграмм: %1. Разделитель: %2")
            .arg(expected_count > 0 ? QString::number(expected_count) : QStringLiteral("?"), pattern));
    explanation->setWordWrap(true);
    explanation->setMaximumWidth(560);
    explanation->setAlignment(Qt::AlignLeft);
    column->addWidget(explanation);
    text_var = new QPlainTextEdit;
    text_var->setFont(font_of("Consolas", 10));
    text_var->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_var->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(text_var, 1);
    auto *buttons = new QHBoxLayout;
    auto *merge = new QPushButton(QString::fromUtf8("Слить"));
    auto *cancel = new QPushButton(QString::fromUtf8("Отмена"));
    buttons->addStretch();
    buttons->addWidget(merge);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(merge, &QPushButton::clicked, this, [this] { _merge(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Plain Return has to start a new line in the text box, so submitting from the keyboard needs
    // the Control combination.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(shortcut, &QShortcut::activated, this, [this] { _merge(); });
    text_var->setFocus();
}

std::optional<QString> AnswerMergeDialog::ask(QWidget *parent, int expected_count, const QString &pattern) {
    AnswerMergeDialog dialog(parent, expected_count, pattern);
    dialog.exec();
    return dialog.result_text;
}

// Text made only of whitespace counts as empty after trimming: the dialog stays open and
// result_text remains unset.
void AnswerMergeDialog::_merge() {
    const QString text = text_var->toPlainText().trimmed();
    if (text.isEmpty()) {
        auto_warning(this, QString::fromUtf8("Нет данных"),
                     QString::fromUtf8("Текст ответов пуст. Вставьте ответы или отмените слияние."));
        return;
    }
    result_text = text;
    accept();
}

TextMarkupEditorWindow::TextMarkupEditorWindow(QWidget *parent, const QString &markup_text, const QVariantMap &params,
                                               std::function<void()> on_closed)
    : toolkit::TopWindow(parent), on_closed_(std::move(on_closed)) {
    setWindowTitle(QStringLiteral("Text Markup Editor"));
    // place_beside_parent() calculates with the same 760 by 620, so a change of size belongs in
    // both places.
    resize(760, 620);
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    summary_var = new QLabel(summary_text(params));
    summary_var->setFont(font_of("Arial", 9));
    column->addWidget(summary_var);
    text_var = new QPlainTextEdit(markup_text);
    text_var->setFont(font_of("Consolas", 10));
    text_var->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_var->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_var->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(text_var, 1);
    auto *buttons = new QHBoxLayout;
    auto *copy = new QPushButton(QStringLiteral("Copy All"));
    auto *save = new QPushButton(QStringLiteral("Save to File"));
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addStretch();
    column->addLayout(buttons);
    setCentralWidget(central);
    connect(copy, &QPushButton::clicked, this, [this] { _copy_all(); });
    connect(save, &QPushButton::clicked, this, [this] { _save_to_file(); });
    // The callback is a member of this window, so it runs before destroy_window(). It defaults to
    // an empty function, and calling an empty std::function throws, hence the check.
    on_close_request([this] {
        if (on_closed_) on_closed_();
        destroy_window();
    });
    place_beside_parent(parent);
    text_var->setFocus();
}

// Missing entries fall back on others: the end page on the start page, the page count on the
// inclusive span (pages 1 to 3 give 3, and never less than 1), and the merged answer count on
// diagram_total. A stored total_pages takes precedence over the span.
QString TextMarkupEditorWindow::summary_text(const QVariantMap &params) {
    const int start = params.value(QStringLiteral("start_page"), 1).toInt();
    const int end = params.value(QStringLiteral("end_page"), start).toInt();
    const int pages = params.value(QStringLiteral("total_pages"), std::max(1, end - start + 1)).toInt();
    const int total = params.value(QStringLiteral("diagram_total"), 0).toInt();
    QStringList parts{QString::fromUtf8("Страницы: %1-%2").arg(start).arg(end),
                      QString::fromUtf8("Стр. всего: %1").arg(pages), QString::fromUtf8("Диаграмм: %1").arg(total),
                      QString::fromUtf8("Номера от: %1").arg(params.value(QStringLiteral("start_diagram")).toString()),
                      QString::fromUtf8("Тип: %1").arg(params.value(QStringLiteral("markup_type")).toString())};
    if (params.value(QStringLiteral("merge_answers")).toBool()) {
        QString merged = QString::fromUtf8("Диаграмм из текста: %1")
                             .arg(params.value(QStringLiteral("answers_count"), total).toInt());
        const QString pattern = params.value(QStringLiteral("separator_pattern")).toString();
        // The pattern is formatted on its own and then appended, so percent signs in it are not
        // taken for placeholders of the text before it.
        if (!pattern.isEmpty()) merged += QStringLiteral(" (regex: %1)").arg(pattern);
        parts << merged;
    }
    return parts.join(QStringLiteral(" | "));
}

void TextMarkupEditorWindow::place_beside_parent(QWidget *parent) {
    QWidget *owner = parent ? parent->window() : nullptr;
    // Without a parent there is nothing to align with, and the window is not moved.
    if (!owner) return;
    const QRect frame = owner->frameGeometry();
    const QScreen *screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    // QRect::right() is left + width - 1, so the added 1 gives the true edge and the 10 is the
    // gap. On a 1920 pixel screen starting at 0, a parent at 100 with width 1200 gives x = 1310;
    // 1310 + 760 passes 1920, so the window is centred over the parent at 100 + 220 = 320.
    int x = frame.right() + 1 + 10;
    int y = frame.top();
    if (x + 760 > area.right() + 1) x = std::max(0, frame.left() + (frame.width() - 760) / 2);
    if (y + 620 > area.bottom() + 1) y = std::max(0, area.height() - 620 - 40);
    move(x, y);
}

void TextMarkupEditorWindow::_copy_all() {
    try {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Thrown so that a missing clipboard ends in the same error message as any other standard
        // exception here.
        if (!clipboard) throw std::runtime_error("no clipboard");
        clipboard->setText(text_var->toPlainText().trimmed());
        auto_info(this, QStringLiteral("Copied"), QString::fromUtf8("Текст скопирован в буфер обмена"));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QString::fromUtf8("Ошибка копирования: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TextMarkupEditorWindow::_save_to_file() {
    toolkit::FileRequest request;
    request.title = QStringLiteral("Save markup to file");
    request.default_extension = QStringLiteral(".txt");
    request.types = {{QStringLiteral("Text files"), QStringLiteral("*.txt")},
                     {QStringLiteral("All files"), QStringLiteral("*.*")}};
    const QString name = toolkit::dialogs().ask_save_file(this, request);
    // An empty name means that no file was chosen, so nothing is written or reported.
    if (name.isEmpty()) return;
    QFile file(name);
    const QByteArray bytes = text_var->toPlainText().trimmed().toUtf8();
    // The size is compared in UTF-8 bytes, not characters, as a Cyrillic letter takes two. QFile
    // buffers its writes, so a full disk may show only at flush(); without that check a failed
    // save could be announced as done. Opening with Truncate discards the old contents before the
    // new text is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QString::fromUtf8("Ошибка сохранения: %1").arg(file.errorString()));
        return;
    }
    file.close();
    auto_info(this, QStringLiteral("Saved"), QString::fromUtf8("Разметка сохранена в файл:\n%1").arg(name));
}

} // namespace eklo::book
