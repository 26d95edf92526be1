#pragma once
// What the page display needs of a book's paragraph text styles: the style records, whether the
// profile was stored (carries a revision), and a source that finds a book's profile. The built-in
// source gives the default profile for every book; the bookshelf's style store plugs in its own.
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace eklo::reader {

struct ParagraphStyle {
    QString family = QStringLiteral("Segoe UI");
    double size = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString color = QStringLiteral("#000000");
    QString alignment = QStringLiteral("left"); // "left", "center" or "right"
    double space_before = 0;
    double space_after = 0;
    double indent = 0;
    friend bool operator==(const ParagraphStyle &, const ParagraphStyle &) = default;
};

struct ParagraphStyleProfile {
    int version = 1;
    bool inline_diagram_links_as_text = false;
    QMap<QString, ParagraphStyle> styles; // one per style id
    std::optional<int> revision;          // set for a profile read from the bookshelf

    bool has_revision() const { return revision.has_value(); }
    // The style of an id; Body for an id the profile lacks.
    ParagraphStyle style(const QString &id) const;
};

// A new default profile (the bookshelf's default styles): links as buttons, no revision.
ParagraphStyleProfile default_paragraph_profile();

// A checked style profile mapping (as the style store gives it) in the page layout's form.
ParagraphStyleProfile paragraph_profile_from_map(const QVariantMap &profile);
// The page layout's profile as the style store's mapping (what its link test reads).
QVariantMap paragraph_profile_to_map(const ParagraphStyleProfile &profile);

class ParagraphStyleSource {
public:
    virtual ~ParagraphStyleSource() = default;
    // The stored profile of a book of a bookshelf file, or the defaults when it has none. May throw
    // (a stored profile that fails validation); the page load then fails with that error.
    virtual ParagraphStyleProfile load_for_book(const QString &bookshelf_path, int book_id) const = 0;
    // Whether diagram links of one shown line are drawn as plain text under the profile.
    virtual bool inline_links_as_text(const ParagraphStyleProfile &profile, const QString &line) const = 0;
};

// Defaults for every book; links never drawn as text.
class DefaultParagraphStyleSource : public ParagraphStyleSource {
public:
    ParagraphStyleProfile load_for_book(const QString &bookshelf_path, int book_id) const override;
    bool inline_links_as_text(const ParagraphStyleProfile &profile, const QString &line) const override;
};

} // namespace eklo::reader

namespace eklo::reader {

// The source the reader windows use; the built-in defaults until another is installed.
const ParagraphStyleSource &paragraph_style_source();
void install_paragraph_style_source(std::shared_ptr<const ParagraphStyleSource> source);

} // namespace eklo::reader
