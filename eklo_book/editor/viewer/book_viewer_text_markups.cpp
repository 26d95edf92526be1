// "Generate Text Markups": the annotated page-text skeleton of a run of pages, with the book's
// pasted answers merged when asked, opened in the markup editor window; and the launchers of
// "Update Book_Pages..." and "Mav L&D Diagram Import Preview...".
#include "eklo_book/editor/detection/markup_dialogs.h"
#include "eklo_book/editor/detection/text_markups.h"
#include "eklo_book/editor/slots/mav_life_death_import_window.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/generator/update_book_pages_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

namespace eklo::book {

namespace tm = text_markups;

namespace {

// Leads the user through dialogs to a finished markup, and opens two further tools on the current
// book. In _generate_text_markups a single params map carries the state: the dialog fills it, the
// merge or non-merge branch settles the diagram counts in it, tm::create_markup_text reads it, and
// the editor window receives it with the page range added. The splitting, normalizing and building
// are done by the tm functions, while this code decides the order, the messages and when to stop.
// Cancelling or failing shows a notice and ends the command, and a FocusBack object then returns
// the focus to the main window.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.text_markups"));
    return logger;
}

// Wraps the auto-closing box, so progress and cancel messages share one form; the yes/no questions
// go to toolkit::dialogs() directly because their answer steers the command.
void notice(QWidget *parent, toolkit::MessageKind kind, const QString &title, const QString &message) {
    toolkit::dialogs().show_auto_close(parent, kind, title, message);
}

// Gives the focus back to the main window however the command ends.
struct FocusBack {
    QWidget *window;
    // Runs on an early return as well as after a catch handler, provided the object was declared
    // outside the try block. The window is held as a plain pointer and must still exist at that
    // moment.
    ~FocusBack() {
        window->raise();
        window->activateWindow();
    }
};

} // namespace

std::optional<QVariantMap> BookViewer::_ask_text_markup_params() { return GenerateTextMarkupsDialog::ask(this); }

std::optional<QString> BookViewer::_ask_markup_answers(int expected_count, const QString &pattern) {
    return AnswerMergeDialog::ask(this, expected_count, pattern);
}

// Reduces the Markup to a pair of text and last page. _generate_text_markups calls
// tm::create_markup_text itself, so a change made only here does not reach that command.
std::pair<QString, int> BookViewer::_create_markup_text(QVariantMap &params,
                                                        const std::optional<QStringList> &answers) {
    const tm::Markup markup = tm::create_markup_text(params, answers);
    return {markup.text, markup.last_page};
}

QString BookViewer::_format_answer_text(const QString &answer_text, const std::optional<QRegularExpression> &pattern) {
    return tm::format_answer_text(answer_text, pattern);
}

int BookViewer::_compute_pages_needed(int diagram_total, int first_page_diagrams, int other_pages_diagrams) {
    return tm::compute_pages_needed(diagram_total, first_page_diagrams, other_pages_diagrams);
}

int BookViewer::_count_diagram_entries(const QStringList &answers, const std::optional<QRegularExpression> &pattern) {
    return tm::count_diagram_entries(answers, pattern);
}

// Returns the pieces first and the note second. An empty note means there is nothing to tell the
// user, which is how the merge loop below reads the same field.
std::pair<QStringList, QString> BookViewer::_split_user_answers(const QString &text, const QRegularExpression &regex) {
    tm::SplitAnswers split = tm::split_user_answers(text, regex);
    return {split.pieces, split.note};
}

// The tuple order is answers, warning, diagram count. The answers expected here are the pieces
// that _split_user_answers yields, so splitting comes before normalizing.
std::tuple<QStringList, QString, int> BookViewer::_normalize_answers(const QStringList &answers,
                                                                     const std::optional<QRegularExpression> &pattern) {
    tm::NormalizedAnswers normalized = tm::normalize_answers(answers, pattern);
    return {normalized.answers, normalized.warning, normalized.diagrams};
}

