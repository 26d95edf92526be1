/*
 * Translates between the mark at the start of a page text line and the paragraph style it stands
 * for. paragraph_style() tries the bracket, hash and note patterns in turn and falls back to Body
 * with length 0. style_prefix() goes the other way after checking the name against style_ids(),
 * and writes one form per style, so "[H1] " is read as H1 but written as "# ".
 * markdown_heading_level() uses a narrower pattern of its own.
 */
#include "eklo_reader/ui/markup/paragraph_prefix.h"

#include "eklo_core/errors.h"

#include <QRegularExpression>

namespace eklo::reader {

const QStringList &style_ids()
{
    static const QStringList ids = {
        QStringLiteral("Body"), QStringLiteral("Note"), QStringLiteral("H0"), QStringLiteral("H1"),
        QStringLiteral("H2"), QStringLiteral("H3"), QStringLiteral("H4"), QStringLiteral("H5"),
        QStringLiteral("H6"), QStringLiteral("D0"), QStringLiteral("D1"), QStringLiteral("D2"),
        QStringLiteral("D3"), QStringLiteral("TOC1"), QStringLiteral("TOC2"), QStringLiteral("TOC3"),
        QStringLiteral("TOC4"), QStringLiteral("TOC5"), QStringLiteral("TOC6")};
    return ids;
}

ParagraphPrefix paragraph_style(const QString &line)
{
    static const QRegularExpression bracket(QStringLiteral("\\A\\[(H[0-6]|D[0-3]|TOC[1-6])\\][ \\t]+"));
    static const QRegularExpression hashes(QStringLiteral("\\A(#{1,6})[ \\t]+"));
    static const QRegularExpression note(QStringLiteral("\\A>[ \\t]+"));
    if (const auto m = bracket.match(line); m.hasMatch())
        return {m.captured(1), int(m.capturedLength())};
    // For "## Title" the captured hashes give H2, and the whole match, with the space, gives
    // length 3.
    if (const auto m = hashes.match(line); m.hasMatch())
        return {QStringLiteral("H%1").arg(m.capturedLength(1)), int(m.capturedLength())};
    if (const auto m = note.match(line); m.hasMatch())
        return {QStringLiteral("Note"), int(m.capturedLength())};
    return {};
}

QString style_prefix(const QString &style)
{
    if (!style_ids().contains(style))
        throw core::ValueError(QStringLiteral("Unknown paragraph style"));
    if (style == QLatin1String("Body"))
        return {};
    if (style == QLatin1String("Note"))
        return QStringLiteral("> ");
    // H0 is left out because zero hashes would leave a bare space; it falls through to the bracket
    // form.
    if (style.size() == 2 && style[0] == QLatin1Char('H') && style[1] != QLatin1Char('0'))
        return QString(style[1].digitValue(), QLatin1Char('#')) + QLatin1Char(' ');
    return QLatin1Char('[') + style + QStringLiteral("] ");
}

int markdown_heading_level(const QString &line)
{
    // With "#### a" the character after three hashes is another hash and not white space, so
    // nothing matches and the level is 0.
    static const QRegularExpression re(QStringLiteral("\\A(#{1,3})\\s"));
    const auto m = re.match(line);
    return m.hasMatch() ? int(m.capturedLength(1)) : 0;
}

} // namespace eklo::reader
