#pragma once
// The Go symbol keyboards: the palette of the book text editor (move symbols, stones, mark tokens
// and board labels, with its two settings), the text window's keyboard window that inserts into
// the open edit dialog, and the stand-alone keyboard that inserts into a field its caller chooses.
#include <QString>
#include <functional>

class QWidget;

namespace eklo::toolkit {
class TopWindow;
}

namespace eklo::book {

class BookEditorSettings;
class BookTextWindow;

// The label token of one letter: with Shift the upper-case letter in "**", else "«a»" or "**a**".
QString go_label_token(QChar letter, bool shift, bool quote_lower);

// Fills `body` (its earlier content is removed) with the palette; each button calls
// `insert_value(text)`, "Close" calls `close_command()`. The check boxes store
// "book_text_go_keyboard_shift" and "book_text_go_keyboard_quote_lower" and rebuild the palette.
void populate_go_keyboard(QWidget *body, BookEditorSettings *settings,
                          std::function<void(const QString &)> insert_value, std::function<void()> close_command);

// The text window's one keyboard: raised when open, else made ("Go Symbols").
toolkit::TopWindow *open_go_keyboard(BookTextWindow *window);

inline const QString OCR_RULE_KEYBOARD_HINT = QStringLiteral("Символы вставляются в выбранное поле правила OCR.");

// The stand-alone keyboard over `parent`, holding the input grab until closed; closing gives the
// grab back to the window that held it when that window still exists.
toolkit::TopWindow *open_keyboard(QWidget *parent, std::function<void(const QString &)> insert,
                                  const QString &hint = OCR_RULE_KEYBOARD_HINT);

} // namespace eklo::book
