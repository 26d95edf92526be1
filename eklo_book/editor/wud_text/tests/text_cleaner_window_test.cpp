// The text cleaner window offscreen: its two screens, the run's boxes, the sequence dialog's
// answers and the interruption's question.
#include "eklo_book/editor/wud_text/text_cleaner.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace eklo::book::editor::wud_text;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The directory and its contents go when the struct does, so a test starts from an empty folder
// and files() can prove that nothing extra was written.
struct Folder {
    QTemporaryDir dir;
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    // A file that can't be opened reads as "<missing>", which keeps an absent output apart from an
    // empty one in a failed comparison.
    QByteArray read(const QString &name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

// Answers the sequence dialogs, each once it runs modally, with the buttons given by index (0
// ignore, 1 delete, 2 delete automatically, 3 interrupt; -1 closes the dialog), and records the
// found numbers they showed.
class SequenceAnswers {
public:
    // run() blocks inside a modal dialog, so the answers have to come from an event. The
    // zero-interval timer fires whenever an event loop is idle, including the dialog's nested one.
    // The lambda holds this, and the connection ends with timer_, a member, so it can't outlive
    // the object. Create the object before calling run().
    explicit SequenceAnswers(QList<int> script) : script_(std::move(script)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    // Answers left over mean that fewer dialogs appeared than the test planned, which fails here
    // even if the output matches.
    ~SequenceAnswers() { EXPECT_TRUE(script_.isEmpty()) << "dialogs left unanswered: " << script_.size(); }
    QStringList shown;

private:
    // Runs on each timer tick, and most ticks find nothing to do. Answering a dialog adds one
    // entry to shown and takes one number from script_, so the two stay in step.
    void answer() {
        auto *dialog = qobject_cast<PageSequenceDialog *>(QApplication::activeModalWidget());
        // A dialog may still be the active modal widget on the tick after its answer, and a second
        // answer would use up the number meant for the next one. The empty check keeps takeFirst()
        // from running on an empty list.
        if (!dialog || answered_.contains(dialog) || script_.isEmpty()) return;
        // Marked before the button is pressed, so a tick that arrives while the press is being
        // handled finds the dialog already answered.
        answered_ << dialog;
        QStringList texts;
        for (const QLabel *l : dialog->findChildren<QLabel *>()) texts << l->text();
        // The dialog has several labels; the one with the found number is picked by its text. If
        // none matches, an empty string is recorded, so the count of dialogs still shows.
        shown << texts.filter(QString::fromUtf8("Встретился номер")).join(QString());
        const int button = script_.takeFirst();
        if (button < 0) dialog->close();
        else dialog->buttons[std::size_t(button)]->click();
    }
    QList<int> script_;
    // QPointer entries turn null when their dialog is deleted, so a later dialog created at the
    // same address isn't mistaken for an answered one.
    QList<QPointer<PageSequenceDialog>> answered_;
    QTimer timer_;
};

// The cleaner on its settings screen; deleted at the end unless the run closed it.
struct Cleaner {
    // The window can delete itself after a successful run; the QPointer then turns null and the
    // destructor's delete does nothing.
    QPointer<TextCleanerWindow> window = new TextCleanerWindow;
    // Goes past the description screen and puts the path straight into its field, without a file
    // dialog. The posted deletions are flushed so that the old screen's widgets are gone before
    // the test touches the new one.
    explicit Cleaner(const QString &path) {
        window->show();
        window->start();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window->path_entry->setText(path);
    }
    ~Cleaner() { delete window.data(); }
    // Gives null once the window object is gone. The tests ask is_destroyed() right after run(),
    // while a closed window still waits for its deferred deletion; flushing those events first
    // would leave nothing to ask.
    TextCleanerWindow *operator->() const { return window.data(); }
};

// Does nothing unless EKLO_SCREENSHOT_DIR is set. When it is, the folder must exist, because a
// failed save fails the test. Pending events are processed first so that the layout and painting
// are up to date in the picture.
void keep_screenshot(QWidget *window, const QString &name) {
    const QString folder = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QDir(folder).filePath(name)));
}

} // namespace

