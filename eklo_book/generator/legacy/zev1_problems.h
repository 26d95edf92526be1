#pragma once
// The problems of a ZEV-1 lesson on their way from a DGR folder to annotated SGF files: the base
// files and their answer files, the conversion, the records read back from a folder, the check that
// every problem has a line to answer, the comment plan drawn from the comment file and the
// annotated copies (game name and caption at the root, the answer after the first answer move).
#include "eklo_book/generator/db/manager.h"
#include "eklo_book/generator/legacy/zev1_comment_file.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace eklo::book {

// One problem after the conversion (or read from a folder of SGF files).
struct Zev1Record {
    int task_num = 0;    // position of the base file among the base files, from 1
    QString source_path; // the base DGR file, or the SGF file when read from a folder
    QString output_path; // the SGF file written
    QString sgf_content;
    QString base_name;    // file name without extension
    QStringList variants; // the answer files found for the base file
};

// The base stem of an answer file's stem ("12a", "12-1", "12_1" of "12"), or nothing for a base
// file: a trailing lower-case Latin letter after at least one character, else a last "-" (then "_")
// followed by digits, each only when the base stem is present.
std::optional<QString> detect_base_stem(const QString &stem, const QSet<QString> &stems);

struct Zev1Conversion {
    QList<Zev1Record> records;
    QStringList errors;
};
// Each base file of the folder (natural order) with its answer files into "{stem}.sgf" of the SGF
// folder (created). A failing file gives "Ошибка конвертации {file name}: {error}" and keeps its
// number.
Zev1Conversion convert_zev1_dgr_to_sgf(const QString &dgr_folder, const QString &sgf_folder);

// The SGF files of the folder as step-1 records numbered from 1 in natural order; a file that cannot
// be read is left out and its number with it.
QList<Zev1Record> load_zev1_sgf_records_from_folder(const QString &folder);
// The SGF files of the folder as annotated tasks (diagram name from the root's GN, else the stem).
QList<Zev1Task> load_annotated_sgfs_from_folder(const QString &folder);

// Whether a line of play follows the root position (read by the one SGF reader).
bool zev1_sgf_has_variation(const QString &sgf);

struct Zev1PlanEntry {
    QString question; // root comment
    QString variant;  // comment after the first answer move
    QStringList answers;
    QString gn;
    bool operator==(const Zev1PlanEntry &) const = default;
};
struct Zev1Plan {
    std::map<int, Zev1PlanEntry> entries;
    QList<int> without_answer;
    QList<int> several_answers;
};
// "{title without trailing full stops}. Задача №{n, two digits at least}." ("Урок 1" for an empty
// title).
QString zev1_game_name(const QString &lesson_title, int number);
Zev1Plan build_zev1_comment_plan(const QList<Zev1Record> &records, const Zev1CommentFile &comments);

// The annotated SGF text of one record (nothing changes in a text that does not begin "(;").
QString annotate_zev1_sgf(const QString &sgf, const QString &game_name, const QString &question,
                          const QString &variant);
// One annotated copy per record with SGF text, written into output_folder (created) through a
// temporary file; OSError when a file cannot be written (files written before stay).
QList<Zev1Task> annotate_zev1_sgfs(const QList<Zev1Record> &records, const std::map<int, Zev1PlanEntry> &plan,
                                   const QString &output_folder);

} // namespace eklo::book
