#pragma once
// What the viewer tests share: a private per-user data folder, and small DGR files.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace eklo::problems::dgr_viewer::testing {

// Points EKLO_DATA_HOME at a temporary folder for its lifetime, so no test reads or writes the
// settings of the user running it.
class PrivateDataHome {
public:
    PrivateDataHome();
    ~PrivateDataHome();
    PrivateDataHome(const PrivateDataHome &) = delete;
    PrivateDataHome &operator=(const PrivateDataHome &) = delete;
    // "<home>/eklo_problems/dgr_viewer_settings.json"
    QString settings_file() const;

private:
    QTemporaryDir dir_;
    std::optional<QByteArray> saved_;
};

// A 9 x 9 diagram with `stones` black stones along the top line (at most 9).
QByteArray small_dgr(int stones = 1);
// Writes bytes to dir/name and returns the path.
QString write_file(const QString &dir, const QString &name, const QByteArray &bytes);

} // namespace eklo::problems::dgr_viewer::testing
