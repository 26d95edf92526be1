/*
 * Copies one book from the bookshelf tables into the knowledge corpus through the repository.
 * import_book first creates the book's root node, then hands its id and the book's key prefix in a
 * Context to four passes: contents, pages, diagrams and presentations. Each pass runs one ordered
 * query and writes nodes, fragments, references or positions as it walks the result. The contents
 * and diagram passes first fold the one-row-per-language result of a join into one record per
 * item, while the other two work row by row. Counts and diagram errors are gathered into the
 * returned JSON object.
 */
#include "eklo_knowledge/eklo_books_import.h"

#include "eklo_knowledge/checksums.h"
#include "eklo_knowledge/positions.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/sql_executor_adapter.h"
#include "eklo_shared/board_view/book_view_schema.h"

#include <QJsonArray>

#include <optional>

namespace eklo::knowledge {

namespace {

const QString BOOK_KEY = QStringLiteral("eklo:book:");
const QString SOURCE_SYSTEM = QStringLiteral("eklo_books");

// Null and 0 both mean no page. import_contents stores a null num_page as 0, and this turns it
// back into an absent page rather than a reference to page 0.
std::optional<int> positive_page(const QVariant &page) {
    const int n = page.isNull() ? 0 : page.toInt();
    if (n == 0) return std::nullopt;
    return n;
}

// Integer columns of whatever width take the default branch. A null stays JSON null, so a missing
// bbox coordinate remains distinct from a coordinate of 0.
QJsonValue json_of(const QVariant &value) {
    if (value.isNull()) return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    case QMetaType::Bool: return value.toBool();
    case QMetaType::QString: return value.toString();
    default: return value.toLongLong();
    }
}

// Null and empty text become the same here, so one isEmpty() test in the callers also covers the
// unmatched side of a LEFT JOIN.
QString text_of(const QVariant &value) { return value.isNull() ? QString() : value.toString(); }

} // namespace

// What the four passes share, read-only to them. root_id is valid only once import_book has added
// the root node, so no pass may run before that. For book 7, book_key is "eklo:book:7" and every
// fragment key and section key starts with it.
struct EkloBookImporter::Context {
    qint64 source_id = 0;
    qint64 book_id = 0;
    qint64 root_id = 0;
    QString book_key;
};

// The schema name becomes part of the SQL text through table(), since an identifier cannot be
// bound to a ? placeholder like the book id. It is therefore checked here, before a query can be
// built from it.
EkloBookImporter::EkloBookImporter(GoKnowledgeRepository &repository, QString schema)
    : repository_(repository), schema_(std::move(schema)) {
    book::check_schema_name(schema_);
}

QString EkloBookImporter::table(const char *name) const {
    return book::qualified_table(schema_, QString::fromLatin1(name));
}

// The part of an external reference that says where the row lives. Callers add the metadata, and a
// checksum where they have one, before the upsert.
ExternalRefFields EkloBookImporter::reference_fields(const char *table_name) const {
    ExternalRefFields fields;
    fields.database_name = repository_.connection().database_name();
    fields.schema_name = schema_;
    fields.table_name = QString::fromLatin1(table_name);
    return fields;
}

QJsonObject EkloBookImporter::import_book(qint64 source_id, qint64 book_id) {
    // Comes before the first write, so an unknown source id throws while nothing has been added
    // yet.
    const KnowledgeSource source = repository_.get_source(source_id);
    Context context;
    context.source_id = source_id;
    context.book_id = book_id;
    context.book_key = BOOK_KEY + QString::number(book_id);
    DocumentNodeFields root;
    root.node_key = context.book_key;
    root.title = source.title;
    root.metadata = {{"eklo_book_id", book_id}};
    // The sections take this id as their parent, and the page, comment and placement fragments
    // attach to it directly.
    context.root_id = repository_.add_document_node(source_id, QStringLiteral("book"), root);

    QJsonObject result{{"book_id", book_id}};
    result.insert("sections", import_contents(context));
    result.insert("pages", import_pages(context));
    import_diagrams(context, result);
    result.insert("presentations", import_presentations(context));
    return result;
}

