#pragma once
// Comparison keys of player names written in Latin, Japanese, Chinese or Korean script.
#include <QString>

namespace eklo::games {

// NFKC, the Japanese character forms replaced by their traditional forms, white space and name
// punctuation ("·", "・", ".", "-") removed, full case folding, then traditional to simplified
// Chinese (OpenCC "t2s"; left out when OpenCC or its tables are missing). Digits and suffixes stay.
QString east_asian_name_key(const QString &name);
// A character from U+3400 to U+9FFF (CJK extension A, the hexagrams, the unified ideographs).
bool contains_cjk(const QString &text);
// Whether the traditional-to-simplified step is available on this machine.
bool chinese_conversion_available();

// The name field a name belongs in by its script: "Player_Name_KR" with any hangul syllable, else
// "Player_Name_JP" with any kana, else "Player_Name_CN" with any CJK ideograph, else "Player_Name".
QString detect_name_language(const QString &name);

} // namespace eklo::games
