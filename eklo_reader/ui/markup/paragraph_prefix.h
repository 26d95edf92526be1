#pragma once
// The paragraph prefix at the start of a page text line and the canonical prefix writers put in.
#include <QString>
#include <QStringList>

namespace eklo::reader {

// The paragraph style ids, in their order.
const QStringList &style_ids();

struct ParagraphPrefix {
    QString style = QStringLiteral("Body");
    int prefix_length = 0;  // the prefix with the spaces or tabs after it
    friend bool operator==(const ParagraphPrefix &, const ParagraphPrefix &) = default;
};

// "[H0] " … "[TOC6] " (upper case), "#" to "######", ">" followed by spaces or tabs; else Body.
ParagraphPrefix paragraph_style(const QString &line);

// "" for Body, "> " for Note, "# " … "###### " for H1-H6, "[H0] ", "[D2] ", "[TOC1] " … for the
// rest. ValueError "Unknown paragraph style" for any other name.
QString style_prefix(const QString &style);

// The reader's own heading look for a book without a stored style profile: a line beginning with
// one to three "#" and white space has that level (1-3); 0 otherwise.
int markdown_heading_level(const QString &line);

} // namespace eklo::reader
