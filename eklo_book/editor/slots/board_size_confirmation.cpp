/*
 * Counts the boards in a set of SGF texts that are not 9, 13 or 19 lines square, and has the user
 * confirm them before an import goes on. confirm_board_sizes gets the counts, turns them into a
 * question and asks it. A normal return means the import may proceed; a refusal and unreadable SGF
 * both end in a ValueError.
 */
#include "eklo_book/editor/slots/board_size_confirmation.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QStringList>

namespace eklo::book {

namespace {

// The error shows the whole SZ value, not just the failing half.
int whole_number(const QString &text, const QString &size) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("Invalid board size in SGF: SZ[%1]").arg(size));
    return n;
}

} // namespace

QMap<std::pair<int, int>, int> nonstandard_board_sizes(const QList<QString> &sgfs) {
    const shared::SGFParser parser(QStringLiteral("en"));
    QMap<std::pair<int, int>, int> counts;
    for (const QString &sgf : sgfs) {
        const auto root = parser.parse_tree(sgf);
        if (!root) throw core::ValueError(QStringLiteral("SGF text holds no game tree."));
        // Stays 19 when the root has no SZ value.
        QString size = QStringLiteral("19");
        if (const QStringList *values = root->get_property(u"SZ"); values && !values->isEmpty()) size = values->first();
        const QStringList parts = size.split(QLatin1Char(':'));
        // Without a colon, first and last are the same part: 19 gives 19 by 19, while 9:13 gives 9
        // by 13, which counts as nonstandard although both sides are standard.
        const std::pair<int, int> board{whole_number(parts.first(), size), whole_number(parts.last(), size)};
        if (board.first == board.second && (board.first == 9 || board.first == 13 || board.first == 19)) continue;
        ++counts[board];
    }
    return counts;
}

QString nonstandard_board_question(const QMap<std::pair<int, int>, int> &counts) {
    QStringList lines{QStringLiteral("The import contains nonstandard board sizes:"), QString()};
    // QMap iterates in key order, so sizes are listed by first number, then second.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        lines << QStringLiteral("%1 × %2: %3 SGF").arg(it.key().first).arg(it.key().second).arg(it.value());
    lines << QString() << QStringLiteral("Standard sizes: 9 × 9, 13 × 13, 19 × 19.")
          << QStringLiteral("Import these boards?");
    return lines.join(QLatin1Char('\n'));
}

void confirm_board_sizes(const QList<QString> &sgfs, QWidget *parent) {
    const auto counts = nonstandard_board_sizes(sgfs);
    if (counts.isEmpty()) return;
    if (!toolkit::dialogs().ask_yes_no(parent, QStringLiteral("Nonstandard board size"),
                                       nonstandard_board_question(counts), toolkit::DefaultAnswer::No))
        throw core::ValueError(QStringLiteral("Import cancelled: nonstandard board sizes were not confirmed."));
}

} // namespace eklo::book
