#pragma once
// Small ZIP packages written for the tests (DOCX and ODT fixtures built from their XML).
#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace eklo::knowledge::testing {

void write_zip(const QString &path, const QList<std::pair<QString, QByteArray>> &members);

} // namespace eklo::knowledge::testing
