/*
 * Turns a player name into a comparison key and tells its script from the code points in it.
 * east_asian_name_key() sends the text through steps whose order matters, the last of them using
 * the OpenCC converter that t2s() creates on first use and shares afterwards. Without the
 * converter a key is still returned, so keys made with and without it can differ for the same
 * name.
 */
#include "eklo_games_db/utils/player_name_normalization.h"

#include "eklo_games_db/utils/unicode_text.h"

#include <QList>

#include <opencc/SimpleConverter.hpp>

#include <memory>
#include <utility>

namespace eklo::games {

namespace {

// Maps to the traditional form because the later OpenCC step starts from it: 沢 becomes 澤 here and
// 泽 there, so the three spellings share one key.
constexpr std::pair<char16_t, char16_t> JAPANESE_TO_TRADITIONAL[] = {
    {u'頼', u'賴'}, {u'勲', u'勳'}, {u'沢', u'澤'}, {u'浜', u'濱'}, {u'辺', u'邊'}, {u'斎', u'齋'},
    {u'鉄', u'鐵'}, {u'桜', u'櫻'}, {u'竜', u'龍'}, {u'黒', u'黑'}, {u'広', u'廣'}, {u'発', u'發'},
    {u'児', u'兒'}, {u'関', u'關'}, {u'栄', u'榮'}, {u'円', u'圓'}, {u'塩', u'鹽'}, {u'礼', u'禮'},
    {u'歩', u'步'}, {u'気', u'氣'}, {u'寿', u'壽'}, {u'国', u'國'}, {u'会', u'會'}, {u'学', u'學'},
};

// Set up once; null when OpenCC cannot load its tables.
const opencc::SimpleConverter *t2s() {
    // A failed load is remembered as null and is not tried again while the program runs.
    static const std::unique_ptr<opencc::SimpleConverter> converter = []() -> std::unique_ptr<opencc::SimpleConverter> {
        try {
            return std::make_unique<opencc::SimpleConverter>("t2s.json");
        } catch (...) {
            return nullptr;
        }
    }();
    return converter.get();
}

bool in_range(const QString &text, char32_t low, char32_t high) {
    for (char32_t c : text.toUcs4()) {
        if (c >= low && c <= high) return true;
    }
    return false;
}

} // namespace

bool chinese_conversion_available() { return t2s() != nullptr; }

QString east_asian_name_key(const QString &name) {
    // NFKC has to come first: it turns a full-width "．" into the plain "." that the loop below
    // removes.
    QString s = nfkc(name);
    for (QChar &c : s) {
        for (const auto &[japanese, traditional] : JAPANESE_TO_TRADITIONAL) {
            if (c.unicode() == japanese) c = QChar(traditional);
        }
    }
    QString kept;
    kept.reserve(s.size());
    for (QChar c : s) {
        if (c.isSpace() || c == u'·' || c == u'・' || c == u'.' || c == u'-') continue;
        kept += c;
    }
    kept = full_case_fold(kept);
    if (const auto *converter = t2s()) {
        try {
            // When Convert() throws, the assignment does not happen and the unconverted key is
            // returned.
            kept = QString::fromStdString(converter->Convert(kept.toStdString()));
        } catch (...) {
        }
    }
    return kept;
}

bool contains_cjk(const QString &text) { return in_range(text, 0x3400, 0x9FFF); }

QString detect_name_language(const QString &name) {
    if (name.isEmpty()) return QStringLiteral("Player_Name");
    // The order decides for mixed names: hangul beside ideographs gives Korean, kana beside
    // ideographs Japanese. A Japanese name written in ideographs alone therefore counts as
    // Chinese.
    if (in_range(name, 0xAC00, 0xD7AF)) return QStringLiteral("Player_Name_KR");
    if (in_range(name, 0x3040, 0x30FF) || in_range(name, 0x31F0, 0x31FF)) return QStringLiteral("Player_Name_JP");
    if (in_range(name, 0x4E00, 0x9FFF)) return QStringLiteral("Player_Name_CN");
    return QStringLiteral("Player_Name");
}

} // namespace eklo::games
