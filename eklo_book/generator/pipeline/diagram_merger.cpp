/*
 * Joins parsed task texts with diagrams in two separate ways. The folder merge pairs SGF files
 * with tasks by position, passes each text through the comment step, and rewrites a file only when
 * its text changed. The comment step parses the text once, edits the root and the ends of the
 * first two variations on that one tree, and serialises it only if a node changed. The merger
 * class goes by task number instead, converts the matching DGR family and returns records with
 * marked texts, writing no comments into the tree.
 */
#include "eklo_book/generator/pipeline/diagram_merger.h"

#include "eklo_book/generator/pipeline/dgr_converter.h"
#include "eklo_book/generator/pipeline/natural_order.h"
#include "eklo_book/generator/pipeline/sgf_comment_tree.h"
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
    static const auto logger = core::get_logger(QStringLiteral("eklo.book.generator.diagram_merger"));
    return logger;
}

// With Unicode properties on, \s and \d also match characters beyond ASCII, such as a no-break
// space after the task number.
QRegularExpression pattern(const QString &text) {
    return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption);
}

// The title's own number and heading word are replaced by the task's number: for task 7, "3.
// Успех: Ход в углу" becomes "7. Успех: Ход в углу". An empty title leaves "7. Успех", and the
// comment follows on a new line.
QString success_text(int task, const QString &success_title, const QString &success_comment) {
    static const auto prefix = pattern(QStringLiteral("^(\\d+\\.\\s*)?Успех:\\s*"));
    const QString title = QString(success_title).remove(prefix).trimmed();
    QString text = QString::number(task) + QStringLiteral(". Успех");
    if (!title.isEmpty()) text += QStringLiteral(": ") + title;
    if (!success_comment.isEmpty()) text += u'\n' + success_comment;
    return text;
}

// Keeps only the heading word of the title, and only when a number and a dot precede it: for task
// 7, "4. Вариант 2" becomes "7. Вариант". A title without such a match gives "7. Неудача".
QString failure_text(int task, const QString &failure_title, const QString &failure_comment) {
    static const auto word = pattern(QStringLiteral("\\d+\\.\\s*(Неудача|Вариант)"));
    const auto m = word.match(failure_title);
    QString text = QString::number(task) + QStringLiteral(". ") +
                   (m.hasMatch() ? m.captured(1) : QStringLiteral("Неудача"));
    if (!failure_comment.isEmpty()) text += u'\n' + failure_comment;
    return text;
}

} // namespace

// In a variation that forks again, the text lands at the end of its last branch, not of its main
// line. False means that the comment and the text already contain one another.
bool _add_comment_to_last_move_in_variant(SGFNode &variation, const QString &comment) {
    if (add_comment_unless_present(last_node_in_file_order(variation), comment)) return true;
    log().info(QStringLiteral("[LAST_MOVE_COMMENT] Comment already present"));
    return false;
}

namespace {

// The edits on the read trees; true when any node changed.
bool put_root_comment(SgfDocument &doc, const QString &question) {
    // On a root without a comment, an empty question would be stored as an empty C property and
    // reported as a change.
    if (question.isEmpty()) return false;
    SGFNode &root = doc.root();
    if (!add_comment_unless_present(root, question)) {
        log().info(QStringLiteral("[ROOT_COMMENT] Similar question already exists: ") + node_comment(root));
        return false;
    }
    return true;
}

bool put_variant_comments(SgfDocument &doc, const QString &success, const QString &failure) {
    // The pointers lead into the tree of doc, so the edits show up when the caller serialises the
    // same document.
    const std::vector<SGFNode *> variations = _find_main_variants(doc.root());
    bool changed = false;
    const QString texts[] = {success, failure};
    // Position alone decides the text: the first variation gets the success text, the second the
    // failure text, and later ones stay as they are. A tree with a single line gets the success
    // text only.
    for (size_t i = 0; i < variations.size() && i < 2; ++i)
        if (_add_comment_to_last_move_in_variant(*variations[i], texts[i])) changed = true;
    return changed;
}

} // namespace

QString clean_tags(const QString &text) {
    QString out = text.trimmed();
    // The markers are removed wherever they occur. The second trim then takes the line break a
    // leading marker leaves behind, so "@Q\nХод чёрных" ends as "Ход чёрных".
    for (const char *tag : {"@Q", "@C1", "@TV1", "@C2", "@TV2"}) out.remove(QLatin1String(tag));
    return out.trimmed();
}

bool _has_variants(const QString &sgf) {
    const auto doc = read_sgf_document(sgf);
    // One continuation after the root is enough, a fork is not required. Text that cannot be read
    // as a game tree counts as having none.
    return doc && has_variation(doc->root());
}

