#include "eklo_problems/ingest/sgf_file.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <algorithm>
#include <utility>

namespace eklo::problems {

namespace {

// A CA value that names a charset plainly: no "//" conversion suffixes that change its rules.
bool plain_charset_name(const QString &declared) {
    return std::all_of(declared.begin(), declared.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' || c == u':' || c == u' ';
    });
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

// Latin-script languages written in Windows-1252 or ISO-8859-1 set their accented letters among ASCII ones: none
// needs four bytes above ASCII in a row (a guillemet, a no-break space and an accented letter are
// three), while nearly every Cyrillic word of windows-1251 and every two CJK characters of a
// double-byte code page do.
bool can_be_latin_text(QByteArrayView bytes) {
    int run = 0;
    for (const char c : bytes) {
        run = static_cast<unsigned char>(c) >= 0x80 ? run + 1 : 0;
        if (run >= 4) return false;
    }
    return true;
}

// Chinese text in GB2312 or GBK is mostly the common characters of GB2312's first level (lead bytes
// B0-D7) and its punctuation (A1-A3). Cyrillic in windows-1251 is mostly lower-case letters (E0-FF),
// which read as lead bytes are GB2312's rare second level or no GB2312 at all, so a Russian word
// that happens to decode as GB18030 is not taken for Chinese.
bool looks_like_common_chinese(QByteArrayView bytes) {
    int pairs = 0, common = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x81) continue;
        ++pairs;
        if ((lead >= 0xB0 && lead <= 0xD7) || (lead >= 0xA1 && lead <= 0xA3)) ++common;
        ++i;
    }
    return pairs > 0 && common * 10 >= pairs * 6;
}

// Bytes that are not UTF-8 and, when nothing usable was declared, read as Windows-1252 by the SGF
// charset rule: a Chinese (two ideographs at least, only when nothing was declared) or Russian code
// page is guessed only for bytes that cannot be Latin-script text.
// `latin` is the bytes' Windows-1252 text as the SGF charset code reads it.
std::pair<QString, QString> guessed_legacy_text(QByteArrayView bytes, const QString &latin, bool try_chinese) {
    if (!can_be_latin_text(bytes)) {
        if (try_chinese && looks_like_common_chinese(bytes)) {
            if (auto text = shared::decode_charset_strict("GB18030", bytes); text && ideographs(*text, 2) >= 2)
                return {*text, QStringLiteral("gb18030")};
        }
        if (auto text = shared::decode_charset_strict("CP1251", bytes)) return {*text, QStringLiteral("cp1251")};
    }
    return {latin, QStringLiteral("latin-1")};
}

QString declared_as_utf8(QString text, bool declared) {
    if (declared) return shared::with_utf8_charset(text);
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
    // The suite's charset rule (a byte-order mark, else the root's CA, else UTF-8, else Windows-1252)
    // decides; a declaration that is unknown, not plain or false to the bytes is passed over.
    const QString declared = shared::sgf_declared_charset(data);
    const bool has_declaration = !declared.isEmpty();
    if (!has_declaration || plain_charset_name(declared)) {
        try {
            const shared::DecodedSgf d = shared::decode_sgf_bytes(data);
            const QString charset = d.charset.toUpper();
            const bool unicode = charset == u"UTF-8" || charset.startsWith(u"UTF-16") || charset.startsWith(u"UTF-32");
            if (!has_declaration && !unicode) {
                auto [text, label] = guessed_legacy_text(QByteArrayView(data), d.text, true);
                return {declared_as_utf8(text, false), label, language_for_encoding(label)};
            }
            // The declared name, or the byte-order mark's, or "UTF-8".
            const QString label = d.charset.toLower();
            return {declared_as_utf8(d.text, has_declaration), label, language_for_encoding(label)};
        } catch (const core::ValueError &) {
        }
    }
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    if (auto text = shared::decode_charset_strict("UTF-8", bytes))
        return {declared_as_utf8(*text, true), QStringLiteral("utf-8"), QStringLiteral("en")};
    // A declaration that is unknown or false to the bytes falls back as if nothing were declared.
    auto [text, label] = guessed_legacy_text(bytes, shared::decode_windows_1252(bytes), false);
    return {declared_as_utf8(text, true), label, language_for_encoding(label)};
}

DecodedSgf read_sgf_file(const QString &path) { return decode_sgf_bytes(core::read_file_bytes(path)); }

} // namespace eklo::problems
