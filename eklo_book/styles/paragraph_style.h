#pragma once
// Paragraph styles of page text lines: the style ids, the style a line's prefix gives it, and the
// canonical prefix that reads back as a style.
#include <QString>
#include <QStringList>

namespace eklo::book::book_text_styles {

// Body, Note, H0 to H6, D0 to D3, TOC1 to TOC6, in this order.
inline const QStringList STYLE_IDS = {
    "Body", "Note", "H0", "H1",   "H2",   "H3",   "H4",   "H5",   "H6",   "D0",
    "D1",   "D2",   "D3", "TOC1", "TOC2", "TOC3", "TOC4", "TOC5", "TOC6",
};

struct LineStyle {
    QString style;               // one of STYLE_IDS
    qsizetype prefix_length = 0; // the prefix with the blanks or tabs after it
    bool operator==(const LineStyle &) const = default;
};

// "[H0] ".."[H6]", "[D0]".."[D3]", "[TOC1]".."[TOC6]" (upper case), "#".."######" (H1..H6) and
// ">" (Note), each followed by one or more spaces or tabs; any other line is ("Body", 0).
LineStyle paragraph_style(const QString &line);

// "" for Body, "> " for Note, "#" n times and a blank for Hn (n >= 1), "[<id>] " for H0, D0..D3 and
// TOC1..TOC6. ValueError "Unknown paragraph style" for a name outside STYLE_IDS.
QString style_prefix(const QString &name);

} // namespace eklo::book::book_text_styles
