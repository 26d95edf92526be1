#include "eklo_shared/sgf/sgf_charset.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <type_traits>
#include <utility>

namespace eklo::shared {

namespace {

using eklo::core::ValueError;

// Strict decoding through Qt's own codecs; nullopt-like flag on invalid input.
bool decode_qt(QStringConverter::Encoding encoding, QByteArrayView bytes, QString &out) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    out = decoder.decode(bytes);
    // Qt's UTF-16 decoder lets unpaired surrogates through: such text is not valid either.
    return !decoder.hasError() && out.isValidUtf16();
}

// UTF-8 with each ill-formed sequence read as one U+FFFD: the longest start of a well-formed
// sequence counts as one ("\xE5\x9B" cut before its last byte is one character lost), any other
// byte as one. `broken` counts them.
QString decode_utf8_replacing(QByteArrayView bytes, qsizetype &broken) {
    QString out;
    out.reserve(bytes.size());
    broken = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out += QChar(lead);
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        qsizetype k = i + 1;
        for (int b = 1; b < length && k < n; ++b, ++k) {
            const unsigned char c = p[k];
            if (c < (b == 1 ? low : 0x80) || c > (b == 1 ? high : 0xBF)) break;
            code = (code << 6) | (c & 0x3F);
        }
        if (length > 0 && k - i == length) {
            out += QString::fromUcs4(&code, 1);
        } else {
            out += QChar::ReplacementCharacter;
            ++broken;
        }
        i = length > 0 ? k : i + 1;
    }
    return out;
}

// Declared UTF-8 with a slip (a name cut in the middle of a character by a server): each broken
// sequence reads as U+FFFD when the text's well-formed characters beyond ASCII outnumber the broken
// sequences. Bytes mostly not UTF-8 are another charset misdeclared and stay refused, rather than
// turning into a row of replacement characters.
bool decode_utf8_with_slips(QByteArrayView bytes, QString &out) {
    qsizetype broken = 0;
    QString text = decode_utf8_replacing(bytes, broken);
    qsizetype beyond_ascii = -broken;
    for (const QChar c : std::as_const(text)) beyond_ascii += c.unicode() > 0x7F && !c.isLowSurrogate();
    if (broken == 0 || beyond_ascii <= broken) return false;
    out = std::move(text);
    return true;
}

// Decoding through glibc's iconv for the legacy charsets (cp1251, GB2312, Shift_JIS, EUC-KR ...).
// Returns false for an unknown charset (known = false) or bytes that are not valid in it.
bool decode_iconv(const QByteArray &charset, QByteArrayView bytes, QString &out, bool &known) {
    iconv_t cd = iconv_open("UTF-8", charset.constData());
    known = cd != reinterpret_cast<iconv_t>(-1);
    if (!known) return false;
    QByteArray result(bytes.size() * 4 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.data());
    size_t in_left = static_cast<size_t>(bytes.size());
    char *out_ptr = result.data();
    size_t out_left = static_cast<size_t>(result.size());
    bool ok = true;
    while (in_left > 0) {
        if (iconv(cd, &in, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) {
            const qsizetype used = out_ptr - result.data();
            result.resize(result.size() * 2);
            out_ptr = result.data() + used;
            out_left = static_cast<size_t>(result.size() - used);
            continue;
        }
        ok = false; // EILSEQ or EINVAL: an invalid or incomplete sequence
        break;
    }
    if (ok && iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == static_cast<size_t>(-1)) ok = false;
    iconv_close(cd);
    if (!ok) return false;
    result.truncate(out_ptr - result.data());
    out = QString::fromUtf8(result);
    return true;
}

// The charset name iconv should use for an SGF CA value; supersets for the names that files often
// use for their larger Windows forms.
QByteArray iconv_name(const QString &declared) {
    const QString n = declared.trimmed().toUpper().remove(u'_');
    if (n == "GB2312" || n == "GBK" || n == "EUC-CN" || n == "EUCCN" || n == "CP936") return "GB18030";
    if (n == "EUC-KR" || n == "EUCKR" || n == "KSC5601" || n == "KSC5601-1987") return "CP949";
    if (n == "SHIFT-JIS" || n == "SHIFTJIS" || n == "SJIS" || n == "MS932" || n == "WINDOWS-31J") return "CP932";
    if (n.startsWith("WINDOWS-")) return ("CP" + n.mid(8)).toLatin1();
    return declared.trimmed().toLatin1();
}

} // namespace

