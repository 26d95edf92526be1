/*
 * Drives libarchive's writer: a header and then the data for each entry. Bytes are stored as
 * given, so entries can hold text in any charset.
 */
#pragma once
// Writes a ZIP archive of (name, bytes) entries in the given order, for tests of the imports.
#include <QFile>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace eklo::games::testing {

// Returns void because ASSERT_EQ needs it; a failed open leaves this function only, and the
// calling test runs on.
inline void write_zip(const QString &path, const std::vector<std::pair<QString, QByteArray>> &entries) {
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto &[name, bytes] : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, bytes.size());
        archive_write_header(a, entry);
        archive_write_data(a, bytes.constData(), static_cast<size_t>(bytes.size()));
        archive_entry_free(entry);
    }
    // Closing writes the central directory that ends a ZIP.
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace eklo::games::testing
