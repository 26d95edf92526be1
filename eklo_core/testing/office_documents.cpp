/*
 * Converts documents by running LibreOffice as a child process, each time with a throwaway profile
 * folder. The overload that takes bytes writes them to a file in the output folder and hands over
 * to the one that takes a path. Failures come back as an empty string, with the reason in `why`
 * when the caller passed one.
 */
#include "eklo_core/testing/office_documents.h"

#include "eklo_core/concurrency/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace eklo::testing {

QString convert_with_libreoffice(const QString &source, const QString &filter, const QString &out_dir, QString *why) {
    const auto fail = [&](const QString &reason) {
        if (why) *why = reason;
        return QString();
    };
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return fail(QStringLiteral("LibreOffice (soffice, Debian package libreoffice-writer-nogui) is not installed"));
    // Must outlive the run below; the folder is deleted when this function returns.
    QTemporaryDir profile;
    if (!profile.isValid()) return fail(QStringLiteral("no temporary folder for the LibreOffice profile"));
    core::ProcessOptions options;
    options.own_process_group = true;
    const core::ProcessResult r = core::run_process(
        soffice,
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), out_dir,
         source},
        {}, 120, options);
    // Works out the name LibreOffice gives its output: "my.book.fodt" with the filter "doc:MS Word
    // 97" becomes "my.book.doc". Only the last suffix is dropped, and only the part of the filter
    // before the colon counts.
    const QString converted = QDir(out_dir).filePath(QFileInfo(source).completeBaseName() + u'.' +
                                                     filter.section(u':', 0, 0));
    // An exit code of 0 is not enough; the file must be there too.
    if (r.exit_code != 0 || !QFileInfo(converted).isFile())
        return fail(QStringLiteral("LibreOffice could not convert %1 to %2: %3")
                        .arg(QFileInfo(source).fileName(), filter, QString::fromUtf8(r.standard_error).trimmed()));
    return converted;
}

QString convert_with_libreoffice(const QString &name, const QByteArray &source, const QString &filter,
                                 const QString &out_dir, QString *why) {
    const QString path = QDir(out_dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(source) != source.size()) {
        if (why) *why = QStringLiteral("cannot write ") + path;
        return {};
    }
    // Flushes the buffered bytes to disk before the other process opens the file.
    f.close();
    return convert_with_libreoffice(path, filter, out_dir, why);
}

} // namespace eklo::testing
