#pragma once
// Where the local PostgreSQL mirror of the 101weiqi problems lives: "weiqi101_db_config.json" in
// the per-user folder "weiqi101_problems", of the same form as the GoProblems mirror's settings (a
// "postgresql" object, or the whole object, with host, port, database, user and password).
#include <QString>
#include <QVariantMap>

namespace eklo::problems::weiqi101 {

QString db_config_path();

// The connection settings. Nothing is assumed without the file: FileNotFoundError "101weiqi
// mirror settings not found: {path}"; a damaged file ValueError "Invalid 101weiqi database settings {path}: {reason}".
QVariantMap get_db_config(const QString &path = db_config_path());

} // namespace eklo::problems::weiqi101