// Writes one section node per contents entry and one heading fragment per language under it.
// Returns the number of sections, including those without a title.
int EkloBookImporter::import_contents(const Context &context) {
    struct Section {
        qint64 content_id = 0;
        int page = 0;
        int level = 1;
        QList<std::pair<QString, QString>> titles; // in reading order, one per language
    };
    // The LEFT JOIN keeps entries that have no translation. Sorting by page, then level, puts a
    // chapter ahead of the deeper sections that start on the same page, and this order becomes the
    // ordinal.
    const auto rows = repository_.connection()
                          .run("SELECT c.content_id, c.num_page, c.level, t.language, t.name FROM " +
                                   table("book_contents") + " c LEFT JOIN " + table("content_translations") +
                                   " t ON t.content_id = c.content_id WHERE c.book_id = ? "
                                   "ORDER BY c.num_page, c.level, c.content_id, t.language",
                               {context.book_id})
                          .rows;
    QList<Section> sections;
    QHash<qint64, qsizetype> index;
    for (const QVariantList &row : rows) {
        const qint64 id = row[0].toLongLong();
        auto found = index.constFind(id);
        // The first row of an entry creates its section; further language rows find it through the
        // index and add only a title. The index holds list positions, not pointers, because
        // appending may move the sections.
        if (found == index.cend()) {
            Section section;
            section.content_id = id;
            section.page = row[1].isNull() ? 0 : row[1].toInt();
            section.level = row[2].isNull() ? 1 : row[2].toInt();
            found = index.insert(id, sections.size());
            sections.append(section);
        }
        const QString language = text_of(row[3]), name = text_of(row[4]);
        // Skips only the title. The section was already added above, so an untranslated entry
        // still gets its node.
        if (language.isEmpty() || name.isEmpty()) continue;
        auto &titles = sections[*found].titles;
        const auto same = std::find_if(titles.begin(), titles.end(),
                                       [&](const auto &t) { return t.first == language; });
        if (same != titles.end()) same->second = name;
        else titles.append({language, name});
    }
    int ordinal = 0;
    for (const Section &section : sections) {
        ++ordinal;
        const auto title_in = [&](const char *language) -> std::optional<QString> {
            for (const auto &[code, name] : section.titles)
                if (code == QLatin1String(language)) return name;
            return std::nullopt;
        };
        // English wins, then Russian, then the first language in sort order: titles in "de" and
        // "fr" alone give the "de" one. With no titles at all the node title stays empty.
        QString title = title_in("en").value_or(title_in("ru").value_or(QString()));
        if (!title_in("en") && !title_in("ru") && !section.titles.isEmpty()) title = section.titles.first().second;
        QJsonObject titles;
        for (const auto &[code, name] : section.titles) titles.insert(code, name);
        // Built from content_id rather than the ordinal, so the key holds when entries are
        // inserted or reordered. Content 31 of book 7 gives "eklo:book:7:content:31", and its
        // English heading adds ":en".
        const QString key = context.book_key + ":content:" + QString::number(section.content_id);
        const std::optional<int> page = positive_page(section.page);
        DocumentNodeFields node;
        node.node_key = key;
        node.title = title;
        node.parent_node_id = context.root_id;
        node.ordinal = ordinal;
        node.page_from = page;
        node.page_to = page;
        node.metadata = {{"level", section.level}, {"titles", titles}};
        const qint64 node_id = repository_.add_document_node(context.source_id, QStringLiteral("section"), node);
        for (const auto &[code, name] : section.titles) {
            FragmentFields heading;
            heading.fragment_key = key + ":" + code;
            heading.document_node_id = node_id;
            heading.page_number = page;
            heading.ordinal = ordinal;
            heading.original_text = name;
            heading.content_checksum = text_sha256(name);
            heading.extracted_data = {{"language", code}, {"content_id", section.content_id}};
            heading.confidence = 1.0;
            repository_.add_fragment(context.source_id, QStringLiteral("heading"), heading);
        }
    }
    return int(sections.size());
}

// Writes one fragment per page and language. The result counts the texts written, not the pages:
// 10 pages in two languages give 20.
int EkloBookImporter::import_pages(const Context &context) {
    const auto rows = repository_.connection()
                          .run("SELECT p.page_id, p.page_number, t.language, t.content FROM " +
                                   table("page_translations") + " t JOIN " + table("book_pages") +
                                   " p ON p.page_id = t.page_id WHERE p.book_id = ? "
                                   "ORDER BY p.page_number, t.language, t.page_translation_id",
                               {context.book_id})
                          .rows;
    int ordinal = 0;
    for (const QVariantList &row : rows) {
        const QString text = text_of(row[3]);
        // Trimming serves only this test; the text is stored and hashed with its whitespace
        // intact. Blank texts use up no ordinal, so the numbering has no gaps.
        if (text.trimmed().isEmpty()) continue;
        ++ordinal;
        const qint64 page_id = row[0].toLongLong();
        const int page_number = row[1].toInt();
        const QString language = text_of(row[2]);
        FragmentFields fragment;
        fragment.fragment_key = context.book_key + ":page:" + QString::number(page_id) + ":" + language;
        fragment.document_node_id = context.root_id;
        fragment.page_number = page_number;
        fragment.page_label = QString::number(page_number);
        fragment.ordinal = ordinal;
        fragment.original_text = text;
        fragment.content_checksum = text_sha256(text);
        fragment.extracted_data = {{"language", language}, {"page_id", page_id}};
        fragment.confidence = 1.0;
        repository_.add_fragment(context.source_id, QStringLiteral("page_text"), fragment);
    }
    return ordinal;
}

