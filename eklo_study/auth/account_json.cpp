/*
 * Turns account data into ASCII JSON text, writes it to a private file and reads it back, letting
 * through only a JSON object at the top level.
 */
#include "eklo_study/auth/account_json.h"

#include "eklo_core/errors.h"
#include "eklo_core/private_file.h"

#include <QFile>

namespace eklo::study {

QByteArray account_json_text(const core::OrderedJson &value) {
    // Outside strings the text is plain ASCII, so escaping every wider character is exact.
    const QString text = QString::fromUtf8(value.to_text(2));
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() > 0x7e) escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else escaped += c;
    }
    return escaped.toLatin1();
}

void write_account_json(const QString &path, const core::OrderedJson &value) {
    core::write_private_file(path, account_json_text(value));
}

core::OrderedJson read_account_json(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    core::OrderedJson value = core::parse_ordered_json(file.readAll(), path);
    if (!value.object) throw core::ValueError(QStringLiteral("%1 does not hold a JSON object").arg(path));
    return value;
}

} // namespace eklo::study
