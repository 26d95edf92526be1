// The RTF reader and the legacy Word reader (a conversion to DOCX by LibreOffice).
#include "eklo_knowledge/document_readers.h"
#include "eklo_knowledge/text_codecs.h"

#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <QHash>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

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

// The Windows code page of an RTF font charset (\fcharsetN); 0 for "the document's own".
int charset_code_page(int charset) {
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

QString decode_code_page(int code_page, const QByteArray &bytes) {
    if (code_page == 65001) return QString::fromUtf8(bytes);
    if (code_page == 10000) return decode_lenient("MACINTOSH", bytes);
    if (code_page == 950) {
        if (auto text = try_decode_lenient("CP950", bytes)) return *text;
        return decode_lenient("BIG5", bytes);
    }
    if (auto text = try_decode_lenient("CP" + QByteArray::number(code_page), bytes)) return *text;
    return decode_lenient("CP1252", bytes);
}

// Groups whose content is not document text: tables of fonts, colours, styles and lists, document
// properties, pictures (read separately), headers and footers, shape properties and the fallback
// results of shapes and pictures, and the list numbers written out for readers without lists.
bool is_skipped_destination(std::string_view word) {
    static constexpr std::string_view names[] = {
        "aftncn",     "aftnsep",      "aftnsepc",
        "bkmkend",    "bkmkstart",    "colorschememapping",
        "colortbl",   "datafield",    "datastore",
        "docvar",     "filetbl",      "fldinst",
        "footer",     "footerf",      "footerl",
        "footerr",    "ftncn",        "ftnsep",
        "ftnsepc",    "generator",    "header",
        "headerf",    "headerl",      "headerr",
        "info",       "latentstyles", "listoverridetable",
        "listtable",  "listtext",     "mmathPr",
        "nonshppict", "objdata",      "pgdsctbl",
        "pict",       "pnseclvl",     "pntext",
        "revtbl",     "rsidtbl",      "shprslt",
        "sp",         "stylesheet",   "tc",
        "template",   "themedata",    "userprops",
        "xe",         "xmlnstbl",
    };
    static_assert(std::is_sorted(std::begin(names), std::end(names)));
    return std::binary_search(std::begin(names), std::end(names), word);
}

struct RtfGroup {
    bool skip = false;
    bool note = false;    // a footnote or endnote: its text goes after the body
    bool fonts = false;   // the font table
    bool box = false;     // a text box: its paragraphs stand apart from the one that anchors it
    bool table = false;   // the paragraph is in a table (\intbl): its breaks stay inside the cell
    bool deleted = false; // a tracked deletion (\deleted): no text, as in the document accepted
    int font = -1;
    int uc = 1;
};

// RTF to text by its own rules: control words and destinations are understood, hexadecimal escapes
// are bytes of the current font's code page (of the document's \ansicpg without one), \uN is a
// character whose \ucN fallback is skipped, raw line breaks are no text, and neither is the text of
// a tracked deletion (up to \deleted0 or \plain), as the other formats' readers read deletions.
class RtfText {
public:
    // Real documents nest a few dozen groups; the cap keeps a file of braces small in memory.
    static constexpr size_t MAX_DEPTH = 10'000;

    RtfText(const QByteArray &rtf, QString name) : in_(rtf), name_(std::move(name)) {}

    void run() {
        std::vector<RtfGroup> stack{RtfGroup{}};
        bool star = false;
        int fallback = 0;
        const qsizetype n = in_.size();
        for (qsizetype i = std::max<qsizetype>(0, in_.indexOf('{')); i < n;) {
            const char c = in_[i];
            RtfGroup &g = stack.back();
            if (c == '{') {
                if (stack.size() > MAX_DEPTH)
                    throw DocumentRefused(
                        QStringLiteral("RTF groups of %1 are nested deeper than %2").arg(name_).arg(MAX_DEPTH));
                stack.push_back(stack.back());
                fallback = 0;
                star = false;
                ++i;
                continue;
            }
            if (c == '}') {
                const RtfGroup closed = stack.back();
                if (stack.size() > 1) stack.pop_back();
                if (closed.note && !stack.back().note) put(u'\n', true);
                if (closed.box && !stack.back().box) put(u'\n', closed.note);
                fallback = 0;
                star = false;
                ++i;
                continue;
            }
            if (c != '\\') {
                ++i;
                if (c == '\r' || c == '\n' || g.skip || g.fonts) continue;
                if (fallback > 0) {
                    --fallback;
                    continue;
                }
                if (g.deleted) continue;
                if (c == '\t') put(u'\t', g.note);
                else if (static_cast<unsigned char>(c) >= 0x20) put_byte(c, code_page(g), g.note);
                continue;
            }
            // A control symbol or word.
            if (i + 1 >= n) break;
            const char s = in_[i + 1];
            if (!std::isalpha(static_cast<unsigned char>(s))) {
                i += 2;
                if (s == '\'') {
                    const qsizetype digits = i;
                    while (i < n && i - digits < 2 && std::isxdigit(static_cast<unsigned char>(in_[i]))) ++i;
                    if (g.skip || g.fonts) continue;
                    if (fallback > 0) {
                        --fallback;
                        continue;
                    }
                    if (g.deleted) continue;
                    if (i - digits == 2)
                        put_byte(char(QByteArrayView(in_.constData() + digits, 2).toInt(nullptr, 16)), code_page(g),
                                 g.note);
                    continue;
                }
                if (s == '*') {
                    star = true;
                    continue;
                }
                if (g.skip || g.fonts) continue;
                if (fallback > 0) {
                    --fallback;
                    continue;
                }
                if (g.deleted) continue;
                switch (s) {
                case '\\':
                case '{':
                case '}': put(QChar(s), g.note); break;
                case '~': put(QChar(0x00A0), g.note); break;
                case '_': put(QChar(0x2011), g.note); break;
                case '\r':
                case '\n': put(u'\n', g.note); break;
                default: break; // "\-" (an optional hyphen), "\|", "\:" and the unknown ones
                }
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && j - i <= 32 && std::isalpha(static_cast<unsigned char>(in_[j]))) ++j;
            const QByteArrayView word(in_.constData() + i + 1, j - i - 1);
            bool has_number = false;
            qlonglong number = 0;
            const qsizetype number_start = j;
            if (j < n && (in_[j] == '-' || std::isdigit(static_cast<unsigned char>(in_[j])))) {
                ++j;
                while (j < n && j - number_start < 11 && std::isdigit(static_cast<unsigned char>(in_[j]))) ++j;
                number = QByteArrayView(in_.constData() + number_start, j - number_start).toLongLong(&has_number);
            }
            if (j < n && in_[j] == ' ') ++j;
            i = j;
            const bool first_in_group = star;
            star = false;
            if (word == "bin") { // raw bytes follow, whatever they hold
                i = std::min(n, i + std::max<qlonglong>(0, number));
                continue;
            }
            if (g.skip) continue;
            if (g.fonts) {
                if (word == "f" && has_number) font_ = int(number);
                else if (word == "fcharset" && has_number) {
                    if (const int cp = charset_code_page(int(number))) font_pages_.insert(font_, cp);
                } else if (word == "cpg" && has_number && number > 0) font_pages_.insert(font_, int(number));
                continue;
            }
            if (word == "fonttbl") {
                g.fonts = true;
                continue;
            }
            if (is_skipped_destination(std::string_view(word.data(), size_t(word.size()))) ||
                (first_in_group && word != "shpinst" && word != "shptxt" && word != "footnote")) {
                g.skip = true;
                continue;
            }
            if (word == "shptxt") {
                g.box = true;
                put(u'\n', g.note);
                continue;
            }
            if (word == "u" && has_number) {
                if (fallback > 0) {
                    --fallback;
                    continue;
                }
                if (!g.deleted) put(QChar(static_cast<char16_t>(((number % 65536) + 65536) % 65536)), g.note);
                fallback = g.uc;
                continue;
            }
            if (fallback > 0) {
                --fallback;
                continue;
            }
            if (word == "uc" && has_number) g.uc = int(std::clamp<qlonglong>(number, 0, 16));
            else if (word == "ansicpg" && has_number && number > 0) ansi_page_ = int(number);
            else if (word == "deff" && has_number) default_font_ = int(number);
            else if (word == "f" && has_number) g.font = int(number);
            else if (word == "plain") {
                g.font = -1;
                g.deleted = false;
            } else if (word == "deleted") g.deleted = !has_number || number != 0;
            else if (word == "footnote") g.note = true;
            else if (word == "intbl") g.table = true;
            else if (word == "pard") g.table = false;
            else if (g.deleted) continue; // the breaks and marks of deleted text go with it
            else if ((word == "par" || word == "line") && g.table) put(u' ', g.note);
            else if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row" ||
                     word == "nestrow")
                put(u'\n', g.note);
            else if (word == "tab" || word == "cell" || word == "nestcell") put(u'\t', g.note);
            else if (word == "emdash") put(QChar(0x2014), g.note);
            else if (word == "endash") put(QChar(0x2013), g.note);
            else if (word == "emspace") put(QChar(0x2003), g.note);
            else if (word == "enspace") put(QChar(0x2002), g.note);
            else if (word == "qmspace") put(QChar(0x2005), g.note);
            else if (word == "bullet") put(QChar(0x2022), g.note);
            else if (word == "lquote") put(QChar(0x2018), g.note);
            else if (word == "rquote") put(QChar(0x2019), g.note);
            else if (word == "ldblquote") put(QChar(0x201C), g.note);
            else if (word == "rdblquote") put(QChar(0x201D), g.note);
            else if (word == "zwj") put(QChar(0x200D), g.note);
            else if (word == "zwnj") put(QChar(0x200C), g.note);
        }
        flush_bytes();
    }

    const QString &body() const { return body_; }
    const QString &notes() const { return notes_; }

private:
    int code_page(const RtfGroup &g) const {
        const int font = g.font >= 0 ? g.font : default_font_;
        return font_pages_.value(font, ansi_page_);
    }
    void put(QChar c, bool note) {
        flush_bytes();
        (note ? notes_ : body_) += c;
    }
    // Bytes of one code page are decoded together: a CJK character is two escapes.
    void put_byte(char byte, int code_page, bool note) {
        if (!bytes_.isEmpty() && (code_page != bytes_page_ || note != bytes_note_)) flush_bytes();
        bytes_page_ = code_page;
        bytes_note_ = note;
        bytes_ += byte;
    }
    void flush_bytes() {
        if (bytes_.isEmpty()) return;
        (bytes_note_ ? notes_ : body_) += decode_code_page(bytes_page_, bytes_);
        bytes_.clear();
    }

    const QByteArray &in_;
    const QString name_;
    QString body_, notes_;
    QByteArray bytes_;
    int bytes_page_ = 1252;
    bool bytes_note_ = false;
    int ansi_page_ = 1252;
    int default_font_ = 0;
    int font_ = 0;
    QHash<int, int> font_pages_;
};