// Fills three entries of result instead of returning a count. A diagram gets its external
// reference and comment fragments whether or not its SGF can be read; only the position link
// depends on that.
void EkloBookImporter::import_diagrams(const Context &context, QJsonObject &result) {
    struct Diagram {
        qint64 diagram_id = 0;
        QString name, sgf, type;
        QList<std::pair<QString, QString>> comments;
    };
    book::Connection &conn = repository_.connection();
    const auto rows = conn.run("SELECT d.diagram_id, d.dia_name, d.sgf, d.diagram_type, t.language, t.comment FROM " +
                                   table("book_diagrams") + " d LEFT JOIN " + table("diagram_translations") +
                                   " t ON t.dia_id = d.diagram_id WHERE d.book_id = ? "
                                   "ORDER BY d.diagram_id, t.language, t.diagram_translation_id",
                               {context.book_id})
                          .rows;
    QList<Diagram> diagrams;
    for (const QVariantList &row : rows) {
        const qint64 id = row[0].toLongLong();
        // Comparing with the last diagram alone is enough because the query sorts by diagram_id
        // first, which keeps the rows of one diagram together. Changing that order would produce
        // duplicate diagrams.
        if (diagrams.isEmpty() || diagrams.last().diagram_id != id)
            diagrams.append({id, text_of(row[1]), text_of(row[2]), text_of(row[3]), {}});
        const QString language = text_of(row[4]), comment = text_of(row[5]);
        if (language.isEmpty() || comment.isEmpty()) continue;
        auto &comments = diagrams.last().comments;
        const auto same = std::find_if(comments.begin(), comments.end(),
                                       [&](const auto &c) { return c.first == language; });
        // Rows of one language arrive by ascending diagram_translation_id, so the comment with the
        // highest id is the one kept.
        if (same != comments.end()) same->second = comment;
        else comments.append({language, comment});
    }
    int ordinal = 0, positions = 0;
    QJsonArray errors;
    for (const Diagram &diagram : diagrams) {
        ++ordinal;
        ExternalRefFields fields = reference_fields("book_diagrams");
        fields.content_checksum = diagram.sgf.isEmpty() ? QString() : text_sha256(diagram.sgf);
        fields.metadata = {{"book_id", context.book_id}, {"name", diagram.name}, {"type", diagram.type}};
        const ExternalReference ref = repository_.upsert_external_ref(SOURCE_SYSTEM, QStringLiteral("diagram"),
                                                                      QString::number(diagram.diagram_id), fields);
        if (!diagram.sgf.isEmpty()) {
            std::optional<CanonicalPosition> position;
            // Only parsing and validation sit inside the try. A failure in the repository calls
            // below must propagate, as it concerns the whole import and not one unreadable
            // diagram.
            try {
                position = canonical_position_from_sgf(diagram.sgf);
                position->identity.validate();
            } catch (const std::exception &e) {
                // validate() can throw after position has been assigned; without the reset the
                // rejected position would still be stored and linked below.
                position.reset();
                errors.append(QJsonObject{{"diagram_id", diagram.diagram_id}, {"error", QString::fromUtf8(e.what())}});
            }
            if (position) {
                const qint64 position_id = repository_.upsert_position(position->identity);
                PositionLinkFields link;
                // The position is stored in canonical form, so the link carries the symmetry that
                // relates it to the diagram as printed in the book.
                link.source_orientation = position->symmetry;
                link.metadata = {{"book_id", context.book_id}, {"diagram_id", diagram.diagram_id}};
                repository_.link_position_external_ref(position_id, ref.external_ref_id, QStringLiteral("book_diagram"),
                                                       link);
                // Counts linked diagrams, not distinct positions: two diagrams that lead to the
                // same position id add 2.
                ++positions;
            }
        }
        for (const auto &[language, comment] : diagram.comments) {
            FragmentFields fragment;
            fragment.fragment_key = context.book_key + ":diagram:" + QString::number(diagram.diagram_id) + ":" +
                                    language;
            fragment.document_node_id = context.root_id;
            fragment.ordinal = ordinal;
            fragment.original_text = comment;
            fragment.content_checksum = text_sha256(comment);
            fragment.extracted_data = {
                {"language", language}, {"diagram_id", diagram.diagram_id}, {"external_ref_id", ref.external_ref_id}};
            fragment.confidence = 1.0;
            repository_.add_fragment(context.source_id, QStringLiteral("diagram_comment"), fragment);
        }
    }
    result.insert("diagrams", int(diagrams.size()));
    result.insert("positions", positions);
    result.insert("diagram_errors", errors);
}