QString add_root_comment(const QString &sgf, const QString &question) {
    auto doc = read_sgf_document(sgf);
    // Returning the input instead of the serialised tree keeps an unchanged file's text exactly as
    // it was.
    if (!doc || !put_root_comment(*doc, question)) return sgf;
    return doc->text();
}

// The texts are used as given; removing the markers is left to the caller, as add_comments_to_sgf
// does.
QString add_variant_comments_to_last_moves(const QString &sgf, const QString &success_title,
                                           const QString &success_comment, const QString &failure_title,
                                           const QString &failure_comment, int task_number) {
    auto doc = read_sgf_document(sgf);
    if (!doc) return sgf;
    if (!put_variant_comments(*doc, success_text(task_number, success_title, success_comment),
                              failure_text(task_number, failure_title, failure_comment)))
        return sgf;
    return doc->text();
}

QString add_comments_to_sgf(const QString &sgf, const MergedTask &task, int task_number) {
    try {
        auto doc = read_sgf_document(sgf);
        if (!doc) return sgf;
        // Cleaned before the edit, so a question made up of a marker alone becomes empty and
        // leaves the root untouched.
        const QString question = clean_tags(task.question);
        bool changed = put_root_comment(*doc, question);
        if (has_variation(doc->root())) {
            changed |= put_variant_comments(
                *doc, success_text(task_number, clean_tags(task.success_title), clean_tags(task.success_comment)),
                failure_text(task_number, clean_tags(task.failure_title), clean_tags(task.failure_comment)));
        }
        log().info(
            QStringLiteral("[ADD_COMMENTS] Task %1: %2").arg(task_number).arg(changed ? "updated" : "unchanged"));
        return changed ? doc->text() : sgf;
    } catch (const std::exception &e) {
        // The caller gets its input back, which merge_sgf_folder sees as unchanged text and
        // therefore does not write.
        log().error(QStringLiteral("[ADD_COMMENTS] Task %1: %2").arg(task_number).arg(QString::fromUtf8(e.what())));
        return sgf;
    }
}

FolderMergeResult merge_sgf_folder(const QString &sgf_folder, const ParsedTasks &tasks) {
    FolderMergeResult r;
    const QStringList files = natural_folder_files(sgf_folder, QStringLiteral(".sgf"));
    r.files = static_cast<int>(files.size());
    r.lines << QStringLiteral("Порядок файлов после сортировки:");
    for (qsizetype i = 0; i < files.size() && i < 15; ++i) r.lines << QFileInfo(files[i]).fileName();
    if (files.size() > 15) r.lines << QStringLiteral("...");
    r.lines << QString();
    if (files.isEmpty()) {
        r.lines << QStringLiteral("❌ SGF файлы не найдены в указанной папке");
        return r;
    }
    // Holds pointers into tasks, which stays alive and unmodified for the whole call.
    std::vector<std::pair<int, const ParsedTask *>> ordered;
    for (const auto &[n, t] : tasks) ordered.emplace_back(n, &t);
    // Pairs go by position, not by the numbers in the file names: 1.sgf, 2.sgf and 5.sgf with
    // tasks 3 and 4 give 1.sgf to 3 and 2.sgf to 4, and 5.sgf is left alone.
    const size_t pairs = std::min(static_cast<size_t>(files.size()), ordered.size());
    std::vector<std::pair<int, QString>> paired; // task number, path
    for (size_t i = 0; i < pairs; ++i) {
        const auto &[number, task] = ordered[i];
        const QString path = files[static_cast<qsizetype>(i)];
        MergedTask m;
        // All paired files are read before the first is written, and outside any try. An
        // unreadable file thus ends the merge while the folder is still unchanged.
        m.sgf_content = QString::fromUtf8(core::read_file_bytes(path));
        m.question = task->question;
        m.success_title = task->success_title;
        m.success_comment = task->success_comment;
        m.failure_title = task->failure_title;
        m.failure_comment = task->failure_comment;
        m.sgf_file = QFileInfo(path).fileName();
        m.original_task_number = number;
        r.merged[number] = std::move(m);
        // The record keeps only the bare file name, so the full path is carried along here for the
        // rewrite.
        paired.emplace_back(number, path);
    }
    r.lines << QStringLiteral("✅ Слияние завершено!") << QStringLiteral("Найдено SGF файлов: %1").arg(files.size())
            << QStringLiteral("Найдено текстовых задач: %1").arg(tasks.size())
            << QStringLiteral("Объединено задач: %1").arg(pairs);
    if (pairs == 0) {
        r.lines << QStringLiteral("❌ Не удалось создать пары SGF-текст");
    } else {
        r.lines << QString() << QStringLiteral("Последовательные пары:");
        for (size_t i = 0; i < pairs && i < 3; ++i)
            r.lines << QStringLiteral("  %1 ← → Задача %2")
                           .arg(QFileInfo(paired[i].second).fileName())
                           .arg(paired[i].first);
        if (pairs > 3) r.lines << QStringLiteral("  ... и еще %1 пар").arg(pairs - 3);
        r.lines << QString() << QStringLiteral("🔄 Обновление SGF файлов с комментариями...");
        for (const auto &[number, path] : paired) {
            MergedTask &m = r.merged[number];
            const QString updated = add_comments_to_sgf(m.sgf_content, m, number);
            // A file that cannot be written adds its line to the report and the loop goes on with
            // the next pair.
            try {
                if (updated != m.sgf_content) write_file_through_unique_temp(path, updated.toUtf8(), false);
                // Set only after the write has succeeded, so after a failure the record still
                // holds the text that was read from the file.
                m.sgf_content = updated;
                ++r.written;
                r.lines << QStringLiteral("✅ %1: комментарии добавлены").arg(m.sgf_file);
            } catch (const core::Error &e) {
                r.lines << QStringLiteral("❌ %1: ошибка - %2").arg(m.sgf_file, e.message());
            }
        }
        sync_folder(sgf_folder);
        r.lines << QString() << QStringLiteral("✅ Обновлено SGF файлов: %1 из %2").arg(r.written).arg(pairs);
    }
    r.lines << QString() << QStringLiteral("Детали объединенных данных:");
    if (r.merged.empty()) {
        r.lines << QStringLiteral("❌ Не удалось найти соответствующие пары SGF-текст");
        return r;
    }
    int shown = 0;
    for (const auto &[number, m] : r.merged) {
        // The test uses the value before the increment, so three records are shown and the fourth
        // ends the loop.
        if (shown++ == 3) break;
        r.lines << QString() << QStringLiteral("Задача %1 (%2):").arg(number).arg(m.sgf_file)
                << QStringLiteral("- SGF диаграмма: ✅ (%1 символов)").arg(m.sgf_content.size())
                << QStringLiteral("- Вопрос: ✅ (%1 символов)").arg(m.question.size())
                << QStringLiteral("- Комментарии: ✅");
    }
    if (r.merged.size() > 3) r.lines << QString() << QStringLiteral("... и еще %1 задач").arg(r.merged.size() - 3);
    return r;
}

