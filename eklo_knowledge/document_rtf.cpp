// The RTF reader and the legacy Word reader (a conversion to DOCX by LibreOffice).
#include "eklo_knowledge/document_readers.h"

#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <array>
#include <iconv.h>

namespace eklo::knowledge::detail {

namespace {

struct PictureGroup {
    qsizetype start = 0;
    qsizetype end = 0; // one past the closing brace, or the end of the text
};

// Braces count up and down from the group's opening brace; escapes are not looked at.
PictureGroup group_at(const QString &text, qsizetype start) {
    int depth = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'{') ++depth;
        else if (c == u'}' && --depth == 0) return {start, i + 1};
    }
    return {start, text.size()};
}

std::vector<PictureGroup> picture_groups(const QString &text) {
    std::vector<PictureGroup> groups;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(QStringLiteral("{\\pict"), from);
        if (at < 0) break;
        const PictureGroup g = group_at(text, at);
        groups.push_back(g);
        from = std::max(g.end, at + 6);
    }
    return groups;
}

// Code page 1251 for the hexadecimal escapes, U+FFFD for its one undefined byte.
const std::array<QChar, 256> &cp1251_table() {
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t{};
        iconv_t cd = iconv_open("UTF-8", "CP1251");
        for (int b = 0; b < 256; ++b) {
            t[b] = QChar(0xFFFD);
            if (cd == reinterpret_cast<iconv_t>(-1)) continue;
            char in[1] = {static_cast<char>(b)};
            char out[8];
            char *ip = in, *op = out;
            size_t il = 1, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0) {
                const QString s = QString::fromUtf8(out, static_cast<qsizetype>(sizeof out - ol));
                if (s.size() == 1) t[b] = s[0];
            }
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        return t;
    }();
    return table;
}

QString rtf_to_text(const QString &source) {
    // 1. Picture groups go, with the whitespace after them.
    QString text;
    qsizetype from = 0;
    for (const PictureGroup &g : picture_groups(source)) {
        if (g.start < from) continue;
        text += source.mid(from, g.start - from);
        from = g.end;
        while (from < source.size() && source[from].isSpace()) ++from;
    }
    text += source.mid(from);

    // An escaped backslash is one literal character: kept aside so that the control-word steps
    // below cannot take it with the letters after it for a control word and eat them.
    constexpr char16_t LITERAL_BACKSLASH = u'\uFFFE';
    text.replace(QStringLiteral("\\\\"), QString(QChar(LITERAL_BACKSLASH)));

    // 2. \uN with an optional "?" after it.
    static const QRegularExpression unicode(QStringLiteral("\\\\u(-?\\d+)\\??"));
    QString out;
    from = 0;
    for (auto it = unicode.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(from, m.capturedStart(0) - from);
        const qlonglong n = m.captured(1).left(12).toLongLong();
        out += QChar(static_cast<char16_t>(((n % 65536) + 65536) % 65536));
        from = m.capturedEnd(0);
    }
    out += text.mid(from);
    text = out;

    // 3. \'hh as a code page 1251 byte.
    static const QRegularExpression hex(QStringLiteral("\\\\'([0-9a-fA-F]{2})"));
    out.clear();
    from = 0;
    for (auto it = hex.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(from, m.capturedStart(0) - from);
        out += cp1251_table()[static_cast<size_t>(m.captured(1).toInt(nullptr, 16))];
        from = m.capturedEnd(0);
    }
    out += text.mid(from);
    text = out;

    // 4. and 5. Line breaks and tabs, then every other control word.
    static const QRegularExpression par(QStringLiteral("\\\\(?:par|line)(?![A-Za-z])"));
    static const QRegularExpression tab(QStringLiteral("\\\\tab(?![A-Za-z])"));
    static const QRegularExpression control(QStringLiteral("\\\\[A-Za-z]+-?\\d* ?"));
    text.replace(par, QStringLiteral("\n"));
    text.replace(tab, QStringLiteral("\t"));
    text.remove(control);

    // 6. and 7. Escaped braces and backslashes become literal; the group braces go.
    out.clear();
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == LITERAL_BACKSLASH) {
            out += u'\\';
        } else if (c == u'\\' && i + 1 < text.size() && (text[i + 1] == u'{' || text[i + 1] == u'}')) {
            out += text[++i];
        } else if (c != u'{' && c != u'}') {
            out += c;
        }
    }
    return out;
}

} // namespace

