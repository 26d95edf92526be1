#include "eklo_knowledge/zip_package.h"

#include "eklo_core/errors.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace eklo::knowledge::detail {

namespace {

using Archive = std::unique_ptr<archive, int (*)(archive *)>;

Archive open_zip(const QString &path, const QString &name) {
    Archive a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    const QByteArray native = QFile::encodeName(path);
    if (archive_read_open_filename(a.get(), native.constData(), 64 * 1024) != ARCHIVE_OK)
        throw DocumentRefused(QStringLiteral("Not a ZIP package: ") + name);
    return a;
}

QString entry_name(archive_entry *entry) {
    const char *utf8 = archive_entry_pathname_utf8(entry);
    return QString::fromUtf8(utf8 ? utf8 : archive_entry_pathname(entry));
}

// The next member's header; false at the end.
bool next_entry(archive *a, archive_entry *&entry, const QString &name) {
    const int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) return false;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
        throw DocumentRefused(
            QStringLiteral("Not a ZIP package: %1 (%2)").arg(name, QString::fromUtf8(archive_error_string(a))));
    return true;
}

} // namespace

ZipPackage::ZipPackage(const QString &path, const ExtractionLimits &limits)
    : path_(path), name_(QFileInfo(path).fileName()),
      limits_(limits), text_budget_{limits.max_member_bytes, limits.max_member_bytes, name_, limits.max_block_chars} {
    Archive a = open_zip(path_, name_);
    archive_entry *entry = nullptr;
    while (next_entry(a.get(), entry, name_)) {
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        sizes_.insert(entry_name(entry), archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1);
        // Skipping a member whose sizes are only in a trailing descriptor still inflates it, but
        // nothing of it is kept.
        if (archive_read_data_skip(a.get()) != ARCHIVE_OK)
            throw DocumentRefused(QStringLiteral("Not a ZIP package: %1 (%2)")
                                      .arg(name_, QString::fromUtf8(archive_error_string(a.get()))));
    }
}

const QByteArray &ZipPackage::member(const QString &member) {
    if (const auto it = read_.constFind(member); it != read_.constEnd()) return *it;
    return *read_.insert(member, read(member));
}

QByteArray ZipPackage::take(const QString &member) {
    if (const auto it = read_.constFind(member); it != read_.constEnd()) return *it;
    return read(member);
}

QByteArray ZipPackage::read(const QString &member) {
    const auto missing = [&] {
        return DocumentRefused(
            QStringLiteral("%1 has no part %2: it is not a document of the kind its name says").arg(name_, member));
    };
    const auto size = sizes_.constFind(member);
    if (size == sizes_.constEnd()) throw missing();
    const auto too_large = [&] {
        return DocumentRefused(QStringLiteral("ZIP member %1 of %2 inflates past %3 bytes")
                                   .arg(member, name_)
                                   .arg(limits_.max_member_bytes));
    };
    const auto all_too_large = [&] {
        return DocumentRefused(
            QStringLiteral("The ZIP members of %1 inflate past %2 bytes").arg(name_).arg(limits_.max_document_bytes));
    };
    if (*size > limits_.max_member_bytes) throw too_large();
    if (*size > 0 && total_ + *size > limits_.max_document_bytes) throw all_too_large();

    Archive a = open_zip(path_, name_);
    archive_entry *entry = nullptr;
    while (next_entry(a.get(), entry, name_)) {
        if (archive_entry_filetype(entry) != AE_IFREG || entry_name(entry) != member) continue;
        QByteArray data;
        if (*size > 0) data.reserve(*size);
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0)
                throw DocumentRefused(QStringLiteral("ZIP member %1 of %2 cannot be read: %3")
                                          .arg(member, name_, QString::fromUtf8(archive_error_string(a.get()))));
            if (data.size() + n > limits_.max_member_bytes) throw too_large();
            if (total_ + n > limits_.max_document_bytes) throw all_too_large();
            total_ += n;
            data.append(buffer, n);
        }
        return data;
    }
    throw missing();
}

} // namespace eklo::knowledge::detail
