/*
 * Prepares the form for saving a corner problem, then stores the problem in the database and
 * writes its SGF to a file. Opening gathers texts from a prefill, the newest record or the edited
 * record, and a failed read is logged and leaves a fallback, so the form can still open. Saving
 * runs in a fixed order: a debug copy, the duplicate check for new problems, the record, and then
 * the file, whose default name needs the record's id. Questions to the user go through
 * CornerSaveQuestions, and an exception from the insert or update is passed on to the caller.
 */
#include "eklo_problems/input_window/corner_problem_save.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/logging.h"
#include "eklo_problems/corner_db/problems_base.h"
#include "eklo_problems/input_problems/sgf_files.h"
#include "eklo_problems/input_window/corner_save_values.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace eklo::problems::input {

namespace {

const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input_window");
    return l;
}

QString text_of(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Code to name of every source; empty when they cannot be read.
QMap<QString, QString> source_map(const corner::CornerProblemDB &db) {
    QMap<QString, QString> names;
    try {
        for (const QVariantList &row : db.list_sources()) names.insert(row[0].toString(), row[1].toString());
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[SAVE_DB] Sources not read: %1").arg(text_of(e)));
    }
    return names;
}

std::optional<QString> code_of_name(const QMap<QString, QString> &names, const QString &name) {
    // The map is walked in order of code, so when two codes share a name the lower one is
    // returned. The comparison is exact, including letter case.
    for (auto it = names.begin(); it != names.end(); ++it)
        if (it.value() == name) return it.key();
    return std::nullopt;
}

// A null column and a key absent from a map both become empty text, which the callers treat as not
// given.
QString text_value(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

void fill_empty(QString &value, const QVariant &from) {
    if (value.isEmpty()) value = text_value(from);
}

QStringList type_choices(const corner::CornerProblemDB &db) {
    try {
        QStringList choices;
        for (const QVariantList &row : db.list_types()) {
            const QString english = text_value(row[1]), russian = text_value(row[3]);
            // "life" with "жизнь" becomes "life (жизнь)". open_corner_save cuts its initial type
            // back to the first word.
            choices << (russian.isEmpty() ? english : english + QStringLiteral(" (") + russian + u')');
        }
        // An empty type table ends in the same fallback list as a failed read.
        if (!choices.isEmpty()) return choices;
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[SAVE_DB] Types not read: %1").arg(text_of(e)));
    }
    return CORNER_FALLBACK_TYPES;
}

// The records whose SGF hash or one of whose position codes equals the new one; none when the
// query fails.
std::vector<SimilarCornerRecord> similar_records(const corner::CornerProblemDB &db, const QString &hash,
                                                 const std::optional<corner::PositionCodes> &codes) {
    std::vector<SimilarCornerRecord> found;
    try {
        // Without codes a null is bound, and in SQL a comparison with null is never true, so only
        // the hash can match then. Empty text could instead match records that store an empty
        // code.
        const QVariant cod_b = codes ? QVariant(codes->cod_b) : QVariant(QMetaType::fromType<QString>());
        const QVariant cod_w = codes ? QVariant(codes->cod_w) : QVariant(QMetaType::fromType<QString>());
        for (const QVariantList &row : db.conn()
                                           .run("SELECT Num_Prob, SGF_Hash, Cod_B, Cod_W FROM Corner_Prob "
                                                "WHERE SGF_Hash = ? OR Cod_B = ? OR Cod_W = ? ORDER BY Num_Prob",
                                                {hash, cod_b, cod_w})
                                           .rows)
            found.push_back({row[0].toLongLong(), text_value(row[1]), text_value(row[2]), text_value(row[3])});
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[SAVE_DB] Duplicate query failed: %1").arg(text_of(e)));
    }
    return found;
}

// The source code of the typed name: a known name's code; for a new name the code the user
// gives, added as a source (a failed add still files the record under that code); none when the
// name is empty or the question is cancelled.
QString source_code_for(corner::CornerProblemDB &db, const QString &name, CornerSaveQuestions &questions) {
    if (name.isEmpty()) return {};
    // The sources are read again here, so one added since the form opened is found without asking.
    if (const auto code = code_of_name(source_map(db), name)) return *code;
    const auto answer = questions.ask_text(QStringLiteral("Source Code"),
                                           QStringLiteral("Code for new source \"%1\"?").arg(name));
    const QString code = answer ? answer->trimmed() : QString();
    // A cancelled or blank answer does not stop the save; the record goes in with an empty source
    // code.
    if (code.isEmpty()) return {};
    try {
        db.add_source(code, name);
    } catch (const std::exception &e) {
        questions.error(QStringLiteral("Source"), QStringLiteral("Add failed: %1").arg(text_of(e)));
    }
    return code;
}

// Reports failure by its result instead of throwing, because the database record is already
// written when this runs.
bool write_copy(const QString &path, const QString &sgf) {
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        write_sgf_file_text(path, sgf);
        return true;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[SGF SAVE] Failed: %1").arg(text_of(e)));
        return false;
    }
}

} // namespace

