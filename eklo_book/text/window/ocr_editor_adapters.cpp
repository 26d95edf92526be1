/*
 * Connects a page's text editor to the OCR dictionary. The text window supplies the dictionary
 * path, book id and journal path; the editor context packs these with callbacks that read and
 * write the editor, and the review opens on that context. Separately, a text widget gets a
 * right-click menu whose state lives in dynamic properties: the widget keeps its menu, and the
 * menu keeps the selection taken when it opened, which both actions then read.
 */
#include "eklo_book/text/window/ocr_editor_adapters.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/ocr_dictionary_integration.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace eklo::book {

namespace {

const char *const MENU_PROPERTY = "eklo_ocr_selection_menu";
const char *const CAPTURED_PROPERTY = "eklo_ocr_captured";

// QTextCursor::selectedText() separates paragraphs with U+2029, so two selected lines arrive
// joined by that character and leave with a newline between them. A widget of another class gives
// an empty string.
QString selected_text(QWidget *widget) {
    QString text;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) text = plain->textCursor().selectedText();
    else if (auto *rich = qobject_cast<QTextEdit *>(widget)) text = rich->textCursor().selectedText();
    else if (auto *line = qobject_cast<QLineEdit *>(widget)) text = line->selectedText();
    return text.replace(QChar(0x2029), u'\n');
}

} // namespace

QString dictionary_path(const BookTextWindow *viewer) {
    const BookEditorSettings *settings = viewer ? viewer->viewer.settings_manager : nullptr;
    return ocr_dictionary::dictionary_path(settings ? settings->config_file() : QString());
}

QString viewer_book_id(const BookTextWindow *viewer) {
    if (!viewer || !viewer->book_id) return {};
    return QString::number(*viewer->book_id);
}

QString journal_path(const BookTextWindow *viewer, int page, const QString &language) {
    return ocr_page_journal_path(dictionary_path(viewer), viewer_book_id(viewer), page, language);
}

// Editing through a cursor keeps the undo history, which setPlainText() would clear. The edit
// block joins the removal and the insertion, so one undo brings the old text back instead of
// stopping at an empty page.
void replace_editor(QPlainTextEdit *editor, const QString &text) {
    QTextCursor cursor(editor->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.insertText(text);
    cursor.endEditBlock();
}

// The callbacks may run after the editor is gone: the guard then makes reading give an empty
// string and writing do nothing. Book id, page and journal path are fixed at the time of the call,
// so a window that later moves to another page does not redirect them.
OcrContext editor_context(BookTextWindow *viewer, QPlainTextEdit *editor, const QString &language, int page) {
    QPointer<QPlainTextEdit> guard(editor);
    QPointer<BookTextWindow> owner(viewer);
    OcrContext context;
    context.book_id = viewer_book_id(viewer);
    context.language = language;
    context.page = page;
    context.source = [guard] {
        QString text = guard ? guard->toPlainText() : QString();
        // One trailing newline goes, not all of them: "а\n\n" is read as "а\n".
        if (text.endsWith(u'\n')) text.chop(1);
        return text;
    };
    context.write = [guard](const QString &text) {
        if (guard) replace_editor(guard, text);
    };
    context.selection = [guard] { return guard ? selected_text(guard) : QString(); };
    context.journal_path = journal_path(viewer, page, language);
    const std::optional<qint64> book = viewer ? viewer->book_id : std::nullopt;
    context.book_source = [book, language] { return book ? book_source(*book, language) : QString(); };
    return context;
}

ReviewDialog *review_editor(QWidget *parent, BookTextWindow *viewer, QPlainTextEdit *editor, const QString &language,
                            int page, bool apply_auto) {
    const QString path = dictionary_path(viewer);
    const QString history = journal_path(viewer, page, language);
    const OcrContext context = editor_context(viewer, editor, language, page);
    QString source = context.source();
    if (apply_auto) {
        // If the rules throw here, the editor still has its old text and no review has been
        // created.
        const QString changed = automatic(source, path, context.book_id, language, history, page);
        // Unchanged text is not rewritten, which keeps an idle step out of the undo history.
        // Changed text goes to the editor and the review alike, so both start from the same
        // content.
        if (changed != source) {
            replace_editor(editor, changed);
            source = changed;
        }
    }
    auto *review = new ReviewDialog(parent, path, context.book_id, language, source, context.source, context.write,
                                    page, history);
    review->show();
    return review;
}

QMenu *selection_menu(QWidget *widget, OcrRuleTarget target) {
    // A widget that already has a menu gets it back and the new target is dropped, so the first
    // target stays in force.
    if (auto *existing = widget->property(MENU_PROPERTY).value<QMenu *>()) return existing;
    auto *menu = new QMenu(widget);
    menu->setTearOffEnabled(false);
    QAction *copy = menu->addAction(QStringLiteral("Копировать"));
    menu->addSeparator();
    QAction *add = menu->addAction(QStringLiteral("Добавить в словарь OCR…"));
    widget->setProperty(MENU_PROPERTY, QVariant::fromValue(menu));
    QObject::connect(copy, &QAction::triggered, menu,
                     [menu] { QGuiApplication::clipboard()->setText(captured_selection(menu)); });
    QObject::connect(add, &QAction::triggered, menu, [menu, widget, target = std::move(target)] {
        const QString captured = captured_selection(menu);
        if (captured.isEmpty()) return;
        QWidget *top = widget->window();
        // The target's functions run inside the guard too, so an error from them is shown in the
        // box instead of leaving the slot.
        guarded(top, [&] {
            add_rule(top, target.dictionary_path ? target.dictionary_path() : QString(),
                     target.book_id ? target.book_id() : QString(),
                     target.language ? target.language() : QStringLiteral("ru"), captured);
        });
    });
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, menu,
                     [menu, widget](const QPoint &at) { open_selection_menu(menu, widget->mapToGlobal(at)); });
    return menu;
}

QMenu *selection_menu(QWidget *widget, BookTextWindow *viewer, std::function<QString()> language,
                      std::function<QString()> book_id) {
    QPointer<BookTextWindow> owner(viewer);
    OcrRuleTarget target;
    // A destroyed window leaves the pointer null, which dictionary_path() and viewer_book_id()
    // accept.
    target.dictionary_path = [owner] { return dictionary_path(owner); };
    target.book_id = book_id ? std::move(book_id) : std::function<QString()>([owner] { return viewer_book_id(owner); });
    target.language = std::move(language);
    return selection_menu(widget, std::move(target));
}

QString captured_selection(const QMenu *menu) { return menu->property(CAPTURED_PROPERTY).toString(); }

void open_selection_menu(QMenu *menu, const QPoint &global) {
    // The selection is taken before the menu takes the focus (read-only widgets lose it then).
    const QString captured = selected_text(menu->parentWidget());
    menu->setProperty(CAPTURED_PROPERTY, captured);
    for (QAction *a : menu->actions())
        if (!a->isSeparator()) a->setEnabled(!captured.isEmpty());
    menu->popup(global);
}

} // namespace eklo::book
