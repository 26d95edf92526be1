/*
 * Counts leading "#" marks before white space: "## A" gives 2, "#A" and "#### A" give 0.
 */
#include "eklo_book/markup/paragraph_prefix.h"

#include <QRegularExpression>

namespace eklo::book::markup {

int markdown_heading_level(const QString &line) {
    static const QRegularExpression re(QStringLiteral("\\A(#{1,3})\\s"));
    const auto m = re.match(line);
    return m.hasMatch() ? int(m.capturedLength(1)) : 0;
}

} // namespace eklo::book::markup
