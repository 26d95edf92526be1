#include "eklo_problems/ingest/sgf_file.h"

#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <QStringDecoder>

#include <array>
#include <optional>
#include <utility>

namespace eklo::problems {

namespace {

constexpr qsizetype DECLARATION_WINDOW = 4096;

struct Candidate {
    QString label;
    QByteArray charset;
};

// Where the first "CA[...]" (letters in either case, at least one byte inside) begins and ends.
template <class Text, class At>
std::optional<std::pair<qsizetype, qsizetype>> first_declaration(const Text &text, qsizetype limit, At at) {
    const qsizetype n = std::min<qsizetype>(text.size(), limit);
    for (qsizetype i = 0; i + 3 < n; ++i) {
        const auto c = at(text, i), a = at(text, i + 1);
        if ((c != 'C' && c != 'c') || (a != 'A' && a != 'a') || at(text, i + 2) != '[') continue;
        qsizetype end = i + 3;
        while (end < n && at(text, end) != ']') ++end;
        if (end < n && end > i + 3) return std::pair{i, end + 1};
    }
    return std::nullopt;
}

char16_t byte_at(const QByteArray &b, qsizetype i) { return static_cast<unsigned char>(b[i]); }
char16_t char_at(const QString &s, qsizetype i) { return s[i].unicode(); }

QByteArray charset_for(const QString &declared) {
    static const std::array<std::pair<const char *, const char *>, 13> TABLE = {{
        {"utf8", "UTF-8"},
        {"utf-8", "UTF-8"},
        {"gb2312", "GB18030"},
        {"gbk", "GB18030"},
        {"gb18030", "GB18030"},
        {"big5", "BIG5"},
        // The Windows forms are supersets that decode every valid file of the plain set alike.
        {"shift_jis", "CP932"},
        {"sjis", "CP932"},
        {"euc-jp", "EUC-JP"},
        {"euc_kr", "CP949"},
        {"euc-kr", "CP949"},
        {"windows-1251", "CP1251"},
        {"cp1251", "CP1251"},
    }};
    for (const auto &[name, charset] : TABLE) {
        if (declared == QLatin1String(name)) return charset;
    }
    if (declared == u"iso-8859-1" || declared == u"latin1") return "ISO-8859-1";
    // Only a plain charset name reaches iconv: no "//" conversion suffixes that change its rules.
    for (const QChar c : declared) {
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' || c == u':')) return {};
    }
    return declared.toLatin1();
}

// The byte-order marks of UTF-16, which no CA scan over bytes can read.
std::optional<DecodedSgf> decode_utf16(const QByteArray &data) {
    const bool le = data.startsWith("\xFF\xFE"), be = data.startsWith("\xFE\xFF");
    if (!le && !be) return std::nullopt;
    QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data).sliced(2));
    if (decoder.hasError()) return std::nullopt;
    return DecodedSgf{text, le ? QStringLiteral("utf-16le") : QStringLiteral("utf-16be"), QStringLiteral("en")};
}

int ideographs(const QString &text, int enough) {
    int count = 0;
    for (qsizetype i = 0; i < text.size() && count < enough; ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size()) c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)) ++count;
    }
    return count;
}

QString declared_as_utf8(QString text, bool declared, const QByteArray &data) {
    if (declared) {
        if (const auto span = first_declaration(text, text.size(), char_at))
            text.replace(span->first, span->second - span->first, QStringLiteral("CA[UTF-8]"));
        return text;
    }
    // A root CA beyond the scanned window is rewritten where it stands, never doubled.
    if (!shared::sgf_declared_charset(data).isEmpty()) return shared::with_utf8_charset(text);
    const qsizetype start = text.indexOf(QStringLiteral("(;"));
    if (start >= 0) text.insert(start + 2, QStringLiteral("CA[UTF-8]"));
    return text;
}

} // namespace

QString language_for_encoding(const QString &label) {
    static const QStringList ZH{"gbk", "big5", "gb2312", "gb18030"}, JA{"sjis", "shift_jis", "euc-jp"},
        KO{"euc_kr", "euc-kr"};
    if (ZH.contains(label)) return QStringLiteral("zh");
    if (JA.contains(label)) return QStringLiteral("ja");
    if (KO.contains(label)) return QStringLiteral("ko");
    return QStringLiteral("en");
}

DecodedSgf decode_sgf_bytes(const QByteArray &data) {
    if (auto utf16 = decode_utf16(data)) {
        utf16->text = declared_as_utf8(utf16->text, false, utf16->text.toUtf8());
        return *utf16;
    }
    QString declared;
    if (const auto span = first_declaration(data, DECLARATION_WINDOW, byte_at)) {
        QByteArray ascii;
        for (qsizetype i = span->first + 3; i < span->second - 1; ++i) {
            if (static_cast<unsigned char>(data[i]) < 0x80) ascii += data[i];
        }
        declared = QString::fromLatin1(ascii).trimmed().toLower();
    }
    const bool has_declaration = !declared.isEmpty();
    std::vector<Candidate> candidates;
    if (has_declaration) candidates.push_back({declared, charset_for(declared)});
    candidates.push_back({QStringLiteral("utf-8"), "UTF-8"});
    if (!has_declaration) candidates.push_back({QStringLiteral("gb18030"), "GB18030"});
    candidates.push_back({QStringLiteral("cp1251"), "CP1251"});
    candidates.push_back({QStringLiteral("latin-1"), "ISO-8859-1"});

    QList<QByteArray> tried;
    for (const Candidate &candidate : candidates) {
        const QByteArray charset = candidate.charset.toUpper();
        if (tried.contains(charset)) continue;
        tried << charset;
        QByteArrayView bytes(data);
        if (charset == "UTF-8" && bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
        if (charset.isEmpty()) continue;
        std::optional<QString> text = shared::decode_charset_strict(charset, bytes);
        if (!text) continue;
        if (!has_declaration && charset == "GB18030" && ideographs(*text, 2) < 2) continue;
        return {declared_as_utf8(*text, has_declaration, data), candidate.label,
                language_for_encoding(candidate.label)};
    }
    // Not reached: ISO-8859-1 decodes every byte sequence.
    return {QString::fromLatin1(data), QStringLiteral("latin-1"), QStringLiteral("en")};
}

DecodedSgf read_sgf_file(const QString &path) { return decode_sgf_bytes(core::read_file_bytes(path)); }

} // namespace eklo::problems
