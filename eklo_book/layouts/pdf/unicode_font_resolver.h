#pragma once
// Embeddable font files for the texts of a PDF proof, chosen by the text's script (Latin,
// Cyrillic, CJK) so that Cyrillic and CJK texts print with real glyphs.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book::layouts::pdf {

struct PdfFontSpec {
    QString name;                // the font's resource name in the PDF
    std::optional<QString> path; // the font file; unset: the built-in Helvetica "helv"
    bool operator==(const PdfFontSpec &) const = default;
};

// "cjk", "cyrillic" or "latin".
QString text_script(const QString &text);

class UnicodeFontResolver {
public:
    // The Linux font folders, the CJK fallback ending with WenQuanYi Zen Hei; the folders that
    // EKLO_FONT_DIRS lists (separated by colons) instead when it is set, so that a book can be set in
    // fonts of one's own choosing whatever the machine has installed.
    static QStringList default_folders();
    explicit UnicodeFontResolver(QStringList folders = default_folders()) : folders_(std::move(folders)) {}

    // The font for a text in a family (Arial's files for an unknown family), cached per family,
    // boldness and script. Throws core::RuntimeError "No embeddable Unicode font was found for
    // {script} text" for Cyrillic or CJK text without a file; Latin text falls back to "helv".
    PdfFontSpec resolve(const QString &text, const QString &family, bool bold = false);

    // The file of the script's first font found ("cjk", "cyrillic" or "latin"), whatever the family:
    // the font that stands in for glyphs another font lacks.
    std::optional<QString> script_font(const QString &script, bool bold = false) const;

    // How many times a font was searched on disk (cache misses).
    int searches() const { return searches_; }

private:
    std::optional<QString> find(const QString &file) const;
    std::optional<QString> find_for(const QString &script, const QString &family, bool bold) const;

    QStringList folders_;
    QHash<QString, PdfFontSpec> cache_;
    int searches_ = 0;
};

// "Eklo" + the file stem's letters and digits (18 at most, "Font" when none) + the first 10 hex
// digits of the SHA-1 of the full path.
QString font_resource_name(const QString &path);

} // namespace eklo::book::layouts::pdf