TEST(TextCleanerWindow, StartsWithItsDescriptionThenShowsTheSettings) {
    TextCleanerWindow w;
    // The window lives on the stack here, so Qt must not delete it when it closes.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Clean Text Tool");
    EXPECT_EQ(w.size(), QSize(700, 600));
    ASSERT_NE(w.description, nullptr);
    EXPECT_TRUE(w.description->isReadOnly());
    const QStringList lines = w.description->toPlainText().split('\n');
    // An assertion that stops the test, since the checks below index lines up to 14.
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[0], QString::fromUtf8("Инструмент Clean Text выполняет следующие операции:"));
    EXPECT_EQ(lines[8], QString::fromUtf8("   - \"DD DD\" (цифра-цифра пробел цифра-цифра)"));
    EXPECT_EQ(lines[12], QString::fromUtf8("4. Сохраняет результат в новый файл с суффиксом \"Clean.txt\""));
    EXPECT_EQ(lines[14], "Start?");
    EXPECT_EQ(w.path_entry, nullptr);

    // A separate QPointer follows the old widget itself, so its deletion can be seen whatever
    // happens to the window's own member.
    QPointer<QTextEdit> description = w.description;
    w.start_button->click();
    // Objects passed to deleteLater() go when their DeferredDelete event is delivered. No event
    // loop runs in this test, so the events are sent by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(description.isNull()) << "the start screen is gone";
    EXPECT_EQ(w.start_button, nullptr);
    ASSERT_NE(w.path_entry, nullptr);
    EXPECT_TRUE(w.page_numbers_check->isChecked());
    EXPECT_EQ(w.page_numbers_check->text(),
              QString::fromUtf8("Обрабатывать номера страниц (добавить @ перед числами)"));
    const char *presets[] = {"Шаблон \"DD DD\" (например: \"12 34\")", "Шаблон \"A DD\" (например: \"A 12\")",
                             "Шаблон \"символы = символы\""};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(w.preset_checks[k]->text(), QString::fromUtf8(presets[k]));
        EXPECT_TRUE(w.preset_checks[k]->isChecked());
    }
    EXPECT_EQ(w.max_length_spin->value(), 8);
    EXPECT_EQ(w.max_length_spin->minimum(), 1);
    EXPECT_EQ(w.max_length_spin->maximum(), 100);
    EXPECT_EQ(w.run_button->text(), QString::fromUtf8("Обработать"));
    keep_screenshot(&w, "text_cleaner_settings.png");

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::OpenFile, QString::fromUtf8("Выберите текстовый файл")).answer_with("/books/b.txt");
    w.browse();
    EXPECT_EQ(w.path_entry->text(), "/books/b.txt");
    EXPECT_EQ(boxes.calls().back().file.types.size(), 2);
    // No answer is scripted for this second file choice, which stands for the user cancelling it;
    // the path from the first choice must survive.
    boxes.expect(DialogCall::OpenFile);
    w.browse();
    EXPECT_EQ(w.path_entry->text(), "/books/b.txt") << "a cancelled choice keeps the path";
}

// Closes one window from the description screen and another from the settings screen. In both
// cases the object itself must be gone after the deferred deletions, not just hidden.
TEST(TextCleanerWindow, CancelAndOtmenaCloseTheWindow) {
    QWidget owner;
    QPointer<TextCleanerWindow> first = show_text_cleaner(&owner);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->parentWidget(), &owner);
    first->cancel_button->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    QPointer<TextCleanerWindow> second = show_text_cleaner(&owner);
    second->start();
    // The description screen's buttons have to be gone before the search by text below, which
    // looks through all the window's buttons.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The click closes the window, but the deletion is deferred, so the loop can go on through the
    // list of buttons that findChildren returned.
    for (QPushButton *b : second->findChildren<QPushButton *>())
        if (b->text() == QString::fromUtf8("Отмена")) b->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

