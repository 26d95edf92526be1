// File cleaning of the three book cleaners and the "clean-text" command line.
#include "eklo_book/editor/wud_text/specialized_text_cleaners.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextStream>

#include <functional>

namespace eklo::book::editor::text_cleaners {

namespace {

using Cleaner = std::function<Cleaned(const QString &, const std::optional<CleanOptions> &)>;

// "<stem>.bak_<YYYYMMDD_HHMMSS><extension>" beside the file; a second backup within the same second
// gets "_2", "_3", … after the time rather than replacing the first.
QString backup_path(const QFileInfo &input) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString suffix = input.suffix().isEmpty() ? QString() : u'.' + input.suffix();
    // Cutting the last extension off the full name keeps inner dots: "go.part.txt" gives the stem
    // "go.part". A name without an extension is used whole.
    const QString stem = input.fileName().left(input.fileName().size() - suffix.size());
    QString path = input.dir().filePath(stem + QStringLiteral(".bak_") + stamp + suffix);
    // A free name is also needed because QFile::copy refuses to replace an existing file, and that
    // would end the run with an error.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = input.dir().filePath(stem + QStringLiteral(".bak_") + stamp + u'_' + QString::number(n) + suffix);
    return path;
}

// A failed copy throws, so the caller never goes on to overwrite the input without its backup.
// Carrying over the file times is optional: if either file cannot be opened, the backup simply
// keeps the times it has.
void copy_with_times(const QString &from, const QString &to) {
    if (!QFile::copy(from, to)) throw core::OSError(QStringLiteral("Could not write the backup %1").arg(to));
    QFile source(from), copy(to);
    // Qt sets times only on an open file. ReadWrite matters here, because opening with WriteOnly
    // alone would empty the backup just made.
    if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::ReadWrite)) return;
    for (const auto which : {QFileDevice::FileAccessTime, QFileDevice::FileModificationTime})
        copy.setFileTime(source.fileTime(which), which);
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves the
// previous file whole. The result of write needs no check of its own, since commit also fails
// after a write error.
void write_text_file(const QString &path, const QString &text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw core::OSError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    file.write(text.toUtf8());
    if (!file.commit()) throw core::OSError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

// An empty output path means that the input is overwritten. Reading and cleaning come first, so
// unreadable or badly encoded input throws before a backup or output exists; the backup comes
// before the write, while the old text is still on disk.
CleanedFile clean_file(const Cleaner &cleaner, const QString &input, const QString &output_given, bool backup,
                       const std::optional<CleanOptions> &options) {
    const QString output = output_given.isEmpty() ? input : output_given;
    const auto [cleaned, stats] = cleaner(read_text_file(input), options);
    const QFileInfo in(input), out(output);
    // Absolute paths are compared so that "book.txt" and its full path count as the same file.
    // Writing to a different file makes no backup, even when one was asked for.
    if (backup && in.absoluteFilePath() == out.absoluteFilePath()) copy_with_times(input, backup_path(in));
    write_text_file(output, cleaned);
    return {output, stats};
}

} // namespace

