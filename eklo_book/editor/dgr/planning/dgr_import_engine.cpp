/*
 * Carries out a previewed import plan in a fixed order: check everything, write the SGF files and
 * a record of the old links, change the database in one transaction, then write the report.
 * import_plan drives the steps, check_plan compares the plan with the files and the host, and
 * write_in_transaction compares it with the database rows before updating them. Files come before
 * the database, so a failed write to disk stops the import while the book is still unchanged. The
 * plan itself is modified: it receives output names and, after success, the saved placements.
 */
#include "eklo_book/editor/dgr/planning/dgr_import_engine.h"

#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/dgr/planning/dgr_record_validation.h"
#include "eklo_book/editor/profiles/diagram_placement_store.h"
#include "eklo_book/editor/slots/book_sgf_import.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>

namespace eklo::book::editor::dgr_sequence_import {

namespace {

using core::RuntimeError;
using core::ValueError;

// Invalid, null and non-integer values all become nullopt, so a database NULL compares equal to a
// key the target does not have.
std::optional<qint64> optional_id(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

bool initial_position(const QVariantMap &target) { return target.value(QStringLiteral("initial_position")).toBool(); }

QString sha256_hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A run killed between writing a file's temporary copy and renaming it leaves the copy behind;
// the next run removes those of its own names. A copy younger than this may belong to a run under
// way in the same folder, and is left alone.
constexpr qint64 STALE_TEMPORARY_SECONDS = 60;

void remove_stale_temporary_files(const QString &output_folder) {
    // Matches only the names built here: 16 hex digits from record_output_name, or the 8, 6 and 6
    // digits of import_time_stamp. Other temporary files in the folder are kept, so a change to
    // either name format must be repeated in this pattern.
    static const QRegularExpression own(QStringLiteral(
        "^(chapter_tree_.+_[0-9a-f]{16}\\.sgf|(links_before|chapter_positions)_\\d{8}_\\d{6}_\\d{6}\\.json)\\.tmp$"));
    const QDateTime stale_before = QDateTime::currentDateTimeUtc().addSecs(-STALE_TEMPORARY_SECONDS);
    const QDir dir(output_folder);
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden)) {
        // A copy last written 59 seconds ago stays; one of 61 seconds goes.
        if (!own.match(file.fileName()).hasMatch() || file.lastModified().toUTC() >= stale_before) continue;
        // One that cannot be removed stays until a later run; the import itself does not need it gone.
        QFile::remove(file.absoluteFilePath());
    }
}

// Runs before anything is written and throws at the first mismatch. It covers what can be checked
// without the book's rows; those are compared inside the transaction.
void check_plan(const ImportEngineHost &host, const ImportPlan &plan) {
    if (!plan.applicable() || plan.records.isEmpty())
        throw ValueError(QStringLiteral("Resolve mapping errors before import"));
    QList<QString> sgfs;
    for (const PlanRecord &r : plan.records) sgfs << r.sgf;
    // The callback is optional and its result is not used, so it can stop the import only by
    // throwing.
    if (host.confirm_board_sizes) host.confirm_board_sizes(sgfs);
    // A plan that depends on the book's sections cannot go on without a way to read them again, so
    // a missing callback is an error rather than a skipped check.
    if (plan.section_signature) {
        if (!host.section_signature) throw RuntimeError(QStringLiteral("The book's sections cannot be read here."));
        if (host.section_signature() != *plan.section_signature)
            throw ValueError(QStringLiteral("Book sections or text changed after preview. Analyze again."));
    }
    // Placement records belong to the database they were previewed on. This check also guarantees
    // that host.placements is set when write_in_transaction uses it.
    if (plan.placement_records) {
        if (!host.placements || host.placements->identity() != plan.placement_database.value_or(QString()))
            throw ValueError(QStringLiteral("The active database changed after preview."));
    }
    // Links must be unique across all records, not just within one. write_in_transaction keys its
    // targets by link and would otherwise check only the last of two.
    QSet<qint64> links;
    for (const PlanRecord &r : plan.records) {
        for (const QVariantMap &t : r.targets) {
            const qint64 link = t.value(QStringLiteral("link_id")).toLongLong();
            if (links.contains(link)) throw ValueError(QStringLiteral("A book diagram is mapped more than once"));
            links.insert(link);
        }
    }
    for (const PlanRecord &r : plan.records) {
        if (!plan.partial_links) {
            // Targets that show an initial position have no DGR of their own, and internal sources
            // have no book link. A family of 5 files with 1 internal source therefore needs
            // exactly 4 other targets.
            const qsizetype frames = std::count_if(r.targets.begin(), r.targets.end(),
                                                   [](const QVariantMap &t) { return !initial_position(t); });
            if (frames != r.family.size() - r.internal_sources.size())
                throw ValueError(QStringLiteral("Every DGR must have its own book link"));
        }
        for (auto it = r.source_hashes.begin(); it != r.source_hashes.end(); ++it) {
            // Each file is hashed again from disk, since the SGF in the record was made from the
            // content seen at preview.
            if (dgr_workflows::source_hashes({it.key()}).value(it.key()) != it.value().toLower())
                throw ValueError(QStringLiteral("DGR changed since preview: ") + it.key());
        }
        dgr_workflows::validate_record(r);
    }
}

// Serves both files: without the pointers it is the record of old links, with them the final
// report, which adds the warnings and the path of that record.
QByteArray links_document(qint64 book_id, const QJsonArray &links, const QStringList *warnings = nullptr,
                          const QString *backup = nullptr) {
    core::OrderedJson::Members members{{QStringLiteral("book_id"), book_id}, {QStringLiteral("links"), links}};
    if (warnings) members.emplace_back(QStringLiteral("warnings"), QJsonArray::fromStringList(*warnings));
    if (backup) members.emplace_back(QStringLiteral("backup"), *backup);
    return core::OrderedJson::make_object(std::move(members)).to_text(2) + '\n';
}

QList<diagram_placements::PlacementRecord> placement_records(const QJsonArray &array) {
    QList<diagram_placements::PlacementRecord> out;
    for (const QJsonValue &v : array) out << diagram_placements::PlacementRecord::from_json(v.toObject());
    return out;
}

QList<diagram_placements::PageTextRow> text_changes(const std::optional<QJsonArray> &array) {
    QList<diagram_placements::PageTextRow> out;
    // A plan without text changes is valid and gives an empty list.
    if (!array) return out;
    for (const QJsonValue &v : *array) {
        const QJsonObject o = v.toObject();
        diagram_placements::PageTextRow row;
        row.id = o.value(QStringLiteral("id")).toInteger();
        row.page = o.value(QStringLiteral("page")).toInt();
        row.language = o.value(QStringLiteral("language")).toString();
        row.before = o.value(QStringLiteral("before")).toString();
        // Only a JSON string sets the new text; null or a missing key leaves the field at its
        // default, which is distinct from setting an empty text.
        if (o.value(QStringLiteral("after")).isString()) row.after = o.value(QStringLiteral("after")).toString();
        out << row;
    }
    return out;
}

// Steps inside the transaction: the games and links as previewed, then the rows written.
void write_in_transaction(const ImportEngineHost &host, ImportPlan &plan, BooksConnection &books) {
    const SlotDbConfig &config = books.config;
    const bool pg = books.connection->is_postgresql();
    const QString p = _dgr_placeholder(config);
    const QString diagrams = _dgr_table_name(config, QStringLiteral("book_diagrams"));
    const QString links = _dgr_table_name(config, QStringLiteral("page_diagram_links"));
    const QString pages = _dgr_table_name(config, QStringLiteral("book_pages"));
    Cursor cursor = books.connection->cursor();
    // Opened before the comparisons, so they share one transaction with the writes. On PostgreSQL
    // the compared rows are also locked with FOR UPDATE, and nobody can change them before the
    // commit.
    Transaction transaction(books.connection, TransactionLock::Immediate);

    for (const PlanRecord &r : plan.records) {
        // Only game records extend an existing diagram, so only they have an earlier SGF to
        // compare.
        if (r.validation.value_or(QString()) != QLatin1String("game")) continue;
        const auto row = cursor
                             .execute("SELECT sgf FROM " + diagrams + " WHERE diagram_id = " + p +
                                          (pg ? QStringLiteral(" FOR UPDATE") : QString()),
                                      {r.original_diagram_id ? QVariant(*r.original_diagram_id) : QVariant()})
                             .fetchone();
        // A deleted game fails as well as an edited one. A record without a diagram id binds NULL,
        // which equals no row, and ends here too.
        if (!row || (*row)[0].toString() != r.original_sgf.value_or(QString()))
            throw ValueError(QStringLiteral("The game changed after preview; rebuild the plan."));
    }

    // Ordered by link id, so two imports running at once lock the links they share in the same
    // order. The pointers refer to targets inside the plan, whose records must not change while
    // the map is used.
    std::map<qint64, const QVariantMap *> by_link;
    for (const PlanRecord &r : plan.records) {
        for (const QVariantMap &t : r.targets) by_link[t.value(QStringLiteral("link_id")).toLongLong()] = &t;
    }
    for (const auto &[link_id, target] : by_link) {
        const auto row = cursor
                             .execute("SELECT l.diagram_id, l.n_var, p.page_number, l.position_on_page FROM " + links +
                                          " l JOIN " + pages + " p ON p.page_id = l.page_id WHERE l.link_id = " + p +
                                          " AND p.book_id = " + p +
                                          (pg ? QStringLiteral(" FOR UPDATE OF l") : QString()),
                                      {link_id, host.book_id})
                             .fetchone();
        // The comparison uses old_n_var, because n_var already holds the new variation number. The
        // query is limited to this book, so a link of another book counts as changed.
        const bool same = row && optional_id((*row)[0]) == optional_id(target->value(QStringLiteral("diagram_id"))) &&
                          optional_id((*row)[1]) == optional_id(target->value(QStringLiteral("old_n_var"))) &&
                          (*row)[2].toInt() == target->value(QStringLiteral("page")).toInt() &&
                          (*row)[3].toInt() == target->value(QStringLiteral("position")).toInt();
        if (!same)
            throw ValueError(QStringLiteral("Book link %1 changed after preview; rebuild the plan").arg(link_id));
    }

    const SgfImportTarget rows{cursor, config, host.book_id};
    for (const PlanRecord &r : plan.records) {
        // The output name must already be set, which import_plan does while writing the files. The
        // returned diagram then receives every link of the record.
        const auto [diagram_id, created] = _import_book_sgf_get_or_create_diagram(rows, *r.output_name, r.sgf,
                                                                                  r.size.first, r.size.second);
        (void)created;
        for (const QVariantMap &t : r.targets)
            _dgr_update_link(cursor, config, t.value(QStringLiteral("link_id")).toLongLong(), diagram_id,
                             t.value(QStringLiteral("n_var")).toInt());
    }

    if (plan.placement_records) {
        // Passes on the open connection together with its schema prefix and placeholder, so the
        // placements can be saved through the same connection as the links.
        translator::BooksScope scope{books.connection, config, pg ? _viewer_pg_schema(config) + u'.' : QString(), p, pg,
                                     books.manager};
        const diagram_placement_store::SavedPlacements saved = host.placements->save(
            placement_records(*plan.placement_records), text_changes(plan.placement_text_changes), &scope);
        QJsonArray records;
        for (const diagram_placements::PlacementRecord &record : saved.records) records << record.to_json();
        // Set before the commit, which can still fail; import_plan clears both fields in that
        // case.
        plan.saved_placements = records;
        plan.placement_backup = saved.backup_path;
    }
    transaction.commit();
}

} // namespace

