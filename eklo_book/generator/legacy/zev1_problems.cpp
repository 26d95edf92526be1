/*
 * Converts a folder of DGR files to SGF, matches the problems with the captions and answers of the
 * parsed comment file and writes annotated copies. Records come from convert_zev1_dgr_to_sgf or,
 * for SGF files already on disk, from load_zev1_sgf_records_from_folder. build_zev1_comment_plan
 * turns them into entries keyed by task_num, and annotate_zev1_sgfs looks the entries up by that
 * number. The number follows the natural order of the files and is the sole link between a diagram
 * and its texts, so both loaders count a file before trying it.
 */
#include "eklo_book/generator/legacy/zev1_problems.h"

#include "eklo_book/generator/pipeline/dgr_converter.h"
#include "eklo_book/generator/pipeline/natural_order.h"
#include "eklo_book/generator/pipeline/sgf_comment_tree.h"
#include "eklo_book/generator/pipeline/text_processing.h"
#include "eklo_book/generator/pipeline/unique_file_write.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace eklo::book {

using shared::SGFNode;

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.book.generator.zev1"));
    return logger;
}

// Accepts ASCII digits alone, and no empty text, so a stem such as "12-" is not taken for an
// answer file of "12".
bool all_digits(const QString &text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c.unicode() < u'0' || c.unicode() > u'9') return false;
    return true;
}

QString normalized(const QString &text) {
    static const TesujiTextProcessor processor;
    return processor.normalize_abbreviations(text.trimmed());
}

QString three_digits(int n) { return QStringLiteral("%1").arg(n, 3, 10, QChar(u'0')); }

// The properties of the node with C (holding `comment`) right after the first property named in
// `after` (the node's move or its first property when `after` is empty).
void put_comment_after(SGFNode &node, const QString &comment, const QStringList &after) {
    // A node that already has C gets the new text merged into it, and its property order stays as
    // it was.
    if (node.properties.contains(QStringLiteral("C"))) {
        set_node_comment(node, merge_comment_texts(node_comment(node), comment));
        return;
    }
    // The list is rebuilt to get C into the middle of it: B, LB with `after` {B, W} becomes B, C,
    // LB. The flag stops a second C when a node holds both B and W.
    shared::SgfProperties rebuilt;
    bool placed = false;
    for (const shared::SgfProperty &p : node.properties) {
        rebuilt.append(p.name, p.values);
        if (!placed && (after.isEmpty() || after.contains(p.name))) {
            rebuilt.append(QStringLiteral("C"), comment.trimmed());
            placed = true;
        }
    }
    if (!placed) rebuilt.append(QStringLiteral("C"), comment.trimmed());
    node.properties = rebuilt;
}

} // namespace

// The letter is tried first, then "-", then "_", and the first base found in `stems` wins. With
// "12" present, "12a" and "12-1" both give "12"; a lone "a" is too short to lose its letter.
std::optional<QString> detect_base_stem(const QString &stem, const QSet<QString> &stems) {
    if (stem.size() >= 2) {
        const QChar last = stem.back();
        if (last.unicode() >= u'a' && last.unicode() <= u'z' && stems.contains(stem.chopped(1))) return stem.chopped(1);
    }
    for (const QChar separator : {QChar(u'-'), QChar(u'_')}) {
        const qsizetype at = stem.lastIndexOf(separator);
        if (at < 0) continue;
        const QString before = stem.left(at);
        if (all_digits(stem.mid(at + 1)) && stems.contains(before)) return before;
    }
    return std::nullopt;
}

Zev1Conversion convert_zev1_dgr_to_sgf(const QString &dgr_folder, const QString &sgf_folder) {
    Zev1Conversion out;
    if (!QFileInfo(dgr_folder).isDir()) {
        out.errors << QStringLiteral("Папка с DGR не найдена: ") + dgr_folder;
        log().error(QStringLiteral("[ZEV1] ") + out.errors.first());
        return out;
    }
    try {
        const QStringList files = natural_folder_files(dgr_folder, QStringLiteral(".dgr"));
        if (files.isEmpty()) {
            out.errors << QStringLiteral("В папке %1 нет DGR файлов").arg(dgr_folder);
            return out;
        }
        // The set has to be complete before the files are sorted out below, since a file counts as
        // an answer file only if its base stem is somewhere in the folder. A "12a" without a "12"
        // becomes a base file with a number of its own.
        QSet<QString> stems;
        for (const QString &f : files) stems.insert(QFileInfo(f).completeBaseName());
        QStringList bases;
        std::map<QString, QStringList> answers;
        for (const QString &f : files) {
            const QString stem = QFileInfo(f).completeBaseName();
            if (const auto base = detect_base_stem(stem, stems)) answers[*base] << f;
            else bases << f;
        }
        QDir().mkpath(sgf_folder);
        const DGRBatchConverter converter;
        int number = 0;
        for (const QString &base : bases) {
            // Counted before the conversion: if the second of three files fails, the records carry
            // 1 and 3, and the comments written for #3 still reach the third problem.
            ++number;
            const QFileInfo info(base);
            try {
                const QString sgf = converter.convert_dgr_tree_to_sgf(base);
                const QString target = QDir(sgf_folder).filePath(info.completeBaseName() + QStringLiteral(".sgf"));
                write_file_through_unique_temp(target, sgf.toUtf8());
                const auto found = answers.find(info.completeBaseName());
                out.records << Zev1Record{number,
                                          base,
                                          target,
                                          sgf,
                                          info.completeBaseName(),
                                          found == answers.end() ? QStringList() : found->second};
            } catch (const core::Error &e) {
                out.errors << QStringLiteral("Ошибка конвертации %1: %2").arg(info.fileName(), e.message());
            }
        }
    } catch (const std::exception &e) {
        // An exception that passes the per-file handler voids the whole run: the records are
        // dropped and its message replaces the errors gathered so far. SGF files already written
        // stay on disk.
        out.records.clear();
        out.errors = QStringList{QString::fromUtf8(e.what())};
    }
    return out;
}