std::map<int, DgrMergedTask> DiagramCommentMerger::merge_diagrams_with_comments(const QString &dgr_folder,
                                                                                const ParsedTasks &tasks) const {
    std::map<int, DgrMergedTask> out;
    const DGRBatchConverter converter;
    const QDir dir(dgr_folder);
    for (const auto &[n, task] : tasks) {
        // Pads to at least three digits: 7 becomes "007", while 1234 stays "1234".
        const QString padded = QStringLiteral("%1").arg(n, 3, 10, QChar(u'0'));
        QString path;
        // The order of the names is their priority: when both problem_007.dgr and 7.dgr exist, the
        // first is taken and the search stops.
        for (const QString &name :
             {QStringLiteral("problem_%1.dgr").arg(padded), QStringLiteral("%1.dgr").arg(n),
              QStringLiteral("prob_%1.dgr").arg(n), QStringLiteral("tesuji_%1.dgr").arg(padded)}) {
            if (QFileInfo(dir.filePath(name)).isFile()) {
                path = dir.filePath(name);
                break;
            }
        }
        if (path.isEmpty()) {
            log().warning(QStringLiteral("DGR файл для задачи %1 не найден").arg(n));
            // A task without a diagram gets no entry, so the result can hold fewer tasks than were
            // passed in.
            continue;
        }
        try {
            DgrMergedTask m;
            m.sgf_content = converter.convert_dgr_tree_to_sgf(path);
            // Each marker stands on a line of its own before the text, the form that clean_tags
            // undoes.
            m.question = QStringLiteral("@Q\n") + task.question;
            m.success_variant = QStringLiteral("@C1\n") + task.success_title;
            m.success_comment = QStringLiteral("@TV1\n") + task.success_comment;
            // The heading is this fixed word for each task; the task's own failure title is not
            // used here.
            m.failure_variant = QStringLiteral("@C2\nНеудача");
            m.failure_comment = QStringLiteral("@TV2\n") + task.failure_comment;
            // Stored only once the conversion has succeeded, so a failed task leaves no
            // half-filled record.
            out[n] = std::move(m);
            log().info(QStringLiteral("Объединена задача %1").arg(n));
        } catch (const core::Error &e) {
            log().error(QStringLiteral("Ошибка объединения задачи %1: %2").arg(n).arg(e.message()));
        }
    }
    return out;
}

} // namespace eklo::book
