#pragma once
// The one decoder of problem SGF files: bytes in any of the usual charsets (declared by CA or
// guessed) become Unicode text whose declaration says CA[UTF-8], with a guess of the texts'
// language from the charset. Decoding always yields a text (ISO-8859-1 takes every byte).
#include <QByteArray>
#include <QString>

namespace eklo::problems {

struct DecodedSgf {
    QString text;            // the declaration rewritten to CA[UTF-8] (or inserted after "(;")
    QString source_encoding; // the declared name in lower case, or "utf-8", "gb18030", "cp1251", "latin-1"
    QString language_code;   // "zh", "ja", "ko" or "en"
    bool operator==(const DecodedSgf &) const = default;
};

// "zh" for the Chinese labels, "ja" for the Japanese, "ko" for the Korean ones, else "en".
QString language_for_encoding(const QString &label);

DecodedSgf decode_sgf_bytes(const QByteArray &data);
// Every byte of the file, decoded; FileNotFoundError / OSError when it cannot be read.
DecodedSgf read_sgf_file(const QString &path);

} // namespace eklo::problems
