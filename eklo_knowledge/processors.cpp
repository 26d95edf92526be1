// The ten built-in processors of the corpus queue. Each writes only through the context's
// repository, so its writes share the worker's transaction.
#include "eklo_knowledge/corpus_sync.h"
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/eklo_books_import.h"
#include "eklo_knowledge/katago_analysis.h"
#include "eklo_knowledge/positions.h"
#include "eklo_knowledge/processing.h"
#include "eklo_knowledge/proposals.h"
#include "eklo_knowledge/repository.h"
#include "eklo_knowledge/web_sources.h"

#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace eklo::knowledge {

namespace {

// OpenSSL's SHA-256 uses the processor's SHA instructions; the toolkit's own is several times slower
// on large source files.
class Sha256Stream {
public:
    // The context is owned before it is initialised, so a failed initialisation still frees it
    // when the exception leaves the constructor.
    Sha256Stream() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
            throw core::OSError(QStringLiteral("SHA-256 is not available"));
    }
    // Successive calls give the same digest as one call with the joined bytes. The size must not
    // be negative: the cast to size_t would turn it into a huge length.
    void add(const char *data, qint64 size) {
        if (EVP_DigestUpdate(context_.get(), data, static_cast<size_t>(size)) != 1)
            throw core::OSError(QStringLiteral("SHA-256 failed"));
    }
    // Finishes the digest, so it may be called once per object and no add may follow. The 32 bytes
    // of SHA-256 become 64 lowercase hexadecimal digits.
    QString hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1)
            throw core::OSError(QStringLiteral("SHA-256 failed"));
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), length).toHex());
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context_;
};

// Job source ids are optional; processors that cannot work without one pass through here, so the
// attempt fails with the job's id in the message.
qint64 required_source(const ProcessingJob &job) {
    if (!job.source_id) throw core::ValueError(QStringLiteral("Job %1 has no source_id").arg(job.job_id));
    return *job.source_id;
}

SourceFile required_file(GoKnowledgeRepository &repository, const ProcessingJob &job) {
    const qint64 source = required_source(job);
    const std::optional<SourceFile> file = repository.primary_source_file(source);
    if (!file) throw core::ValueError(QStringLiteral("Source %1 has no registered file").arg(source));
    return *file;
}

