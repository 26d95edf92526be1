#pragma once
// Caption placement in page text: captions inside their diagram token ("@DIAGRAM3:Диа. 5@") or
// after an empty one ("@DIAGRAM3:@Диа. 5"), short titles kept with their caption, long
// explanations moved out of it, wrapped mentions joined, and a styled caption given a line of its
// own. Pure text-to-text functions; the scope (a diagram profile scope) decides what a caption is,
// the book scope of the default profile when none is given.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace eklo::book::editor::caption_placement {

inline constexpr int DEFAULT_TITLE_LIMIT = 40;
using Scope = std::optional<QJsonObject>;

QString move_captions_outside_tokens(const QString &text);
QString keep_first_diagram_link(const QString &text);
// ValueError for a negative limit.
QString limit_diagram_caption_titles(const QString &text, const Scope &scope = std::nullopt,
                                     int title_limit = DEFAULT_TITLE_LIMIT);
QString join_move_caption_titles(const QString &text, const Scope &scope = std::nullopt,
                                 int title_limit = DEFAULT_TITLE_LIMIT);
QString format_caption_placement(const QString &text, bool outside, const Scope &scope = std::nullopt,
                                 int title_limit = DEFAULT_TITLE_LIMIT);
QString limit_external_caption_titles(const QString &text, const Scope &scope = std::nullopt,
                                      int title_limit = DEFAULT_TITLE_LIMIT);
QString join_wrapped_diagram_references(const QString &text, const Scope &scope = std::nullopt);
QString caption_line_breaks(const QString &text, const Scope &scope = std::nullopt, bool join_titles = true);

// A title limit typed as text: a whole number >= 0, else ValueError with the editor's message.
int parse_title_limit(const QString &value);

} // namespace eklo::book::editor::caption_placement
