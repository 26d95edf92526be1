#include "eklo_knowledge/zip_package.h"

#include "eklo_core/errors.h"

#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace eklo::knowledge::detail {

ZipPackage::ZipPackage(const QString &path, const ExtractionLimits &limits) {
    const QString name = QFileInfo(path).fileName();
    std::unique_ptr<archive, int (*)(archive *)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    const QByteArray native = QFile::encodeName(path);
    if (archive_read_open_filename(a.get(), native.constData(), 64 * 1024) != ARCHIVE_OK)
        throw core::ValueError(QStringLiteral("Not a ZIP package: ") + name);
    qint64 total = 0;
    archive_entry *entry = nullptr;
    char buffer[64 * 1024];
    for (;;) {
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
            throw core::ValueError(QStringLiteral("Not a ZIP package: %1 (%2)")
                                       .arg(name, QString::fromUtf8(archive_error_string(a.get()))));
        const QString member = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                    : archive_entry_pathname(entry));
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        QByteArray data;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0)
                throw core::ValueError(QStringLiteral("ZIP member %1 of %2 cannot be read: %3")
                                           .arg(member, name, QString::fromUtf8(archive_error_string(a.get()))));
            total += n;
            if (data.size() + n > limits.max_member_bytes)
                throw core::ValueError(QStringLiteral("ZIP member %1 of %2 inflates past %3 bytes")
                                           .arg(member, name)
                                           .arg(limits.max_member_bytes));
            if (total > limits.max_document_bytes)
                throw core::ValueError(QStringLiteral("The ZIP members of %1 inflate past %2 bytes")
                                           .arg(name)
                                           .arg(limits.max_document_bytes));
            data.append(buffer, n);
        }
        members_.insert(member, data);
    }
}

const QByteArray &ZipPackage::member(const QString &member) const {
    const auto it = members_.constFind(member);
    if (it == members_.constEnd())
        throw core::KeyError(QStringLiteral("There is no item named '%1' in the archive").arg(member));
    return *it;
}

} // namespace eklo::knowledge::detail
