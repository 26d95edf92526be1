/*
 * Builds small PDF files byte by byte and reads finished ones back through poppler's command line
 * tools. The numbered and spread writers only place words on pages; write_text_pdf has
 * make_text_pdf turn those pages into bytes and stores them. For reading, pdftotext and pdfinfo
 * are run on a path, and regular expressions pick the words and sizes out of what they print. The
 * two directions share nothing but the file on disk. A tool that fails throws, so it cannot pass
 * for a file without words or pages.
 */
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"

#include "eklo_core/stored_files.h"

#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

namespace eklo::book::pdf_viewer::testing {

namespace {

// Fixed notation with a point whatever the locale, since PDF numbers allow neither an exponent nor
// a decimal comma.
QByteArray num(double v) { return QByteArray::number(v, 'f', 2); }

QByteArray run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started fails here too, as waitForFinished then returns false. So
    // does one still running after 60 seconds.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(
            (program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError())).toStdString());
    return process.readAllStandardOutput();
}

// The option goes in front of the others because the tools expect options before the file name. An
// empty password adds nothing.
QStringList with_password(QStringList arguments, const QString &password) {
    if (!password.isEmpty()) arguments = QStringList{QStringLiteral("-upw"), password} + arguments;
    return arguments;
}

} // namespace

// Objects refer to each other by number, so the order of the appends is fixed: 1 catalog, 2 page
// tree, 3 font, then page i (from 0) as 4 + 2i and its content as 5 + 2i. Two pages are objects 4
// and 6, with contents 5 and 7.
QByteArray make_text_pdf(const QList<TextPage> &pages) {
    QList<QByteArray> objects;
    const int n = int(pages.size());
    objects.append("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < n; ++i) kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>");
    objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < n; ++i) {
        const TextPage &page = pages[i];
        const double x0 = page.origin.x(), y0 = page.origin.y();
        const double w = page.size.width(), h = page.size.height();
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [" + num(x0) + " " + num(y0) + " " + num(x0 + w) + " " +
                       num(y0 + h) + "] /Rotate " + QByteArray::number(page.rotate) + " /Contents " +
                       QByteArray::number(5 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        // A stroked frame (vector drawing) and the words.
        QByteArray content;
        if (page.frame)
            content = "0.5 w " + num(x0 + 2) + " " + num(y0 + 2) + " " + num(w - 4) + " " + num(h - 4) + " re S\n";
        // PDF measures upwards from the bottom, Word::at downwards from the top: y = 60 on a page
        // 300 high becomes 240. The text goes into a PDF string unescaped, so words must not
        // contain parentheses or backslashes.
        for (const Word &word : page.words)
            content += "BT /F1 12 Tf " + num(x0 + word.at.x()) + " " + num(y0 + h - word.at.y()) + " Td (" +
                       word.text.toLatin1() + ") Tj ET\n";
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int k = 0; k < objects.size(); ++k) {
        // The offset is taken before the object is appended, since the cross-reference table must
        // point at its first byte.
        offsets.append(pdf.size());
        pdf += QByteArray::number(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count is one more than the objects written, for entry 0, the head of the free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Readers find an entry by multiplication, so each must be exactly 20 bytes: ten digits, a
    // space, five digits, a space, the letter, a space and the newline.
    for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

void write_text_pdf(const QString &path, const QList<TextPage> &pages) {
    core::write_file_atomic(path, make_text_pdf(pages));
}

void write_numbered_pdf(const QString &path, int count, const QSizeF &size) {
    QList<TextPage> pages;
    for (int i = 1; i <= count; ++i) pages.append(TextPage{size, {{QStringLiteral("P%1").arg(i), QPointF(30, 60)}}});
    write_text_pdf(path, pages);
}

void write_spread_pdf(const QString &path, int count) {
    QList<TextPage> pages;
    for (int i = 1; i <= count; ++i)
        pages.append(TextPage{
            QSizeF(400, 300),
            {{QStringLiteral("L%1").arg(i), QPointF(40, 100)}, {QStringLiteral("R%1").arg(i), QPointF(260, 200)}}});
    write_text_pdf(path, pages);
}

QList<QList<FoundWord>> read_words(const QString &path, const QString &password) {
    const QString html = QString::fromUtf8(run(
        QStringLiteral("pdftotext"), with_password({QStringLiteral("-bbox"), path, QStringLiteral("-")}, password)));
    static const QRegularExpression page_start(QStringLiteral("<page "));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<QList<FoundWord>> pages;
    const QStringList parts = html.split(page_start);
    // Part 0 is the HTML before the first page. A page without words still adds an empty list, so
    // positions match page numbers.
    for (qsizetype p = 1; p < parts.size(); ++p) {
        QList<FoundWord> words;
        for (auto it = word.globalMatch(parts[p]); it.hasNext();) {
            const auto m = it.next();
            words.append(FoundWord{m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
        }
        pages.append(words);
    }
    return pages;
}

QStringList page_texts(const QString &path, const QString &password) {
    QStringList texts;
    for (const QList<FoundWord> &words : read_words(path, password)) {
        QStringList line;
        for (const FoundWord &w : words) line.append(w.text);
        texts.append(line.join(QLatin1Char(' ')));
    }
    return texts;
}

QList<QSizeF> page_sizes(const QString &path, const QString &password) {
    const QString info = QString::fromUtf8(run(
        QStringLiteral("pdfinfo"),
        with_password({QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("100000"), path},
                      password)));
    static const QRegularExpression size(QStringLiteral(
        "Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts(?: \\(\\w+\\))?\\s*\\n(?:Page +\\d+ rot: +(\\d+))?"));
    QList<QSizeF> sizes;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        QSizeF s(m.captured(1).toDouble(), m.captured(2).toDouble());
        // pdfinfo gives the size before rotation. 90 and 270 both leave 90 here and swap the
        // sides; a missing rotation line reads as 0 and swaps nothing.
        if (m.captured(3).toInt() % 180 == 90) s.transpose();
        sizes.append(s);
    }
    return sizes;
}

} // namespace eklo::book::pdf_viewer::testing
