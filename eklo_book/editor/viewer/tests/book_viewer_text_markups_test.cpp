// "Generate Text Markups" from the main window, offscreen: settings and pasted answers answered by
// the test, boxes scripted, the markup editor window checked.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/markup_dialogs.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// Overrides the two input hooks, so the settings form and the answer box never open and a run gets
// its input from the fields below.
class MarkupViewer : public BookViewer {
public:
    using BookViewer::_generate_text_markups;
    using BookViewer::BookViewer;

    // Returned unchanged on each request. An empty value plays a cancelled settings form.
    std::optional<QVariantMap> settings;
    // Consumed from the front, one entry per request. An empty entry plays a cancelled paste.
    std::deque<std::optional<QString>> pasted;
    QList<std::pair<int, QString>> merge_asks; // expected count, pattern

    std::optional<QVariantMap> _ask_text_markup_params() override { return settings; }
    std::optional<QString> _ask_markup_answers(int expected, const QString &pattern) override {
        merge_asks.append({expected, pattern});
        // A drained queue reads as a cancel, so a run that asks once more than planned ends
        // instead of waiting for input.
        if (pasted.empty()) return std::nullopt;
        std::optional<QString> text = pasted.front();
        pasted.pop_front();
        return text;
    }
    TextMarkupEditorWindow *editor() const { return qobject_cast<TextMarkupEditorWindow *>(text_markup_window.data()); }
};

// The page range is the single page 10, with room for 6 diagrams there and 8 on each later page.
// Tests vary the type, the total, and the merge with its separator pattern. A total of 0 means
// that no count was given.
QVariantMap settings(const QString &type, int total, bool merge = false, const QString &pattern = {}) {
    return {{"start_page", 10},       {"end_page", 10},           {"start_diagram", 1},
            {"markup_type", type},    {"first_page_diagrams", 6}, {"other_pages_diagrams", 8},
            {"diagram_total", total}, {"merge_answers", merge},   {"separator_pattern", pattern}};
}

// Members are destroyed in reverse order, so the viewer goes before the folder that holds its PDF
// and config, and the data home outlives both. The viewer is built in the constructor body, when
// the scripted boxes already exist.
struct Fixture {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    std::unique_ptr<MarkupViewer> viewer;
    ScriptedDialogs boxes;
    Fixture() {
        const QString pdf = dir.filePath("book.pdf");
        fx::write_pdf(pdf, QList<QSizeF>(2, QSizeF(400, 600)));
        viewer = std::make_unique<MarkupViewer>(nullptr, pdf, std::nullopt, std::nullopt,
                                                dir.filePath("book_editor_config.json"));
    }
    // Queues the answer to the opening confirmation. Call it before each run, ahead of the other
    // boxes, because the queue follows the order in which they appear.
    void start(bool yes = true) { boxes.expect(DialogCall::YesNo, "Generate Text Markups").answer_with(yes); }
};

} // namespace