QString decode_windows_1252(QByteArrayView bytes) {
    static const char16_t HIGH[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out = QString::fromLatin1(bytes);
    for (QChar &c : out) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9F) c = QChar(HIGH[c.unicode() - 0x80]);
    }
    return out;
}

namespace {

// The root node in the text (ASCII scan): where its properties start and end, and where the value of
// its CA stands ({-1, -1} without one). No root: start -1.
struct RootSpan {
    qsizetype start = -1;
    qsizetype end = -1;
    qsizetype ca_from = -1;
    qsizetype ca_to = -1;
};

template <class Text>
RootSpan root_span(const Text &text) {
    const qsizetype n = text.size();
    auto at = [&](qsizetype k) -> char16_t {
        if constexpr (std::is_same_v<Text, QByteArray>) return static_cast<unsigned char>(text[k]);
        else return text[k].unicode();
    };
    auto upper = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    auto letter = [&](char16_t c) { return upper(c) || (c >= u'a' && c <= u'z'); };
    auto past_value = [&](qsizetype k) { // k at "["
        for (++k; k < n && at(k) != u']'; k += at(k) == u'\\' ? 2 : 1) {
        }
        return qMin(k + 1, n);
    };
    RootSpan out;
    qsizetype i = 0;
    bool leading_nodes = false;
    if constexpr (std::is_same_v<Text, QByteArray>) leading_nodes = sgf_reads_leading_nodes(QByteArrayView(text));
    else leading_nodes = sgf_reads_leading_nodes(QStringView(text));
    if (leading_nodes) {
        // Nodes before any game tree, as the reader reads them: the root is the first node.
        const qsizetype bracket = text.indexOf('[');
        for (qsizetype k = 0; k < bracket; ++k) {
            if (at(k) == u';') i = k + 1;
        }
    } else {
        qsizetype paren = 0;
        while (paren < n && at(paren) != u'(') paren = at(paren) == u'[' ? past_value(paren) : paren + 1;
        if (paren >= n) return out;
        for (i = paren + 1; i < n && at(i) != u';'; ++i) {
            if (at(i) == u'[' || at(i) == u')') return out;
        }
        ++i;
    }
    out.start = qMin(i, n);
    for (; i < n;) {
        const char16_t c = at(i);
        if (c == u';' || c == u'(' || c == u')') break;
        if (c == u'[') {
            i = past_value(i);
            continue;
        }
        if (letter(c)) {
            QString name;
            while (i < n && letter(at(i))) {
                if (upper(at(i))) name += QChar(at(i));
                ++i;
            }
            while (i < n && (at(i) == u' ' || at(i) == u'\n' || at(i) == u'\r' || at(i) == u'\t')) ++i;
            if (name == u"CA" && i < n && at(i) == u'[' && out.ca_from < 0) {
                out.ca_from = i + 1;
                out.ca_to = out.ca_from;
                while (out.ca_to < n && at(out.ca_to) != u']') ++out.ca_to;
            }
            continue;
        }
        ++i;
    }
    out.end = qMin(i, n);
    return out;
}

} // namespace

QString sgf_declared_charset(const QByteArray &bytes) {
    const RootSpan root = root_span(bytes);
    if (root.ca_from < 0) return QString();
    return QString::fromLatin1(bytes.mid(root.ca_from, root.ca_to - root.ca_from)).trimmed();
}

QString with_utf8_charset(const QString &sgf) {
    const RootSpan root = root_span(sgf);
    if (root.start < 0) return sgf;
    if (root.ca_from < 0) {
        // Without a declaration the text would read as Latin-1 elsewhere once written as UTF-8.
        const bool ascii = std::all_of(sgf.begin(), sgf.end(), [](QChar c) { return c.unicode() < 128; });
        if (ascii) return sgf;
        QString out = sgf;
        out.insert(root.end, QStringLiteral("CA[UTF-8]"));
        return out;
    }
    if (QStringView(sgf).mid(root.ca_from, root.ca_to - root.ca_from) == u"UTF-8") return sgf;
    QString out = sgf;
    out.replace(root.ca_from, root.ca_to - root.ca_from, QStringLiteral("UTF-8"));
    return out;
}

