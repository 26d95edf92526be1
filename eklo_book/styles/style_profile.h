#pragma once
// The paragraph style profile of a book: a mapping with "version" (1),
// "inline_diagram_links_as_text" (a flag) and "styles", one record per id of STYLE_IDS with
// "family", "size" (points), "bold", "italic", "underline", "color" ("#" and six hexadecimal
// digits), "align" ("left", "center", "right"), "before", "after" and "indent". A stored profile
// also carries "_revision", the revision of its row.
//
// Profiles come from the database and from files, so validate() is the one gate: every reader of
// a profile's fields may rely on a profile that passed it.
#include <QString>
#include <QVariantMap>

namespace eklo::book::book_text_styles {

inline constexpr int PROFILE_VERSION = 1;
inline constexpr const char *REVISION_KEY = "_revision";

// A new default profile, without "_revision".
QVariantMap defaults();

// Raises ValueError with the message of the first fault, in this order: the version, the inline
// link flag, then per style in id order the family, size, alignment, colour, spacing and emphasis.
// A profile lacking a style or one of its keys raises KeyError "Missing text style setting: <path>".
void validate(const QVariantMap &profile);

// The record of a style id; KeyError when the profile lacks it.
QVariantMap style_record(const QVariantMap &profile, const QString &style_id);

// The stored revision, 0 when the profile has none.
qint64 profile_revision(const QVariantMap &profile);

} // namespace eklo::book::book_text_styles
