#pragma once
// The small JSON files of the study accounts: two-space indentation, members in the order they
// were first added, every character past "~" as a \u escape, no final line break, owner-only.
#include "eklo_core/ordered_json.h"

#include <QString>

namespace eklo::study {

QByteArray account_json_text(const core::OrderedJson &value);
// Writes through a temporary file readable by the owner only; raises on failure.
void write_account_json(const QString &path, const core::OrderedJson &value);
// The file's object; ValueError when it is not JSON or not an object, OSError when unreadable.
core::OrderedJson read_account_json(const QString &path);

} // namespace eklo::study