// Works in this order: confirm, ask for parameters, optionally merge answers, build the text,
// replace the editor window. The old editor is closed late, so cancelling or failing at an earlier
// step leaves it open with its contents.
void BookViewer::_generate_text_markups() {
    using toolkit::MessageKind;
    const QString explanation = QString::fromUtf8("Инструмент Generate Text Markups создаёт текстовую разметку для "
                                                  "страниц книги.\n\nВы сможете:\n"
                                                  "1. Задать диапазон страниц и номера диаграмм\n"
                                                  "2. Выбрать тип разметки (Problem/Answer)\n"
                                                  "3. Объединить с ответами из текстового файла\n"
                                                  "4. Отредактировать и сохранить результат\n\nStart?");
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Generate Text Markups"), explanation)) return;
    // Declared after the question, so declining it leaves the focus alone, and outside the try
    // block, so the focus moves back after the error notice in the catch handler has been issued.
    const FocusBack focus{this};
    try {
        std::optional<QVariantMap> asked = _ask_text_markup_params();
        if (!asked) {
            notice(this, MessageKind::Info, QStringLiteral("Cancelled"),
                   QString::fromUtf8("Генерация разметки отменена"));
            return;
        }
        // A working copy that both branches below complete. Whichever branch runs, it must leave
        // merge_answers, separator_pattern, diagram_total, answers_count and expected_answers
        // consistent for the builder and the editor window.
        QVariantMap params = *asked;
        std::optional<QStringList> answers;
        if (params.value(QStringLiteral("merge_answers")).toBool()) {
            const QString pattern = params.value(QStringLiteral("separator_pattern")).toString().trimmed();
            QString error;
            // Compiled once before the loop, so a bad expression is reported before the user
            // pastes anything. A missing result with no error text is shown as an empty pattern;
            // trimming above makes a pattern of blanks count as empty too.
            const std::optional<QRegularExpression> separator = tm::compile_separator(pattern, true, &error);
            if (!separator) {
                notice(this, MessageKind::Warning, QStringLiteral("Invalid Pattern"),
                       QString::fromUtf8("Ошибка в регулярном выражении:\n") +
                           (error.isEmpty() ? QStringLiteral("empty pattern") : error));
                return;
            }
            // Each pass asks for the answers, cleans them and stores the outcome, replacing that
            // of the previous pass. Cancelling the input box ends the whole command, even on a
            // second pass when an earlier merge had already succeeded.
            while (true) {
                // The expected count comes from params, which the previous pass has updated. If 20
                // diagrams were requested and the first paste held 18, the second input box is
                // told to expect 18.
                const std::optional<QString> text = _ask_markup_answers(
                    params.value(QStringLiteral("diagram_total")).toInt(), pattern);
                if (!text) {
                    notice(this, MessageKind::Info, QStringLiteral("Cancelled"),
                           QString::fromUtf8("Слияние с ответами отменено пользователем"));
                    return;
                }
                // The same compiled separator serves both calls, so the text is cut and its
                // diagrams are counted by one rule.
                const tm::SplitAnswers split = tm::split_user_answers(*text, *separator);
                const tm::NormalizedAnswers cleaned = tm::normalize_answers(split.pieces, separator);
                // Gathers up to three messages into one box, so the user is not shown several in a
                // row. None of them stops the merge; the question at the end of the pass is the
                // chance to correct the input.
                QStringList notices;
                if (!split.note.isEmpty()) notices << split.note;
                if (!cleaned.warning.isEmpty()) notices << cleaned.warning;
                if (cleaned.diagrams == 0)
                    notices << QString::fromUtf8("Не найдено ни одной диаграммы по заданному разделителю.");
                if (!notices.isEmpty())
                    notice(this, MessageKind::Warning, QStringLiteral("Merge Notice"), notices.join(u'\n'));
                params[QStringLiteral("merge_answers")] = true;
                // The number of diagrams actually found overrides the number typed in the dialog.
                // With 20 requested and 18 found, all three keys become 18, and the markup is
                // built for 18.
                for (const char *key : {"diagram_total", "answers_count", "expected_answers"})
                    params[QString::fromLatin1(key)] = cleaned.diagrams;
                params[QStringLiteral("separator_pattern")] = pattern;
                // Assigned before the question below, so answering no leaves the loop with the
                // answers of this pass.
                answers = cleaned.answers;
                if (!toolkit::dialogs().ask_yes_no(
                        this, QString::fromUtf8("Повторить ввод"),
                        QString::fromUtf8("Хотите вернуться к вводу текста ответов и повторить слияние?")))
                    break;
            }
        } else {
            // Without a merge, answers stays unset and the pattern is blanked, so a separator left
            // over from the dialog does not reach the builder or the editor window.
            params[QStringLiteral("merge_answers")] = false;
            params[QStringLiteral("separator_pattern")] = QString();
            int total = params.value(QStringLiteral("diagram_total")).toInt();
            // A Problem markup needs an explicit diagram count and stops here without one. Other
            // markup types go on with a count derived from the first page.
            if (total <= 0) {
                if (params.value(QStringLiteral("markup_type")).toString() == QLatin1String("Problem")) {
                    notice(this, MessageKind::Warning, QStringLiteral("Invalid Input"),
                           QString::fromUtf8("Укажите количество диаграмм для генерации задач"));
                    return;
                }
                // Falls back to one first page of diagrams. A missing first_page_diagrams gives 6,
                // a stored 4 gives 4, and a stored 0 or negative number is raised to 1.
                total = std::max(1, params.value(QStringLiteral("first_page_diagrams"), 6).toInt());
                params[QStringLiteral("diagram_total")] = total;
            }
            // Mirrors the merge branch, where these two keys also equal diagram_total, so later
            // readers of params need not know which branch ran.
            params[QStringLiteral("answers_count")] = total;
            params[QStringLiteral("expected_answers")] = total;
        }
        const tm::Markup markup = tm::create_markup_text(params, answers);
        // Known only after the text is built, since the builder reports the last page it reached.
        // Both keys must be set before params goes to the editor window below.
        params[QStringLiteral("end_page")] = markup.last_page;
        // Both ends of the range count: start page 10 and last page 14 give 14 - 10 + 1 = 5 pages.
        // The lower bound keeps the total at 1 or more even if the last page lies before the
        // start.
        params[QStringLiteral("total_pages")] = std::max(1, markup.last_page -
                                                                params.value(QStringLiteral("start_page")).toInt() + 1);

        // One markup editor is kept at a time. A toolkit window is closed through its own
        // destroy_window, any other widget is deleted, and deleting a null pointer does nothing
        // when no editor was open.
        if (auto *open = qobject_cast<toolkit::TopWindow *>(text_markup_window.data())) open->destroy_window();
        else delete text_markup_window.data();
        // The close callback may run after the viewer is gone, so it holds a guarded pointer that
        // turns null with the viewer instead of capturing this.
        QPointer<BookViewer> self(this);
        auto *window = new TextMarkupEditorWindow(this, markup.text, params, [self] {
            if (self) self->text_markup_window = nullptr;
        });
        window->show();
        window->raise();
        window->activateWindow();
        text_markup_window = window;
        notice(this, MessageKind::Info, QStringLiteral("Success"),
               QString::fromUtf8("Разметка сгенерирована и открыта в редакторе!"));
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[GENERATE_MARKUPS] Error: ") + error);
        notice(this, MessageKind::Warning, QStringLiteral("Error"),
               QString::fromUtf8("Ошибка генерации разметки:\n") + error);
    }
}