QString read_text_file(const QString &path) {
    // Folders are ruled out separately because a folder can also be reported as readable.
    if (QFileInfo(path).isDir() || !QFileInfo(path).isReadable())
        throw core::OSError(QStringLiteral("Could not read %1").arg(path));
    // The text of one book is a few megabytes; it is held several times over while cleaned.
    constexpr qint64 MAX_TEXT_BYTES = 256LL << 20;
    const QByteArray bytes = core::read_file_bytes(path, MAX_TEXT_BYTES);
    // The whole file is decoded in one call, so no state has to be carried from one block to the
    // next.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Bytes that are not valid would have become replacement characters. Stopping here keeps them
    // from being saved over the original text.
    if (decoder.hasError()) throw core::ValueError(QStringLiteral("%1 is not UTF-8 text").arg(path));
    // A byte-order mark left at the start would count as part of the first line and could keep
    // line patterns from matching it. Files are written back without one.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

// This and the next two functions differ only in the cleaner they pass on. Their signatures must
// stay the same, as the command line picks one through a single function pointer.
CleanedFile clean_file_1kyu(const QString &input, const QString &output, bool backup,
                            const std::optional<CleanOptions> &options) {
    return clean_file(&clean_1kyu_text, input, output, backup, options);
}

CleanedFile clean_file_meijin(const QString &input, const QString &output, bool backup,
                              const std::optional<CleanOptions> &options) {
    return clean_file(&clean_meijin_text, input, output, backup, options);
}

CleanedFile clean_file_mav_life_death(const QString &input, const QString &output, bool backup,
                                      const std::optional<CleanOptions> &options) {
    return clean_file(&clean_mav_life_death_text, input, output, backup, options);
}

// Returns 0 on success, 1 when reading, cleaning or writing reports a core::Error, and 2 for a
// command line that cannot be used.
int clean_text_main(const QStringList &arguments, QTextStream &out, QTextStream &err) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Clean extracted text for supported Go books."));
    parser.addPositionalArgument(QStringLiteral("input"), QStringLiteral("Input text file"));
    const QCommandLineOption output_option(
        QStringLiteral("output"), QStringLiteral("Output text file. Defaults to overwriting input with backup."),
        QStringLiteral("output"));
    const QCommandLineOption no_backup_option(QStringLiteral("no-backup"),
                                              QStringLiteral("Do not create a backup when overwriting input."));
    const QCommandLineOption profile_option(
        QStringLiteral("profile"), QStringLiteral("Cleaner profile. Defaults to inferring from the input filename."),
        QStringLiteral("{1kyu,meijin,mav-life-death}"));
    const QCommandLineOption start_option(
        QStringLiteral("regular-start-page"),
        QStringLiteral("First @ page where regular book text starts for profiles that need it."),
        QStringLiteral("regular_start_page"), QStringLiteral("16"));
    parser.addOptions({output_option, no_backup_option, profile_option, start_option});
    // The parser takes the first entry for the program name and skips it, so one is put in front;
    // without it the input file would be swallowed. Unlike process, parse leaves errors to the
    // caller and does not end the program.
    if (!parser.parse(QStringList{QStringLiteral("clean-text")} + arguments) ||
        parser.positionalArguments().size() != 1) {
        // The parser has no error text when the options were fine but the number of input files
        // was not, hence the message of our own.
        err << (parser.errorText().isEmpty() ? QStringLiteral("clean-text: one input text file is needed")
                                             : parser.errorText())
            << '\n'
            << parser.helpText();
        return 2;
    }
    const QString input = parser.positionalArguments().first();
    QString profile = parser.value(profile_option);
    if (profile.isEmpty()) {
        // Only the file name is looked at, not its folders, and the first test that fits wins:
        // "Meijin_life.txt" gives meijin. Names that fit nothing are cleaned as 1kyu.
        const QString name = QFileInfo(input).fileName().toLower();
        if (name.contains(QStringLiteral("meijin")) || name.contains(QString::fromUtf8("мэйдзин")))
            profile = QStringLiteral("meijin");
        else if (name.contains(QStringLiteral("mavall")) || name.contains(QStringLiteral("life")) ||
                 name.contains(QStringLiteral("death")))
            profile = QStringLiteral("mav-life-death");
        else profile = QStringLiteral("1kyu");
    }
    bool start_ok = false;
    // The number is checked for every profile, though only mav-life-death uses it, so a malformed
    // value ends the run with 2 in any case.
    const int start_page = parser.value(start_option).toInt(&start_ok);
    if (!start_ok) {
        err << "clean-text: --regular-start-page needs a whole number\n";
        return 2;
    }
    CleanOptions options;
    CleanedFile (*clean)(const QString &, const QString &, bool, const std::optional<CleanOptions> &) = nullptr;
    if (profile == QStringLiteral("1kyu")) {
        clean = &clean_file_1kyu;
    } else if (profile == QStringLiteral("meijin")) {
        clean = &clean_file_meijin;
    } else if (profile == QStringLiteral("mav-life-death")) {
        clean = &clean_file_mav_life_death;
        // The defaults replace the whole options object, so the start page has to be set after
        // them. Values below 1 are raised to 1.
        options = mav_life_death_defaults();
        options.regular_text_start_page = std::max(1, start_page);
    } else {
        err << "clean-text: --profile is one of 1kyu, meijin, mav-life-death\n";
        return 2;
    }
    try {
        // Without the output option the value is empty, which clean_file reads as overwriting the
        // input.
        const auto [path, stats] = clean(input, parser.value(output_option), !parser.isSet(no_backup_option), options);
        out << "Cleaned: " << path << '\n' << stats_dump(stats) << '\n';
        out.flush();
        return 0;
    } catch (const core::Error &e) {
        err << e.message() << '\n';
        err.flush();
        return 1;
    }
}

} // namespace eklo::book::editor::text_cleaners
