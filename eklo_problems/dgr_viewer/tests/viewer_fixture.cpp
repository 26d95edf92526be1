/*
 * Redirects the data folder through one process-wide environment variable, and makes small diagram
 * files with the DGR test builder.
 */
#include "viewer_fixture.h"

#include "eklo_core/data_dirs.h"
#include "eklo_problems/dgr_viewer/dgr_viewer_settings.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>

namespace eklo::problems::dgr_viewer::testing {

PrivateDataHome::PrivateDataHome() {
    // A variable that is set but empty counts as set, so the destructor can tell it from an unset
    // one.
    if (qEnvironmentVariableIsSet(core::DATA_HOME_ENV)) saved_ = qgetenv(core::DATA_HOME_ENV);
    qputenv(core::DATA_HOME_ENV, dir_.path().toUtf8());
}

PrivateDataHome::~PrivateDataHome() {
    if (saved_) qputenv(core::DATA_HOME_ENV, *saved_);
    else qunsetenv(core::DATA_HOME_ENV);
}

QString PrivateDataHome::settings_file() const {
    return QDir(dir_.path()).filePath(QStringLiteral("eklo_problems/") + QLatin1String(SETTINGS_FILE_NAME));
}

QByteArray small_dgr(int stones) {
    dgr::testing::DgrBuilder board(9, 9);
    // Three stones go to aa, ba and ca; a count above 9 stops at nine, the board's width.
    for (int i = 0; i < stones && i < 9; ++i) board.stone(QString(QChar(u'a' + i)) + u'a', 'B');
    return board.bytes();
}

QString write_file(const QString &dir, const QString &name, const QByteArray &bytes) {
    return dgr::testing::write_bytes(dir, name, bytes);
}

} // namespace eklo::problems::dgr_viewer::testing
