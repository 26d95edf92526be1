#pragma once
// An SGF file read as text by the charset it declares. For now: the root's CA (looked for in the
// first 4096 bytes), else UTF-8; anything else is refused with a clear error.
#include <QString>

namespace eklo::problems {

struct SgfFileText {
    QString text; // with CA[UTF-8] when the file declared a charset
    QString source_encoding;
    QString language_code; // "" when the charset says nothing about the language
};

// FileNotFoundError / OSError from reading; ValueError "Cannot decode SGF file <path>: <reason>".
SgfFileText read_sgf_file(const QString &path);

} // namespace eklo::problems
