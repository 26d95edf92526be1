#pragma once
// Decoding of outside text in a named charset and the cleaning every extracted text gets before
// it is stored.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace eklo::knowledge {

// The bytes in a charset iconv knows, each bad or cut sequence replaced by U+FFFD.
// ValueError "unknown encoding: <name>" for a charset iconv does not know.
QString decode_lenient(const QByteArray &charset, QByteArrayView bytes);
// The same, but nullopt instead of an error for an unknown charset.
std::optional<QString> try_decode_lenient(const QByteArray &charset, QByteArrayView bytes);

bool is_valid_utf8(QByteArrayView bytes);

// Text as it is stored: no NUL or other C0 control but tab and line ends (the ones that break
// lines become a space, the rest go), no soft hyphen and no zero-width space, word joiner or
// stray byte-order mark, so a search for a word finds it. PostgreSQL text cannot hold NUL at all.
QString clean_stored_text(const QString &text);

} // namespace eklo::knowledge
