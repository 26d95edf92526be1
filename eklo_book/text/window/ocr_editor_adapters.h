#pragma once
// The OCR dictionary over the book text window's page texts: the journal of a page, the rewrite
// of a page editor as one undo step, an editor's OCR context, the review of one editor and the
// right-click menu that turns a selection into a rule.
#include "eklo_book/text/ocr_context.h"

#include <QPoint>
#include <QString>
#include <functional>

class QMenu;
class QPlainTextEdit;
class QWidget;

namespace eklo::book {

class BookTextWindow;
class ReviewDialog;

// "book_text_autoreplace.json" beside the window's settings file.
QString dictionary_path(const BookTextWindow *viewer);
QString journal_path(const BookTextWindow *viewer, int page, const QString &language);
QString viewer_book_id(const BookTextWindow *viewer);

// The whole content replaced as one step of the editor's own undo.
void replace_editor(QPlainTextEdit *editor, const QString &text);

OcrContext editor_context(BookTextWindow *viewer, QPlainTextEdit *editor, const QString &language, int page);

// The review over one editor; with `apply_auto` the book's automatic rules are applied first.
// Errors of the rules reach the caller.
ReviewDialog *review_editor(QWidget *parent, BookTextWindow *viewer, QPlainTextEdit *editor, const QString &language,
                            int page, bool apply_auto = false);

// Where the selection menu's new rule goes, each asked when the rule is added: the dictionary
// file, the book id and the language ("ru" without a function).
struct OcrRuleTarget {
    std::function<QString()> dictionary_path;
    std::function<QString()> book_id;
    std::function<QString()> language;
};

// The one right-click menu of a text widget: "Копировать" and "Добавить в словарь OCR…" over the
// selection captured as the menu opens. A second call on the widget gives the menu made first.
QMenu *selection_menu(QWidget *widget, OcrRuleTarget target);
// Over the window's dictionary; the book id is the window's unless `book_id` is given.
QMenu *selection_menu(QWidget *widget, BookTextWindow *viewer, std::function<QString()> language,
                      std::function<QString()> book_id = {});
// The selection captured when the menu last opened (tests open it without a pointer).
QString captured_selection(const QMenu *menu);
void open_selection_menu(QMenu *menu, const QPoint &global);

} // namespace eklo::book
