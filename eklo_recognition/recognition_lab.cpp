/*
 * Works out the colour of move 1 from one numbered stone, on the rule that the two colours
 * alternate strictly.
 */
#include "eklo_recognition/recognition_lab.h"

namespace eklo::recognition {

QString infer_sequence_first_color(int number, const QString &stone_text, const QString &default_color) {
    QString colour;
    if (stone_text.contains(QStringLiteral("Black"))) colour = QStringLiteral("B");
    else if (stone_text.contains(QStringLiteral("White"))) colour = QStringLiteral("W");
    if (colour.isEmpty() || number < 1) return default_color == u"W" ? QStringLiteral("W") : QStringLiteral("B");
    if (number % 2 == 1) return colour;
    // An even number belongs to the second player: a white stone numbered 4 gives B.
    return colour == u"B" ? QStringLiteral("W") : QStringLiteral("B");
}

} // namespace eklo::recognition