DecodedSgf decode_sgf_bytes(const QByteArray &bytes) {
    DecodedSgf out;
    QByteArrayView body(bytes);
    // Byte-order marks decide before any declaration.
    if (body.startsWith("\xEF\xBB\xBF")) {
        out.charset = QStringLiteral("UTF-8");
        if (!decode_qt(QStringConverter::Utf8, body.sliced(3), out.text) &&
            !decode_utf8_with_slips(body.sliced(3), out.text))
            throw ValueError(QStringLiteral("SGF text is not valid UTF-8"));
        return out;
    }
    struct Bom {
        const char *bytes;
        int size;
        QStringConverter::Encoding encoding;
        const char *name;
    };
    static const Bom BOMS[] = {
        {"\xFF\xFE\x00\x00", 4, QStringConverter::Utf32LE, "UTF-32LE"},
        {"\x00\x00\xFE\xFF", 4, QStringConverter::Utf32BE, "UTF-32BE"},
        {"\xFF\xFE", 2, QStringConverter::Utf16LE, "UTF-16LE"},
        {"\xFE\xFF", 2, QStringConverter::Utf16BE, "UTF-16BE"},
    };
    for (const Bom &bom : BOMS) {
        if (body.startsWith(QByteArrayView(bom.bytes, bom.size))) {
            out.charset = QString::fromLatin1(bom.name);
            if (!decode_qt(bom.encoding, body.sliced(bom.size), out.text))
                throw ValueError(QStringLiteral("SGF text is not valid %1").arg(out.charset));
            return out;
        }
    }

    const QString declared = sgf_declared_charset(bytes);
    const QString upper = declared.toUpper().remove(u'-').remove(u'_');
    if (declared.isEmpty()) {
        if (decode_qt(QStringConverter::Utf8, body, out.text)) {
            out.charset = QStringLiteral("UTF-8");
        } else {
            out.charset = QStringLiteral("windows-1252");
            out.text = decode_windows_1252(body);
        }
        return out;
    }
    out.charset = declared;
    if (upper == "UTF8") {
        if (!decode_qt(QStringConverter::Utf8, body, out.text) && !decode_utf8_with_slips(body, out.text))
            throw ValueError(QStringLiteral("SGF text is not valid %1").arg(declared));
        return out;
    }
    if (upper == "ISO88591" || upper == "LATIN1" || upper == "L1" || upper == "WINDOWS1252" || upper == "CP1252") {
        out.text = decode_windows_1252(body);
        return out;
    }
    bool known = false;
    if (decode_iconv(iconv_name(declared), body, out.text, known)) return out;
    if (!known) throw ValueError(QStringLiteral("Unknown SGF charset: %1").arg(declared));
    throw ValueError(QStringLiteral("SGF text is not valid %1").arg(declared));
}

std::optional<QString> decode_charset_strict(const QByteArray &charset, QByteArrayView bytes, bool *known) {
    const QByteArray upper = charset.toUpper();
    QString out;
    bool is_known = true;
    bool ok = false;
    if (upper == "UTF-8" || upper == "UTF8") ok = decode_qt(QStringConverter::Utf8, bytes, out);
    else if (upper == "ISO-8859-1" || upper == "LATIN1") {
        out = QString::fromLatin1(bytes);
        ok = true;
    } else ok = decode_iconv(charset, bytes, out, is_known);
    if (known) *known = is_known;
    if (!ok) return std::nullopt;
    return out;
}

QString read_sgf_file(const QString &path) { return decode_sgf_bytes(eklo::core::read_file_bytes(path)).text; }

void write_sgf_file(const QString &path, const QString &text) {
    eklo::core::write_file_atomic(path, with_utf8_charset(text).toUtf8());
}

} // namespace eklo::shared
