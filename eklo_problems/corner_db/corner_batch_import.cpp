/*
 * Turns SGF files into rows of the corner problem database and supplies the small text helpers
 * that the import needs. Each file is read, normalised and oriented, then looked up by text hash
 * and by position codes, and only then inserted or used to update the row found. An error in one
 * file is counted and logged, and the batch goes on with the next. Lookups end their read
 * transaction before the question callback runs, so nothing stays open while a user thinks. The
 * counters and log lines collected on the way feed the log file and the summary.
 */
#include "eklo_problems/corner_db/corner_batch_import.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_problems/corner_db/problems_base.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace eklo::problems::corner {

namespace {

// An unset option becomes a null string, which the COALESCE calls in the UPDATE below read as
// "keep the stored value".
QVariant text_or_null(const std::optional<QString> &v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<QString>());
}

} // namespace

// Works by pattern alone, without parsing the SGF tree, so moves of all variations end up in the
// same two lists, in text order and with repeats kept.
ClipboardStones clipboard_move_stones(const QString &sgf_text) {
    static const QRegularExpression move(QStringLiteral(";([BW])\\[([a-s])([a-s])\\]"));
    ClipboardStones out;
    for (auto it = move.globalMatch(sgf_text); it.hasNext();) {
        const auto m = it.next();
        // Letters count from 1: ";B[dq]" gives the point (4, 17).
        const go::Point p{m.captured(2).at(0).unicode() - u'a' + 1, m.captured(3).at(0).unicode() - u'a' + 1};
        (m.captured(1) == u"B" ? out.black : out.white).push_back(p);
    }
    return out;
}

QStringList read_tags(const QString &text) {
    const QString t = text.trimmed();
    // A text that starts with "[" but is no valid JSON array falls through to the comma split with
    // its bracket kept: "[a, b" gives "[a" and "b".
    if (t.startsWith(u'[')) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isArray()) {
            QStringList out;
            for (const QJsonValue &v : doc.array()) {
                // Items that are not strings go through QVariant, so the number 5 becomes the tag
                // "5".
                const QString item = v.isString() ? v.toString() : v.toVariant().toString();
                if (!item.trimmed().isEmpty()) out << item.trimmed();
            }
            return out;
        }
    }
    QStringList out;
    for (const QString &item : t.split(u','))
        if (!item.trimmed().isEmpty()) out << item.trimmed();
    return out;
}

std::optional<QString> page_from_file_name(const QString &file_name) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    // completeBaseName drops only the last extension, so "vol2.p15.sgf" is searched as "vol2.p15"
    // and gives "2". Leading zeros stay: "p007.sgf" gives "007".
    const auto m = digits.match(QFileInfo(file_name).completeBaseName());
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(0);
}

qint64 count_corner_problems(const CornerProblemDB &db) {
    const auto rows = db.conn().run(QStringLiteral("SELECT COUNT(*) FROM Corner_Prob")).rows;
    // A SELECT may leave a transaction open on this connection, and ending it releases the read
    // lock. The rollback would also drop a caller's uncommitted writes, so call this with none
    // pending.
    if (db.conn().in_transaction()) db.conn().rollback();
    return rows.value(0).value(0).toLongLong();
}

PositionDrawing position_drawing(const Coords &black, const Coords &white) {
    int largest = 0;
    for (const Coords *list : {&black, &white})
        for (const go::Point &p : *list) largest = std::max({largest, p.x, p.y});
    PositionDrawing d;
    // Without stones largest is 0 and the board has 9 lines on a canvas of 16 + 24 * 8 + 2 = 210
    // pixels; the full 19 lines need 450.
    d.lines = std::clamp(largest, 9, 19);
    d.canvas = 2 * PositionDrawing::MARGIN + PositionDrawing::SPACING * (d.lines - 1) + 2;
    return d;
}

QString read_sgf_text(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    try {
        // Only ValueError leads to the UTF-8 fallback. Other exceptions reach the caller, which in
        // the batch logs the file as READ_FAIL.
        return shared::decode_sgf_bytes(bytes).text;
    } catch (const core::ValueError &) {
        return QString::fromUtf8(bytes); // invalid bytes become replacement characters
    }
}