// The SGF folder lies beside the database file, while debug copies go to the user's data folder.
CornerSaveLocation corner_save_location(const QString &working_folder) {
    const QString database = corner::CornerProblemDB::default_path(working_folder);
    const QDir folder = QFileInfo(database).dir();
    return {database, core::user_data_dir(QStringLiteral("eklo")), folder.filePath(QStringLiteral("sgf"))};
}

// For a new problem the prefill comes first, the newest record fills gaps, a root comment replaces
// the question, and a known source code replaces the source. For an edited one the prefill is
// ignored and the stored record supplies the texts.
CornerSaveOpening open_corner_save(const corner::CornerProblemDB &db, std::optional<qint64> editing_id,
                                   const std::optional<QVariantMap> &prefill, const QString &root_comment) {
    CornerSaveOpening opening;
    CornerSaveTexts &v = opening.initial;
    if (!editing_id && prefill) {
        v.question = text_value(prefill->value("question"));
        v.level = text_value(prefill->value("level"));
        v.type = text_value(prefill->value("type"));
        v.page = text_value(prefill->value("page"));
        const QVariant tags = prefill->value("tags");
        // Tags may arrive as a list or as ready text: a list of "ko" and "life" becomes "ko,
        // life".
        v.tags = tags.typeId() == QMetaType::QStringList || tags.typeId() == QMetaType::QVariantList
                     ? tags.toStringList().join(QStringLiteral(", "))
                     : text_value(tags);
        v.source = text_value(prefill->value("source_name"));
    }
    // Only a missing question or source causes this read, but it then fills all fields that are
    // still empty. A prefill with both keeps its empty level empty.
    if (!editing_id && (v.question.isEmpty() || v.source.isEmpty())) {
        try {
            // The left join keeps a newest record whose source code has no row in Sources; its
            // source name is then null and fills nothing.
            const auto rows = db.conn()
                                  .run(
                                      "SELECT p.Question, p.Level, p.Type, s.Source, p.Page, p.Tags FROM Corner_Prob p "
                                      "LEFT JOIN Sources s ON s.Cod = p.CodSource ORDER BY p.Num_Prob DESC LIMIT 1")
                                  .rows;
            if (!rows.isEmpty()) {
                const QVariantList &r = rows[0];
                fill_empty(v.question, r[0]), fill_empty(v.level, r[1]), fill_empty(v.type, r[2]);
                fill_empty(v.source, r[3]), fill_empty(v.page, r[4]), fill_empty(v.tags, r[5]);
            }
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("[SAVE_DB] Newest record not read: %1").arg(text_of(e)));
        }
    }
    // This has to follow the gap filling, or the newest record's question could not be told from
    // one that belongs to this problem.
    if (!root_comment.isEmpty()) v.question = corner_question_from_comment(root_comment);
    const QMap<QString, QString> names = source_map(db);
    if (editing_id) {
        try {
            if (const auto record = db.get_problem(*editing_id)) {
                // An empty stored question leaves the text taken from the root comment in place.
                if (!text_value(record->value("Question")).isEmpty())
                    v.question = text_value(record->value("Question"));
                v.level = text_value(record->value("Level"));
                v.type = text_value(record->value("Type"));
                const QString code = text_value(record->value("CodSource"));
                // A code without a known name is shown as the code itself.
                v.source = names.value(code, code);
                v.page = text_value(record->value("Page"));
                v.tags = text_value(record->value("Tags"));
                const QVariant number = record->value("N_Prob");
                // A record without a number leaves number_kept false, so a number is suggested for
                // its source further down.
                if (!number.isNull()) {
                    v.n_prob = QString::number(number.toLongLong());
                    opening.number_kept = true;
                }
            }
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("[SAVE_DB] Record %1 not read: %2").arg(*editing_id).arg(text_of(e)));
        }
    } else if (prefill) {
        const QString code = text_value(prefill->value("cod_source"));
        // A known code outranks the source name, including one borrowed from the newest record.
        if (names.contains(code)) v.source = names.value(code);
        else if (v.source.isEmpty()) v.source = text_value(prefill->value("source_name"));
    }
    // Keeps the first word only, so "life (жизнь)" becomes "life"; leading spaces are skipped.
    v.type = v.type.section(u' ', 0, 0, QString::SectionSkipEmpty);
    if (!opening.number_kept) {
        // Depends on the final source, so it runs after the last change to v.source. An unknown
        // source leaves the number empty.
        const auto next = corner_next_number(db, v.source);
        v.n_prob = next ? QString::number(*next) : QString();
    }
    opening.type_choices = type_choices(db);
    QStringList sources = names.values();
    // Different codes can carry the same name, and the values come in order of code, hence the
    // removal of repeats and the sort.
    sources.removeDuplicates();
    sources.sort();
    opening.source_names = sources;
    return opening;
}

