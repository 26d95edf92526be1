/*
 * Turns merged tasks into a JSON file and back. Writer and loader agree on the member names, so a
 * name changed in one has to change in the other. The writer replaces the target in one atomic
 * step. The loader rejects the whole file when its shape is wrong, but fills gaps in the less
 * important members with defaults.
 */
#include "eklo_book/generator/legacy/merged_data_file.h"

#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"

#include <QFileInfo>

namespace eklo::book {

namespace {

// ASCII digits only: a sign, a space or a digit of another script fails. Empty text is refused
// first, since the loop would otherwise accept it.
bool all_digits(const QString &text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c.unicode() < u'0' || c.unicode() > u'9') return false;
    return true;
}

// A missing member and one that is not a string both give empty text, so neither stops the load.
QString text_member(const core::OrderedJson &record, const QString &key) {
    const core::OrderedJson *v = record.find(key);
    return v && v->scalar.isString() ? v->scalar.toString() : QString();
}

} // namespace

QString merged_data_default_name(const QString &text_file) {
    if (text_file.isEmpty()) return QStringLiteral("merged_data.json");
    // Only the last suffix and the folder are cut: "/b/book.v2.txt" gives
    // "book.v2_merged_data.json".
    return QFileInfo(text_file).completeBaseName() + QStringLiteral("_merged_data.json");
}

void write_merged_data_file(const QString &path, const MergedTasks &tasks) {
    core::OrderedJson root = core::OrderedJson::make_object();
    for (const auto &[n, t] : tasks) {
        root.members.append({QString::number(n), core::OrderedJson::make_object({
                                                     {QStringLiteral("sgf_content"), t.sgf_content},
                                                     {QStringLiteral("question"), t.question},
                                                     {QStringLiteral("success_title"), t.success_title},
                                                     {QStringLiteral("success_comment"), t.success_comment},
                                                     {QStringLiteral("failure_title"), t.failure_title},
                                                     {QStringLiteral("failure_comment"), t.failure_comment},
                                                     {QStringLiteral("sgf_file"), t.sgf_file},
                                                     {QStringLiteral("original_task_number"), t.original_task_number},
                                                 })});
    }
    core::write_file_atomic(path, root.to_text(2));
}

MergedTasks load_merged_data_file(const QString &path) {
    const core::OrderedJson root = core::parse_ordered_json(core::read_file_bytes(path));
    if (!root.object) throw core::ValueError(QStringLiteral("Неверный формат файла: ожидается словарь"));
    MergedTasks out;
    for (const auto &[key, record] : root.members) {
        // Both shape checks run before the digit test, so a bad record rejects the file even under
        // a name that would be dropped.
        if (!record.object) throw core::ValueError(QStringLiteral("Неверные данные для задачи ") + key);
        if (!record.find(QStringLiteral("sgf_content")))
            throw core::ValueError(QStringLiteral("Отсутствует SGF содержимое для задачи ") + key);
        if (!all_digits(key)) continue;
        MergedTask t;
        t.sgf_content = text_member(record, QStringLiteral("sgf_content"));
        t.question = text_member(record, QStringLiteral("question"));
        t.success_title = text_member(record, QStringLiteral("success_title"));
        t.success_comment = text_member(record, QStringLiteral("success_comment"));
        t.failure_title = text_member(record, QStringLiteral("failure_title"));
        t.failure_comment = text_member(record, QStringLiteral("failure_comment"));
        t.sgf_file = text_member(record, QStringLiteral("sgf_file"));
        // Nine digits are at most 999999999, which fits an int, so toInt cannot overflow.
        const int number = key.left(9).toInt();
        const core::OrderedJson *original = record.find(QStringLiteral("original_task_number"));
        // Without a numeric original number the task's own key stands in: key "12" gives 12.
        t.original_task_number = original && original->scalar.isDouble() ? original->scalar.toInt() : number;
        // Keys "7" and "07" are both 7; the later record replaces the earlier one.
        out[number] = std::move(t);
    }
    return out;
}

} // namespace eklo::book