// The text check comes before the position check, so an identical text is skipped even when
// position duplicates are to be updated. Files are handled one by one against the table, which
// lets a file match a row that an earlier file of the same batch added.
BatchCounters run_batch_import(CornerProblemDB &db, const QStringList &files, const BatchOptions &o,
                               const QString &folder, const AskQuestion &ask, const QDateTime &started) {
    BatchCounters n;
    n.files = static_cast<int>(files.size());
    const QString stamp = started.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QStringList log{QStringLiteral("# Batch import %1 files=%2 source=%3")
                        .arg(stamp)
                        .arg(files.size())
                        .arg(o.source_name.value_or(QString()))};
    book::Connection &c = db.conn();
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        QString text;
        try {
            text = read_sgf_text(path);
        } catch (const std::exception &e) {
            ++n.skipped;
            log << QStringLiteral("[READ_FAIL] ") + name + u' ' + core::error_text(e);
            continue;
        }
        const QString normal = normalize_sgf(text);
        // A text that cannot be oriented is imported in its normalised form instead of being
        // refused.
        QString oriented = normal;
        try {
            oriented = orient_sgf_bottom_left(normal);
        } catch (const std::exception &) {
        }
        // If parsing fails, both lists stay empty and the file is treated like one without setup
        // stones.
        SgfPoints setup;
        try {
            setup = parse_sgf_points(oriented);
        } catch (const std::exception &) {
        }
        // The hash is taken from the oriented text. insert_problem orients and hashes the text
        // once more, so this lookup relies on a second pass leaving an oriented text unchanged.
        const auto hash = sgf_text_hash(oriented);
        std::optional<PositionCodes> codes;
        try {
            codes = position_codes(setup.black, setup.white);
        } catch (const std::exception &) {
        }
        if (hash &&
            !c.run(QStringLiteral("SELECT 1 FROM Corner_Prob WHERE SGF_Hash = ? LIMIT 1"), {*hash}).rows.isEmpty()) {
            if (c.in_transaction()) c.rollback();
            ++n.sgf_duplicates;
            log << QStringLiteral("[SKIP_SGF_DUP] ") + name;
            continue;
        }
        // Every file without setup stones has the codes of two empty lists: such files are not the
        // same position, so they are never taken as position duplicates.
        std::optional<std::pair<qint64, QString>> existing;
        if (codes && !(setup.black.empty() && setup.white.empty())) {
            // Several rows can share a position; the one with the lowest number is taken as the
            // existing problem.
            const auto rows = c.run(QStringLiteral("SELECT Num_Prob, Question FROM Corner_Prob WHERE Cod_B = ? AND "
                                                   "Cod_W = ? ORDER BY Num_Prob LIMIT 1"),
                                    {codes->cod_b, codes->cod_w})
                                  .rows;
            if (!rows.isEmpty()) existing = std::pair{rows[0].value(0).toLongLong(), rows[0].value(1).toString()};
        }
        // Closes the read transaction before the callback may wait for the user, and before a
        // write transaction is begun.
        if (c.in_transaction()) c.rollback();
        if (existing && !o.update_position_duplicates) {
            ++n.position_duplicates;
            log << QStringLiteral("[SKIP_POS_DUP] ") + name;
            continue;
        }
        const QString base_name = QFileInfo(name).completeBaseName();
        QString question = o.question_from_file_name ? base_name : o.question;
        if (o.ask_questions && ask) {
            QuestionRequest request{name, existing.has_value(), setup.black, setup.white, question};
            // The stored question of the existing row is proposed ahead of the one from the
            // options or the file name.
            if (existing && !existing->second.isEmpty()) request.proposed = existing->second;
            const QuestionAnswer answer = ask(request);
            if (answer.kind == QuestionAnswer::Stop) {
                // Stopping leaves the rows already written in place, and the log is still saved.
                // The current and remaining files enter no counter except the total.
                log << QStringLiteral("[STOP_USER] ") + name;
                n.stopped = true;
                break;
            }
            if (answer.kind == QuestionAnswer::Skip) {
                ++n.skipped;
                log << QStringLiteral("[SKIP_USER] ") + name;
                continue;
            }
            question = answer.question.trimmed().isEmpty() ? QStringLiteral("?") : answer.question.trimmed();
        }
        // Digits in the file name win over the page from the options; a name without digits keeps
        // that page.
        std::optional<QString> page = o.page;
        if (o.page_from_file_name)
            if (const auto digits = page_from_file_name(name)) page = digits;
        try {
            if (existing) {
                book::Transaction tx(c);
                const QVariant tags = o.tags.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                       : QVariant(stored_json(QJsonArray::fromStringList(o.tags)));
                // Question, text, hash and edit time are overwritten, while the COALESCE columns
                // change only when an option supplies a value. Cod_B and Cod_W need no update,
                // since the row was found by them.
                c.run(QStringLiteral("UPDATE Corner_Prob SET Question = ?, Level = COALESCE(?, Level), "
                                     "Type = COALESCE(?, Type), CodSource = COALESCE(?, CodSource), "
                                     "Page = COALESCE(?, Page), Tags = COALESCE(?, Tags), SGF = ?, SGF_Hash = ?, "
                                     "Last_Edit = ? WHERE Num_Prob = ?"),
                      {question, text_or_null(o.level), text_or_null(o.ptype), text_or_null(o.cod_source),
                       text_or_null(page), tags, oriented, text_or_null(hash), QDateTime::currentSecsSinceEpoch(),
                       existing->first});
                tx.commit();
                // Counted only after the commit, so a failed commit ends up among the skipped
                // files.
                ++n.updated;
                log << QStringLiteral("[UPDATE_POS_DUP] %1 -> %2").arg(name).arg(existing->first);
            } else {
                ProblemFields f;
                f.question = question;
                f.sgf = oriented;
                f.level = o.level.value_or(QString());
                f.ptype = o.ptype.value_or(QString());
                f.cod_source = o.cod_source.value_or(QString());
                f.page = page.value_or(QString());
                f.tags = o.tags;
                const qint64 id = db.insert_problem(setup.black, setup.white, f);
                // An id of 0 means a unique index ignored the row. Two stoneless files with
                // question "?", no page and the same source clash this way, but without a source
                // both are stored, because SQLite treats NULLs as distinct. The exception is
                // caught just below and logged as INSERT_FAIL.
                if (id == 0) throw core::ValueError(QStringLiteral("a stored problem has the same key"));
                ++n.added;
                log << QStringLiteral("[ADD] %1 -> %2").arg(name).arg(id);
            }
        } catch (const std::exception &e) {
            // Clears whatever the failed write left open, so that the next file starts without a
            // transaction.
            if (c.in_transaction()) c.rollback();
            ++n.skipped;
            log << QStringLiteral("[INSERT_FAIL] ") + name + u' ' + core::error_text(e);
        }
    }
    // The name carries the start time to the second, and the folder has to exist already. A log
    // that cannot be written does not fail the batch: log_file just stays empty.
    if (o.write_log) {
        const QString file_name = QStringLiteral("batch_import_%1.log").arg(stamp);
        QFile out(QDir(folder).filePath(file_name));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(log.join(u'\n').toUtf8()) >= 0)
            n.log_file = file_name;
    }
    return n;
}

// Skipped covers unreadable files, files passed over by the user and failed writes together. The
// lines about stopping and the log appear only when they apply.
QString batch_summary(const BatchCounters &n) {
    QStringList lines{QStringLiteral("Добавлено: %1").arg(n.added),
                      QStringLiteral("Обновлено поз. дубликатов: %1").arg(n.updated),
                      QStringLiteral("Пропущено (ошибки/skip): %1").arg(n.skipped),
                      QStringLiteral("Дубликаты SGF: %1").arg(n.sgf_duplicates),
                      QStringLiteral("Дубликаты позиции (пропущены): %1").arg(n.position_duplicates),
                      QStringLiteral("Всего файлов: %1").arg(n.files)};
    if (n.stopped) lines << QStringLiteral("Остановлено пользователем");
    if (!n.log_file.isEmpty()) lines << QStringLiteral("Лог: ") + n.log_file;
    return lines.join(u'\n');
}

} // namespace eklo::problems::corner