// A value of another type counts as absent: the number 5 gives an empty string, and the caller
// then uses its default instead of failing.
QString payload_text(const ProcessingJob &job, const char *key) {
    const QJsonValue value = job.payload.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// The payload's whole number, `fallback` when absent or null; ValueError `message` for anything
// that is not a whole number.
qint64 payload_integer(const ProcessingJob &job, const char *key, qint64 fallback, const QString &message) {
    const QJsonValue value = job.payload.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return fallback;
    // toInteger gives 0 for a number that is not whole, so 2.5 is compared with 0 and refused,
    // while 3.0 equals 3 and passes.
    if (value.isDouble() && value.toDouble() == double(value.toInteger())) return value.toInteger();
    // Numbers written as text are accepted with blanks around them: " 12 " gives 12, while "2.5"
    // and an empty string fall through to the error.
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    throw core::ValueError(message);
}

// A path in the payload wins, and the source then needs no registered file. register_document
// fills it in for the jobs it queues.
QString document_path(GoKnowledgeRepository &repository, const ProcessingJob &job) {
    const QString given = payload_text(job, "file_path");
    return given.isEmpty() ? required_file(repository, job).file_path : given;
}

// The image's extension: letters and digits, at most eight of them, else ".bin".
QString image_extension(const QString &name) {
    // The suffix becomes part of a file name on disk, hence the narrow pattern: "scan.JPEG" gives
    // ".jpeg", while a name without a suffix, or one such as "a.svg+xml", gives ".bin".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    const QString suffix = QFileInfo(name).suffix();
    return plain.match(suffix).hasMatch() ? u'.' + suffix.toLower() : QStringLiteral(".bin");
}

// For bytes already in memory; the result has the same lowercase form as Sha256Stream::hex, so the
// two can be compared.
QString sha256_of(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

QString document_asset_root() {
    return QDir(core::user_data_dir(QStringLiteral("eklo_knowledge")))
        .filePath(QStringLiteral("knowledge_document_assets"));
}

// Reads the file piece by piece through one buffer, so memory use does not grow with the file. The
// size is summed from the bytes that were hashed, so size and digest describe the same data.
QJsonObject hash_source_file(ProcessingContext &context, const ProcessingJob &job) {
    const SourceFile file = required_file(context.repository, job);
    QFile input(file.file_path);
    // The isFile test comes first so that a folder is reported as a missing file too.
    if (!QFileInfo(file.file_path).isFile() || !input.open(QIODevice::ReadOnly))
        throw core::FileNotFoundError(QStringLiteral("Source file does not exist: %1").arg(file.file_path));
    Sha256Stream hash;
    qint64 size = 0;
    // One mebibyte, left uninitialised because each read overwrites it and only the bytes just
    // read are hashed.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    while (true) {
        const qint64 read = input.read(chunk.data(), chunk.size());
        // A negative count is an error and 0 is the end of the file. The error must be caught
        // before add, which cannot take a negative size.
        if (read < 0) throw core::OSError(QStringLiteral("Cannot read %1").arg(file.file_path));
        if (read == 0) break;
        hash.add(chunk.constData(), read);
        size += read;
    }
    const QString digest = hash.hex();
    // Reached only after the whole file was read, so a read error leaves the stored hash and size
    // as they were.
    context.repository.update_source_file_hash(file.source_file_id, digest, size);
    return {{"source_file_id", file.source_file_id}, {"sha256", digest}, {"size", size}};
}

// Adds the source's root node and, when the file's suffix is supported, queues the job that
// extracts its content. Node and follow-up job share the worker's transaction, so neither stays
// behind without the other after a failure.
QJsonObject register_document(ProcessingContext &context, const ProcessingJob &job) {
    GoKnowledgeRepository &repository = context.repository;
    const qint64 source_id = required_source(job);
    const KnowledgeSource source = repository.get_source(source_id);
    // A source may have no file: the node is then written with a null source_file_id, its page_to
    // is left unset and nothing is queued.
    const std::optional<SourceFile> file = repository.primary_source_file(source_id);
    DocumentNodeFields node;
    node.node_key = QStringLiteral("root");
    node.title = source.title;
    node.author = source.author;
    node.language = source.language;
    if (file) node.page_to = file->page_count;
    node.metadata = {{"source_file_id", file ? QJsonValue(file->source_file_id) : QJsonValue(QJsonValue::Null)}};
    const qint64 node_id = repository.add_document_node(source_id, source.source_kind, node);
    QJsonObject result{{"document_node_id", node_id}};
    if (!file) return result;
    // Lowercased and given its dot to match the form used below: "Book.PDF" becomes ".pdf", and a
    // name without a suffix stays empty.
    const QString suffix = QFileInfo(file->file_path).suffix().isEmpty()
                               ? QString()
                               : u'.' + QFileInfo(file->file_path).suffix().toLower();
    // An unsupported format is not a failure: the job completes, the node stays, and the result
    // names the suffix that stopped the extraction.
    if (!supported_suffixes().contains(suffix)) {
        result.insert(QStringLiteral("unsupported_suffix"), suffix);
        return result;
    }
    const QString follow_up = suffix == QLatin1String(".pdf") ? QStringLiteral("extract_pages")
                                                              : QStringLiteral("extract_document");
    JobFields next;
    next.source_id = source_id;
    next.document_node_id = node_id;
    next.payload = {{"file_path", file->file_path}};
    next.priority = 30;
    // Ties the follow-up to this job, whose node it refers to.
    next.depends_on_job_id = job.job_id;
    // The key joins source, job type and file checksum: source 7 with an unhashed PDF gives
    // "source:7:extract_pages:unhashed". A file with a new checksum therefore gets a new key, and
    // the same content repeats the old one.
    next.dedupe_key = QStringLiteral("source:%1:%2:%3")
                          .arg(source_id)
                          .arg(follow_up,
                               file->file_checksum.isEmpty() ? QStringLiteral("unhashed") : file->file_checksum);
    repository.enqueue_job(follow_up, next);
    return result;
}

// Stores one text fragment for each page of an inclusive range counted from 1. The range comes
// from the payload and defaults to the whole PDF.
QJsonObject extract_pages(ProcessingContext &context, const ProcessingJob &job) {
    GoKnowledgeRepository &repository = context.repository;
    const qint64 source_id = required_source(job);
    const QString path = document_path(repository, job);
    if (!QFileInfo(path).isFile())
        throw core::FileNotFoundError(QStringLiteral("Source PDF does not exist: %1").arg(path));
    // A page_from of 0 or less is raised to 1 instead of being refused.
    const qint64 first = std::max<qint64>(
        1, payload_integer(job, "page_from", 1, QStringLiteral("page_from must be a whole number")));
    const book::editor::PdfDictReader pdf(path);
    // A page_to past the end is lowered to the page count. In a 10-page PDF, pages 8 to 50 become
    // 8 to 10.
    const qint64 last = std::min<qint64>(
        pdf.page_count(),
        payload_integer(job, "page_to", pdf.page_count(), QStringLiteral("page_to must be a whole number")));
    // Tested after both ends are clamped, so it also catches a start past the end (12 in a 10-page
    // PDF) and a PDF without pages, where last is 0 and first is 1.
    if (last < first) throw core::ValueError(QStringLiteral("page_to cannot precede page_from"));
    qint64 without_text = 0;
    for (qint64 n = first; n <= last; ++n) {
        // The reader counts pages from 0, while the fragment's key, label and ordinal count from
        // 1.
        const int index = int(n - 1);
        const QString text = pdf.plain_text(index);
        const book::editor::PdfPageDict page = pdf.page(index);
        FragmentFields fragment;
        // Built from the page number alone, so extracting the same page again gives the same key.
        fragment.fragment_key = QStringLiteral("page:%1:text").arg(n);
        fragment.document_node_id = job.document_node_id;
        fragment.page_number = int(n);
        fragment.page_label = QString::number(n);
        fragment.ordinal = int(n);
        fragment.original_text = text;
        fragment.extracted_data = {
            {"page_width_pt", page.width}, {"page_height_pt", page.height}, {"character_count", qint64(text.size())}};
        fragment.content_checksum = sha256_of(text.toUtf8());
        // A page holding nothing but white space counts as textless. It is still stored, so every
        // page of the range has a fragment, but its confidence is left unset here.
        if (!text.trimmed().isEmpty()) {
            fragment.confidence = 1.0;
        } else {
            // A scanned page: its words are only in its picture.
            ++without_text;
            fragment.extracted_data.insert(QStringLiteral("requires_text_recognition"), true);
        }
        repository.add_fragment(source_id, QStringLiteral("page_text"), fragment);
    }
    repository.set_source_status(source_id, QStringLiteral("structured"));
    // Both ends are included: pages 8 to 10 give 10 - 8 + 1 = 3.
    QJsonObject result{{"pages_extracted", last - first + 1}, {"page_from", first}, {"page_to", last}};
    if (without_text > 0) {
        // Said where the job's outcome is read: a scanned book must not pass for an empty one.
        result.insert(QStringLiteral("pages_without_text"), without_text);
        // Compared with the pages of this range, not of the whole PDF. When some of them do have
        // text, the result carries the count without the notice.
        if (without_text == last - first + 1)
            result.insert(QStringLiteral("notice"),
                          QStringLiteral("The PDF holds no text: its pages are pictures that need text recognition"));
    }
    return result;
}

// Turns a document into an ordered run of text and diagram fragments that replaces the source's
// earlier extraction. Rows are written in the worker's transaction, image files are not.
QJsonObject extract_structured_document(ProcessingContext &context, const ProcessingJob &job) {
    GoKnowledgeRepository &repository = context.repository;
    const qint64 source_id = required_source(job);
    // The document is read before the first write, so one that cannot be read or is refused leaves
    // the earlier fragments and artifacts untouched.
    const QList<DocumentBlock> blocks = extract_document(document_path(repository, job));
    book::Connection &c = repository.connection();
    // Earlier fragments are kept but marked as superseded, whereas artifacts are deleted outright.
    // Both statements select by source alone, so they must run before the loop: afterwards they
    // would hit the new rows as well.
    c.run(QStringLiteral("UPDATE knowledge_sources.fragments SET extraction_status = 'superseded', updated_at = now() "
                         "WHERE source_id = ?"),
          {source_id});
    c.run(QStringLiteral("DELETE FROM knowledge_sources.artifacts WHERE source_id = ?"), {source_id});
    const QDir assets(QDir(document_asset_root()).filePath(QStringLiteral("source_%1").arg(source_id)));
    int text_blocks = 0, diagrams = 0;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const DocumentBlock &block = blocks[i];
        // Text and diagrams share one count from 1, which keeps the reading order: a diagram
        // between two paragraphs takes 2 and the paragraphs 1 and 3.
        const int ordinal = int(i + 1);
        FragmentFields fragment;
        fragment.fragment_key = QStringLiteral("document:block:%1").arg(ordinal);
        fragment.document_node_id = job.document_node_id;
        fragment.ordinal = ordinal;
        fragment.confidence = 1.0;
        QJsonObject data = block.metadata;
        data.insert(QStringLiteral("sequence_ordinal"), ordinal);
        if (block.kind == QLatin1String("diagram")) {
            ++diagrams;
            const QString checksum = sha256_of(block.image_bytes);
            // The ordinal is padded to five digits and followed by the first 16 digits of the
            // checksum: block 3 with a PNG image gives "00003-", those 16 digits and ".png".
            const QString file = assets.filePath(QStringLiteral("%1-%2%3")
                                                     .arg(ordinal, 5, 10, QLatin1Char('0'))
                                                     .arg(checksum.left(16), image_extension(block.image_name)));
            // Named by content: an existing file already holds these bytes. Written through a
            // temporary file, so a crash never leaves a truncated image under the final name.
            if (!QFileInfo::exists(file)) core::write_file_atomic(file, block.image_bytes);
            data.insert(QStringLiteral("image_name"), block.image_name);
            data.insert(QStringLiteral("mime_type"), block.mime_type);
            data.insert(QStringLiteral("requires_go_diagram_recognition"), true);
            fragment.original_text = block.text.isEmpty() ? QStringLiteral("Embedded diagram %1").arg(diagrams)
                                                          : block.text;
            fragment.extracted_data = data;
            // Taken from the image bytes, not from the caption, so the fragment and its artifact
            // carry the same checksum.
            fragment.content_checksum = checksum;
            // The fragment goes first because the artifact stores its id.
            const qint64 fragment_id = repository.add_fragment(source_id, QStringLiteral("embedded_diagram"), fragment);
            ArtifactFields artifact;
            artifact.fragment_id = fragment_id;
            artifact.file_path = file;
            artifact.payload = {{"original_name", block.image_name},
                                {"mime_type", block.mime_type},
                                {"sequence_ordinal", ordinal},
                                {"recognition_status", "pending"}};
            artifact.content_checksum = checksum;
            repository.add_artifact(source_id, QStringLiteral("embedded_image"), artifact);
            // A diagram ends here, so it gets no heading_level and is not counted as a text block.
            continue;
        }
        ++text_blocks;
        // Written for each text block, as null when it has no level, so readers find the key in
        // all of them.
        data.insert(QStringLiteral("heading_level"),
                    block.level ? QJsonValue(*block.level) : QJsonValue(QJsonValue::Null));
        fragment.original_text = block.text;
        fragment.extracted_data = data;
        fragment.content_checksum = sha256_of(block.text.toUtf8());
        // Block kinds other than heading and table, unknown ones included, are stored as
        // paragraphs.
        const QString kind = block.kind == QLatin1String("heading") ? QStringLiteral("heading")
                             : block.kind == QLatin1String("table") ? QStringLiteral("table_text")
                                                                    : QStringLiteral("paragraph");
        repository.add_fragment(source_id, kind, fragment);
    }
    repository.set_source_status(source_id, QStringLiteral("structured"));
    // Each block is counted once, so text_blocks and embedded_diagrams add up to blocks_extracted.
    return {{"blocks_extracted", qint64(blocks.size())}, {"text_blocks", text_blocks}, {"embedded_diagrams", diagrams}};
}

