#pragma once
// Section rules of a book's structure: each rule covers one part of the book (a page range or a
// range of H1, H2 or H3 sections), names one folder of DGR and SGF files and filename templates
// per role, and says how the part is built. The analysis gives each matching file its role,
// section and numbers, proposes a frame for every file it can place without doubt and reports
// the rest as issues. Nothing here writes.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_book/editor/profiles/book_section_structure.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>
#include <utility>

namespace eklo::book::editor::dgr_structure_rules {

using book_section_structure::SectionContext;
using book_section_structure::SectionPath;

// Stored by name; the index is the structure's number.
inline const QStringList STRUCTURES = {QString::fromUtf8("Позиции — Варианты"),
                                       QString::fromUtf8("Партия (раскадровка) — Варианты"),
                                       QString::fromUtf8("Задачи — Ответы по очереди"),
                                       QString::fromUtf8("Задачи подряд"), QString::fromUtf8("Ответы подряд")};
inline const QStringList ROLES = {"diagram", "position", "variant", "game", "task", "answer", "reference"};

struct StructureRule {
    QString id;
    QString name;
    bool enabled = true;
    QString structure = STRUCTURES[0];
    QString folder;
    QString scope = QStringLiteral("pages");
    QJsonValue first = 1;
    QJsonValue last = 1;
    QString h1;
    QString h2;
    QList<QPair<QString, QString>> templates; // role -> template, "|" between alternatives
    QString tasks_rule;                       // id of the tasks rule of an answers rule
    QJsonObject cycle;                        // page-cycle scheme of structure 2
    QJsonObject extra;                        // keys this struct does not know, kept

    int structure_index() const { return static_cast<int>(STRUCTURES.indexOf(structure)); }
    book_section_structure::SectionSelection selection() const;
    QJsonObject to_json() const;
    static StructureRule from_json(const QJsonObject &object);
};

struct RuleSource {
    QString path;
    std::optional<QString> rule_id; // none for an unmatched file
    QString role;                   // "unmatched" for a file outside every template
    QString kind;
    std::optional<QMap<QString, QString>> fields; // prefix, chapter, H2, H3, task, variant, page, number
    std::optional<SectionPath> section;
    int group = 0;
    int number = 0;

    QString file_name() const;
};

using Frame = std::pair<int, int>; // page, position

struct RuleAnalysis {
    QList<RuleSource> sources;
    QList<BookTarget> targets;
    QMap<QString, Frame> proposals; // file name -> frame
    QStringList issues;
    QList<StructureRule> rules; // the enabled rules
    SectionContext context;
};

// (H1, H2, H3, first, case-folded name); a value that is not a whole number sorts after all numbers.
using RuleSortKey = std::tuple<qint64, qint64, qint64, qint64, QString>;
RuleSortKey rule_sort_key(const StructureRule &rule);

StructureRule default_rule(const QString &folder = {}, const QString &name = QStringLiteral("Rule 1"));
// The rule, or ValueError with the first failed check.
StructureRule validate_rule(const StructureRule &rule);
// "" -> 0, digits -> their value, a-z -> 1..26, а..я of the 30-letter alphabet (no ё, ъ, ь) -> 1..30;
// ValueError for anything else.
int variant_number(const QString &value);
bool file_matches_rule(const QMap<QString, QString> &fields, const StructureRule &rule);

struct SeriesProposals {
    QMap<QString, Frame> proposals;
    QStringList issues;
};
// groups: the rule's sequential files by section key, each list in natural order of names;
// targets: the rule's frames by (page, position). Nothing when the series rule does not apply.
using SectionKey = std::pair<QList<int>, QList<int>>; // levels, numbers
std::optional<SeriesProposals> numbered_series_proposals(const QList<std::pair<SectionKey, QList<RuleSource>>> &groups,
                                                         const QList<BookTarget> &targets, const StructureRule &rule,
                                                         const SectionContext &context);

// targets: every frame of the book; context: their section context. ValueError for a bad rule,
// duplicate ids, a missing folder, overlapping rules, a file matching several templates and a
// file name met in two folders.
RuleAnalysis analyze_rules(const QList<StructureRule> &rules, const QList<BookTarget> &targets,
                           const SectionContext &context,
                           const std::optional<dgr_workflows::SourceMapping> &mapping = std::nullopt);

} // namespace eklo::book::editor::dgr_structure_rules
