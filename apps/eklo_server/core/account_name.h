#pragma once
// Account names: which characters a name may hold, and the key that makes two names one. Names
// that look alike must not be two accounts, so names are compared by their NFKC case-folded form
// (compatibility normalisation: full-width forms, ligatures, composed and decomposed accents;
// full case folding: "ß" and "ss" are one).
#include <QString>
#include <QStringList>

namespace eklo::server {

// True when the name holds a separator (any Unicode Z* character: spaces of every width, line and
// paragraph separators), an other character (C*: controls, format characters such as direction
// overrides and zero-width marks, surrogates, private use, unassigned), a default-ignorable code
// point (shown as nothing: combining grapheme joiner, variation selectors, Hangul fillers) or a
// blank Braille pattern.
bool has_refused_name_characters(const QString &name);

// The name as stored for comparison: its NFKC case-folded form.
QString username_key(const QString &name);

// The keys older versions gave the name, newest first, without the current one: stored rows keep
// theirs while their current key would collide with another account's.
QStringList older_username_keys(const QString &name);

} // namespace eklo::server
