#pragma once
// The joseki mode's own settings file ("~/.eklo/joseki_settings.json"): sixteen known keys in a
// fixed order, then whatever further keys the file brought, in the file's order. Written whole
// with an indent of 2 spaces, non-ASCII characters escaped.
#include "eklo_core/ordered_json.h"

#include <QString>

namespace eklo::study {

// The defaults, in file order.
core::OrderedJson default_joseki_settings();
QString joseki_settings_path();

// The defaults merged with the file (its keys win, extra keys kept); a file that cannot be read,
// is not JSON or not an object logs "Failed to load joseki settings: {error}" and gives the
// defaults.
core::OrderedJson load_joseki_settings(const QString &path = joseki_settings_path());
// Logs "Failed to save joseki settings: {error}" and returns false when the file cannot be written.
bool save_joseki_settings(const core::OrderedJson &settings, const QString &path = joseki_settings_path());
// The file's text: two-space indent, non-ASCII escaped as \uXXXX.
QByteArray joseki_settings_text(const core::OrderedJson &settings);

// Typed reads with the defaults' types; a value of another type reads as the fallback.
bool setting_flag(const core::OrderedJson &settings, const QString &key, bool fallback = false);
QString setting_text(const core::OrderedJson &settings, const QString &key, const QString &fallback = {});
int setting_number(const core::OrderedJson &settings, const QString &key, int fallback = 0);

} // namespace eklo::study
