/*
 * Checks the bytes by hand, one sequence at a time, and decodes them only once the whole array has
 * passed, so a failure can name its exact position and reason.
 */
#include "eklo_core/utf8_text.h"

#include "eklo_core/errors.h"

#include <QStringDecoder>

namespace eklo::core {

QString utf8_decoding_error(const QByteArray &bytes) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    const auto report = [&](qsizetype at, const char *reason) {
        return QStringLiteral("'utf-8' codec can't decode byte 0x%1 in position %2: %3")
            .arg(b[at], 2, 16, QLatin1Char('0'))
            .arg(at)
            .arg(QLatin1String(reason));
    };
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        int extra = 0;
        // These bounds narrow the first continuation byte only. E0 80 80 would be an overlong
        // form, so E0 needs at least A0; ED A0 80 would be the surrogate U+D800, so ED stops at
        // 9F.
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            // Reached by a stray continuation byte, by C0 and C1, which could only start overlong
            // forms, and by F5 and above.
            return report(i, "invalid start byte");
        }
        for (int k = 1; k <= extra; ++k) {
            // Tested before the byte is read. The position reported is that of the lead byte: E2
            // 82 alone fails at 0, not 2.
            if (i + k >= n) return report(i, "unexpected end of data");
            const unsigned char next = b[i + k];
            const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (next < lo || next > hi) return report(i, "invalid continuation byte");
        }
        i += extra + 1;
    }
    return {};
}

QString decode_utf8_strict(const QByteArray &bytes) {
    if (const QString error = utf8_decoding_error(bytes); !error.isEmpty()) throw ValueError(error);
    // Without this flag the decoder would drop a leading EF BB BF.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

} // namespace eklo::core