// Replays the SGF to a canonical position, stores that position and, when the payload names an
// external reference, links the two. The whole payload of the replay is checked before anything is
// written.
QJsonObject match_position(ProcessingContext &context, const ProcessingJob &job) {
    const QJsonValue sgf = job.payload.value(QStringLiteral("sgf"));
    if (!sgf.isString() || sgf.toString().trimmed().isEmpty())
        throw core::ValueError(QStringLiteral("match_position requires SGF in the job payload"));
    QList<int> path;
    const QJsonValue path_value = job.payload.value(QStringLiteral("variation_path"));
    // An absent or null path stays empty, which follows the first child at each branching.
    if (!path_value.isUndefined() && !path_value.isNull()) {
        if (!path_value.isArray()) throw core::ValueError(QStringLiteral("variation_path must be a list"));
        for (const QJsonValue &step : path_value.toArray()) {
            if (!step.isDouble()) throw core::ValueError(QStringLiteral("variation_path must be a list"));
            path << step.toInt();
        }
    }
    std::optional<int> limit;
    // Absence is tested apart from the value because the two differ: without a limit the whole
    // line is replayed, while a limit of 0 stops before the first move.
    if (const QJsonValue v = job.payload.value(QStringLiteral("move_limit")); !v.isUndefined() && !v.isNull())
        limit = int(payload_integer(job, "move_limit", 0, QStringLiteral("move_limit must be a whole number")));
    const CanonicalPosition position = canonical_position_from_sgf(sgf.toString(), path, limit);
    const qint64 position_id = context.repository.upsert_position(position.identity);
    const QJsonValue ref = job.payload.value(QStringLiteral("external_ref_id"));
    // Without a reference the position is still stored, just not linked.
    if (!ref.isUndefined() && !ref.isNull()) {
        PositionLinkFields link;
        if (const QJsonValue m = job.payload.value(QStringLiteral("move_number")); !m.isUndefined() && !m.isNull())
            link.move_number = int(
                payload_integer(job, "move_number", 0, QStringLiteral("move_number must be a whole number")));
        link.variation_path = path;
        // The stored position is in canonical orientation; this number is what lets a reader
        // relate it to the board as the source shows it.
        link.source_orientation = position.symmetry;
        link.metadata = {{"move_count", position.move_count}};
        const QString role = payload_text(job, "role");
        context.repository.link_position_external_ref(
            position_id,
            payload_integer(job, "external_ref_id", 0, QStringLiteral("external_ref_id must be a whole number")),
            role.isEmpty() ? QStringLiteral("contains") : role, link);
    }
    return {{"position_id", position_id},
            {"canonical_hash", position.identity.canonical_hash},
            {"sequence_hash", position.identity.sequence_hash},
            {"symmetry", position.symmetry},
            {"move_count", position.move_count}};
}