// Needs an open book, which is checked before the explanation is shown. The dialog gets its link
// to the viewer through the context, so it needs no knowledge of the text window.
void BookViewer::_open_update_book_pages_dialog() {
    if (!book_id) {
        toolkit::dialogs().show_warning(this, QStringLiteral("No Book"),
                                        QString::fromUtf8("Сначала откройте книгу, чтобы обновить текст страниц."));
        return;
    }
    const QString explanation = QString::fromUtf8("Инструмент Update Book_Pages обновляет тексты страниц в базе данных."
                                                  "\n\nЗагрузите аннотированный текст с разметкой страниц (например, "
                                                  "@123)\nи инструмент автоматически обновит тексты в "
                                                  "page_translations\nдля выбранного языка.\n\nStart?");
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Update Book_Pages"), explanation)) return;
    const FocusBack focus{this};
    try {
        UpdateBookPagesContext context;
        context.book_id = book_id;
        context.current_page_index = current_page_index;
        // The text window is looked up when the callback runs, not when it is created, so a window
        // closed in the meantime is simply skipped.
        context.refresh_text_window = [self = QPointer<BookViewer>(this)](const QString &language) {
            auto *window = self ? qobject_cast<BookTextWindow *>(self->book_text_window.data()) : nullptr;
            if (!window) return;
            // The language is set again after the page load, which may choose its own.
            window->set_language(language);
            // The viewer counts pages from 0 and the text window from 1, so index 0 is sent as
            // page 1.
            window->update_for_page(self->book_id, self->current_page_index + 1);
            window->set_language(language);
        };
        // With no text window open at this point the callback is emptied, which tells the dialog
        // that there is nothing to refresh.
        if (!book_text_window) context.refresh_text_window = nullptr;
        auto *dialog = new UpdateBookPagesDialog(this, std::move(context));
        dialog->show_modal();
        // Waiting here keeps this function, and with it the FocusBack object, alive until the
        // dialog has closed.
        dialog->wait_closed();
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[UPDATE_BOOK_PAGES] Failed to open dialog: ") + error);
        toolkit::dialogs().show_error(nullptr, QStringLiteral("Error"),
                                      QString::fromUtf8("Не удалось открыть Update Book_Pages: ") + error);
    }
}

// The book check comes before FocusBack is created, so the warning path does not raise the main
// window. A failure to open the preview is logged and then shown under the tool's own title.
void BookViewer::_open_mav_life_death_diagram_import_preview() {
    if (!book_id) {
        toolkit::dialogs().show_warning(this, QStringLiteral("No Book"),
                                        QString::fromUtf8("Сначала откройте книгу из базы данных."));
        return;
    }
    const FocusBack focus{this};
    try {
        editor::mav_life_death::show_mav_life_death_diagram_import_preview(this, book_id);
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[MAV_LD_IMPORT_PREVIEW] Failed: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Mav L&D Diagram Import Preview"),
                                      QString::fromUtf8("Не удалось открыть Preview:\n") + error);
    }
}

} // namespace eklo::book
