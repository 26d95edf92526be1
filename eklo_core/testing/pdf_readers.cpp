/*
 * Runs the command line tools of qpdf, ghostscript and poppler on a PDF and turns their output
 * into test results or rows. The calls go through run(), which collects exit code, output and
 * errors. The two passes_ functions return an assertion result for the caller to check, while the
 * poppler_ functions record a test failure themselves and still return a value, so a test goes on
 * after one. The regular expressions follow the tools' column layouts and must change with them.
 */
#include "eklo_core/testing/pdf_readers.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace eklo::testing {

namespace {

struct Run {
    // Stays -1 when the program did not start or crashed, so a test for 0 covers those cases too.
    int exit_code = -1;
    QString out;
    QString err;
    // Needed beside `out` because decoding as UTF-8 would damage binary output such as pdftoppm's
    // image.
    QByteArray bytes; // the output as it came
};

Run run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    Run result;
    // A tool that is not installed ends here, with the reason in `err` where callers look for the
    // program's own complaint.
    if (!process.waitForStarted(10000)) {
        result.err = program + QStringLiteral(" did not start: ") + process.errorString();
        return result;
    }
    process.waitForFinished(120000);
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.bytes = process.readAllStandardOutput();
    result.out = QString::fromUtf8(result.bytes);
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// A binary PGM (P5, 8 bits) as its width, height and grey values; empty when it is not one.
struct Grey {
    int width = 0, height = 0;
    QByteArray values;
};
Grey read_pgm(const QByteArray &pgm) {
    // Takes exactly one whitespace character after 255: the pixels begin right behind it, and
    // their first bytes may themselves look like whitespace.
    static const QRegularExpression head(QStringLiteral("^P5\\s+(\\d+)\\s+(\\d+)\\s+255\\s"));
    // Latin-1 maps each byte to one character, so the length of the match is also the byte offset
    // of the pixels. "P5\n1240 1754\n255\n" puts them at offset 17.
    const auto m = head.match(QString::fromLatin1(pgm.left(64)));
    if (!m.hasMatch()) return {};
    Grey grey{m.captured(1).toInt(), m.captured(2).toInt(), pgm.mid(m.capturedLength())};
    // Refuses a truncated image, so that poppler_word_ink can index any pixel within width and
    // height.
    if (grey.values.size() < qsizetype(grey.width) * grey.height) return {};
    return grey;
}

// "&amp;" has to come last: "&amp;lt;" stands for the text "&lt;", and replacing the ampersand
// first would turn it into "<".
QString unescaped(QString text) {
    return text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

} // namespace

::testing::AssertionResult passes_qpdf_check(const QString &path, const QString &password) {
    QStringList arguments{QStringLiteral("--check"), path};
    if (!password.isEmpty()) arguments.prepend(QStringLiteral("--password=") + password);
    const Run r = run(QStringLiteral("qpdf"), arguments);
    const QString said = r.out + r.err;
    // Looks at both output streams for a warning as well as at the exit code, in any letter case.
    if (r.exit_code == 0 && !said.contains(QLatin1String("WARNING"), Qt::CaseInsensitive))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "qpdf --check " << path.toStdString() << " exited " << r.exit_code << ":\n"
                                         << said.left(4000).toStdString();
}

::testing::AssertionResult passes_ghostscript(const QString &path) {
    // Without -q: the notes on repaired objects are what this check is for.
    const Run r = run(QStringLiteral("gs"),
                      {QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                       QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-sDEVICE=nullpage"), path});
    const QString said = r.out + r.err;
    // A plain search through everything ghostscript printed, so any of these words fails the check
    // even when the exit code is 0.
    const bool complained = said.contains(QLatin1String("error"), Qt::CaseInsensitive) ||
                            said.contains(QLatin1String("repaired"), Qt::CaseInsensitive) ||
                            said.contains(QLatin1String("warning"), Qt::CaseInsensitive);
    if (r.exit_code == 0 && !complained) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "gs " << path.toStdString() << " exited " << r.exit_code << ":\n"
                                         << said.left(4000).toStdString();
}

QString poppler_text(const QString &path, int page) {
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // Page 0, the default, adds no range and so reads the whole file; page 3 gives "-f 3 -l 3".
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << path << QStringLiteral("-");
    const Run r = run(QStringLiteral("pdftotext"), arguments);
    // Anything on the error stream fails the test, but when the exit code is 0 the text is still
    // returned.
    if (r.exit_code != 0 || !r.err.isEmpty())
        ADD_FAILURE() << "pdftotext " << path.toStdString() << ": " << r.err.toStdString();
    return r.exit_code == 0 ? r.out : QString();
}

QString poppler_info(const QString &path, const QString &field) {
    const Run r = run(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path});
    if (r.exit_code != 0) ADD_FAILURE() << "pdfinfo " << path.toStdString() << ": " << r.err.toStdString();
    for (const QString &line : r.out.split(u'\n')) {
        // The colon makes the field name match whole: "Page" does not pick up the line "Pages:
        // 12", while "Pages" gives "12".
        if (line.startsWith(field + u':')) return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

QList<PdfFontRow> poppler_fonts(const QString &path) {
    const Run r = run(QStringLiteral("pdffonts"), {path});
    if (r.exit_code != 0) ADD_FAILURE() << "pdffonts " << path.toStdString() << ": " << r.err.toStdString();
    // name, type (one or two words), encoding, emb, sub, uni, object number, generation
    static const QRegularExpression row(
        QStringLiteral("^(\\S+)\\s+(.+?)\\s+(\\S+)\\s+(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
    // Matching rows look like "ABCDEF+DejaVuSans CID TrueType Identity-H yes yes yes 12 0". The
    // encoding is a single word, so the lazy type group stretches to "CID TrueType". The heading
    // and the dashes under it have no yes/no columns and are skipped.
    QList<PdfFontRow> fonts;
    for (const QString &line : r.out.split(u'\n')) {
        const auto m = row.match(line);
        if (!m.hasMatch()) continue;
        fonts.append({m.captured(1), m.captured(2), m.captured(4) == QLatin1String("yes"),
                      m.captured(5) == QLatin1String("yes")});
    }
    return fonts;
}

QList<PdfImageRow> poppler_images(const QString &path) {
    const Run r = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    if (r.exit_code != 0) ADD_FAILURE() << "pdfimages " << path.toStdString() << ": " << r.err.toStdString();
    // page, num, type, width, height, color, comp, bpc, enc, interp, object number, generation, ...
    static const QRegularExpression row(
        QStringLiteral("^\\s*(\\d+)\\s+\\d+\\s+\\S+(?:\\s+\\S+){7}\\s+(\\d+)\\s+\\d+\\s"));
    // In "1 0 image 640 480 rgb 3 8 jpeg no 12 0 72 ..." the seven skipped columns run from 640 to
    // "no", which leaves page 1 and object 12. The heading does not start with a number and is
    // passed over.
    QList<PdfImageRow> images;
    for (const QString &line : r.out.split(u'\n')) {
        const auto m = row.match(line);
        if (m.hasMatch()) images.append({m.captured(1).toInt(), m.captured(2).toInt()});
    }
    return images;
}

QList<PdfWordInk> poppler_word_ink(const QString &path, int page) {
    const QStringList pages{QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)};
    const Run words = run(QStringLiteral("pdftotext"),
                          QStringList{QStringLiteral("-bbox")} + pages + QStringList{path, QStringLiteral("-")});
    // Sets the scale for both the drawing and the boxes. Pixel counts grow with it, so limits that
    // callers compare them with hold for this value only.
    constexpr int DPI = 150;
    const Run drawn = run(QStringLiteral("pdftoppm"), QStringList{QStringLiteral("-gray"), QStringLiteral("-r"),
                                                                  QString::number(DPI), QStringLiteral("-singlefile")} +
                                                          pages + QStringList{path});
    const Grey grey = read_pgm(drawn.bytes);
    // A width of 0 means read_pgm did not accept the image.
    if (words.exit_code != 0 || drawn.exit_code != 0 || grey.width == 0) {
        ADD_FAILURE() << "pdftotext -bbox / pdftoppm " << path.toStdString() << ": " << words.err.toStdString()
                      << drawn.err.toStdString();
        return {};
    }
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">(.*?)</word>"));
    QList<PdfWordInk> out;
    for (auto it = word.globalMatch(words.out); it.hasNext();) {
        const auto m = it.next();
        // pdftotext gives boxes in points, 72 to the inch, from the top left like the image rows:
        // 36 points is pixel 75.
        const auto pixel = [](const QString &points) { return int(points.toDouble() * DPI / 72.0); };
        int dark = 0;
        // The pixel that holds the far edge is included, and the box is cut to the image so that a
        // word reaching past the page reads no pixel outside it. The cast matters where char is
        // signed: a light grey of 200 would be -56 and count as dark.
        for (int y = std::max(pixel(m.captured(2)), 0); y < std::min(pixel(m.captured(4)) + 1, grey.height); ++y)
            for (int x = std::max(pixel(m.captured(1)), 0); x < std::min(pixel(m.captured(3)) + 1, grey.width); ++x)
                dark += static_cast<unsigned char>(grey.values[qsizetype(y) * grey.width + x]) < 128;
        out.append({unescaped(m.captured(5)), dark});
    }
    return out;
}

} // namespace eklo::testing
