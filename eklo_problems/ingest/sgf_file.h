#pragma once
// The one decoder of problem SGF files: the suite's SGF charset rule (a byte-order mark, else the
// root's CA, else UTF-8, else ISO-8859-1) turns the bytes into Unicode text whose declaration says
// CA[UTF-8], with a guess of the texts' language from the charset. Undeclared bytes that cannot be
// Latin-script text (four bytes above ASCII in a row) are tried as GB18030 (two ideographs at
// least) and windows-1251 first; a declaration that is unknown or false to the bytes is passed
// over (UTF-8, else windows-1251 for such bytes, else ISO-8859-1). Decoding always yields a text.
#include <QByteArray>
#include <QString>

namespace eklo::problems {

struct DecodedSgf {
    QString text;            // the declaration rewritten to CA[UTF-8] (or inserted after "(;")
    QString source_encoding; // the declared name in lower case, or "utf-8", "utf-16le", "gb18030", "cp1251", "latin-1"
    QString language_code;   // "zh", "ja", "ko" or "en"
    bool operator==(const DecodedSgf &) const = default;
};

// "zh" for the Chinese labels, "ja" for the Japanese, "ko" for the Korean ones, else "en".
QString language_for_encoding(const QString &label);

DecodedSgf decode_sgf_bytes(const QByteArray &data);
// Every byte of the file, decoded; FileNotFoundError / OSError when it cannot be read.
DecodedSgf read_sgf_file(const QString &path);

} // namespace eklo::problems
