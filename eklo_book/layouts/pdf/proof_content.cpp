/*
 * Turns a block placement and the layout's JSON styles into the plain values drawn for one block.
 * The object picked by placement_style is the kind style_text_color reads, and both fall back to a
 * fixed answer on unusable input instead of failing.
 */
#include "eklo_book/layouts/pdf/proof_content.h"

namespace eklo::book::layouts::pdf {

QString placeholder_text(const BlockPlacement &placement) {
    QString first = placement.block_id;
    if (placement.item_index) first += QStringLiteral(" #%1").arg(*placement.item_index + 1);
    return first + QLatin1Char('\n') + placement.block_type + QLatin1Char('\n') + placement.source;
}

RgbColor style_text_color(const QJsonObject &style) {
    const QJsonValue value = style.value(QStringLiteral("text_color"));
    const QString text = value.isUndefined() ? QStringLiteral("#1f1f1f") : json_text(value).trimmed();
    if (text.size() != 7 || !text.startsWith(QLatin1Char('#'))) return UNREADABLE_TEXT_COLOR;
    RgbColor rgb{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int channel = text.mid(1 + 2 * i, 2).toInt(&ok, 16);
        // toInt accepts a sign, so "+f" would otherwise pass as 15.
        if (!ok || text.mid(1 + 2 * i, 2).startsWith(QLatin1Char('-')) || text.mid(1 + 2 * i, 2).startsWith('+'))
            return UNREADABLE_TEXT_COLOR;
        // For "#1f1f1f" each channel reads as 31 and is stored as 31 / 255, about 0.12.
        rgb[static_cast<size_t>(i)] = channel / 255.0;
    }
    return rgb;
}

QJsonObject placement_style(const LayoutDefinition &definition, const BlockPlacement &placement) {
    const QJsonValue named = definition.styles.value(placement.style);
    // A named entry that is not a JSON object counts as missing, so "body" is tried next.
    if (named.isObject()) return named.toObject();
    const QJsonValue body = definition.styles.value(QStringLiteral("body"));
    return body.isObject() ? body.toObject() : QJsonObject();
}

} // namespace eklo::book::layouts::pdf
