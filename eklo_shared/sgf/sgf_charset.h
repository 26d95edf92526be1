#pragma once
// SGF files as bytes: the charset comes from a byte-order mark, else from the root's CA, else the
// text is UTF-8 when it is valid UTF-8 and Latin-1 (the SGF default) otherwise. Latin-1, declared
// or not, is read as Windows-1252 (its bytes 0x80-0x9F are quotes, dashes, the euro sign rather
// than invisible controls), as browsers and other SGF readers do. Text that is not valid in its
// charset is refused with a ValueError, with one exception: UTF-8 (declared or marked) with a few
// broken sequences among more well-formed characters beyond ASCII reads each broken sequence as
// U+FFFD.
#include <QByteArray>
#include <QString>

#include <optional>

namespace eklo::shared {

struct DecodedSgf {
    QString text;
    QString charset; // the charset used, as named by CA or "UTF-8", "UTF-16LE", "windows-1252", ...
};

// The CA value of the root node found in the raw bytes (ASCII scan), or an empty text.
QString sgf_declared_charset(const QByteArray &bytes);

// ValueError "Unknown SGF charset: {name}" or "SGF text is not valid {charset}".
DecodedSgf decode_sgf_bytes(const QByteArray &bytes);

// Strict decoding in one named charset (Qt's codecs for UTF-8 and Latin-1, glibc's iconv for the
// rest): nullopt for bytes that are not valid in it (a sequence cut short included) or a charset
// nobody knows; `known` tells the two apart.
std::optional<QString> decode_charset_strict(const QByteArray &charset, QByteArrayView bytes, bool *known = nullptr);

// Latin-1 bytes as Windows-1252, as browsers and other SGF readers take them: 0x80-0x9F are
// printable characters (quotes, dashes, the euro sign), where ISO-8859-1 has invisible C1 controls
// that no file means. The five bytes Windows-1252 leaves free keep their Latin-1 meaning, so every
// byte decodes.
QString decode_windows_1252(QByteArrayView bytes);

// Reads and decodes a file; the errors of reading and of decode_sgf_bytes pass through.
QString read_sgf_file(const QString &path);
// The text with its root's CA value made "UTF-8", or CA[UTF-8] added at the end of a root without
// one when the text holds a character outside ASCII: what the text says once it is written as UTF-8
// bytes (undeclared, it would read as Latin-1).
QString with_utf8_charset(const QString &sgf);

// Writes the text as UTF-8 through the atomic writer, with its charset declared as with_utf8_charset
// does.
void write_sgf_file(const QString &path, const QString &text);

} // namespace eklo::shared