std::optional<qint64> corner_next_number(const corner::CornerProblemDB &db, const QString &source_name) {
    try {
        const auto code = code_of_name(source_map(db), source_name.trimmed());
        // An unknown source and a failed read both give no number, so a caller cannot tell them
        // apart except by the log.
        if (!code) return std::nullopt;
        return db.next_n_prob(*code);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[SAVE_DB] Next number not read: %1").arg(text_of(e)));
        return std::nullopt;
    }
}

// A refusal in the duplicate check returns a default result before the database is changed; only
// the debug copy has been written by then.
CornerSaveResult save_corner_problem(corner::CornerProblemDB &db, const CornerSaveLocation &where,
                                     const CornerSaveInput &input, CornerSaveQuestions &questions) {
    const QString debug_path = QDir(where.debug_folder)
                                   .filePath(QStringLiteral("debug_db_sgf_%1.sgf")
                                                 .arg(input.now.toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    try {
        // Written before any check, so the SGF text is on disk even when the save is refused or
        // throws later. A failure here is only logged.
        write_sgf_file_text(debug_path, input.sgf);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[SAVE_DB] Debug SGF not written: %1").arg(text_of(e)));
    }

    const QString hash = corner_sgf_hash(input.sgf);
    std::optional<corner::PositionCodes> codes;
    try {
        // If the codes cannot be computed, the save goes on and the duplicate search compares
        // hashes alone.
        codes = corner::position_codes(input.black, input.white);
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[SAVE_DB] Position codes failed: %1").arg(text_of(e)));
    }
    // Edits skip the search, since an unchanged record would be found as its own duplicate.
    if (!input.editing_id) {
        const auto similar = similar_records(db, hash, codes);
        const CornerSaveDecision decision = check_new_corner_problem(
            similar, hash, codes ? std::optional(codes->cod_b) : std::nullopt,
            codes ? std::optional(codes->cod_w) : std::nullopt);
        switch (decision.check) {
        case CornerSaveCheck::Duplicate:
            questions.inform(
                QStringLiteral("Duplicate"),
                QStringLiteral("Идентичная задача уже есть (ID %1). Запись отклонена.").arg(decision.num_prob));
            return {};
        case CornerSaveCheck::SamePosition:
            if (questions.ask_yes_no(
                    QStringLiteral("Merge"),
                    QStringLiteral("Совпадают позиции (ID %1). Слить деревья?").arg(decision.num_prob))) {
                questions.inform(QStringLiteral("Merge"), QStringLiteral("Слияние пока не реализовано."));
                return {};
            }
            break;
        case CornerSaveCheck::PartialMatch:
            // Declining ends the save; accepting goes on to insert a separate record.
            if (!questions.ask_yes_no(QStringLiteral("Save?"),
                                      QStringLiteral("Найдено частичное совпадение. Сохранить новую задачу?")))
                return {};
            break;
        case CornerSaveCheck::Save: break;
        }
    }

    const CornerSaveTexts &t = input.texts;
    corner::ProblemFields fields;
    fields.question = t.question.trimmed();
    fields.sgf = input.sgf;
    fields.level = t.level.trimmed();
    // A type text that yields no value is stored as empty text.
    fields.ptype = corner_type_value(t.type).value_or(QString());
    // This can ask the user and add a source to the database, so it comes after the duplicate
    // check: a save refused there adds no source.
    fields.cod_source = source_code_for(db, t.source.trimmed(), questions);
    fields.page = t.page.trimmed();
    fields.n_prob = corner_n_prob(t.n_prob);
    fields.tags = corner_tags(t.tags);

    CornerSaveResult result;
    if (input.editing_id) {
        db.update_problem(*input.editing_id, input.black, input.white, fields);
        result.end = CornerSaveEnd::Updated;
        result.num_prob = *input.editing_id;
        result.notice = QStringLiteral("Updated");
    } else {
        result.num_prob = db.insert_problem(input.black, input.white, fields);
        // An id of 0 means no row was inserted. Returning here keeps a file from being written for
        // a problem that has no record.
        if (result.num_prob == 0) {
            result.end = CornerSaveEnd::NotInserted;
            result.notice = QStringLiteral("Duplicate (not inserted)");
            return result;
        }
        result.end = CornerSaveEnd::Inserted;
        result.notice = QStringLiteral("Saved ID %1").arg(result.num_prob);
    }
    // A path from an earlier save or load is written again; otherwise the new id names the file,
    // so id 41 gives problem_41.sgf.
    const QString path = !input.last_sgf_path.isEmpty()
                             ? input.last_sgf_path
                             : QDir(where.sgf_folder).filePath(QStringLiteral("problem_%1.sgf").arg(result.num_prob));
    // problem_file is set only after a successful write. When the copy fails the record stays
    // saved and the result still reports it as inserted or updated.
    if (write_copy(path, input.sgf)) result.problem_file = path;
    return result;
}

} // namespace eklo::problems::input
