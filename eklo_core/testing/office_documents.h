#pragma once
// Documents written by another program for the readers' tests: LibreOffice (Debian package
// libreoffice-writer-nogui) converts a source file headless, with a user profile of its own so that
// conversions in parallel do not wait on each other.
#include <QByteArray>
#include <QString>

namespace eklo::testing {

// The converted file: `source`'s base name with the filter's format ("docx", "doc:MS Word 97",
// "pdf" ...) as its suffix, in `out_dir`. Empty, with the reason in `why`, when LibreOffice is not
// installed or the conversion fails.
QString convert_with_libreoffice(const QString &source, const QString &filter, const QString &out_dir,
                                 QString *why = nullptr);
// The same for a source written first as `out_dir`/`name` (a flat ODT, HTML ...).
QString convert_with_libreoffice(const QString &name, const QByteArray &source, const QString &filter,
                                 const QString &out_dir, QString *why = nullptr);

} // namespace eklo::testing
