// The windows of "Generate Text Markups", offscreen, with scripted boxes.
#include "eklo_book/editor/detection/markup_dialogs.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::book {

// What tests reach of the markup dialogs beyond their public face: their buttons' operations.
class AnswerMergeDialogTestPeer {
public:
    // Keeps a reference, so the dialog must outlive the peer. The tests make a peer as a temporary
    // for one call.
    explicit AnswerMergeDialogTestPeer(AnswerMergeDialog &window) : w_(window) {}

    void merge() { w_._merge(); }

private:
    AnswerMergeDialog &w_;
};

class GenerateTextMarkupsDialogTestPeer {
public:
    explicit GenerateTextMarkupsDialogTestPeer(GenerateTextMarkupsDialog &window) : w_(window) {}

    // Runs the operation directly, without a click; the test then reads the dialog's result, which
    // stays empty on a refusal.
    void generate() { w_._generate(); }

private:
    GenerateTextMarkupsDialog &w_;
};

class TextMarkupEditorWindowTestPeer {
public:
    explicit TextMarkupEditorWindowTestPeer(TextMarkupEditorWindow &window) : w_(window) {}

    void copy_all() { w_._copy_all(); }
    // Asks for a path and then confirms, so a test has to script two boxes, in that order.
    void save_to_file() { w_._save_to_file(); }

private:
    TextMarkupEditorWindow &w_;
};

} // namespace eklo::book

using eklo::book::AnswerMergeDialogTestPeer;
using eklo::book::GenerateTextMarkupsDialogTestPeer;
using eklo::book::TextMarkupEditorWindowTestPeer;

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Sets the text of the spin box's inner line edit. QLineEdit::setText does not consult a
// validator, so an empty or out-of-range text can get in, where QSpinBox::setValue would hold a
// number to the range.
void type_into(QSpinBox *box, const QString &text) { box->findChild<QLineEdit *>()->setText(text); }

} // namespace

TEST(GenerateTextMarkupsDialog, TheTotalFollowsTypeAndMerging) {
    ScriptedDialogs boxes;
    GenerateTextMarkupsDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Generate Text Markups");
    // Separator and presets matter only when answers are merged, so they start out disabled.
    EXPECT_FALSE(dialog.separator_var->isEnabled());
    EXPECT_FALSE(dialog.preset_var->isEnabled());
    EXPECT_TRUE(dialog.diagram_total_var->isEnabled());
    dialog.diagram_total_var->setValue(12);

    // Answers take no total: choosing them resets the 12 to 0 as well as disabling the box, so the
    // old number cannot slip into the result.
    dialog.markup_type_var->setCurrentText("Answer");
    EXPECT_FALSE(dialog.diagram_total_var->isEnabled());
    EXPECT_EQ(dialog.diagram_total_var->value(), 0);
    GenerateTextMarkupsDialogTestPeer(dialog).generate();
    ASSERT_TRUE(dialog.result);
    EXPECT_EQ(dialog.result->value("diagram_total").toInt(), 0);
    EXPECT_EQ(dialog.result->value("markup_type").toString(), "Answer");
    EXPECT_EQ(dialog.result->value("end_page"), dialog.result->value("start_page"));
    EXPECT_EQ(dialog.result->value("separator_pattern").toString(), "") << "nothing to separate without merging";

    GenerateTextMarkupsDialog problem(nullptr);
    problem.diagram_total_var->setValue(5);
    // Merging shuts off the total just as the Answer type does, and opens the separator.
    problem.merge_answers_var->setChecked(true);
    EXPECT_FALSE(problem.diagram_total_var->isEnabled());
    EXPECT_EQ(problem.diagram_total_var->value(), 0);
    EXPECT_TRUE(problem.separator_var->isEnabled());
    // Choosing a preset writes its pattern into the separator box. This one matches a number with
    // an optional letter, such as the start of "12-b. Text".
    problem.preset_var->setCurrentIndex(1);
    EXPECT_EQ(problem.separator_var->text(), QString::fromUtf8(R"(^\s*\d+(?:-[A-Za-zА-Яа-я])?\.\s*)"));
    // Switching merging off enables the total again but does not bring back the 5. It stays 0,
    // which is why generate() refuses below.
    problem.merge_answers_var->setChecked(false);
    EXPECT_TRUE(problem.diagram_total_var->isEnabled());
    EXPECT_EQ(problem.diagram_total_var->value(), 0);
    boxes.expect(DialogCall::AutoClose, "Invalid Input");
    GenerateTextMarkupsDialogTestPeer(problem).generate();
    EXPECT_FALSE(problem.result);
    EXPECT_EQ(boxes.calls().back().message, QString::fromUtf8("Укажите количество диаграмм для генерации"));
}

