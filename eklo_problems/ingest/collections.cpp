/*
 * Files source items under a tree of collections, such as book and chapter or year and day, and
 * ties those collections to library books. sync_source_item_locations picks the layout for a
 * source, ensure_collection creates or refreshes the nodes, and insert_source_location records
 * where the item sits. Ids and matches found during a transaction wait in pending maps:
 * keep_pending_caches moves them to the lasting caches after success, drop_pending_caches discards
 * them after failure. The remaining methods list collections, change library links by hand and
 * rebuild the locations from the stored payloads.
 */
#include "eklo_problems/ingest/catalog_title.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <set>

namespace eklo::problems {

namespace {

// The base address of the 101Weiqi site in the source URLs of its books and daily series.
const QString WEIQI101_BASE = QStringLiteral("https://www.101weiqi.com");

QString json_text(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
QVariant nullable(const std::optional<QString> &s) {
    return s ? QVariant(*s) : QVariant(QMetaType::fromType<QString>());
}
// An absent id becomes a null of integer type, which binds as NULL rather than 0.
QVariant nullable_id(const std::optional<qint64> &v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<qint64>());
}

// A whole number from a JSON number or a numeric text; nullopt for anything else.
std::optional<qint64> as_integer(const QJsonValue &v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Below 9e15 a double still holds whole numbers exactly, so the cast loses nothing. 3.0
        // gives 3, while 3.5 gives nullopt.
        if (d == std::trunc(d) && std::fabs(d) < 9e15) return qint64(d);
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// Whole numbers are written without a fraction, so the JSON values 12 and "12" lead to the same
// collection key. Booleans, null, arrays and objects give an empty text.
QString text_of(const QJsonValue &v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        if (const auto n = as_integer(v)) return QString::number(*n);
        return QString::number(v.toDouble());
    }
    return QString();
}

std::optional<QString> non_empty_text(const QJsonValue &v) {
    const QString s = text_of(v);
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// Tries two key names because payloads differ in their wording. Zero counts as missing, so
// {"page": 0, "page_number": 12} gives 12; if neither key helps, the column becomes NULL.
QVariant location_number(const QJsonObject &location, const char *first, const char *second) {
    for (const char *key : {first, second}) {
        const auto n = as_integer(location.value(QLatin1String(key)));
        if (n && *n != 0) return QVariant(*n);
    }
    return QVariant(QMetaType::fromType<qint64>());
}

// Both kinds of slash separate, whatever the platform. "a/b/" gives "b", a name without a slash
// comes back whole, and "/" gives an empty text.
QString last_component(const QString &path) {
    QString p = path;
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\'))) p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(u'/'), p.lastIndexOf(u'\\'));
    return cut < 0 ? p : p.sliced(cut + 1);
}

// "a/b/" gives "a", "/a" gives "/", and a bare name gives an empty text because it has no parent.
QString parent_path(const QString &path) {
    QString p = path;
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\'))) p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(u'/'), p.lastIndexOf(u'\\'));
    return cut <= 0 ? (cut == 0 ? QStringLiteral("/") : QString()) : p.first(cut);
}

} // namespace

// Call this once the transaction has succeeded. Before that, the pending ids may belong to rows
// that a rollback would remove, and a cached id would then point at nothing.
void UnifiedProblemsRepository::keep_pending_caches() {
    collection_cache_.merge(pending_collections_);
    library_match_cache_.merge(pending_matches_);
    // Sources and trees overwrite an older entry because their content may have changed, whereas
    // merge above keeps an entry that is already there.
    for (auto &[code, source] : pending_sources_) source_cache_.insert_or_assign(code, std::move(source));
    for (auto &[problem_id, tree] : pending_trees_) tree_cache_.insert_or_assign(problem_id, std::move(tree));
    // Evicts the tree with the smallest used value until the cache fits its limit again.
    while (tree_cache_.size() > TREE_CACHE_SIZE)
        tree_cache_.erase(std::min_element(tree_cache_.begin(), tree_cache_.end(),
                                           [](const auto &a, const auto &b) { return a.second.used < b.second.used; }));
    pending_collections_.clear();
    pending_matches_.clear();
    pending_sources_.clear();
    pending_trees_.clear();
}

// The counterpart for a failed transaction. The lasting caches stay as they are, since they hold
// what earlier successful work put there.
void UnifiedProblemsRepository::drop_pending_caches() {
    deferred_texts_.clear();
    pending_collections_.clear();
    pending_matches_.clear();
    pending_sources_.clear();
    pending_trees_.clear();
}

// Pending entries win over lasting ones, so a source changed in the current transaction is seen in
// its new form. The pointer leads into one of the two maps and must not be kept past a call that
// clears them.
const UnifiedProblemsRepository::CachedSource *UnifiedProblemsRepository::cached_source(const QString &code) const {
    if (const auto it = pending_sources_.find(code); it != pending_sources_.end()) return &it->second;
    if (const auto it = source_cache_.find(code); it != source_cache_.end()) return &it->second;
    return nullptr;
}

// The maps are keyed by code, so a lookup by id has to walk them, pending entries first.
const UnifiedProblemsRepository::CachedSource *UnifiedProblemsRepository::cached_source(qint64 source_id) const {
    for (const auto *cache : {&pending_sources_, &source_cache_}) {
        for (const auto &[code, source] : *cache) {
            if (source.id == source_id) return &source;
        }
    }
    return nullptr;
}

// Looks for a library book in falling order of certainty: the link to the source book, then the
// normalized title, then the alternate titles. The book id is part of the cache key because the
// same title can give another answer with an id than without one.
LibraryMatch UnifiedProblemsRepository::match_library_book(const QString &title, std::optional<qint64> source_book_id) {
    const QString normal = normalize_catalog_title(title);
    const auto key = std::make_pair(normal, source_book_id);
    if (const auto it = library_match_cache_.find(key); it != library_match_cache_.end()) return it->second;
    if (const auto it = pending_matches_.find(key); it != pending_matches_.end()) return it->second;
    const LibraryMatch unmatched{std::nullopt, QStringLiteral("unmatched")};
    // to_regclass yields NULL for a table that does not exist, whereas a direct query would raise
    // an error and spoil the running transaction. This answer is not cached, so a table added
    // later is noticed.
    const auto exists = conn_
                            ->run(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"),
                                  {schemas_.books + QStringLiteral(".library_books")})
                            .rows;
    if (exists.isEmpty() || !exists.first().value(0).toBool()) return unmatched;
    // A link by source book id is a fact rather than a likeness of titles, hence "confirmed".
    // Without such a row the search goes on by title.
    if (source_book_id) {
        const auto rows = conn_
                              ->run(sql(QStringLiteral("SELECT library_book_id FROM {books}.library_books WHERE "
                                                       "source_book_id = ? ORDER BY library_book_id LIMIT 1")),
                                    {*source_book_id})
                              .rows;
        if (!rows.isEmpty()) {
            const LibraryMatch found{rows.first().value(0).toLongLong(), QStringLiteral("confirmed")};
            pending_matches_[key] = found;
            return found;
        }
    }
    static const QStringList too_common = {"go", "baduk", "weiqi", "tsumego", "problems"};
    // Short or generic titles would match by chance. "Go!" normalizes to "go" and stays unmatched,
    // even if a library book has just that title.
    if (normal.size() < 5 || too_common.contains(normal)) return unmatched;
    QList<qint64> ids;
    // Two rows are enough to show that a title is ambiguous, so there is no need to fetch more.
    for (const QVariantList &row : conn_
                                       ->run(sql(QStringLiteral("SELECT library_book_id FROM {books}.library_books "
                                                                "WHERE normalized_title = ? ORDER BY library_book_id "
                                                                "LIMIT 2")),
                                             {normal})
                                       .rows)
        ids << row.value(0).toLongLong();
    // Runs only when no main title matched; two equal main titles are already ambiguous and skip
    // this step. The alternates are normalized here in code so that they follow the same rules as
    // the title sought.
    if (ids.isEmpty()) {
        std::set<qint64> found;
        for (const QVariantList &row :
             conn_
                 ->run(sql(QStringLiteral("SELECT library_book_id, alternate_titles::text FROM {books}.library_books "
                                          "WHERE jsonb_typeof(alternate_titles) = 'array' AND "
                                          "jsonb_array_length(alternate_titles) > 0 ORDER BY library_book_id")))
                 .rows) {
            for (const QJsonValue &alt : QJsonDocument::fromJson(row.value(1).toString().toUtf8()).array())
                if (alt.isString() && normalize_catalog_title(alt.toString()) == normal)
                    found.insert(row.value(0).toLongLong());
            // A second distinct book settles that the match is ambiguous. The set keeps one book
            // with two equal alternates from counting twice.
            if (found.size() >= 2) break;
        }
        ids = QList<qint64>(found.begin(), found.end());
    }
    // One candidate is "exact"; none or several give "unmatched". Either result is remembered, so
    // the same title does not repeat the queries.
    const LibraryMatch result = ids.size() == 1 ? LibraryMatch{ids.first(), QStringLiteral("exact")} : unmatched;
    pending_matches_[key] = result;
    return result;
}

// Returns the id for a source and external key, creating or refreshing the row the first time the
// pair is met. Later calls return the cached id without touching the database, so a changed title
// or metadata for a cached pair is not written.
qint64 UnifiedProblemsRepository::ensure_collection(qint64 source_id, const CollectionSpec &spec) {
    const auto key = std::make_pair(source_id, spec.external_key);
    if (const auto it = collection_cache_.find(key); it != collection_cache_.end()) return it->second;
    if (const auto it = pending_collections_.find(key); it != pending_collections_.end()) return it->second;
    LibraryMatch link{std::nullopt, QStringLiteral("unmatched")};
    // Only books and folders are looked up in the library by title. A chapter, section or day
    // takes over the link of its parent, so the parent has to be ensured first.
    if (spec.kind == u"book" || spec.kind == u"folder") {
        link = match_library_book(spec.title, spec.source_book_id);
    } else if (spec.parent_id) {
        const auto rows = conn_
                              ->run(sql(QStringLiteral("SELECT library_book_id, catalog_match_status FROM "
                                                       "{problems}.collection WHERE collection_id = ?")),
                                    {*spec.parent_id})
                              .rows;
        if (!rows.isEmpty() && !rows.first().value(0).isNull())
            link = {rows.first().value(0).toLongLong(), rows.first().value(1).toString()};
    }
    // On conflict the new title and kind win, while author, URL and path are replaced only by a
    // value that is not NULL. An existing library link is kept, as is a confirmed or rejected
    // status. Metadata is merged, with new keys replacing equal old ones. An empty title falls
    // back to the external key.
    const qint64 id =
        conn_
            ->run(sql(QStringLiteral(
                      "INSERT INTO {problems}.collection AS c (source_id, parent_collection_id, collection_kind, "
                      "external_key, title, author, source_url, source_path, library_book_id, catalog_match_status, "
                      "metadata) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?::jsonb) "
                      "ON CONFLICT (source_id, external_key) DO UPDATE SET "
                      "parent_collection_id = EXCLUDED.parent_collection_id, "
                      "collection_kind = EXCLUDED.collection_kind, title = EXCLUDED.title, "
                      "author = COALESCE(EXCLUDED.author, c.author), "
                      "source_url = COALESCE(EXCLUDED.source_url, c.source_url), "
                      "source_path = COALESCE(EXCLUDED.source_path, c.source_path), "
                      "library_book_id = COALESCE(c.library_book_id, EXCLUDED.library_book_id), "
                      "catalog_match_status = CASE WHEN c.catalog_match_status IN ('confirmed', 'rejected') "
                      "THEN c.catalog_match_status ELSE EXCLUDED.catalog_match_status END, "
                      "metadata = c.metadata || EXCLUDED.metadata, updated_at = now() RETURNING collection_id")),
                  {source_id, nullable_id(spec.parent_id), spec.kind, spec.external_key,
                   spec.title.isEmpty() ? spec.external_key : spec.title, nullable(spec.author),
                   nullable(spec.source_url), nullable(spec.source_path), nullable_id(link.library_book_id),
                   link.status, json_text(spec.metadata)})
            .rows.first()
            .value(0)
            .toLongLong();
    // Goes to the pending map because the row may still be rolled back with the transaction.
    pending_collections_[key] = id;
    return id;
}

namespace {

// The %1 takes one or more copies of LOCATION_ROW, so the immediate and the deferred write share
// one statement.
const char *const LOCATION_UPSERT =
    "INSERT INTO {staging}.source_item_location (source_item_id, collection_id, location_key, page_number, "
    "position_number, variation_number, metadata) VALUES %1 "
    "ON CONFLICT (source_item_id, collection_id, location_key) DO UPDATE SET "
    "page_number = EXCLUDED.page_number, position_number = EXCLUDED.position_number, "
    "variation_number = EXCLUDED.variation_number, metadata = EXCLUDED.metadata";

// Seven placeholders in the order of the column list above; the row built in
// insert_source_location has to match it.
const QString LOCATION_ROW = QStringLiteral("(?, ?, ?, ?, ?, ?, ?::jsonb)");

} // namespace

// Writes at once or, while defer_locations_ is set, queues the row for write_deferred_locations.
// Besides the three numbers, the complete location object is kept as metadata.
void UnifiedProblemsRepository::insert_source_location(qint64 source_item_id, qint64 collection_id, const QString &key,
                                                       const QJsonObject &location) {
    QVariantList row{source_item_id,
                     collection_id,
                     key,
                     location_number(location, "page", "page_number"),
                     location_number(location, "problem_order", "position"),
                     location_number(location, "variation", "n_var"),
                     json_text(location)};
    if (defer_locations_) {
        // A later write of the same location replaces the earlier one, as the upsert would.
        const std::tuple<qint64, qint64, QString> id{source_item_id, collection_id, key};
        if (const auto it = deferred_location_index_.find(id); it != deferred_location_index_.end())
            deferred_locations_[it->second] = std::move(row);
        else {
            // The index stored is the place the row is about to take, so it has to be read before
            // the append.
            deferred_location_index_.emplace(id, deferred_locations_.size());
            deferred_locations_.append(std::move(row));
        }
        return;
    }
    conn_->run(sql(QString::fromLatin1(LOCATION_UPSERT).arg(LOCATION_ROW)), row);
}

// Sends the queue as one multi-row upsert. PostgreSQL refuses such a statement if two of its rows
// hit the same conflict key, which is why insert_source_location replaces a queued duplicate
// instead of adding a second row.
void UnifiedProblemsRepository::write_deferred_locations() {
    if (deferred_locations_.isEmpty()) return;
    QStringList rows;
    QVariantList params;
    for (const QVariantList &row : std::as_const(deferred_locations_)) {
        rows << LOCATION_ROW;
        params += row;
    }
    // The statement works from rows and params, so the queue and its index can be emptied together
    // first; clearing only one would leave indexes that point at the wrong rows.
    deferred_locations_.clear();
    deferred_location_index_.clear();
    conn_->run(sql(QString::fromLatin1(LOCATION_UPSERT).arg(rows.join(u", "))), params);
}

// Has to name the same sources as the branches of sync_source_item_locations, which returns early
// when this is false. A new branch there has no effect until its source is accepted here as well.
bool UnifiedProblemsRepository::source_has_locations(const QString &code, const QString &source_kind) {
    return code == u"101weiqi_qday" || code == u"101weiqi" || source_kind == u"book" || code.startsWith(u"book:") ||
           source_kind == u"archive";
}

// Turns the payload of one item into collections and locations, with one branch per family of
// sources. The exact codes are tested before the source kinds, so a source with such a code keeps
// its own layout whatever its kind. An unknown source id ends the call without writing.
void UnifiedProblemsRepository::sync_source_item_locations(qint64 source_item_id, qint64 source_id,
                                                           const QString &external_id,
                                                           const std::optional<QString> &parent_external_id,
                                                           const std::optional<QString> &source_url,
                                                           const QJsonObject &payload) {
    QString code, source_name, source_kind;
    QJsonObject source_metadata;
    // The cache saves a query per item; the fallback below reads the same four values from the
    // source table.
    if (const CachedSource *cached = cached_source(source_id)) {
        code = cached->code;
        source_name = cached->name;
        source_kind = cached->kind;
        source_metadata = cached->metadata;
    } else {
        const auto source_rows = conn_
                                     ->run(sql(QStringLiteral("SELECT code, name, source_kind, metadata::text FROM "
                                                              "{problems}.source WHERE source_id = ?")),
                                           {source_id})
                                     .rows;
        if (source_rows.isEmpty()) return;
        code = source_rows.first().value(0).toString();
        source_name = source_rows.first().value(1).toString();
        source_kind = source_rows.first().value(2).toString();
        source_metadata = QJsonDocument::fromJson(source_rows.first().value(3).toString().toUtf8()).object();
    }
    if (!source_has_locations(code, source_kind)) return;

    if (code == u"101weiqi_qday") {
        QString day = text_of(payload.value("qday_date")).trimmed();
        // The parent id stands in for a missing date. With neither, there is no day to file the
        // item under.
        if (day.isEmpty()) day = parent_external_id.value_or(QString()).trimmed();
        if (day.isEmpty()) return;
        // The year is the text before the first hyphen. The year collection is ensured first
        // because its id becomes the parent of the day.
        const QString year = day.section(u'-', 0, 0);
        const qint64 year_id = ensure_collection(
            source_id,
            {QStringLiteral("qday:year:") + year, "series", QStringLiteral("101weiqi Daily Problems ") + year,
             std::nullopt, std::nullopt, WEIQI101_BASE + QStringLiteral("/qday/") + year + u'/', std::nullopt,
             std::nullopt, QJsonObject{{"year", year}, {"source_mode", "qday"}}});
        std::optional<QString> day_url;
        if (source_url) {
            // Drops the last two parts to get from the problem to its day: "a/5/3/" splits into
            // "a", "5", "3" and an empty part, and becomes "a/5/". The lower bound of 0 covers
            // URLs with fewer parts.
            QStringList parts = source_url->split(u'/');
            parts = parts.mid(0, std::max<qsizetype>(0, parts.size() - 2));
            day_url = parts.join(u'/') + u'/';
        }
        const qint64 day_id = ensure_collection(source_id, {QStringLiteral("qday:date:") + day, "website_collection",
                                                            QStringLiteral("101weiqi Daily ") + day, year_id,
                                                            std::nullopt, day_url, std::nullopt, std::nullopt,
                                                            QJsonObject{{"date", day}, {"expected_problems", 8}}});
        const auto index = as_integer(payload.value("daily_index"));
        // The index within the day makes the key; a missing or zero index falls back to the
        // external id so that such items still get a key of their own.
        const QString key = QStringLiteral("qday:") + (index && *index != 0 ? QString::number(*index) : external_id);
        insert_source_location(source_item_id, day_id, key,
                               QJsonObject{{"position", index ? QJsonValue(double(*index)) : QJsonValue()},
                                           {"date", day},
                                           {"source_url", source_url ? QJsonValue(*source_url) : QJsonValue()}});
        return;
    }
    if (code == u"101weiqi") {
        QJsonArray locations = payload.value("locations").toArray();
        // A payload without a list can describe a single place itself, in which case the payload
        // serves as the one location.
        if (locations.isEmpty() && payload.contains("book_id")) locations.append(payload);
        for (qsizetype i = 0; i < locations.size(); ++i) {
            const QJsonObject location = locations.at(i).toObject();
            const QString book_id = text_of(location.value("book_id"));
            // The title may come under either of two keys. If both are empty, one is made from the
            // book id so that the collection still has a readable name.
            QString title = text_of(location.value("book"));
            if (title.isEmpty()) title = text_of(location.value("book_title"));
            if (title.isEmpty()) title = QStringLiteral("101weiqi book ") + book_id;
            qint64 target = ensure_collection(
                source_id, {QStringLiteral("101weiqi:book:") + book_id, "book", title, std::nullopt, std::nullopt,
                            WEIQI101_BASE + QStringLiteral("/book/") + book_id + u'/', std::nullopt, std::nullopt,
                            QJsonObject{{"external_book_id", location.value("book_id")}}});
            // With a chapter the location hangs on the chapter, whose parent is the book just
            // ensured; otherwise it stays on the book. The key uses the chapter id when there is
            // one and the name if not, as in "101weiqi:book:7:chapter:3".
            if (location.contains("chapter_id") || location.contains("chapter")) {
                const QString chapter_id = text_of(location.value("chapter_id"));
                const QString chapter = text_of(location.value("chapter"));
                target = ensure_collection(
                    source_id, {QStringLiteral("101weiqi:book:%1:chapter:").arg(book_id) +
                                    (chapter_id.isEmpty() ? chapter : chapter_id),
                                "chapter", chapter.isEmpty() ? QStringLiteral("Chapter ") + chapter_id : chapter,
                                target, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                QJsonObject{{"external_chapter_id", location.value("chapter_id")}}});
            }
            // The key is the place in the array, so syncing again with the same order updates the
            // same rows.
            insert_source_location(source_item_id, target, QStringLiteral("101:%1").arg(i), location);
        }
        return;
    }
    if (source_kind == u"book" || code.startsWith(u"book:")) {
        // The parent external id is the second choice because import_books stores the book id
        // there as text.
        std::optional<qint64> book_id = as_integer(payload.value("book_id"));
        if (!book_id && parent_external_id) book_id = as_integer(QJsonValue(*parent_external_id));
        const std::optional<QString> book_title = non_empty_text(payload.value("book_title"));
        // Keyed by the book id, or by the source code when no id is known. Passing book_id on lets
        // match_library_book find a confirmed link instead of relying on the title.
        const qint64 book = ensure_collection(
            source_id,
            {book_id ? QStringLiteral("books-db:%1").arg(*book_id) : code, "book", book_title.value_or(source_name),
             std::nullopt, non_empty_text(payload.value("author")), std::nullopt, std::nullopt, book_id,
             QJsonObject{{"books_db_id", book_id ? QJsonValue(double(*book_id)) : QJsonValue()}}});
        QJsonArray locations = payload.value("locations").toArray();
        // One empty entry makes sure the item is still filed under its book, with NULL for page,
        // position and variation.
        if (locations.isEmpty()) locations.append(QJsonObject{});
        for (qsizetype i = 0; i < locations.size(); ++i)
            insert_source_location(source_item_id, book, QStringLiteral("book:%1").arg(i), locations.at(i).toObject());
        return;
    }
    if (source_kind == u"archive") {
        // The folder recorded for the source comes first, then the parent id, then the directory
        // of a file URL. Without a folder from one of these the item gets no location.
        QString folder = text_of(source_metadata.value("folder")).trimmed();
        if (folder.isEmpty()) folder = parent_external_id.value_or(QString()).trimmed();
        // Turns escapes back into characters, so "My%20Book" and "My Book" lead to the same folder
        // key.
        folder = QUrl::fromPercentEncoding(folder.toUtf8());
        if (folder.isEmpty() && source_url && source_url->startsWith(u"file:")) {
            QString path = *source_url;
            path = path.startsWith(u"file:///") ? path.sliced(8) : path.sliced(5);
            folder = parent_path(QUrl::fromPercentEncoding(path.toUtf8()));
        }
        if (folder.isEmpty()) return;
        QString leaf = last_component(folder);
        if (leaf.isEmpty()) leaf = source_name;
        // Matches a folder whose whole name is a level, with an optional number in front: "1.
        // Elementary" or "Part 2 - Dan". Such a name says nothing about the book, so the title has
        // to come from the folder above.
        static const QRegularExpression section_pattern(
            QStringLiteral(R"(^(?:\d+[.)]?\s*)?(?:elementary|intermediate|advanced|others?|high\s+dan|dgr|sgf|)"
                           R"(part\s*\d+\s*[-–—]\s*(?:kyu|dan|high\s+dan))$)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        // Matches a level at the end of a book name. "Tesuji - Advanced" gives the book "Tesuji"
        // and the section "Advanced".
        static const QRegularExpression suffix_pattern(
            QStringLiteral(R"(^(.+?)\s*[-–—]\s*(elementary|intermediate|advanced|others?|high\s+dan)$)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        const QString trimmed_leaf = leaf.trimmed();
        QString book_folder = folder, book_title = leaf;
        std::optional<QString> section;
        if (section_pattern.match(trimmed_leaf).hasMatch()) {
            // The book moves up to the parent folder, so the sibling folders "Elementary" and
            // "Advanced" become two sections of one book. In the suffix case below the book keeps
            // the item's own folder.
            book_folder = parent_path(folder);
            book_title = last_component(book_folder);
            if (book_title.isEmpty()) book_title = leaf;
            section = leaf;
        } else if (const QRegularExpressionMatch m = suffix_pattern.match(trimmed_leaf); m.hasMatch()) {
            book_title = m.captured(1).trimmed();
            section = m.captured(2).trimmed();
        }
        // Folder keys keep the path's letter case: on Linux two folders that differ in case are two
        // folders.
        qint64 target = ensure_collection(source_id, {QStringLiteral("folder-book:") + book_folder, "folder",
                                                      book_title, std::nullopt, std::nullopt, std::nullopt, book_folder,
                                                      std::nullopt, QJsonObject{{"folder", book_folder}}});
        // The section has the item's own folder in its key and the book as its parent. The
        // differing prefixes keep the two keys apart even when both name the same folder.
        if (section)
            target = ensure_collection(source_id, {QStringLiteral("folder-section:") + folder, "section", *section,
                                                   target, std::nullopt, std::nullopt, folder, std::nullopt,
                                                   QJsonObject{{"folder", folder}}});
        // Falls back to the external id when the payload has no relative path. The fixed key
        // "archive" means one location per item and collection.
        const QJsonValue relative = payload.contains("relative_path") ? payload.value("relative_path")
                                                                      : QJsonValue(external_id);
        insert_source_location(source_item_id, target, QStringLiteral("archive"),
                               QJsonObject{{"relative_path", relative}, {"filename", payload.value("filename")}});
    }
}

// Sets link and status on a collection and everything below it, inside the caller's transaction.
// UNION, unlike UNION ALL, drops ids that were already reached, so the walk ends even if parents
// form a loop.
void UnifiedProblemsRepository::link_subtree(qint64 collection_id, std::optional<qint64> library_book_id,
                                             const QString &status) {
    conn_->run(sql(QStringLiteral(
                   "WITH RECURSIVE tree AS (SELECT collection_id FROM {problems}.collection WHERE collection_id = ? "
                   "UNION SELECT c.collection_id FROM {problems}.collection c JOIN tree t "
                   "ON c.parent_collection_id = t.collection_id) "
                   "UPDATE {problems}.collection SET library_book_id = ?, catalog_match_status = ?, updated_at = now() "
                   "WHERE collection_id IN (SELECT collection_id FROM tree)")),
               {collection_id, nullable_id(library_book_id), status});
}

// Links a collection and its subtree to a library book, or removes the link when no id is given. A
// link made here also teaches the library book the collection's title, so later imports can match
// it by name.
void UnifiedProblemsRepository::set_collection_library_book(qint64 collection_id,
                                                            std::optional<qint64> library_book_id) {
    try {
        book::Transaction transaction(*conn_);
        // FOR UPDATE locks the row, so nobody else can change or delete the collection before the
        // link is written.
        const auto rows = conn_
                              ->run(
                                  sql(QStringLiteral("SELECT title FROM {problems}.collection WHERE collection_id = ? "
                                                     "FOR UPDATE")),
                                  {collection_id})
                              .rows;
        if (rows.isEmpty()) throw core::KeyError(QStringLiteral("collection #%1 was not found").arg(collection_id));
        if (!library_book_id) {
            // Unlinking gives "unmatched", a status that ensure_collection may replace later,
            // while "confirmed" and "rejected" are kept there.
            link_subtree(collection_id, std::nullopt, QStringLiteral("unmatched"));
        } else {
            const auto books = conn_
                                   ->run(sql(QStringLiteral(
                                             "SELECT title, alternate_titles::text FROM "
                                             "{books}.library_books WHERE library_book_id = ? FOR UPDATE")),
                                         {*library_book_id})
                                   .rows;
            if (books.isEmpty())
                throw core::KeyError(QStringLiteral("library book #%1 was not found").arg(*library_book_id));
            link_subtree(collection_id, library_book_id, QStringLiteral("confirmed"));
            // The title is added only if it says something new: not when it normalizes to the main
            // title, nor when the same text is already listed. match_library_book reads this list
            // when no main title fits.
            const QString title = rows.first().value(0).toString().trimmed();
            QStringList alternates;
            for (const QJsonValue &v : QJsonDocument::fromJson(books.first().value(1).toString().toUtf8()).array())
                alternates << v.toString();
            if (!title.isEmpty() &&
                normalize_catalog_title(title) != normalize_catalog_title(books.first().value(0).toString()) &&
                !alternates.contains(title)) {
                alternates << title;
                // Sorted by the normalized form, so case and punctuation do not affect the order;
                // the stable sort leaves titles that normalize alike in their former order.
                std::stable_sort(alternates.begin(), alternates.end(), [](const QString &a, const QString &b) {
                    return normalize_catalog_title(a) < normalize_catalog_title(b);
                });
                conn_->run(sql(QStringLiteral("UPDATE {books}.library_books SET alternate_titles = ?::jsonb, "
                                              "updated_at = now() WHERE library_book_id = ?")),
                           {QString::fromUtf8(
                                QJsonDocument(QJsonArray::fromStringList(alternates)).toJson(QJsonDocument::Compact)),
                            *library_book_id});
            }
        }
    } catch (...) {
        if (conn_->in_transaction()) conn_->rollback();
        throw;
    }
    // Earlier answers, the unmatched ones included, may no longer hold now that the links or
    // alternate titles have changed.
    library_match_cache_.clear();
}

QList<QVariantMap> UnifiedProblemsRepository::list_collections() {
    // The planner's estimate of the recursive subtree walk is far too high, which puts the query
    // above the JIT thresholds: compiling it costs about ten times what running it does.
    conn_->run(QStringLiteral("SET LOCAL jit = off"));
    // paths walks down from the roots to build names such as "Book › Chapter", with roots at depth
    // 0. below pairs each collection with itself and its descendants, so counts covers whole
    // subtrees. Counting distinct problems means one that appears in two chapters adds 1 to the
    // book, not 2.
    const auto rows =
        conn_->cursor()
            .execute(sql(QStringLiteral(
                "WITH RECURSIVE paths AS ("
                " SELECT collection_id, title::text AS display_path, 0 AS depth FROM {problems}.collection"
                " WHERE parent_collection_id IS NULL"
                " UNION ALL SELECT c.collection_id, p.display_path || ' › ' || c.title, p.depth + 1"
                " FROM {problems}.collection c JOIN paths p ON c.parent_collection_id = p.collection_id),"
                " below AS ("
                " SELECT collection_id AS ancestor, collection_id AS member FROM {problems}.collection"
                " UNION ALL SELECT b.ancestor, c.collection_id FROM below b"
                " JOIN {problems}.collection c ON c.parent_collection_id = b.member),"
                " counts AS ("
                " SELECT b.ancestor, count(DISTINCT o.problem_id) AS problem_count FROM below b"
                " JOIN {staging}.source_item_location l ON l.collection_id = b.member"
                " JOIN {problems}.problem_origin o ON o.source_item_id = l.source_item_id GROUP BY b.ancestor)"
                " SELECT c.collection_id, c.source_id, c.parent_collection_id, c.collection_kind, c.title, c.author,"
                " c.library_book_id, c.catalog_match_status, p.display_path, p.depth,"
                " COALESCE(n.problem_count, 0) AS problem_count"
                " FROM {problems}.collection c JOIN paths p ON p.collection_id = c.collection_id"
                " LEFT JOIN counts n ON n.ancestor = c.collection_id"
                " ORDER BY lower(p.display_path), c.collection_id")))
            .fetchall();
    // Ends the read and with it the JIT setting, since SET LOCAL lasts only until the transaction
    // ends.
    conn_->rollback();
    QList<QVariantMap> out;
    for (const eklo::book::Row &row : rows) out.append(row.to_map());
    return out;
}

QList<QVariantMap> UnifiedProblemsRepository::list_library_catalog() {
    // Without the library table the result is an empty list rather than an error.
    const auto exists = conn_
                            ->run(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"),
                                  {schemas_.books + QStringLiteral(".library_books")})
                            .rows;
    QList<QVariantMap> out;
    if (!exists.isEmpty() && exists.first().value(0).toBool()) {
        const auto rows = conn_->cursor()
                              .execute(sql(QStringLiteral(
                                  "SELECT library_book_id, title, author, publication_year, isbn, source_book_id,"
                                  " alternate_titles::text AS alternate_titles FROM {books}.library_books"
                                  " ORDER BY lower(title), library_book_id")))
                              .fetchall();
        for (const eklo::book::Row &row : rows) {
            QVariantMap m = row.to_map();
            const QVariant titles = m.value("alternate_titles");
            // NULL becomes an empty array, so callers can treat the value as a list in either
            // case.
            m["alternate_titles"] = titles.isNull() ? QJsonArray()
                                                    : QJsonDocument::fromJson(titles.toString().toUtf8()).array();
            out.append(m);
        }
    }
    conn_->rollback();
    return out;
}

// Makes a new library book from the title and author of a collection and links the whole subtree
// to it. Both writes share one transaction, so a failed link does not leave a book behind.
qint64 UnifiedProblemsRepository::create_library_book_from_collection(qint64 collection_id) {
    qint64 id = 0;
    try {
        book::Transaction transaction(*conn_);
        const auto rows = conn_
                              ->run(sql(QStringLiteral("SELECT title, author FROM {problems}.collection "
                                                       "WHERE collection_id = ? FOR UPDATE")),
                                    {collection_id})
                              .rows;
        if (rows.isEmpty()) throw core::KeyError(QStringLiteral("collection #%1 was not found").arg(collection_id));
        const QString title = rows.first().value(0).toString();
        // normalized_title has to come from the same function match_library_book uses, as its
        // query compares the two for equality.
        id = conn_
                 ->run(
                     sql(QStringLiteral("INSERT INTO {books}.library_books (title, author, normalized_title, "
                                        "distribution_status) VALUES (?, ?, ?, 'planned') RETURNING library_book_id")),
                     {title, rows.first().value(1), normalize_catalog_title(title)})
                 .rows.first()
                 .value(0)
                 .toLongLong();
        link_subtree(collection_id, id, QStringLiteral("confirmed"));
    } catch (...) {
        if (conn_->in_transaction()) conn_->rollback();
        throw;
    }
    // Titles remembered as unmatched may fit the new book, so the cached answers have to go.
    library_match_cache_.clear();
    return id;
}

// Throws away the recorded locations and derives them again from the stored payloads, in a single
// transaction. A failure at any item brings the old locations back.
QMap<QString, int> UnifiedProblemsRepository::rebuild_collection_locations(
    const std::function<void(const QMap<QString, int> &)> &progress) {
    QMap<QString, int> counters{{"processed", 0}, {"located", 0}, {"errors", 0}};
    try {
        book::Transaction transaction(*conn_);
        conn_->run(sql(QStringLiteral("DELETE FROM {staging}.source_item_location")));
        const auto items = conn_
                               ->run(sql(QStringLiteral("SELECT source_item_id, source_id, external_id, "
                                                        "parent_external_id, source_url, raw_payload::text FROM "
                                                        "{staging}.source_item ORDER BY source_item_id")))
                               .rows;
        // Goes through the same method with the stored fields, so the result follows the layout
        // rules as they now stand. Collections are upserted on the way and keep their confirmed
        // links.
        for (const QVariantList &item : items) {
            const auto optional_text = [](const QVariant &v) {
                return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
            };
            sync_source_item_locations(item.value(0).toLongLong(), item.value(1).toLongLong(), item.value(2).toString(),
                                       optional_text(item.value(3)), optional_text(item.value(4)),
                                       QJsonDocument::fromJson(item.value(5).toString().toUtf8()).object());
            // Reports at 500, 1000 and so on, while the transaction is still open.
            if (++counters["processed"] % 500 == 0 && progress) progress(counters);
        }
        counters["located"] = conn_
                                  ->run(sql(QStringLiteral("SELECT count(DISTINCT source_item_id) FROM "
                                                           "{staging}.source_item_location")))
                                  .rows.first()
                                  .value(0)
                                  .toInt();
        // Removes collections that hold no location and no child, unless their link was confirmed.
        // The statement sees the table as it was at its start, so a parent whose last child goes
        // in this pass is itself kept.
        const auto deleted = conn_
                                 ->run(sql(QStringLiteral(
                                     "DELETE FROM {problems}.collection c WHERE c.catalog_match_status <> "
                                     "'confirmed' AND NOT EXISTS (SELECT 1 FROM {staging}.source_item_location l "
                                     "WHERE l.collection_id = c.collection_id) AND NOT EXISTS (SELECT 1 FROM "
                                     "{problems}.collection k WHERE k.parent_collection_id = c.collection_id) "
                                     "RETURNING collection_id")))
                                 .rows;
        std::set<qint64> gone;
        for (const QVariantList &row : deleted) gone.insert(row.value(0).toLongLong());
        // The ids of deleted rows have to leave both maps before keep_pending_caches runs;
        // otherwise ensure_collection would hand out an id that no longer exists.
        for (auto it = pending_collections_.begin(); it != pending_collections_.end();)
            it = gone.count(it->second) ? pending_collections_.erase(it) : std::next(it);
        for (auto it = collection_cache_.begin(); it != collection_cache_.end();)
            it = gone.count(it->second) ? collection_cache_.erase(it) : std::next(it);
    } catch (...) {
        if (conn_->in_transaction()) conn_->rollback();
        // The ids gathered during this run belong to rows the rollback has just undone.
        drop_pending_caches();
        throw;
    }
    keep_pending_caches();
    return counters;
}

} // namespace eklo::problems
