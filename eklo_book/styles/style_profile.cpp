/*
 * Builds the default text style profile and checks a stored one. validate() goes from the version
 * through the link flag to a record for each id in STYLE_IDS and throws at the first problem:
 * KeyError for a setting that is absent or a section that is no mapping, ValueError for a bad
 * value. style_record() and profile_revision() read single parts and do not validate the rest.
 */
#include "eklo_book/styles/style_profile.h"

#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/errors.h"

#include <QRegularExpression>

namespace eklo::book::book_text_styles {

namespace {

// QVariant would convert true to 1 and "12" to 12, so the stored type is tested before a number is
// read.
bool is_number(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

bool is_flag(const QVariant &v) { return v.typeId() == QMetaType::Bool; }

// Both bounds are allowed. NaN fails the comparisons and is refused.
bool number_in(const QVariant &v, double low, double high) {
    if (!is_number(v)) return false;
    const double d = v.toDouble();
    return d >= low && d <= high;
}

// The reference points into `map` and holds only while that map lives unchanged.
const QVariant &require(const QVariantMap &map, const QString &key, const QString &path) {
    const auto it = map.constFind(key);
    if (it == map.constEnd()) throw core::KeyError("Missing text style setting: " + path);
    return *it;
}

// Returns a copy, which lets style_record() nest two calls although the inner map is a temporary.
QVariantMap require_map(const QVariantMap &map, const QString &key, const QString &path) {
    const QVariant &v = require(map, key, path);
    if (v.typeId() != QMetaType::QVariantMap) throw core::KeyError("Missing text style setting: " + path);
    return v.toMap();
}

void validate_style(const QVariantMap &style, const QString &path) {
    // The path grows to names such as "styles.H1.size", which the KeyError then reports.
    auto field = [&](const char *key) -> const QVariant & { return require(style, key, path + "." + key); };

    const QVariant &family = field("family");
    if (family.typeId() != QMetaType::QString || family.toString().trimmed().isEmpty())
        throw core::ValueError("Enter a font family.");
    if (!number_in(field("size"), 6, 96)) throw core::ValueError("Font size must be between 6 and 96 pt.");
    const QVariant &align = field("align");
    static const QStringList alignments = {"left", "center", "right"};
    if (align.typeId() != QMetaType::QString || !alignments.contains(align.toString()))
        throw core::ValueError("Invalid alignment.");
    // \z is the very end of the text; $ would also accept a line break after the six digits.
    static const QRegularExpression colour("^#[0-9A-Fa-f]{6}\\z");
    const QVariant &color = field("color");
    if (color.typeId() != QMetaType::QString || !colour.match(color.toString()).hasMatch())
        throw core::ValueError("Use a color such as #000000.");
    for (const char *key : {"before", "after", "indent"})
        if (!number_in(field(key), 0, 200)) throw core::ValueError("Spacing and indent must be between 0 and 200.");
    for (const char *key : {"bold", "italic", "underline"})
        if (!is_flag(field(key))) throw core::ValueError("Invalid font emphasis.");
}

} // namespace

QVariantMap defaults() {
    QVariantMap styles;
    for (const QString &id : STYLE_IDS) {
        // H3 to H6 and the D styles share the bold face and spacing of the larger headings but
        // keep size 12.
        const bool heading = id.startsWith('H') || id.startsWith('D');
        int size = 12;
        if (id == "H0" || id == "H1") size = 18;
        else if (id == "H2") size = 14;
        // Contents levels step by 14: TOC1 gets 14 * 0 = 0 and TOC3 gets 14 * 2 = 28.
        int indent = 0;
        if (id == "Note") indent = 18;
        else if (id.startsWith("TOC")) indent = 14 * (id.mid(3).toInt() - 1);
        styles.insert(id, QVariantMap{
                              {"family", "Segoe UI"},
                              {"size", size},
                              {"bold", heading},
                              {"italic", id == "Note"},
                              {"underline", false},
                              {"color", id == "Note" ? "#44546A" : "#000000"},
                              {"align", "left"},
                              {"before", heading ? 8 : 0},
                              {"after", heading ? 4 : 0},
                              {"indent", indent},
                          });
    }
    return {{"version", PROFILE_VERSION}, {"inline_diagram_links_as_text", false}, {"styles", styles}};
}

void validate(const QVariantMap &profile) {
    const QVariant &version = require(profile, "version", "version");
    // Compared as a double, so the version may be stored as an integer or as a floating-point
    // number.
    if (!is_number(version) || version.toDouble() != PROFILE_VERSION)
        throw core::ValueError("Unsupported text style profile version.");
    if (!is_flag(require(profile, "inline_diagram_links_as_text", "inline_diagram_links_as_text")))
        throw core::ValueError("Invalid inline diagram link setting.");
    const QVariantMap styles = require_map(profile, "styles", "styles");
    // Each id in STYLE_IDS must have its record; records under other keys are not looked at.
    for (const QString &id : STYLE_IDS) validate_style(require_map(styles, id, "styles." + id), "styles." + id);
}

QVariantMap style_record(const QVariantMap &profile, const QString &style_id) {
    return require_map(require_map(profile, "styles", "styles"), style_id, "styles." + style_id);
}

// An absent revision, or one stored as text, reads as 0 instead of raising an error.
qint64 profile_revision(const QVariantMap &profile) {
    const QVariant v = profile.value(REVISION_KEY);
    if (!is_number(v)) return 0;
    return v.toLongLong();
}

} // namespace eklo::book::book_text_styles
