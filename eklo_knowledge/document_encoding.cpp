// The decoding of plain text and RTF files: UTF-8, UTF-16, UTF-8 with a few bad bytes, then the code
// page ICU's charset detector finds among those of the suite's languages and of Chinese, Japanese
// and Korean, Cyrillic text being Windows-1251 unless it is plainly KOI8-R or KOI8-U.
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/text_codecs.h"

#include <QChar>
#include <QStringDecoder>

#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <iconv.h>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace eklo::knowledge {

namespace {

std::optional<QString> decode_strict(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // Stateless: a sequence cut off at the end is an error, not input kept for later.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The bytes in a charset iconv knows, refusing the bytes the charset leaves undefined.
std::optional<QString> decode_charset(const char *name, const QByteArray &bytes) {
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
    char *in_ptr = const_cast<char *>(bytes.constData());
    size_t in_left = static_cast<size_t>(bytes.size());
    char *out_ptr = out.data();
    size_t out_left = static_cast<size_t>(out.size());
    const size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || in_left != 0) return std::nullopt;
    out.truncate(out.size() - static_cast<qsizetype>(out_left));
    return QString::fromUtf8(out);
}

// UTF-16 without a byte-order mark: NUL bytes (which no text in a code page holds) on one side of
// the code units only, and on that side, the high bytes, a few values that repeat (one script's
// block and the zero of spaces and punctuation), decoding to text without controls. Text in a code
// page with a stray NUL, and Windows-1251 of even length, stay what they are.
std::optional<QString> utf16_without_mark(const QByteArray &bytes) {
    if (bytes.size() < 4 || bytes.size() % 2 || !bytes.contains('\0')) return std::nullopt;
    const qsizetype units = bytes.size() / 2;
    qsizetype zero_even = 0, zero_odd = 0;
    std::set<unsigned char> high_even, high_odd;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto even = static_cast<unsigned char>(bytes[i]), odd = static_cast<unsigned char>(bytes[i + 1]);
        if (even == 0 && odd == 0) return std::nullopt;
        zero_even += even == 0;
        zero_odd += odd == 0;
        if (high_even.size() <= 4) high_even.insert(even);
        if (high_odd.size() <= 4) high_odd.insert(odd);
    }
    QStringConverter::Encoding encoding;
    const std::set<unsigned char> *high = nullptr;
    if (zero_odd > 0 && zero_even == 0) encoding = QStringConverter::Utf16LE, high = &high_odd;
    else if (zero_even > 0 && zero_odd == 0) encoding = QStringConverter::Utf16BE, high = &high_even;
    else return std::nullopt;
    if (high->size() > 4 || qsizetype(high->size()) >= units) return std::nullopt;
    auto text = decode_strict(encoding, bytes);
    if (!text) return std::nullopt;
    for (const QChar c : std::as_const(*text)) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f') || u == 0xFFFE || u == 0xFFFF ||
            c.category() == QChar::Other_NotAssigned || c.category() == QChar::Other_PrivateUse)
            return std::nullopt;
    }
    return text;
}

// UTF-8 but for a few bad bytes: its valid sequences beyond ASCII outnumber the bad bytes two to
// one. Text in a single-byte code page nearly never forms such sequences.
bool mostly_utf8(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype valid = 0, bad = 0;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int follow = (c & 0xE0) == 0xC0 && c >= 0xC2   ? 1
                           : (c & 0xF0) == 0xE0              ? 2
                           : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3
                                                             : -1;
        bool ok = follow > 0 && i + follow < n;
        for (int k = 1; ok && k <= follow; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        if (ok && is_valid_utf8(bytes.mid(i, follow + 1))) {
            ++valid;
            i += follow + 1;
        } else {
            ++bad;
            ++i;
        }
    }
    return valid > 0 && bad * 2 <= valid;
}

enum class Script { Cyrillic, Western, Cjk };

struct CodePage {
    const char *detected; // ICU's name
    const char *charset;  // iconv's
    const char *recorded; // the decoding name stored with the text
    Script script;
};

// The candidates: the code pages of the suite's languages, then those of Chinese, Japanese and
// Korean. ISO-8859-1 text reads the same in Windows-1252.
constexpr std::array CODE_PAGES{
    CodePage{"windows-1251", "CP1251", "cp1251", Script::Cyrillic},
    CodePage{"KOI8-R", "KOI8-R", "koi8-r", Script::Cyrillic},
    // ICU knows no KOI8-U: it is chosen by its shape, below.
    CodePage{"KOI8-U", "KOI8-U", "koi8-u", Script::Cyrillic},
    CodePage{"windows-1252", "CP1252", "cp1252", Script::Western},
    CodePage{"ISO-8859-1", "CP1252", "cp1252", Script::Western},
    CodePage{"Shift_JIS", "CP932", "cp932", Script::Cjk},
    CodePage{"GB18030", "GB18030", "gb18030", Script::Cjk},
    CodePage{"Big5", "BIG5", "big5", Script::Cjk},
    CodePage{"EUC-JP", "EUC-JP", "euc_jp", Script::Cjk},
    CodePage{"EUC-KR", "EUC-KR", "euc_kr", Script::Cjk},
};

struct Detected {
    const CodePage *page;
    int confidence; // 0 to 100
};

// ICU's matches among the candidates, most likely first. The first 64 KiB are enough to judge by.
std::vector<Detected> detect_code_pages(QByteArrayView sample) {
    std::vector<Detected> found;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector *)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status)) return found;
    ucsdet_setText(detector.get(), sample.data(), int32_t(sample.size()), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status)) return found;
    for (int32_t i = 0; i < count; ++i) {
        const char *name = ucsdet_getName(matches[i], &status);
        const int confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_FAILURE(status)) return found;
        for (const CodePage &page : CODE_PAGES)
            if (qstrcmp(page.detected, name) == 0) found.push_back({&page, confidence});
    }
    return found;
}

