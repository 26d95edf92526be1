/*
 * Turns a preview's replay references into one line of text, in the order the list already has. A
 * move and the earlier move it refers to share one number format; a non-empty marker takes the
 * earlier move's place.
 */
#include "eklo_shared/preview/replay_footnote.h"

#include <QStringList>

namespace eklo::shared {

namespace {

QString circled(int number, bool black) {
    char32_t code = 0;
    // Black circled numbers lie in two separate Unicode runs: 10 is U+2776 + 9, but 11 starts
    // again at U+24EB. The white ones run unbroken to 20.
    if (black) code = number <= 10 ? U'\u2776' + char32_t(number - 1) : U'\u24EB' + char32_t(number - 11);
    else code = U'\u2460' + char32_t(number - 1);
    return QString::fromUcs4(&code, 1);
}

QString move_text(const SgfPreview &preview, int move, bool markup) {
    // Keeps circled() within 1..20; outside it the offsets would land on other characters.
    if (!markup || move < 1 || move > 20) return QString::number(move);
    const auto color = preview.move_colors.constFind(move);
    // A recorded colour wins over parity: move 2 recorded as "B" is black.
    const bool black = color != preview.move_colors.constEnd() ? *color != u"W" : move % 2 == 1;
    return circled(move, black);
}

QString marker_text(const QString &marker, bool markup) {
    static const QList<std::pair<QString, QString>> SYMBOLS = {
        {QStringLiteral("BLACK_TRIANGLE"), QStringLiteral("▲")},
        {QStringLiteral("WHITE_TRIANGLE"), QStringLiteral("△")},
        {QStringLiteral("BLACK_SQUARE"), QStringLiteral("■")},
        {QStringLiteral("WHITE_SQUARE"), QStringLiteral("□")},
    };
    for (const auto &[name, symbol] : SYMBOLS) {
        if (marker == name) return markup ? QStringLiteral("@GOMARK:%1@").arg(name) : symbol;
    }
    // Names not in the table, such as the letter "A", end here.
    return markup ? QStringLiteral("**%1**").arg(marker) : marker;
}

} // namespace

QString replay_footnote(const SgfPreview &preview, const QString &language, bool markup) {
    const QString connector = language == u"ru" || language == u"uk" ? QStringLiteral(" в ") : QStringLiteral(" at ");
    QStringList parts;
    for (const ReplayReference &ref : preview.replay_references) {
        const QString target = ref.marker.isEmpty() ? move_text(preview, ref.earlier_move, markup)
                                                    : marker_text(ref.marker, markup);
        parts.append(move_text(preview, ref.move, markup) + connector + target);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace eklo::shared