TEST(TextCleanerWindow, AMissingOrUnreadableInputKeepsTheWindowOpen) {
    Folder f;
    // The bytes are a Russian word in Windows-1251. As UTF-8, 0xcf opens a two-byte sequence, and
    // the next byte, 0xf0, is outside the continuation range 0x80 to 0xbf, so decoding stops at
    // position 0, as the expected message says.
    const QString cp1251 = f.write("cp1251.txt", "\xcf\xf0\xe8\xe2\xe5\xf2\n");
    const struct {
        QString path;
        const char *message;
    } cases[] = {
        {"", "Выберите файл для обработки"},
        {"   ", "Выберите файл для обработки"},
        {f.path("none.txt"), "Файл не найден: %1"},
        {cp1251,
         "Ошибка обработки файла:\n'utf-8' codec can't decode byte 0xcf in position 0: invalid continuation byte"},
    };
    // A fresh window serves each case, and each must end with one error box and the window still
    // open, so that the user can correct the path.
    for (const auto &c : cases) {
        Cleaner w(c.path);
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, QString::fromUtf8("Ошибка"));
        w->run();
        QString message = QString::fromUtf8(c.message);
        // Just the missing-file text has a place for the path; calling arg() on the others would
        // make Qt print a warning.
        if (message.contains("%1")) message = message.arg(c.path);
        EXPECT_EQ(boxes.calls().back().message, message);
        EXPECT_FALSE(w->is_destroyed()) << c.message;
    }
    // None of the failed runs may leave an output file behind.
    EXPECT_EQ(f.files(), QStringList{"cp1251.txt"});
}

// The counter reaches 13, so the first 5 is a falling number; Ignore leaves it as text and the
// counter stays, which lets 14 follow. The second 5 asks again and is deleted automatically. "A
// 12" goes by its preset, "text" by the custom pattern, and 3 is below 14 and is deleted by hand.
// That leaves three page numbers, the range 12 to 14 and two removed short lines.
TEST(TextCleanerWindow, ARunAsksAtFallingNumbersReportsAndCloses) {
    Folder f;
    const QString input = f.write("book.txt", "12\ntext\n13\n5\n14\n5\nA 12\n3\n");
    Cleaner w(input);
    // Two custom patterns, one to a line. The open bracket isn't a valid expression and brings up
    // the warning; the run still goes on and uses the second one.
    w->custom_patterns_text->setPlainText("(\n^te");
    SequenceAnswers answers({0, 2, 1});
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Warning, QString::fromUtf8("Внимание"));
    boxes.expect(DialogCall::Info, QString::fromUtf8("Готово"));
    w->run();
    EXPECT_EQ(answers.shown,
              (QStringList{QString::fromUtf8("Встретился номер: 5"), QString::fromUtf8("Встретился номер: 5"),
                           QString::fromUtf8("Встретился номер: 3")}))
        << "the second 5 is asked about again after Ignore";
    EXPECT_TRUE(boxes.calls()[0].message.startsWith(QString::fromUtf8("Некорректный regex-шаблон: (\n")));
    EXPECT_EQ(f.read("bookClean.txt"), "@12\n@13\n5\n@14\n");
    EXPECT_EQ(
        boxes.calls()[1].message,
        QString::fromUtf8("Обработка завершена успешно!\n\nВходной файл: book.txt\nВыходной файл: bookClean.txt\n\n"
                          "Статистика номеров страниц:\nОбработано страниц: 3\nДиапазон: 12 - 14\nВсе номера в "
                          "диапазоне присутствуют\nПропущенные (некорректные): 5\n\nУдалено коротких строк: 2"));
    EXPECT_TRUE(w->is_destroyed()) << "the window closes after a successful run";
}