// An absent or null list imports nothing and the job completes, while a value of another type,
// such as an object, fails the job.
QJsonObject import_knowledge_proposals(ProcessingContext &context, const ProcessingJob &job) {
    const QJsonValue value = job.payload.value(QStringLiteral("proposals"));
    if (!value.isUndefined() && !value.isNull() && !value.isArray())
        throw core::ValueError(QStringLiteral("import_knowledge_proposals requires a proposals list"));
    QList<KnowledgeProposal> proposals;
    // The list is parsed and validated in full before the importer starts: an invalid fifth
    // proposal stops the job before the first four are written.
    for (const QJsonValue &item : value.toArray()) {
        KnowledgeProposal proposal = KnowledgeProposal::from_mapping(item);
        proposal.validate();
        proposals << proposal;
    }
    const QList<qint64> ids = KnowledgeProposalImporter(context.repository).import_many(proposals);
    QJsonArray out;
    for (qint64 id : ids) out.append(id);
    return {{"knowledge_ids", out}, {"imported", qint64(ids.size())}};
}

// Ends in one of three ways: an article, no article when the page has not changed, or an
// exception. The last needs extra care, because the failure has to survive the worker's rollback.
QJsonObject fetch_web_article(ProcessingContext &context, const ProcessingJob &job) {
    const qint64 source_id = required_source(job);
    QString root = payload_text(job, "snapshot_root");
    if (root.isEmpty())
        root = QDir(core::user_data_dir(QStringLiteral("eklo_knowledge")))
                   .filePath(QStringLiteral("knowledge_web_snapshots"));
    WebArticleImporter importer(context.repository, root);
    std::optional<WebArticle> article;
    try {
        article = importer.fetch_and_extract(source_id);
    } catch (const std::exception &) {
        // The importer recorded the failed or blocked fetch on the web resource row; the attempt's
        // rollback would undo that record, so it is written again after the rollback.
        const auto rows = context.repository.connection()
                              .run(QStringLiteral("SELECT fetch_status, robots_allowed, error_message FROM "
                                                  "knowledge_sources.web_resources WHERE source_id = ?"),
                                   {source_id})
                              .rows;
        // Without a web resource row there is no outcome to restore, and the error alone is passed
        // on.
        if (!rows.isEmpty()) {
            // The values are in the order of the placeholders in the UPDATE below, with source_id
            // last for its WHERE clause.
            const QVariantList values{rows.first().value(0), rows.first().value(1), rows.first().value(2), source_id};
            // The values are captured by copy because the function runs after this one has
            // returned and after the rollback has undone the row they were read from. The
            // repository is passed in at that time.
            context.after_rollback.push_back([values](GoKnowledgeRepository &repository) {
                repository.connection().run(
                    QStringLiteral("UPDATE knowledge_sources.web_resources SET fetch_status = ?, robots_allowed = ?, "
                                   "error_message = ?, updated_at = now() WHERE source_id = ?"),
                    values);
            });
        }
        // Rethrows the same object, so its type is kept and run_once can still tell a
        // DocumentRefused from an error worth another attempt.
        throw;
    }
    // An unchanged page is a success, so the job completes and is not tried again.
    if (!article) return {{"not_modified", true}, {"source_id", source_id}};
    return {{"canonical_url", article->canonical_url},
            {"title", article->title},
            {"blocks", qint64(article->blocks.size())}};
}

