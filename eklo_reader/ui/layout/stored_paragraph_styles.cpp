#include "eklo_reader/ui/layout/stored_paragraph_styles.h"

#include "eklo_book/db/connection.h"
#include "eklo_book/styles/inline_links.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/text_style_store.h"
#include "eklo_reader/ui/markup/paragraph_prefix.h"

#include <QRegularExpression>

namespace eklo::reader {

namespace styles = eklo::book::book_text_styles;

ParagraphStyleProfile paragraph_profile_from_map(const QVariantMap &profile)
{
    ParagraphStyleProfile p;
    p.version = profile.value(QStringLiteral("version")).toInt();
    p.inline_diagram_links_as_text = profile.value(QStringLiteral("inline_diagram_links_as_text")).toBool();
    for (const QString &id : style_ids()) {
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
    if (profile.contains(QString::fromLatin1(styles::REVISION_KEY)))
        p.revision = int(styles::profile_revision(profile));
    return p;
}

QVariantMap paragraph_profile_to_map(const ParagraphStyleProfile &profile)
{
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
    if (profile.revision)
        map.insert(QString::fromLatin1(styles::REVISION_KEY), *profile.revision);
    return map;
}

ParagraphStyleProfile StoredParagraphStyleSource::load_for_book(const QString &bookshelf_path, int book_id) const
{
    const book::ConnectionPtr connection = book::Connection::open_sqlite(bookshelf_path, {5.0, true, false});
    try {
        const QVariantMap stored = book::book_text_style_store::load_connection(connection, book_id);
        connection->close();
        return paragraph_profile_from_map(stored);
    } catch (...) {
        connection->close();
        throw;
    }
}

bool StoredParagraphStyleSource::inline_links_as_text(const ParagraphStyleProfile &profile, const QString &line) const
{
    if (!profile.inline_diagram_links_as_text)
        return false;
    // The store reads diagram tokens as their labels: the laid-out line shows "[🔲 n] " before
    // each label instead.
    static const QRegularExpression link_mark(QStringLiteral("\\[\U0001F532 \\d+\\] ?"));
    QString text = line;
    text.remove(link_mark);
    return styles::inline_links_as_text(paragraph_profile_to_map(profile), text);
}

} // namespace eklo::reader