QList<Zev1Record> load_zev1_sgf_records_from_folder(const QString &folder) {
    QList<Zev1Record> out;
    int number = 0;
    for (const QString &path : natural_folder_files(folder, QStringLiteral(".sgf"))) {
        ++number;
        try {
            const QString sgf = QString::fromUtf8(core::read_file_bytes(path));
            // Source and output are the same file, and `variants` stays empty, so the check for
            // missing variations has to look into the SGF text of such a record.
            out << Zev1Record{number, path, path, sgf, QFileInfo(path).completeBaseName(), {}};
        } catch (const core::Error &e) {
            log().warning(QStringLiteral("[ZEV1] Не удалось прочитать %1: %2").arg(path, e.message()));
        }
    }
    return out;
}

QList<Zev1Task> load_annotated_sgfs_from_folder(const QString &folder) {
    QList<Zev1Task> out;
    int number = 0;
    for (const QString &path : natural_folder_files(folder, QStringLiteral(".sgf"))) {
        ++number;
        try {
            const QString sgf = QString::fromUtf8(core::read_file_bytes(path));
            QString name;
            if (const auto doc = read_sgf_document(sgf)) name = doc->root().properties.first(QStringLiteral("GN"));
            if (name.isEmpty()) name = QFileInfo(path).completeBaseName();
            out << Zev1Task{number, name, sgf, path, {}};
        } catch (const core::Error &e) {
            log().warning(QStringLiteral("[ZEV1] Не удалось прочитать %1: %2").arg(path, e.message()));
        }
    }
    return out;
}

bool zev1_sgf_has_variation(const QString &sgf) {
    const auto doc = read_sgf_document(sgf);
    return doc && has_variation(doc->root());
}

QString zev1_game_name(const QString &lesson_title, int number) {
    QString title = lesson_title.isEmpty() ? QStringLiteral("Урок 1") : lesson_title;
    while (title.endsWith(u'.')) title.chop(1);
    // "Урок 3.." with 7 gives "Урок 3. Задача №07.", and 123 is written in full as №123.
    return title + QStringLiteral(". Задача №") + QStringLiteral("%1").arg(number, 2, 10, QChar(u'0')) + u'.';
}

Zev1Plan build_zev1_comment_plan(const QList<Zev1Record> &records, const Zev1CommentFile &comments) {
    Zev1Plan plan;
    for (const Zev1Record &r : records) {
        const int n = r.task_num;
        Zev1PlanEntry e;
        // The general description is the fallback. The first range in file order that covers n,
        // both ends included, and has text replaces it: with #1-#6 before #4-#9, problem 5 takes
        // the first.
        e.question = comments.description;
        for (const Zev1Range &range : comments.ranges) {
            if (range.start <= n && n <= range.end && !range.text.isEmpty()) {
                e.question = range.text;
                break;
            }
        }
        // The answer lines are preferred to the joined text. Two lines for a problem give a
        // variant of two lines, two entries in `answers` and the number in several_answers.
        const auto list = comments.answers_list.find(n);
        if (list != comments.answers_list.end() && !list->second.isEmpty()) {
            e.variant = list->second.join(u'\n');
            for (const QString &a : list->second) e.answers << a.trimmed();
            if (list->second.size() > 1) plan.several_answers << n;
        } else {
            const auto combined = comments.answers.find(n);
            e.variant = combined != comments.answers.end() && !combined->second.isEmpty()
                            ? combined->second
                            : QStringLiteral("Ответ %1").arg(n);
            // The made-up "Ответ 7" still goes into the entry; this list is what lets the step 3
            // report name the problem as unanswered.
            if (combined == comments.answers.end() || combined->second.isEmpty()) plan.without_answer << n;
            e.answers = {e.variant};
        }
        e.gn = zev1_game_name(comments.lesson_title, n);
        plan.entries[n] = e;
    }
    return plan;
}