// The digest part gives different trees from one source different names, while the same tree from
// the same source gets the same name again. The base name keeps inner dots: "game.12.dgr"
// contributes "game.12".
QString record_output_name(const PlanRecord &record) {
    const QString digest = sha256_hex(record.sgf.toUtf8()).left(16);
    return QStringLiteral("chapter_tree_%1_%2").arg(QFileInfo(record.source).completeBaseName(), digest);
}

QString import_time_stamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<microseconds>(time.time_since_epoch());
    // Whole seconds for the date and time, the rest for the microseconds (a time before 1970 too).
    auto seconds_part = duration_cast<seconds>(since_epoch);
    // The cast rounds toward zero, which would leave a negative remainder before 1970. For -1.25 s
    // it gives -1; one less is -2, and the remainder becomes 750000 microseconds.
    if (seconds_part > since_epoch) seconds_part -= seconds(1);
    const qint64 micro = (since_epoch - seconds_part).count();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds_part.count());
    // Local time, with the microseconds padded to six digits: 42 becomes "000042". The fixed width
    // is what the cleanup pattern expects.
    return local.toString(QStringLiteral("yyyyMMdd_HHmmss_")) +
           QStringLiteral("%1").arg(micro, 6, 10, QLatin1Char('0'));
}

// Throws on any failure. Files written before that stay in the output folder, while the database
// is either fully updated or rolled back.
ImportResult import_plan(const ImportEngineHost &host, ImportPlan &plan, const QString &output_folder) {
    check_plan(host, plan);

    if (!QDir().mkpath(output_folder)) throw core::OSError(QStringLiteral("Cannot create folder: ") + output_folder);
    remove_stale_temporary_files(output_folder);
    // Taken once, so the record of old links and the report of one run carry the same stamp.
    const QString stamp = import_time_stamp(host.now());
    QJsonArray link_list;
    int link_count = 0;
    for (PlanRecord &r : plan.records) {
        r.output_name = record_output_name(r);
        const QString file = *r.output_name + QStringLiteral(".sgf");
        core::write_file_atomic(QDir(output_folder).filePath(file), r.sgf.toUtf8());
        for (const QVariantMap &t : r.targets) {
            // The target still contains the old diagram id and old_n_var next to the new
            // variation, so the entry documents both the link's earlier state and what replaces
            // it.
            QJsonObject entry = QJsonObject::fromVariantMap(t);
            entry.insert(QStringLiteral("sgf_file"), file);
            link_list << entry;
            ++link_count;
        }
    }
    const QString backup = QDir(output_folder).filePath(QStringLiteral("links_before_%1.json").arg(stamp));
    // Must be on disk before the transaction starts, because afterwards the database no longer
    // holds the old links.
    core::write_file_atomic(backup, links_document(host.book_id, link_list));

    on_books_connection(host.open_connection, [&](BooksConnection &books) {
        try {
            write_in_transaction(host, plan, books);
        } catch (...) {
            // The transaction may already have ended by the time the exception arrives here, so
            // its state is checked before rolling back.
            if (books.connection && books.connection->in_transaction()) books.connection->rollback();
            // The plan must not claim placements that were rolled back with the rest.
            plan.saved_placements.reset();
            plan.placement_backup.reset();
            throw;
        }
    });

    ImportResult result;
    result.converted = int(plan.records.size());
    result.diagrams_updated = result.converted;
    result.links_updated = link_count;
    result.report_path = QDir(output_folder).filePath(QStringLiteral("chapter_positions_%1.json").arg(stamp));
    // Written after the commit. If this fails the exception still reaches the caller, but the
    // book's changes stay in place.
    core::write_file_atomic(result.report_path, links_document(host.book_id, link_list, &plan.warnings, &backup));
    return result;
}

} // namespace eklo::book::editor::dgr_sequence_import
