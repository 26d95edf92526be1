#include "eklo_problems/input_problems/sgf_files.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace eklo::problems::input {

namespace {

// SGF is text: a file with NUL bytes or many other control bytes (an image, an archive, random
// bytes) is not one, whatever game tree the reading core might find in it by chance. A text in
// UTF-16, with its byte order mark, is left to the decoding.
bool holds_binary_data(const QByteArray &bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return false;
    qsizetype controls = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0) return true;
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v') || b == 0x7F) ++controls;
    }
    return controls > bytes.size() / 50;
}

} // namespace

QString read_sgf_file_text(const QString &path) {
    const QByteArray bytes = core::read_file_bytes(path);
    if (holds_binary_data(bytes))
        throw core::ValueError(QFileInfo(path).fileName() + QStringLiteral(": not an SGF file (it holds binary data)"));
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
