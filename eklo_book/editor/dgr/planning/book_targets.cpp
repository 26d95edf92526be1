/*
 * Reads every diagram frame of a book from the database and works out a caption for each, so that
 * import planning can match files to frames. load_book_targets collects chapter starts, frames and
 * page texts, then passes one target list through the title steps in order: page text, PDF
 * captions for what is still untitled, and finally annotate_targets, which turns a recognised
 * title into a profile label. Each step changes the list in place and relies on what the earlier
 * ones left there. The map conversions let later steps carry a target with extra keys and restore
 * it without loss of the fixed fields.
 */
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace eklo::book::editor {

namespace dp = diagram_profiles;

namespace {

// The name goes into the SQL text itself and not into a bound parameter, so pass fixed identifiers
// only. The schema is used on PostgreSQL alone.
QString table(const ConnectionPtr &connection, const QString &schema, const char *name) {
    return connection->is_postgresql() ? qualified_table(schema, QString::fromLatin1(name)) : QString::fromLatin1(name);
}

// Goes through text, so integers and numeric strings are both accepted, while null or text such as
// "12.5" gives nothing. Zero is returned as an ordinary id; book_target_linked is where it is
// refused.
std::optional<qint64> id_of(const QVariant &value) {
    if (value.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 id = value.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

// Text such as "nan" or "inf" converts without failure, so a result may still be non-finite;
// has_box() filters those out.
std::optional<double> number_of(const QVariant &value) {
    if (value.isNull()) return std::nullopt;
    bool ok = false;
    const double d = value.toString().toDouble(&ok);
    if (!ok) return std::nullopt;
    return d;
}

// An empty object means that the scope has no such type, and callers test for it with isEmpty().
QJsonObject find_type(const QJsonObject &scope, const QString &type_id) {
    for (const QJsonValue &value : scope.value("types").toArray()) {
        if (value.toObject().value("id").toString() == type_id) return value.toObject();
    }
    return {};
}

// The caller's choice comes first, then the book's primary language if any page has text in it,
// then the language with the most page texts, and "uk" when there are no texts. With 40 pages in
// uk, 10 in ru and ru as primary, the result is ru.
QString page_language(const ConnectionPtr &connection, const QString &schema, const TargetsSource &source) {
    if (!source.page_language.isEmpty()) return source.page_language;
    const QString sql =
        QStringLiteral("SELECT pt.language, COUNT(*) FROM %1 bp JOIN %2 pt ON pt.page_id = bp.page_id "
                       "WHERE bp.book_id = ? AND pt.content IS NOT NULL GROUP BY pt.language ORDER BY COUNT(*) DESC, "
                       "pt.language")
            .arg(table(connection, schema, "book_pages"), table(connection, schema, "page_translations"));
    // The query sorts by falling page count and then by name, so the first entry is the most used
    // language and a tie always resolves the same way.
    QStringList languages;
    for (const Row &row : connection->execute(sql, {source.book_id}).fetchall()) languages << row[0].toString();
    const std::optional<Row> primary = connection
                                           ->execute(QStringLiteral("SELECT primary_language FROM %1 WHERE book_id = ?")
                                                         .arg(table(connection, schema, "books")),
                                                     {source.book_id})
                                           .fetchone();
    if (primary && languages.contains((*primary)[0].toString())) return (*primary)[0].toString();
    return languages.isEmpty() ? QStringLiteral("uk") : languages.first();
}

// Works in two passes: the captions inside the page's own diagram tokens, then captions found
// elsewhere in the text for frames that are still untitled. A title already present is never
// replaced.
void fill_titles_from_text(QList<BookTarget> &targets, const QHash<int, QString> &texts, const QJsonObject &profile) {
    static const QRegularExpression token_rx(QStringLiteral("@DIAGRAM(\\d+):([^@]+)@"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Caches the caption hits by page, so a page with many untitled frames is searched once.
    QHash<int, QList<dp::ExternalCaption>> external;
    for (BookTarget &target : targets) {
        if (!target.title.isEmpty()) continue;
        const QString text = texts.value(target.page);
        if (text.isEmpty()) continue;
        auto it = token_rx.globalMatch(text);
        // The first token whose number equals the frame's position wins: "@DIAGRAM3:Задача 12@"
        // gives the frame at position 3 the title "Задача 12".
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.captured(1).toInt() == target.position) {
                target.title = m.captured(2);
                break;
            }
        }
    }
    for (BookTarget &target : targets) {
        if (!target.title.isEmpty() || !texts.contains(target.page)) continue;
        const QJsonObject scope = dp::effective(profile, target.page);
        if (!external.contains(target.page))
            external.insert(target.page, dp::external_caption_hits(texts.value(target.page), scope));
        for (const dp::ExternalCaption &caption : external.value(target.page)) {
            if (caption.frame != target.position) continue;
            // A caption that cannot be formatted leaves the title empty, and the loop goes on to
            // the next one for the same frame.
            try {
                target.title = dp::format_caption(caption.hit.kind, caption.hit.number);
            } catch (const core::ValueError &) {
                continue;
            }
            break;
        }
    }
}

// Precondition: source.pdf_captions is set, which the caller checks. Only pages with at least one
// untitled frame are read, which spares the PDF work for the others.
void fill_titles_from_pdf(QList<BookTarget> &targets, const TargetsSource &source, const QJsonObject &profile) {
    QMap<int, QList<qsizetype>> untitled; // page -> indices of its frames
    QMap<int, QList<qsizetype>> frames;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        frames[targets[i].page] << i;
        if (targets[i].title.isEmpty()) untitled[targets[i].page] << i;
    }
    for (auto it = untitled.begin(); it != untitled.end(); ++it) {
        const int page = it.key();
        QList<BookTarget> page_frames;
        // The callback receives all frames of the page, titled ones too, although only the
        // untitled ones can be given a title below.
        for (qsizetype i : frames.value(page)) page_frames << targets[i];
        const QJsonObject scope = dp::effective(profile, page);
        const dp::CaptionMap captions = source.pdf_captions(page - 1, page_frames, scope);
        for (auto entry = captions.begin(); entry != captions.end(); ++entry) {
            // The set folds repeats, so positions 2, 2 count as one frame, while 2, 5 are
            // ambiguous and the caption is dropped.
            const QSet<int> positions(entry.value().begin(), entry.value().end());
            if (positions.size() != 1) continue;
            const int position = *positions.begin();
            const QJsonObject type = find_type(scope, entry.key().type_id);
            if (type.isEmpty()) continue;
            for (qsizetype i : it.value()) {
                // The title is tested again because an earlier caption of this page may have
                // filled it; the first one in map order stays.
                if (targets[i].position != position || !targets[i].title.isEmpty()) continue;
                try {
                    targets[i].title = dp::format_caption(type, entry.key().number_key);
                } catch (const core::ValueError &) {
                }
            }
        }
    }
}

} // namespace

// Starts from extra, so a fixed field overrides an extra key of the same name. Unset optionals
// become null values, whereas book_sgf and profile_label are left out entirely when absent, which
// is how from_map tells "not read" from "null".
QVariantMap BookTarget::to_map() const {
    QVariantMap map = extra;
    map["page"] = page;
    map["position"] = position;
    map["link_id"] = link_id;
    map["diagram_id"] = diagram_id ? QVariant(*diagram_id) : QVariant();
    map["old_n_var"] = old_n_var ? QVariant(*old_n_var) : QVariant();
    map["title"] = title;
    QVariantList b;
    for (const auto &v : box) b << (v ? QVariant(*v) : QVariant());
    map["box"] = b;
    if (has_book_sgf) map["book_sgf"] = book_sgf ? QVariant(*book_sgf) : QVariant();
    if (profile_label) map["profile_label"] = profile_label->toVariantMap();
    return map;
}

BookTarget BookTarget::from_map(const QVariantMap &map) {
    BookTarget t;
    t.extra = map;
    // Keys that have a field of their own are taken out of extra, so that they are not held twice
    // and cannot go stale when the field changes.
    for (const char *key :
         {"page", "position", "link_id", "diagram_id", "old_n_var", "title", "box", "book_sgf", "profile_label"})
        t.extra.remove(QString::fromLatin1(key));
    t.page = map.value("page").toInt();
    t.position = map.value("position").toInt();
    t.link_id = map.value("link_id").toLongLong();
    t.diagram_id = id_of(map.value("diagram_id"));
    if (!map.value("old_n_var").isNull() && map.contains("old_n_var")) t.old_n_var = map.value("old_n_var").toInt();
    t.title = map.value("title").toString();
    const QVariantList b = map.value("box").toList();
    // A shorter list leaves the remaining coordinates empty, which makes has_box() false; entries
    // after the fourth are ignored.
    for (qsizetype i = 0; i < 4 && i < b.size(); ++i) t.box[static_cast<size_t>(i)] = number_of(b[i]);
    t.has_book_sgf = map.contains("book_sgf");
    if (t.has_book_sgf && !map.value("book_sgf").isNull()) t.book_sgf = map.value("book_sgf").toString();
    if (map.contains("profile_label"))
        t.profile_label = QJsonObject::fromVariantMap(map.value("profile_label").toMap());
    return t;
}

// Tells whether a frame already shows a real diagram. A missing or zero id means no. If the SGF
// was not read, the id alone decides; if it was read, a null, blank or bare placeholder SGF also
// means no.
bool book_target_linked(const BookTarget &target) {
    if (!target.diagram_id || *target.diagram_id == 0) return false;
    if (!target.has_book_sgf) return true;
    QString sgf = target.book_sgf.value_or(QString());
    static const QRegularExpression ws(QStringLiteral("\\s+"));
    sgf.remove(ws);
    if (sgf.isEmpty()) return false;
    // Matches a single node that carries only GM, FF, SZ or CA. "(;GM[1]SZ[19])" is a placeholder,
    // but "(;SZ[19]AB[dd])" is not, because it sets a stone. Whitespace must be stripped
    // beforehand, as the pattern allows none between properties.
    static const QRegularExpression placeholder(QStringLiteral("^\\(;(?:(?:GM|FF|SZ|CA)\\[[^\\]]*\\])*\\)$"));
    return !placeholder.match(sgf).hasMatch();
}

LoadedTargets load_book_targets(const TargetsSource &source, int section_level, bool read_pdf_captions) {
    return with_books_connection([&](const ConnectionPtr &connection, const QString &schema) {
        return load_book_targets(connection, schema, source, section_level, read_pdf_captions);
    });
}

LoadedTargets load_book_targets(const ConnectionPtr &connection, const QString &schema, const TargetsSource &source,
                                int section_level, bool read_pdf_captions) {
    // Zero means "not given". The profile's value is used if it has one, and level 1 applies if
    // the profile, the key or a numeric value is missing.
    if (section_level == 0) {
        section_level = 1;
        if (source.profile && source.profile->contains("section_heading_level"))
            section_level = source.profile->value("section_heading_level").toInt(1);
    }
    LoadedTargets out;
    const QString starts_sql = QStringLiteral("SELECT DISTINCT num_page FROM %1 WHERE book_id = ? AND level = ? "
                                              "AND num_page IS NOT NULL ORDER BY num_page")
                                   .arg(table(connection, schema, "book_contents"));
    // Chapters are numbered by the order of their start pages, not by any stored number: starts on
    // 1, 2, 3 and 103 become chapters 1 to 4. Two headings on one page count as a single chapter
    // because of the DISTINCT.
    int chapter = 0;
    for (const Row &row : connection->execute(starts_sql, {source.book_id, section_level}).fetchall())
        out.starts.insert(++chapter, row[0].toInt());

    // The LEFT JOIN keeps links whose diagram row is gone. For those bd.diagram_id is null and the
    // target ends up with has_book_sgf set but no SGF.
    const QString frames_sql =
        QStringLiteral("SELECT bp.page_number, pdl.position_on_page, pdl.link_id, pdl.diagram_id, pdl.n_var, "
                       "pdl.x0, pdl.y0, pdl.x1, pdl.y1, bd.diagram_id, bd.sgf FROM %1 bp "
                       "JOIN %2 pdl ON pdl.page_id = bp.page_id LEFT JOIN %3 bd ON bd.diagram_id = pdl.diagram_id "
                       "WHERE bp.book_id = ? ORDER BY bp.page_number, pdl.position_on_page, pdl.link_id")
            .arg(table(connection, schema, "book_pages"), table(connection, schema, "page_diagram_links"),
                 table(connection, schema, "book_diagrams"));
    QSet<QPair<int, int>> taken_slots;
    for (const Row &row : connection->execute(frames_sql, {source.book_id}).fetchall()) {
        BookTarget target;
        target.page = row[0].toInt();
        target.position = row[1].toInt();
        target.link_id = row[2].toLongLong();
        target.diagram_id = id_of(row[3]);
        if (!row[4].isNull()) target.old_n_var = row[4].toInt();
        for (int i = 0; i < 4; ++i) target.box[static_cast<size_t>(i)] = number_of(row[5 + i]);
        target.has_book_sgf = true;
        if (!row[9].isNull() && !row[10].isNull()) target.book_sgf = row[10].toString();
        // Token numbers, mappings and captions address a frame by page and position, so two links
        // in one slot could not be told apart. Loading stops here instead of picking one.
        if (taken_slots.contains({target.page, target.position}))
            throw core::ValueError("Repeated page/position slots in Markup; resolve duplicates before import");
        taken_slots.insert({target.page, target.position});
        out.targets << target;
    }

    const QString language = page_language(connection, schema, source);
    const QString texts_sql = QStringLiteral("SELECT bp.page_number, pt.content FROM %1 bp JOIN %2 pt ON "
                                             "pt.page_id = bp.page_id WHERE bp.book_id = ? AND pt.language = ?")
                                  .arg(table(connection, schema, "book_pages"),
                                       table(connection, schema, "page_translations"));
    QHash<int, QString> texts;
    for (const Row &row : connection->execute(texts_sql, {source.book_id, language}).fetchall())
        texts.insert(row[0].toInt(), row[1].toString());

    // A book without a profile still gets titles from its text by the default rules, but PDF
    // captions and labels need a profile of its own that is not switched off. A profile without
    // the "enabled" key counts as enabled.
    const QJsonObject profile = source.profile.value_or(dp::defaults());
    const bool enabled = source.profile && source.profile->value("enabled").toBool(true);
    // The order matters. PDF captions only fill the gaps left by the text, annotation reads the
    // finished titles, and saved relations come last so that they see the labels; they are applied
    // even when the profile is disabled.
    fill_titles_from_text(out.targets, texts, profile);
    if (enabled && read_pdf_captions && source.pdf_captions) fill_titles_from_pdf(out.targets, source, profile);
    if (enabled) annotate_targets(out.targets, profile);
    if (source.apply_saved_relations) source.apply_saved_relations(out.targets);
    return out;
}

// The first pass labels each target and indexes the tasks by section and number; the second links
// the related targets to them. Two passes are needed because an answer may stand before its task
// in the list.
void annotate_targets(QList<BookTarget> &targets, const QJsonObject &profile) {
    const QJsonObject labels = profile.value("labels").toObject();
    static const QRegularExpression trailing_letter(QStringLiteral("[a-zа-яёіїєґ]$"));
    QHash<QPair<QString, QString>, QList<qint64>> tasks;
    QList<qsizetype> related;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        BookTarget &target = targets[i];
        const QJsonObject scope = dp::effective(profile, target.page);
        QJsonObject type;
        QString number;
        const QString link_key = QString::number(target.link_id);
        // An explicit label stored for the link takes precedence, and the title is then not
        // examined at all.
        if (labels.contains(link_key)) {
            const QJsonObject label = labels.value(link_key).toObject();
            type = find_type(scope, label.value("type_id").toString());
            number = label.value("number").toString().trimmed();
        } else {
            const QList<dp::CaptionHit> hits = dp::matches(target.title, scope, false);
            // Two or more hits make the title ambiguous, so it is treated like no hit: the target
            // keeps its title and gets no label.
            if (hits.size() == 1) {
                type = hits.first().kind;
                number = hits.first().number;
            }
        }
        if (type.isEmpty()) continue;
        const QString type_id = type.value("id").toString();
        const dp::LabelIdentity identity = dp::label_identity(profile, target.page, type_id, number);
        const QString relation = type.value("relation").toString("none");
        target.profile_label = QJsonObject{
            {"type_id", type_id},
            {"number", number},
            {"role", type.value("role").toString()},
            {"identity", QJsonArray{identity.section, identity.type_id, identity.number_key}},
            {"relation", relation}};
        // Replaces whatever wording was found with the profile's standard form, so later steps see
        // one spelling.
        target.title = dp::format_caption(type, number);
        if (type.value("role").toString() == "task") tasks[{identity.section, identity.number_key}] << target.link_id;
        if (relation == "task") related << i;
    }
    for (qsizetype i : related) {
        BookTarget &target = targets[i];
        const QJsonArray identity = target.profile_label->value("identity").toArray();
        QString key = identity.at(2).toString();
        // One trailing lower-case letter is dropped to get from an answer to its task, so an
        // answer keyed "12a" looks for task "12" in the same section.
        key.remove(trailing_letter);
        // Only a single match is linked. With no such task, or with two of the same number,
        // related_link_id is written as null, so the key exists but names no frame.
        const QList<qint64> found = tasks.value({identity.at(0).toString(), key});
        (*target.profile_label)["related_link_id"] = found.size() == 1 ? QJsonValue(found.first()) : QJsonValue();
    }
}

} // namespace eklo::book::editor