TEST(GenerateTextMarkupsDialog, RefusalsInTheirOrder) {
    ScriptedDialogs boxes;
    const struct {
        const char *what;
        std::function<void(GenerateTextMarkupsDialog &)> set;
        const char *message;
    } cases[] = {
        {"no number", [](auto &d) { type_into(d.start_page_var, ""); }, "Пожалуйста, введите корректные числа"},
        {"a count of 0 typed past the arrows' range",
         [](auto &d) {
             // Typed, since the arrows do not go down to 0. The total is 0 as well, so the message
             // shows that this count is checked before the total.
             type_into(d.first_page_diagrams_var, "0");
             d.diagram_total_var->setValue(0);
         },
         "Количество диаграмм должно быть больше 0"},
        {"a blank separator while merging",
         [](auto &d) {
             // Merging lifts the need for a total, so what is left to refuse is the separator,
             // which counts as blank once trimmed.
             d.merge_answers_var->setChecked(true);
             d.separator_var->setText("   ");
         },
         "Укажите регулярное выражение разделителя"},
        {"problems without a total", [](auto &) {}, "Укажите количество диаграмм для генерации"},
    };
    // Each case gets a fresh dialog, so no setting carries over into the next refusal.
    for (const auto &c : cases) {
        GenerateTextMarkupsDialog dialog(nullptr);
        c.set(dialog);
        boxes.expect(DialogCall::AutoClose, "Invalid Input");
        GenerateTextMarkupsDialogTestPeer(dialog).generate();
        EXPECT_FALSE(dialog.result) << c.what;
        EXPECT_EQ(boxes.calls().back().message.toStdString(), c.message) << c.what;
    }
    GenerateTextMarkupsDialog dialog(nullptr);
    // Thirty steps up would pass the limit of 20, so the arrows are held there, unlike the start
    // page typed below.
    dialog.first_page_diagrams_var->stepBy(30);
    EXPECT_EQ(dialog.first_page_diagrams_var->value(), 20) << "the arrows stop at the range";
    type_into(dialog.start_page_var, "12000");
    dialog.merge_answers_var->setChecked(true);
    // The blanks at both ends are trimmed away before the pattern is stored. No total is set here,
    // and with merging on none is asked for.
    dialog.separator_var->setText("  ^\\d+\\.  ");
    GenerateTextMarkupsDialogTestPeer(dialog).generate();
    ASSERT_TRUE(dialog.result);
    EXPECT_EQ(dialog.result->value("start_page").toInt(), 12000) << "a typed number is taken as typed";
    EXPECT_EQ(dialog.result->value("separator_pattern").toString(), "^\\d+\\.");
    EXPECT_TRUE(dialog.result->value("merge_answers").toBool());
}

