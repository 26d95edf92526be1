/*
 * Turns a text into a font choice: text_script names the script, find_for lists candidate file
 * names in order of preference, and find looks for each of them in the folders. resolve ties these
 * steps together and keeps each answer in cache_, so a family, boldness and script that were
 * resolved once need no further disk search. The resource name comes from the path of the file
 * found, by way of font_resource_name.
 */
#include "eklo_book/layouts/pdf/unicode_font_resolver.h"

#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>
#include <vector>

namespace eklo::book::layouts::pdf {

namespace {

using FilePair = std::pair<const char *, const char *>; // regular, bold

constexpr std::array<std::pair<const char *, FilePair>, 5> FAMILY_FILES = {{
    {"Arial", {"arial.ttf", "arialbd.ttf"}},
    {"Times New Roman", {"times.ttf", "timesbd.ttf"}},
    {"Georgia", {"georgia.ttf", "georgiab.ttf"}},
    {"Calibri", {"calibri.ttf", "calibrib.ttf"}},
    {"Segoe UI", {"segoeui.ttf", "segoeuib.ttf"}},
}};
constexpr std::array<FilePair, 3> CYRILLIC_FALLBACKS = {{
    {"arial.ttf", "arialbd.ttf"},
    {"segoeui.ttf", "segoeuib.ttf"},
    {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
}};
constexpr std::array<FilePair, 6> CJK_FILES = {{
    {"msyh.ttc", "msyhbd.ttc"},
    {"YuGothR.ttc", "YuGothB.ttc"},
    {"msgothic.ttc", "msgothic.ttc"},
    {"malgun.ttf", "malgunbd.ttf"},
    {"NotoSansCJK-Regular.ttc", "NotoSansCJK-Bold.ttc"},
    {"wqy-zenhei.ttc", "wqy-zenhei.ttc"},
}};

// Both ends of the range are included.
bool in(uint code, uint first, uint last) { return code >= first && code <= last; }

} // namespace

QString text_script(const QString &text) {
    const QList<uint> codes = text.toUcs4();
    // One CJK character anywhere decides for the whole text, so this pass must finish before
    // Cyrillic is looked for: U+041F followed by U+56F2 gives "cjk", not "cyrillic".
    for (uint c : codes) {
        if (in(c, 0x3000, 0x30FF) || in(c, 0x3400, 0x9FFF) || in(c, 0xAC00, 0xD7AF)) return QStringLiteral("cjk");
    }
    for (uint c : codes) {
        if (in(c, 0x0400, 0x052F)) return QStringLiteral("cyrillic");
    }
    return QStringLiteral("latin");
}

QStringList UnicodeFontResolver::default_folders() {
    const QString chosen = qEnvironmentVariable("EKLO_FONT_DIRS");
    // Empty parts are dropped, so "/a::/b" gives two folders.
    if (!chosen.isEmpty()) return chosen.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return {QStringLiteral("/usr/share/fonts/truetype/dejavu"), QStringLiteral("/usr/share/fonts/opentype/noto"),
            QStringLiteral("/usr/share/fonts/truetype/noto"), QStringLiteral("/usr/share/fonts/truetype/wqy")};
}

std::optional<QString> UnicodeFontResolver::find(const QString &file) const {
    if (QDir::isAbsolutePath(file)) {
        if (QFileInfo::exists(file)) return file;
    }
    // Folder order decides when several folders hold the same file name.
    for (const QString &folder : folders_) {
        const QString path = QDir(folder).filePath(file);
        if (QFileInfo::exists(path)) return path;
    }
    return std::nullopt;
}

std::optional<QString> UnicodeFontResolver::find_for(const QString &script, const QString &family, bool bold) const {
    std::vector<FilePair> candidates;
    if (script == QStringLiteral("cjk")) {
        candidates.assign(CJK_FILES.begin(), CJK_FILES.end());
    } else {
        // Starting from the first entry, Arial, gives an empty or unknown family a usable pair;
        // the loop replaces it only on an exact name match.
        FilePair own = FAMILY_FILES[0].second;
        for (const auto &[name, files] : FAMILY_FILES) {
            if (family == QLatin1String(name)) own = files;
        }
        candidates.push_back(own);
        candidates.insert(candidates.end(), CYRILLIC_FALLBACKS.begin(), CYRILLIC_FALLBACKS.end());
    }
    for (const auto &[regular, bold_file] : candidates) {
        // Only one name of each pair is tried. For bold, a pair without its bold file is passed
        // over for the next pair, even if its regular file exists.
        if (std::optional<QString> found = find(QString::fromLatin1(bold ? bold_file : regular))) return found;
    }
    return std::nullopt;
}

std::optional<QString> UnicodeFontResolver::script_font(const QString &script, bool bold) const {
    return find_for(script, QString(), bold);
}

PdfFontSpec UnicodeFontResolver::resolve(const QString &text, const QString &family, bool bold) {
    const QString script = text_script(text);
    // The null characters keep the three parts from running into each other.
    const QString key = family + QChar(0) + (bold ? QLatin1Char('1') : QLatin1Char('0')) + QChar(0) + script;
    if (const auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
    // Counted before the search, so a search that ends in the exception counts too; it caches
    // nothing, and the next such call searches again.
    ++searches_;

    const std::optional<QString> found = find_for(script, family, bold);
    PdfFontSpec spec;
    if (found) {
        spec = PdfFontSpec{font_resource_name(*found), *found};
    } else if (script == QStringLiteral("latin")) {
        spec = PdfFontSpec{QStringLiteral("helv"), std::nullopt};
    } else {
        throw core::RuntimeError(QStringLiteral("No embeddable Unicode font was found for %1 text").arg(script));
    }
    cache_.insert(key, spec);
    return spec;
}

// Only ASCII letters and digits survive: "NotoSansCJK-Regular.ttc" gives the 18 characters
// "NotoSansCJKRegular", and the whole name has 4 + 18 + 10 = 32. Hashing the full path gives equal
// file names in different folders different digests.
QString font_resource_name(const QString &path) {
    QString stem;
    for (const QChar c : QFileInfo(path).completeBaseName()) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) stem += c;
    }
    stem.truncate(18);
    if (stem.isEmpty()) stem = QStringLiteral("Font");
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("Eklo") + stem + QString::fromLatin1(digest.left(10));
}

} // namespace eklo::book::layouts::pdf
