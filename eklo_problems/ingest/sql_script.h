#pragma once
#include <QString>
#include <QStringList>

namespace eklo::problems {

// The statements of a script of our own, split at the semicolons outside quotes, dollar quotes
// and comments; comment lines are dropped, empty statements left out.
QStringList split_sql_script(const QString &script);

} // namespace eklo::problems