QList<DocumentBlock> read_rtf(const QString &path) {
    const auto [text, encoding] = decode_document_text(core::read_file_bytes(path));
    QList<DocumentBlock> blocks;
    const QString plain = rtf_to_text(text);
    static const QRegularExpression lines(QStringLiteral("\\r\\n|\\n|\\r"));
    for (const QString &line : plain.split(lines)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        DocumentBlock b;
        b.kind = QStringLiteral("paragraph");
        b.text = trimmed;
        b.metadata = QJsonObject{{"encoding", encoding}};
        blocks << b;
    }
    static const QRegularExpression not_hex(QStringLiteral("[^0-9a-fA-F]"));
    int number = 0;
    for (const PictureGroup &g : picture_groups(text)) {
        const QString group = text.mid(g.start, g.end - g.start);
        const QString kind = group.contains(QStringLiteral("\\pngblip"))    ? QStringLiteral("png")
                             : group.contains(QStringLiteral("\\jpegblip")) ? QStringLiteral("jpg")
                                                                            : QStringLiteral("wmf");
        const qsizetype space = group.lastIndexOf(u' ');
        if (space < 0) continue;
        QString digits = group.mid(space + 1);
        digits.remove(not_hex);
        if (digits.size() < 2) continue;
        digits.truncate(digits.size() - digits.size() % 2);
        ++number;
        DocumentBlock b = diagram_block({}, QStringLiteral("rtf-image-%1.%2").arg(number).arg(kind),
                                        QByteArray::fromHex(digits.toLatin1()), {{"rtf_picture", true}});
        b.mime_type = mime_type_for_path(QStringLiteral("image.") + kind);
        blocks << b;
    }
    return blocks;
}

QList<DocumentBlock> read_legacy_doc(const QString &path, const ExtractionLimits &limits) {
    const QString program = find_libreoffice();
    if (program.isEmpty())
        throw core::RuntimeError(QStringLiteral("LibreOffice is required to import legacy .doc files"));
    // A folder of its own (0700) holds the output and the conversion's own user profile: parallel
    // conversions sharing one profile fail.
    QTemporaryDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("eklo-knowledge-doc-XXXXXX")));
    if (!work.isValid()) throw core::OSError(QStringLiteral("Cannot create a temporary folder: ") + work.errorString());
    const QString profile = QDir(work.path()).filePath(QStringLiteral("profile"));
    const QStringList arguments{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
        QStringLiteral("--headless"),
        QStringLiteral("--convert-to"),
        QStringLiteral("docx"),
        QStringLiteral("--outdir"),
        work.path(),
        path,
    };
    core::ProcessOptions options;
    options.own_process_group = true; // the time-out ends LibreOffice's helpers too
    const core::ProcessResult result = core::run_process(program, arguments, {}, limits.conversion_timeout_seconds,
                                                         options);
    const QFileInfo source(path);
    const QString converted = QDir(work.path()).filePath(source.completeBaseName() + QStringLiteral(".docx"));
    if (result.exit_code != 0 || !QFileInfo(converted).isFile()) {
        QString detail = QString::fromUtf8(result.standard_error).trimmed();
        if (detail.isEmpty()) detail = QString::fromUtf8(result.standard_output).trimmed();
        if (detail.isEmpty()) detail = QStringLiteral("conversion produced no DOCX");
        throw core::RuntimeError(QStringLiteral("LibreOffice could not convert %1: %2").arg(source.fileName(), detail));
    }
    return read_docx(converted, limits);
}

} // namespace eklo::knowledge::detail
