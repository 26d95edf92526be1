/*
 * Translates between a line's prefix and its style id. H1 to H6 are read in bracketed and in hash
 * form, but style_prefix() writes only hashes, so "[H3] x" given the style H3 again becomes "###
 * x".
 */
#include "eklo_book/styles/paragraph_style.h"

#include "eklo_core/errors.h"

#include <QRegularExpression>

namespace eklo::book::book_text_styles {

LineStyle paragraph_style(const QString &line) {
    static const QRegularExpression bracketed(R"(^\[(H[0-6]|D[0-3]|TOC[1-6])\][ \t]+)");
    static const QRegularExpression hashes(R"(^(#{1,6})[ \t]+)");
    static const QRegularExpression note(R"(^>[ \t]+)");
    // Each pattern needs a blank or tab after the mark, so "#5" is plain Body text.
    if (const auto m = bracketed.match(line); m.hasMatch()) return {m.captured(1), m.capturedLength()};
    if (const auto m = hashes.match(line); m.hasMatch())
        return {"H" + QString::number(m.capturedLength(1)), m.capturedLength()};
    if (const auto m = note.match(line); m.hasMatch()) return {"Note", m.capturedLength()};
    return {"Body", 0};
}

QString style_prefix(const QString &name) {
    if (!STYLE_IDS.contains(name)) throw core::ValueError("Unknown paragraph style");
    if (name == "Body") return {};
    if (name == "Note") return "> ";
    // The digit is the repeat count; H0 would give no hash at all and takes the bracketed form.
    if (name.size() == 2 && name[0] == u'H' && name != "H0") return QString(name[1].digitValue(), u'#') + ' ';
    return "[" + name + "] ";
}

} // namespace eklo::book::book_text_styles