TEST(BookViewerTextMarkups, NumberedProblemsOpenInTheEditorWhichIsReplacedNextTime) {
    Fixture f;
    // Answering no ends the run before an editor is made, and no further box is expected.
    f.start(false);
    f.viewer->_generate_text_markups();
    EXPECT_EQ(f.viewer->editor(), nullptr);

    // Twenty problems overrun the single page asked for: 6 go on page 10, 8 on page 11 and the
    // last 6 on page 12. That gives 3 page lines plus 20 problem lines, the 23 checked below, and
    // the summary's range 10-12.
    f.viewer->settings = settings("Problem", 20);
    f.start();
    f.boxes.expect(DialogCall::AutoClose, "Success");
    f.viewer->_generate_text_markups();
    TextMarkupEditorWindow *first = f.viewer->editor();
    ASSERT_NE(first, nullptr);
    const QStringList lines = first->text_var->toPlainText().split('\n');
    EXPECT_EQ(lines.size(), 23);
    EXPECT_EQ(lines.front(), "@10");
    EXPECT_EQ(lines.back(), "#Problem 20");
    EXPECT_EQ(first->summary_var->text(),
              QString::fromUtf8("Страницы: 10-12 | Стр. всего: 3 | Диаграмм: 20 | Номера от: 1 | Тип: Problem"));

    // Without a total the page range decides, so page 10 alone gives 6 answers.
    f.viewer->settings = settings("Answer", 0);
    f.start();
    f.boxes.expect(DialogCall::AutoClose, "Success");
    f.viewer->_generate_text_markups();
    // The closed window dies through a deferred delete, and no event loop runs here to carry it
    // out. The guard has to be taken first, while the object still exists, and the event is then
    // sent by hand.
    QPointer<QWidget> gone(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "the open editor is closed first";
    ASSERT_NE(f.viewer->editor(), nullptr);
    EXPECT_EQ(f.viewer->editor()->text_var->toPlainText().count("#Answer"), 6) << "the first page's count";
    f.viewer->editor()->close();
    EXPECT_EQ(f.viewer->editor(), nullptr) << "closing forgets the window";
}

TEST(BookViewerTextMarkups, MergedAnswersWithNoticesAndARepeatedInput) {
    Fixture f;
    const QString pattern = QStringLiteral(R"(^\s*\d+\.\s*)");
    // The blanks around the pattern have to be trimmed before use: the request recorded below
    // carries it without them.
    f.viewer->settings = settings("Answer", 0, true, " " + pattern + " ");
    // The first paste is thrown away when the retry box is answered yes, but its 2 answers become
    // the expected count of the next request. The second paste has a line before its first
    // separator, which is what brings up the notice.
    f.viewer->pasted = {QStringLiteral("1. a\n2. b"), QStringLiteral("Глава 3\n1.   первый\n\n2. второй\nещё строка")};
    f.start();
    f.boxes.expect(DialogCall::YesNo, QString::fromUtf8("Повторить ввод")).answer_with(true);
    f.boxes.expect(DialogCall::AutoClose, "Merge Notice");
    f.boxes.expect(DialogCall::YesNo, QString::fromUtf8("Повторить ввод")).answer_with(false);
    f.boxes.expect(DialogCall::AutoClose, "Success");
    f.viewer->_generate_text_markups();
    ASSERT_EQ(f.viewer->merge_asks.size(), 2);
    EXPECT_EQ(f.viewer->merge_asks[0], std::make_pair(0, pattern));
    EXPECT_EQ(f.viewer->merge_asks[1].first, 2) << "the count found the time before";
    const auto &calls = f.boxes.calls();
    const auto merge_notice = std::find_if(calls.begin(), calls.end(),
                                           [](const auto &c) { return c.title == "Merge Notice"; });
    // Fatal on purpose, because the iterator is dereferenced on the next line.
    ASSERT_NE(merge_notice, calls.end());
    EXPECT_EQ(merge_notice->message, QString::fromUtf8("Текст до первого разделителя добавлен как первый ответ."));
    ASSERT_NE(f.viewer->editor(), nullptr);
    // The separator is cut off with the blanks after it, so "1.   первый" comes back as "#Answer
    // 1. первый". The blank line between answers goes, while a continuation line stays on its own
    // line. The leading text gets no #Answer tag and is left out of the summary's count of 2.
    EXPECT_EQ(f.viewer->editor()->text_var->toPlainText(),
              QString::fromUtf8("@10\nГлава 3\n#Answer 1. первый\n#Answer 2. второй\nещё строка"));
    EXPECT_TRUE(f.viewer->editor()->summary_var->text().endsWith(
        QString::fromUtf8("Диаграмм из текста: 2 (regex: %1)").arg(pattern)));
}

TEST(BookViewerTextMarkups, RefusalsAndCancels) {
    // A null message marks the case whose full text includes the regex engine's own wording, so
    // only its opening is compared.
    const struct {
        const char *what;
        std::optional<QVariantMap> settings;
        std::deque<std::optional<QString>> pasted;
        const char *title, *message;
    } cases[] = {
        {"settings cancelled", std::nullopt, {}, "Cancelled", "Генерация разметки отменена"},
        {"problems without a total",
         settings("Problem", 0),
         {},
         "Invalid Input",
         "Укажите количество диаграмм для генерации задач"},
        {"a separator that does not compile", settings("Answer", 0, true, "(1"), {}, "Invalid Pattern", nullptr},
        {"the merge cancelled",
         settings("Answer", 0, true, "^\\d+\\."),
         {std::nullopt},
         "Cancelled",
         "Слияние с ответами отменено пользователем"},
    };
    // A new fixture per case keeps scripted boxes and leftover pastes from reaching the next one.
    // Each case ends with one closing notice and no editor.
    for (const auto &c : cases) {
        Fixture f;
        f.viewer->settings = c.settings;
        f.viewer->pasted = c.pasted;
        f.start();
        f.boxes.expect(DialogCall::AutoClose, QString::fromLatin1(c.title));
        f.viewer->_generate_text_markups();
        if (c.message) EXPECT_EQ(f.boxes.calls().back().message.toStdString(), c.message) << c.what;
        else
            EXPECT_TRUE(
                f.boxes.calls().back().message.startsWith(QString::fromUtf8("Ошибка в регулярном выражении:\n")));
        EXPECT_EQ(f.viewer->editor(), nullptr) << c.what;
    }
}
