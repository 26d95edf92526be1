#include "eklo_problems/input_problems/sgf_files.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace eklo::problems::input {

QString read_sgf_file_text(const QString &path) {
    const QByteArray bytes = core::read_file_bytes(path);
    try {
        return shared::decode_sgf_bytes(bytes).text;
    } catch (const core::ValueError &e) {
        throw core::ValueError(QFileInfo(path).fileName() + QStringLiteral(": ") + e.message());
    }
}

void write_sgf_file_text(const QString &path, const QString &text) { core::write_file_atomic(path, text.toUtf8()); }

QStringList sgf_files_in_folder(const QString &folder, bool lower_cased_order) {
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return {};
    QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    QStringList out;
    std::vector<std::pair<QString, QString>> keyed;
    for (const QFileInfo &info : entries) {
        if (!info.fileName().endsWith(QStringLiteral(".sgf"), Qt::CaseInsensitive)) continue;
        keyed.emplace_back(lower_cased_order ? info.fileName().toLower() : info.fileName(), info.absoluteFilePath());
    }
    std::sort(keyed.begin(), keyed.end());
    for (const auto &[key, full] : keyed) out << full;
    return out;
}

QString normalized_sgf_snapshot(const QString &text) {
    return QString(text).replace(QStringLiteral("\r\n"), "\n").trimmed();
}

} // namespace eklo::problems::input
