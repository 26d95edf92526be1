#pragma once
// Account names: which characters a name may hold, and the key that makes two names one. Names
// that look alike must not be two accounts, so names are compared after compatibility
// normalisation (NFKC: full-width forms, ligatures, composed and decomposed accents) and case
// folding.
#include <QString>

namespace eklo::server {

// True when the name holds a separator (any Unicode Z* character: spaces of every width, line and
// paragraph separators) or an other character (C*: controls, format characters such as direction
// overrides and zero-width marks, surrogates, private use, unassigned).
bool has_refused_name_characters(const QString &name);

// The name as stored for comparison: NFKC, case-folded, NFKC again.
QString username_key(const QString &name);

// The key names had before they were compared after normalisation (case folding alone); stored
// rows keep it while their new key would collide with another account's.
QString legacy_username_key(const QString &name);

} // namespace eklo::server
