#include "eklo_reader/ui/layout/paragraph_style_profile.h"

#include "eklo_reader/ui/markup/paragraph_prefix.h"

namespace eklo::reader {

ParagraphStyle ParagraphStyleProfile::style(const QString &id) const
{
    const auto it = styles.find(id);
    if (it != styles.end())
        return *it;
    return styles.value(QStringLiteral("Body"));
}

ParagraphStyleProfile default_paragraph_profile()
{
    ParagraphStyleProfile p;
    for (const QString &id : style_ids()) {
        ParagraphStyle s;
        const bool heading = id.startsWith(QLatin1Char('H')) || id.startsWith(QLatin1Char('D'));
        if (id == QLatin1String("H0") || id == QLatin1String("H1"))
            s.size = 18;
        else if (id == QLatin1String("H2"))
            s.size = 14;
        s.bold = heading;
        if (heading) {
            s.space_before = 8;
            s.space_after = 4;
        }
        if (id == QLatin1String("Note")) {
            s.italic = true;
            s.color = QStringLiteral("#44546A");
            s.indent = 18;
        }
        if (id.startsWith(QLatin1String("TOC")))
            s.indent = 14 * (id.mid(3).toInt() - 1);
        p.styles.insert(id, s);
    }
    return p;
}

ParagraphStyleProfile DefaultParagraphStyleSource::load_for_book(const QString &, int) const
{
    return default_paragraph_profile();
}

bool DefaultParagraphStyleSource::inline_links_as_text(const ParagraphStyleProfile &, const QString &) const
{
    return false;
}

} // namespace eklo::reader

namespace eklo::reader {
namespace {

std::shared_ptr<const ParagraphStyleSource> &installed_source()
{
    static std::shared_ptr<const ParagraphStyleSource> source = std::make_shared<DefaultParagraphStyleSource>();
    return source;
}

} // namespace

const ParagraphStyleSource &paragraph_style_source()
{
    return *installed_source();
}

void install_paragraph_style_source(std::shared_ptr<const ParagraphStyleSource> source)
{
    installed_source() = source ? std::move(source) : std::make_shared<DefaultParagraphStyleSource>();
}

} // namespace eklo::reader