// Writes one external reference, one presentation and one fragment per placement of a diagram on a
// page. A diagram placed on three pages thus yields three of each, keyed by link_id.
int EkloBookImporter::import_presentations(const Context &context) {
    book::ConnectionSqlExecutor executor(repository_.connection_ptr());
    shared::ensure_book_view_schema(executor, schema_);
    const auto rows =
        repository_.connection()
            .run("SELECT l.link_id, p.page_number, l.position_on_page, l.diagram_id, l.n_var, l.x0, l.y0, l.x1, l.y1, "
                 "l.col_from, l.col_to, l.row_from, l.row_to, l.is_arbitrary, d.sgf FROM " +
                     table("page_diagram_links") + " l JOIN " + table("book_pages") +
                     " p ON p.page_id = l.page_id LEFT JOIN " + table("book_diagrams") +
                     " d ON d.diagram_id = l.diagram_id WHERE p.book_id = ? "
                     "ORDER BY p.page_number, l.position_on_page, l.link_id",
                 {context.book_id})
            .rows;
    for (const QVariantList &row : rows) {
        const qint64 link_id = row[0].toLongLong();
        const shared::BoardView view = shared::BoardView::from_values(row[9], row[10], row[11], row[12], row[13]);
        // One bound is enough to make the view ranged, and only then is the SGF passed on for
        // validation. A ranged placement whose diagram is missing passes an empty text, not
        // nullopt.
        const bool ranged = view.col_from() || view.col_to() || view.row_from() || view.row_to();
        const std::optional<QString> sgf = ranged ? std::optional<QString>(text_of(row[14])) : std::nullopt;
        // Runs before anything is written for this row. The exception is not caught here, so one
        // range that does not fit ends the import, unlike an unreadable SGF in import_diagrams.
        view.validate(sgf);

        QJsonObject board_view;
        const QVariantMap dict = view.to_dict();
        for (auto it = dict.cbegin(); it != dict.cend(); ++it) board_view.insert(it.key(), json_of(it.value()));
        const QJsonObject metadata{
            {"book_id", context.book_id},
            {"page", json_of(row[1])},
            {"position", json_of(row[2])},
            {"diagram_id", json_of(row[3])},
            {"variation", json_of(row[4])},
            {"bbox", QJsonArray{json_of(row[5]), json_of(row[6]), json_of(row[7]), json_of(row[8])}},
            {"board_view", board_view}};
        ExternalRefFields fields = reference_fields("page_diagram_links");
        fields.metadata = metadata;
        // Must precede set_diagram_presentation and the fragment, since both need the
        // external_ref_id it returns.
        const ExternalReference ref = repository_.upsert_external_ref(
            SOURCE_SYSTEM, QStringLiteral("diagram_presentation"), QString::number(link_id), fields);
        repository_.set_diagram_presentation(context.source_id, ref.external_ref_id, view, sgf);

        QJsonObject extracted = metadata;
        extracted.insert("external_ref_id", ref.external_ref_id);
        FragmentFields fragment;
        fragment.fragment_key = context.book_key + ":link:" + QString::number(link_id);
        fragment.document_node_id = context.root_id;
        fragment.page_number = row[1].toInt();
        fragment.ordinal = row[2].isNull() ? 0 : row[2].toInt();
        fragment.extracted_data = extracted;
        // Hashes metadata rather than extracted, which also holds external_ref_id. The checksum
        // thus follows the placement itself, such as its page, box or variation, and not an id
        // assigned by the corpus.
        fragment.content_checksum = text_sha256(sorted_ascii_json(metadata));
        repository_.add_fragment(context.source_id, QStringLiteral("diagram"), fragment);
    }
    return int(rows.size());
}

} // namespace eklo::knowledge