TEST(TextCleanerWindow, AnInterruptionIsWrittenOnYesOnly) {
    Folder f;
    const QString input = f.write("book.txt", "7\nx\n2\n12 34\n");
    // The case that saves comes last: it leaves bookClean.txt in the shared folder, and the
    // refusals before it check that book.txt is alone there.
    const struct {
        int button; // the interrupt button, or closing the dialog
        bool keep;
    } cases[] = {{3, false}, {-1, false}, {3, true}};
    for (const auto &c : cases) {
        Cleaner w(input);
        SequenceAnswers answers({c.button});
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNo, QString::fromUtf8("Прерывание обработки")).answer_with(c.keep);
        // The second box depends on the answer to the question: the usual success report after
        // Yes, an error after No.
        boxes.expect(c.keep ? DialogCall::Info : DialogCall::Error);
        w->run();
        EXPECT_EQ(boxes.calls()[0].message,
                  QString::fromUtf8("Обработка прервана на строке 3 из 4.\n\nОбработано номеров страниц: 1\n"
                                    "Пропущено строк: 0\n\nЗаписать то, что успели обработать?"));
        if (c.keep) {
            EXPECT_EQ(f.read("bookClean.txt"), "@7\nx\n2\n");
            EXPECT_TRUE(w->is_destroyed());
        } else {
            EXPECT_EQ(boxes.calls()[1].message,
                      QString::fromUtf8("Ошибка обработки файла:\nОбработка отменена без сохранения"));
            EXPECT_EQ(f.files(), QStringList{"book.txt"});
            EXPECT_FALSE(w->is_destroyed());
        }
    }
}

TEST(TextCleanerWindow, TheSequenceDialogGivesEachAnswerAndCancelWhenClosed) {
    const SequenceBreak at{40, 100, 13, 5};
    const struct {
        int button;
        SequenceAction action;
        const char *text;
    } cases[] = {
        {0, SequenceAction::Ignore, "Игнорировать (оставить как текст)"},
        {1, SequenceAction::Delete, "Удалить эту строку"},
        {2, SequenceAction::DeleteAuto, "Удалять число 5 автоматически"},
        {3, SequenceAction::Cancel, "Прервать обработку"},
        {-1, SequenceAction::Cancel, "closed"},
    };
    for (const auto &c : cases) {
        QPointer<PageSequenceDialog> dialog = new PageSequenceDialog(nullptr, at);
        dialog->show();
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Нарушение последовательности номеров"));
        EXPECT_EQ(dialog->size(), QSize(480, 280));
        QStringList labels;
        // findChildren lists children in the order in which they were added, so the comparison
        // also fixes the order of the labels.
        for (const QLabel *l : dialog->findChildren<QLabel *>()) labels << l->text();
        EXPECT_EQ(labels,
                  (QStringList{QString::fromUtf8("Обнаружено нарушение последовательности:"),
                               QString::fromUtf8("Номер строки в файле: 40 из 100"),
                               QString::fromUtf8("Текущий счётчик страниц: 13"),
                               QString::fromUtf8("Встретился номер: 5"), QString::fromUtf8("Выберите действие:")}));
        if (c.button == 2) keep_screenshot(dialog, "text_cleaner_sequence_dialog.png");
        SequenceAction result = SequenceAction::Ignore;
        // The answer is read while the closed signal is being handled, when the dialog surely
        // still exists. The signal has to come during click() or close(), because result is
        // compared straight afterwards.
        QObject::connect(dialog, &eklo::toolkit::TopWindow::closed, [&] { result = dialog->result(); });
        if (c.button < 0) {
            dialog->close();
        } else {
            EXPECT_EQ(dialog->buttons[std::size_t(c.button)]->text(), QString::fromUtf8(c.text));
            dialog->buttons[std::size_t(c.button)]->click();
        }
        EXPECT_EQ(result, c.action) << c.text;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << c.text;
    }
}