QJsonObject analyze_position_with_katago(ProcessingContext &context, const ProcessingJob &job) {
    const QString message = QStringLiteral("analyze_position_with_katago requires position_id");
    const qint64 position_id = payload_integer(job, "position_id", 0, message);
    // The fallback of 0 lets an absent id fail here with the same message as a zero or negative
    // one.
    if (position_id <= 0) throw core::ValueError(message);
    const QJsonObject &p = job.payload;
    KataGoKnowledgeProfile profile;
    // From here to pv_length a setting replaces the profile's default only when it is usable:
    // visits of 0, -5 or "many" leave the default in place without an error.
    if (const QString name = p.value(QStringLiteral("profile")).toString(); !name.isEmpty()) profile.name = name;
    if (const int visits = p.value(QStringLiteral("visits")).toInt(); visits > 0) profile.visits = visits;
    if (const double seconds = p.value(QStringLiteral("max_time_seconds")).toDouble(); seconds > 0)
        profile.max_time_seconds = seconds;
    if (const QString rules = p.value(QStringLiteral("rules")).toString(); !rules.isEmpty()) profile.rules = rules;
    if (const int pv = p.value(QStringLiteral("pv_length")).toInt(); pv > 0) profile.pv_length = pv;
    // Tested by type and not by value, because 0 and negative numbers are meaningful komi.
    if (const QJsonValue komi = p.value(QStringLiteral("komi")); komi.isDouble()) profile.komi = komi.toDouble();
    // An absent flag means true, so policy and ownership are included unless the payload turns
    // them off; false, 0 and the text "false" all do so.
    const auto truth = [&](const char *key) {
        const QJsonValue v = p.value(QLatin1String(key));
        return v.isUndefined() ? true : v.toVariant().toBool();
    };
    profile.include_policy = truth("include_policy");
    profile.include_ownership = truth("include_ownership");
    const QString settings_path = payload_text(job, "settings_path");
    // The settings are loaded for each job, so a job may name its own file and a changed file
    // takes effect with the next job.
    const QJsonObject settings = load_solver_settings(
        settings_path.isEmpty() ? QString::fromLatin1(DEFAULT_SOLVER_SETTINGS) : settings_path);
    KataGoKnowledgeAnalyzer analyzer(context.repository, settings, profile);
    const qint64 analysis_id = analyzer.analyze_position(position_id);
    return {{"position_id", position_id}, {"analysis_id", analysis_id}, {"profile", profile.name}};
}

// Needs both ids: the source the book is recorded under and the book to read. They are checked
// before the importer is created, and its result becomes the job's result unchanged.
QJsonObject import_eklo_book(ProcessingContext &context, const ProcessingJob &job) {
    const qint64 source_id = required_source(job);
    const QString message = QStringLiteral("import_eklo_book requires book_id");
    const qint64 book_id = payload_integer(job, "book_id", 0, message);
    if (book_id <= 0) throw core::ValueError(message);
    return EkloBookImporter(context.repository).import_book(source_id, book_id);
}

// Synchronises one batch per job. Without values in the payload it starts after id 0 with a batch
// size of 100; a missing corpus_key is passed on as an empty string.
QJsonObject sync_corpus_batch(ProcessingContext &context, const ProcessingJob &job) {
    const qint64 after = payload_integer(job, "after_id", 0, QStringLiteral("after_id must be a whole number"));
    const qint64 size = payload_integer(job, "batch_size", 100, QStringLiteral("batch_size must be a whole number"));
    return CorpusSynchronizer(context.repository)
        .sync_batch(payload_text(job, "corpus_key"), after, int(size))
        .to_json();
}

} // namespace eklo::knowledge
