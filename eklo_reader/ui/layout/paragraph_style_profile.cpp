/*
 * Converts paragraph style profiles between their typed form and the QVariantMap form that the
 * style store uses, and holds the one source from which the reader windows take a book's profile.
 * The default profile passes through the same map conversion as a stored one, so both are built by
 * the same steps. The installed source is a single shared pointer, which is read through one
 * function and replaced through another.
 */
#include "eklo_reader/ui/layout/paragraph_style_profile.h"

#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/styles/style_profile.h"

namespace eklo::reader {

namespace styles = eklo::book::book_text_styles;

// If the map lacks Body as well, value() gives a default-constructed ParagraphStyle, so the caller
// gets Segoe UI 12 and no error.
ParagraphStyle ParagraphStyleProfile::style(const QString &id) const {
    const auto it = styles.find(id);
    if (it != styles.end()) return *it;
    return styles.value(QStringLiteral("Body"));
}

ParagraphStyleProfile default_paragraph_profile() { return paragraph_profile_from_map(styles::defaults()); }

// A field missing from a record takes the zero value of QVariant and not the initial value of the
// struct: without "size" the style gets size 0, not 12. Records therefore have to be complete when
// they come here.
ParagraphStyleProfile paragraph_profile_from_map(const QVariantMap &profile) {
    ParagraphStyleProfile p;
    p.version = profile.value(QStringLiteral("version")).toInt();
    p.inline_diagram_links_as_text = profile.value(QStringLiteral("inline_diagram_links_as_text")).toBool();
    // Goes by the fixed id list and not by the keys of the map, so each listed id gets an entry
    // and records under other ids are dropped.
    for (const QString &id : styles::STYLE_IDS) {
        const QVariantMap r = styles::style_record(profile, id);
        ParagraphStyle s;
        s.family = r.value(QStringLiteral("family")).toString();
        s.size = r.value(QStringLiteral("size")).toDouble();
        s.bold = r.value(QStringLiteral("bold")).toBool();
        s.italic = r.value(QStringLiteral("italic")).toBool();
        s.underline = r.value(QStringLiteral("underline")).toBool();
        s.color = r.value(QStringLiteral("color")).toString();
        s.alignment = r.value(QStringLiteral("align")).toString();
        s.space_before = r.value(QStringLiteral("before")).toDouble();
        s.space_after = r.value(QStringLiteral("after")).toDouble();
        s.indent = r.value(QStringLiteral("indent")).toDouble();
        p.styles.insert(id, s);
    }
    // An absent key leaves the optional empty, which keeps "not stored" distinct from revision 0;
    // has_revision() relies on that.
    if (profile.contains(QString::fromLatin1(styles::REVISION_KEY)))
        p.revision = int(styles::profile_revision(profile));
    return p;
}

// The keys "align", "before" and "after" differ from the field names and have to stay the same as
// those read in paragraph_profile_from_map.
QVariantMap paragraph_profile_to_map(const ParagraphStyleProfile &profile) {
    QVariantMap records;
    for (auto it = profile.styles.begin(); it != profile.styles.end(); ++it) {
        const ParagraphStyle &s = it.value();
        records.insert(it.key(), QVariantMap{{QStringLiteral("family"), s.family},
                                             {QStringLiteral("size"), s.size},
                                             {QStringLiteral("bold"), s.bold},
                                             {QStringLiteral("italic"), s.italic},
                                             {QStringLiteral("underline"), s.underline},
                                             {QStringLiteral("color"), s.color},
                                             {QStringLiteral("align"), s.alignment},
                                             {QStringLiteral("before"), s.space_before},
                                             {QStringLiteral("after"), s.space_after},
                                             {QStringLiteral("indent"), s.indent}});
    }
    QVariantMap map{{QStringLiteral("version"), profile.version},
                    {QStringLiteral("inline_diagram_links_as_text"), profile.inline_diagram_links_as_text},
                    {QStringLiteral("styles"), records}};
    // Tests whether a revision is present, not whether it is non-zero, so revision 0 is written
    // too.
    if (profile.revision) map.insert(QString::fromLatin1(styles::REVISION_KEY), *profile.revision);
    return map;
}

ParagraphStyleProfile DefaultParagraphStyleSource::load_for_book(const QString &, int) const {
    return default_paragraph_profile();
}

// The answer is false even for a profile whose inline_diagram_links_as_text is on.
bool DefaultParagraphStyleSource::inline_links_as_text(const ParagraphStyleProfile &, const QString &) const {
    return false;
}

} // namespace eklo::reader

namespace eklo::reader {
namespace {

// Returns the pointer itself by reference so that the install function can replace it. It is
// created on the first call, so it does not depend on the initialization order of other static
// objects.
std::shared_ptr<const ParagraphStyleSource> &installed_source() {
    static std::shared_ptr<const ParagraphStyleSource> source = std::make_shared<DefaultParagraphStyleSource>();
    return source;
}

} // namespace

// The reference is good only while this source stays installed, so ask again after an install
// instead of keeping it.
const ParagraphStyleSource &paragraph_style_source() { return *installed_source(); }

// A null pointer puts the defaults back, so the stored pointer is never null and
// paragraph_style_source() can dereference it without a test.
void install_paragraph_style_source(std::shared_ptr<const ParagraphStyleSource> source) {
    installed_source() = source ? std::move(source) : std::make_shared<DefaultParagraphStyleSource>();
}

} // namespace eklo::reader