QString annotate_zev1_sgf(const QString &sgf, const QString &game_name, const QString &question,
                          const QString &variant) {
    auto doc = read_sgf_document(sgf);
    if (!doc) return sgf;
    SGFNode &root = doc->root();
    bool changed = false;
    if (!game_name.isEmpty()) {
        QStringList *gn = root.properties.find(QStringLiteral("GN"));
        if (gn && !gn->isEmpty()) (*gn)[0] = game_name;
        else root.properties.set(QStringLiteral("GN"), {game_name});
        changed = true;
    }
    if (!question.isEmpty()) {
        set_node_comment(root, merge_comment_texts(node_comment(root), question));
        changed = true;
    }
    if (!variant.isEmpty()) {
        // The answer goes to the first node with B or W on the chosen variation. Without one it
        // goes to the last node of the main line and, if that line is empty, into the root
        // comment.
        SGFNode *move = nullptr;
        for (SGFNode *n : first_plain_variation(root)) {
            if (n->properties.contains(QStringLiteral("B")) || n->properties.contains(QStringLiteral("W"))) {
                move = n;
                break;
            }
        }
        if (move) {
            put_comment_after(*move, variant, {QStringLiteral("B"), QStringLiteral("W")});
        } else if (const auto main_line = main_line_nodes(root); !main_line.empty()) {
            put_comment_after(*main_line.back(), variant, {});
        } else {
            set_node_comment(root, merge_comment_texts(node_comment(root), variant));
        }
        changed = true;
    }
    // With nothing to add, the input is returned as it is, not written out again from the parsed
    // tree.
    return changed ? doc->text() : sgf;
}

QList<Zev1Task> annotate_zev1_sgfs(const QList<Zev1Record> &records, const std::map<int, Zev1PlanEntry> &plan,
                                   const QString &output_folder) {
    // The Unicode option lets \s match a no-break space too, so that one also becomes a plain
    // space in the name.
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QDir().mkpath(output_folder);
    QList<Zev1Task> out;
    for (const Zev1Record &r : records) {
        const int n = r.task_num;
        // Number 0 is the default of an unnumbered record and is not looked up. A record without
        // an entry gets an empty one: its question and answer are empty, while the name comes from
        // the fallbacks below, ending with "ZEV-1 задача 007".
        const auto found = n == 0 ? plan.end() : plan.find(n);
        if (found == plan.end()) log().warning(QStringLiteral("[ZEV1] Нет подписей для задачи %1").arg(n));
        const Zev1PlanEntry entry = found == plan.end() ? Zev1PlanEntry{} : found->second;
        QString name = !entry.gn.trimmed().isEmpty()      ? entry.gn
                       : !r.base_name.trimmed().isEmpty() ? r.base_name
                       : !r.output_path.isEmpty()         ? QFileInfo(r.output_path).completeBaseName()
                                                          : QString();
        name = name.isEmpty() ? QStringLiteral("ZEV-1 задача ") + three_digits(n)
                              : name.replace(blanks, QStringLiteral(" ")).trimmed();
        QString sgf = r.sgf_content;
        if (sgf.isEmpty() && !r.output_path.isEmpty() && QFileInfo(r.output_path).isFile())
            sgf = QString::fromUtf8(core::read_file_bytes(r.output_path));
        if (sgf.isEmpty()) {
            log().warning(QStringLiteral("[ZEV1] SGF для задачи %1 не найден").arg(n));
            continue;
        }
        // The question and the answer go through the shorthand rewrite on their way into the SGF;
        // the game name and the `answers` kept in the task do not.
        const QString annotated = annotate_zev1_sgf(sgf, name, normalized(entry.question), normalized(entry.variant));
        const QString file_name = r.output_path.isEmpty() ? QStringLiteral("task_%1.sgf").arg(three_digits(n))
                                                          : QFileInfo(r.output_path).fileName();
        const QString target = QDir(output_folder).filePath(file_name);
        try {
            write_file_through_unique_temp(target, annotated.toUtf8(), false);
        } catch (...) {
            sync_folder(output_folder); // the copies written before stay, and so do their names
            throw;
        }
        out << Zev1Task{n, name, annotated, target, entry.answers};
    }
    // One folder sync serves the whole batch; the handler in the loop makes the same call before
    // it rethrows.
    sync_folder(output_folder);
    log().info(QStringLiteral("[ZEV1] Аннотировано SGF файлов: %1 (папка %2)").arg(out.size()).arg(output_folder));
    return out;
}

} // namespace eklo::book
