#pragma once
// The markup tools of the page editor: inline markup around the selection, paragraph prefixes on
// whole lines, removing markup and underlining, all as one edit of the editor.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QPlainTextEdit;
class QWidget;

namespace eklo::book {

// The line without its style marker ("[H2] ", "[D1] ", "[TOC3] "), heading marks and note mark,
// stripped at both ends.
QString strip_block_marker(const QString &line);

// With a selection, the snippet with the placeholder replaced by the selected text replaces it;
// without one the snippet is inserted and its placeholder selected.
void insert_markup(QPlainTextEdit *editor, const QString &snippet, const QString &placeholder = QString());
// Gives the cursor's line, or every selected line, the prefix; empty lines get the placeholder. With
// clear_words the lines lose their word formatting as well.
void apply_block_markup(QPlainTextEdit *editor, const QString &prefix, const QString &placeholder,
                        bool clear_words = false);
// The paragraph style id's prefix with the placeholder "Text" ("Body" removes any prefix).
void assign_style(QPlainTextEdit *editor, const QString &style_id, bool clear_words = false);
// The paragraph style of the cursor's line ("Body" without an editor).
QString current_line_style(const QPlainTextEdit *editor);
// In the selection only: heading marks of one to three "#" and emphasis of one to three "*" go.
void clear_markup(QPlainTextEdit *editor);
// "<u>text</u>" with "text" selected, or every non-empty selected line wrapped.
void underline_selection(QPlainTextEdit *editor);

// One more than the largest diagram token number between the start and the cursor; 1 without any.
int next_diagram_number(const QPlainTextEdit *editor);
// "pg" and the page at the cursor (over a selection).
void insert_page_link(QPlainTextEdit *editor, int page);
// The whole text through the automatic diagram styles of the book's profile (nothing: the
// defaults); true when the text changed.
bool auto_diagram_styles(QPlainTextEdit *editor, const std::optional<QVariantMap> &profile, int page);

// The diagram caption chooser of the "Dia" tool: a complete diagram token for the diagram number
// on the page, or nothing when the user cancels. The book editor installs it; while none is
// installed the tool says so in its error box.
using CaptionChooser = std::function<std::optional<QString>(QWidget *parent, int page, int number)>;
void install_caption_chooser(CaptionChooser chooser);
const CaptionChooser &caption_chooser();

// The "Diagram placement…" dialog of the text window: the window, its book and page, and the rebuild of
// its inline pages after a change. The book editor installs it; while none is installed the button
// says the tool is not built yet.
using PlacementOpener =
    std::function<void(QWidget *owner, std::optional<qint64> book_id, int page, std::function<void()> rebuild)>;
void install_placement_opener(PlacementOpener opener);
const PlacementOpener &placement_opener();

} // namespace eklo::book
