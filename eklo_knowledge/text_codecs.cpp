/*
 * Turns bytes of a named charset into QString through iconv, checks UTF-8 strictly, and strips
 * characters unfit for storage. The two decoders share one loop and differ only in how they report
 * an unknown charset. The functions keep no state between calls.
 */
#include "eklo_knowledge/text_codecs.h"

#include "eklo_core/errors.h"

#include <cerrno>
#include <iconv.h>

namespace eklo::knowledge {

std::optional<QString> try_decode_lenient(const QByteArray &charset, QByteArrayView bytes) {
    iconv_t cd = iconv_open("UTF-16LE", charset.constData());
    if (cd == iconv_t(-1)) return std::nullopt;
    QString out;
    out.reserve(bytes.size());
    QByteArray buffer(16 * 1024, '\0');
    char *in = const_cast<char *>(bytes.data());
    size_t in_left = size_t(bytes.size());
    while (in_left > 0) {
        char *dst = buffer.data();
        size_t dst_left = size_t(buffer.size());
        const size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
        // Saved at once, because the QString work below may change errno before it is tested.
        const int error = errno;
        out += QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.constData()),
                                  qsizetype((buffer.size() - qsizetype(dst_left)) / 2));
        // E2BIG only means the output buffer is full, so the loop goes on with an empty one. Other
        // errors skip a byte: a trailing E2 82 in UTF-8 fails twice and gives two U+FFFD.
        if (rc == size_t(-1) && error != E2BIG) { // a bad or cut sequence: one replacement, one byte on
            out += QChar(0xFFFD);
            ++in;
            --in_left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

QString decode_lenient(const QByteArray &charset, QByteArrayView bytes) {
    if (auto text = try_decode_lenient(charset, bytes)) return *text;
    throw core::ValueError("unknown encoding: " + QString::fromLatin1(charset));
}

bool is_valid_utf8(QByteArrayView bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int follow = 0;
        char32_t code = 0, least = 0;
        if ((c & 0xE0) == 0xC0) follow = 1, code = c & 0x1F, least = 0x80;
        else if ((c & 0xF0) == 0xE0) follow = 2, code = c & 0x0F, least = 0x800;
        else if ((c & 0xF8) == 0xF0) follow = 3, code = c & 0x07, least = 0x10000;
        else return false;
        // The last continuation byte sits at i + follow, so a lone C2 at the end (0 + 1 >= 1) is
        // refused before reading past the data.
        if (i + follow >= n) return false;
        for (int k = 1; k <= follow; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms fail on `least`: C0 80 decodes to 0, below 0x80. Surrogates and values
        // past U+10FFFF fail too.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += follow + 1;
    }
    return true;
}

QString clean_stored_text(const QString &text) {
    const auto dropped = [](char16_t c) {
        return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0x00AD || c == 0x200B || c == 0x2060 ||
               c == 0xFEFF;
    };
    qsizetype first = 0;
    while (first < text.size() && !dropped(text[first].unicode())) ++first;
    // Text with nothing to drop is returned as it came, without being rebuilt.
    if (first == text.size()) return text;
    QString out = text.left(first);
    out.reserve(text.size());
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A form feed between two words becomes a space so that they stay apart, while a soft
        // hyphen vanishes and its word closes up.
        if (!dropped(c)) out += QChar(c);
        else if (c == u'\x0b' || c == u'\x0c' || (c >= u'\x1c' && c <= u'\x1e')) out += u' ';
    }
    return out;
}

} // namespace eklo::knowledge