int confidence_of(const std::vector<Detected> &found, const char *detected) {
    for (const Detected &d : found)
        if (qstrcmp(d.page->detected, detected) == 0) return d.confidence;
    return 0;
}

// Letters of Windows-1251, KOI8-R and KOI8-U: the bytes from 0xC0 up, and Ё, Є, Ї, І, Ґ and theirs
// where each code page puts them.
bool is_cyrillic_letter(unsigned char b) {
    static constexpr unsigned char extra[] = {0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xAA, 0xAD, 0xAF,
                                              0xB2, 0xB3, 0xB4, 0xB6, 0xB7, 0xB8, 0xBA, 0xBD, 0xBF};
    return b >= 0xC0 || std::find(std::begin(extra), std::end(extra), b) != std::end(extra);
}

// Cyrillic text in a single-byte code page: its high letters stand in words of three or more,
// where the accented letters of Western text stand alone among ASCII ones.
bool looks_cyrillic(QByteArrayView sample) {
    qsizetype letters = 0, in_words = 0, run = 0;
    for (qsizetype i = 0; i <= sample.size(); ++i) {
        if (i < sample.size() && is_cyrillic_letter(static_cast<unsigned char>(sample[i]))) {
            ++run;
            continue;
        }
        letters += run;
        if (run >= 3) in_words += run;
        run = 0;
    }
    return letters >= 3 && in_words * 2 >= letters;
}

enum class Koi8 { None, Russian, Ukrainian };

// Of KOI8's shape: its small letters (0xC0 to 0xDF) outnumber its capitals, and no byte is one of
// its box-drawing signs (0x80 to 0xBF but ё and Ё, and in KOI8-U є, і, ї, ґ and their capitals),
// which Windows-1251 uses for Ukrainian letters and punctuation. Ukrainian when a letter of KOI8-U
// stands where KOI8-R has a sign.
Koi8 koi8_shape(QByteArrayView sample) {
    static constexpr unsigned char UKRAINIAN[] = {0xA4, 0xA6, 0xA7, 0xAD, 0xB4, 0xB6, 0xB7, 0xBD};
    qsizetype small = 0, capital = 0;
    bool ukrainian = false;
    for (const char ch : sample) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xC0 && b != 0xA3 && b != 0xB3) {
            if (std::find(std::begin(UKRAINIAN), std::end(UKRAINIAN), b) == std::end(UKRAINIAN)) return Koi8::None;
            ukrainian = true;
        }
        small += b >= 0xC0 && b < 0xE0;
        capital += b >= 0xE0;
    }
    if (small <= capital) return Koi8::None;
    return ukrainian ? Koi8::Ukrainian : Koi8::Russian;
}

// The code page of text that is neither UTF-8 nor UTF-16, when one fits: a CJK one that ICU is sure
// of, else Windows-1251 for Cyrillic text (KOI8-R when ICU prefers it and the bytes have its shape),
// else the Western code page ICU finds.
std::optional<std::pair<QString, QString>> decode_detected(const QByteArray &bytes) {
    const QByteArrayView sample = QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 64 * 1024));
    const std::vector<Detected> found = detect_code_pages(sample);
    const auto decoded = [&](const CodePage &page) -> std::optional<std::pair<QString, QString>> {
        if (auto text = decode_charset(page.charset, bytes))
            return std::pair{*text, QString::fromLatin1(page.recorded)};
        return std::nullopt;
    };
    for (const Detected &d : found)
        if (d.page->script == Script::Cjk && d.confidence >= 50)
            if (auto text = decoded(*d.page)) return text;
    if (looks_cyrillic(sample) || (!found.empty() && found.front().page->script == Script::Cyrillic)) {
        const Koi8 shape = koi8_shape(sample);
        // Windows-1251 holds no Ukrainian letter at those bytes, and its small letters are its
        // upper half: Ukrainian text of KOI8's shape is KOI8-U whatever ICU (which judges it as
        // Russian) prefers.
        if (shape == Koi8::Ukrainian)
            if (auto text = decoded(CODE_PAGES[2])) return text;
        if (shape == Koi8::Russian && confidence_of(found, "KOI8-R") > confidence_of(found, "windows-1251"))
            if (auto text = decoded(CODE_PAGES[1])) return text;
        if (auto text = decoded(CODE_PAGES[0])) return text;
    }
    for (const Detected &d : found)
        if (d.page->script == Script::Western && d.confidence > 10)
            if (auto text = decoded(*d.page)) return text;
    return std::nullopt;
}

} // namespace

std::pair<QString, QString> decode_document_text(const QByteArray &bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const auto order = bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        if (auto text = decode_strict(order, bytes)) return {*text, QStringLiteral("utf-16")};
    }
    // Before UTF-8: Cyrillic UTF-16 is all ASCII bytes to a UTF-8 decoder.
    if (auto text = utf16_without_mark(bytes)) return {*text, QStringLiteral("utf-16")};
    if (auto text = decode_strict(QStringConverter::Utf8, bytes)) return {*text, QStringLiteral("utf-8-sig")};
    if (mostly_utf8(bytes)) return {QString::fromUtf8(bytes), QStringLiteral("utf-8-replace")};
    if (auto detected = decode_detected(bytes)) return *detected;
    // Nothing detected: the suite's own code pages in turn.
    if (auto text = decode_charset("CP1251", bytes)) return {*text, QStringLiteral("cp1251")};
    if (auto text = decode_charset("CP1252", bytes)) return {*text, QStringLiteral("cp1252")};
    return {QString::fromUtf8(bytes), QStringLiteral("utf-8-replace")};
}

} // namespace eklo::knowledge
