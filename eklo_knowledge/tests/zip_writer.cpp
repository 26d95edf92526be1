/*
 * Packs named byte arrays into a ZIP file through libarchive, one header and one block of data per
 * member in list order, and throws if the file cannot be opened.
 */
#include "eklo_knowledge/tests/zip_writer.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace eklo::knowledge::testing {

void write_zip(const QString &path, const QList<std::pair<QString, QByteArray>> &members) {
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write the zip");
    for (const auto &[name, data] : members) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, name.toUtf8().constData());
        // The size goes into the entry before its header is written, since libarchive accepts no
        // more data for an entry than its header announced.
        archive_entry_set_size(e, data.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, data.constData(), static_cast<size_t>(data.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace eklo::knowledge::testing