QString file_name(const QString &path) { return QFileInfo(path).fileName(); }

bool starts_with_rtf(const QByteArray &bytes) {
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    return QByteArrayView(bytes).sliced(i).startsWith("{\\rtf");
}

void append_paragraphs(BlockList &blocks, const QString &text, const QJsonObject &metadata) {
    static const QRegularExpression spaces(QStringLiteral(" {2,}"));
    for (const QString &line : text.split(u'\n')) {
        QString trimmed = line.trimmed();
        trimmed.replace(spaces, QStringLiteral(" "));
        if (trimmed.isEmpty()) continue;
        DocumentBlock b;
        b.kind = QStringLiteral("paragraph");
        b.text = trimmed;
        b.metadata = metadata;
        blocks << std::move(b);
    }
}

} // namespace

QList<DocumentBlock> read_rtf(const QString &path, const ExtractionLimits &limits) {
    const QByteArray bytes = read_capped_file(path, limits);
    if (!starts_with_rtf(bytes)) throw DocumentRefused(QStringLiteral("Not an RTF document: ") + file_name(path));
    // The decoding name recorded with the paragraphs; nearly every RTF file is plain ASCII.
    const QString encoding = is_valid_utf8(bytes) ? QStringLiteral("utf-8-sig") : decode_document_text(bytes).second;
    RtfText reader(bytes, file_name(path));
    reader.run();
    BlockList blocks(limits, file_name(path));
    const QJsonObject metadata{{"encoding", encoding}}; // one object, shared by every paragraph
    append_paragraphs(blocks, reader.body(), metadata);
    append_paragraphs(blocks, reader.notes(), metadata);

    static const QRegularExpression not_hex(QStringLiteral("[^0-9a-fA-F]"));
    int number = 0;
    if (!bytes.contains("{\\pict")) return blocks.take();
    const QString text = QString::fromLatin1(bytes);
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
        blocks << std::move(b);
    }
    return blocks.take();
}

QList<DocumentBlock> read_legacy_doc(const QString &path, const ExtractionLimits &limits) {
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
    file.close();
    // Word also saves RTF under this name; anything but its binary (OLE2) format or RTF is refused
    // before LibreOffice spends a minute on it.
    if (starts_with_rtf(head)) return read_rtf(path, limits);
    if (!head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        throw DocumentRefused(QStringLiteral("Not a Word document: ") + file_name(path));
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
    return read_docx(converted, limits, source.fileName());
}

} // namespace eklo::knowledge::detail