TEST(AnswerMergeDialog, KeepsTheTrimmedTextAndRefusesAnEmptyOne) {
    ScriptedDialogs boxes;
    // A count of 0 means the number is not known, and the explanation shows "?" in its place; the
    // 14 further down is shown as it is.
    AnswerMergeDialog dialog(nullptr, 0, "^\\d+\\.");
    EXPECT_TRUE(dialog.explanation->text().endsWith(QString::fromUtf8("Ожидается диаграмм: ?. Разделитель: ^\\d+\\.")));
    // Only blanks and a line break: after trimming nothing is left, so the dialog warns and
    // result_text stays unset.
    dialog.text_var->setPlainText("  \n ");
    boxes.expect(DialogCall::AutoClose, QString::fromUtf8("Нет данных"));
    AnswerMergeDialogTestPeer(dialog).merge();
    EXPECT_FALSE(dialog.result_text);
    // Trimming touches only the two ends; the line break between the answers stays, as it parts
    // one line from the next.
    dialog.text_var->setPlainText("\n1. a\n2. b  \n");
    AnswerMergeDialogTestPeer(dialog).merge();
    EXPECT_EQ(dialog.result_text, "1. a\n2. b");
    EXPECT_TRUE(
        AnswerMergeDialog(nullptr, 14, "x").explanation->text().contains(QString::fromUtf8("Ожидается диаграмм: 14.")));
}

// The summary fills gaps in its parameters: without end_page the range ends at start_page, 4-4,
// with one page in total and 0 diagrams. When merging, the count from the text is answers_count,
// or diagram_total if that is missing, as the 3 in the last case shows. The regex is added only
// when a separator is given.
TEST(TextMarkupEditorWindow, SummarySaveCopyAndClose) {
    const struct {
        QVariantMap params;
        const char *summary;
    } cases[] = {
        {{{"start_page", 10},
          {"end_page", 12},
          {"total_pages", 3},
          {"diagram_total", 20},
          {"start_diagram", 1},
          {"markup_type", "Problem"}},
         "Страницы: 10-12 | Стр. всего: 3 | Диаграмм: 20 | Номера от: 1 | Тип: Problem"},
        {{{"start_page", 4},
          {"start_diagram", 7},
          {"markup_type", "Answer"},
          {"merge_answers", true},
          {"answers_count", 5}},
         "Страницы: 4-4 | Стр. всего: 1 | Диаграмм: 0 | Номера от: 7 | Тип: Answer | Диаграмм из текста: 5"},
        {{{"start_page", 4},
          {"start_diagram", 1},
          {"markup_type", "Answer"},
          {"merge_answers", true},
          {"diagram_total", 3},
          {"separator_pattern", "^\\d+\\."}},
         "Страницы: 4-4 | Стр. всего: 1 | Диаграмм: 3 | Номера от: 1 | Тип: Answer | Диаграмм из текста: 3 (regex: "
         "^\\d+\\.)"},
    };
    for (const auto &c : cases) EXPECT_EQ(TextMarkupEditorWindow::summary_text(c.params).toStdString(), c.summary);

    ScriptedDialogs boxes;
    QTemporaryDir dir;
    bool closed = false;
    // The callback writes to a local variable, so the window has to be closed before the test
    // ends.
    auto *window = new TextMarkupEditorWindow(nullptr, "@1\n#Problem 1", cases[0].params, [&] { closed = true; });
    // Replaces the text given to the constructor, with blanks round it, to show that saving and
    // copying both take the trimmed text of the editor as it now stands.
    window->text_var->setPlainText("\n  @1\n#Problem 1\n\n");
    const QString path = dir.filePath("markup.txt");
    // The file question is answered with the path, and the confirmation follows it.
    boxes.expect(DialogCall::SaveFile, "Save markup to file").answer_with(path);
    boxes.expect(DialogCall::AutoClose, "Saved");
    TextMarkupEditorWindowTestPeer(*window).save_to_file();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "@1\n#Problem 1");
    EXPECT_EQ(boxes.calls().back().message, QString::fromUtf8("Разметка сохранена в файл:\n%1").arg(path));
    boxes.expect(DialogCall::AutoClose, "Copied");
    TextMarkupEditorWindowTestPeer(*window).copy_all();
    EXPECT_EQ(QApplication::clipboard()->text(), "@1\n#Problem 1");
    window->close();
    EXPECT_TRUE(closed);
}
