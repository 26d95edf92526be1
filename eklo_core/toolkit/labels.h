#pragma once
// Texts shown exactly as given on tabs, buttons and menu entries: Qt reads "&" as a mnemonic marker,
// so "Default Text && Styles" must reach Qt as "Default Text &&&& Styles".
#include <QString>

namespace eklo::toolkit {

inline QString verbatim_label(const QString &text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QLatin1String("&&"));
}

inline QString from_verbatim_label(const QString &label) {
    QString out = label;
    return out.replace(QLatin1String("&&"), QLatin1String("&"));
}

} // namespace eklo::toolkit
