#pragma once
// Outside text on its way into the log or an account name: control characters, line breaks and
// direction overrides would let a client forge log lines or disguise a name.
#include <QString>

namespace eklo::server {

// True for C0/C1 controls, DEL, format characters (direction overrides, zero-width marks) and the
// Unicode line and paragraph separators.
bool is_control_character(char32_t c);
bool has_control_characters(const QString &text);

// The text with every such character written as "\xNN" or "\u{NNNN}" (and "\" as "\\"), cut to
// `max_length` characters first (0: no cut).
QString escape_for_log(const QString &text, qsizetype max_length = 0);

} // namespace eklo::server
