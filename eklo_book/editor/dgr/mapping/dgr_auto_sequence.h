#pragma once
// Automatic linking in an isolated working copy: the linking contexts, the decision rule for one
// frame, and WorkingSequence, which copies the candidates into a run folder, walks the frames,
// reserves, inserts and restores files there and writes its manifest after every step. Nothing
// in the user's DGR folder is renamed, moved or deleted.
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/mapping/dgr_used_files.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_visual.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace eklo::book::dgr {

// A source record of the workflow; the sequence reads its path (and number where known).
struct SequenceSource {
    QString path;
    std::optional<qint64> number;
};

struct LinkingContext {
    QMap<QString, QString> paths; // source file name -> path
    std::vector<Slot> frames;     // sorted by slot
    int start = 0;
    std::map<QString, Slot> frozen;
    QMap<QString, double> scores;
    QStringList pending;
    QJsonObject before;
    std::vector<Slot> gaps;
    bool restart = false;
    std::vector<Slot> skipped_manual;
    std::vector<Slot> skipped_linked;
};

struct ScoreRecord {
    std::optional<double> score;
    std::optional<QString> error;
};

struct Decision {
    QString action; // "match", "exclude", "insert", "restore", "gap", "review"
    QString name;
    std::optional<double> score;
    QString reason;
    bool manual = false;
    QJsonObject extra; // "search", "compared", "available" of the staged search
};

LinkingContext start_context(const std::vector<SequenceSource> &sources, const std::vector<Slot> &targets,
                             const QJsonObject &mapping, const QHash<QString, VisualResult> &results,
                             const std::vector<Slot> &gaps = {});
LinkingContext linking_context(const std::vector<SequenceSource> &sources, const std::vector<Slot> &targets,
                               const QJsonObject &mapping);

Decision decide(const QStringList &pending, const QMap<QString, ScoreRecord> &results, double threshold = 85.0,
                double margin = 5.0, const QStringList &reserve = {});
QStringList manual_candidates(const QStringList &available, const QMap<QString, ScoreRecord> &results);

// The publisher's name of a file of `folder`: followed back through the manifest beside a
// working folder, else the name itself.
QString original_name(const QString &folder, const QString &name);

struct ReserveEntry {
    QString original; // candidate key
    QString filename; // its name in "reserve"
};

class WorkingSequence {
public:
    // Creates the run folder and its working copy, then writes the manifest ("working").
    WorkingSequence(const QString &folder, const LinkingContext &context, const QJsonObject &profile);
    // Reopens a run from its manifest without copying or consuming any file.
    static WorkingSequence resume(const QString &run, const std::vector<Slot> &targets, const QJsonObject &mapping);

    QString folder, run, work;
    LinkingContext context;
    QStringList pending;
    std::map<QString, Slot> confirmed;
    QMap<QString, double> scores;
    std::vector<ReserveEntry> excluded;
    std::vector<Slot> gaps;
    QJsonArray history;
    int cursor = 0;
    bool gap_review = false;
    QList<int> gap_queue;
    bool gap_review_done = false;
    QMap<QString, QString> names;
    QMap<QString, QString> hashes;
    QMap<QString, QString> reused;
    bool preserve_names = true;
    QJsonObject profile;

    // Every rename inside the run goes through this (tests make it fail).
    std::function<bool(const QString &, const QString &)> rename = [](const QString &a, const QString &b) {
        return default_rename(a, b);
    };

    QStringList available() const;
    QString path(const QString &key) const;
    QString named_path(const QString &filename) const;
    QString copy_reused(const QString &source);
    QStringList release_reserve();
    void adopt_mapping(const QJsonObject &mapping);
    void renumber();

    void prepare_next_frame();
    void step(Decision decision);
    void advance_frame();
    bool reopen_unlinked_frames();

    QJsonObject mapping() const;
    void persist(const QString &state);
    void verify() const;
    UsedRun used_run() const;

    static bool default_rename(const QString &from, const QString &to);

private:
    WorkingSequence() = default;
    QStringList sequence_order() const;
    void move(const QString &from, const QString &to);
    void reconcile();
};

// Undoes an applied run's Done moves and returns the workflow settings record to restore.
QJsonObject restore_profile(const QString &run, const QJsonObject &mapping);

} // namespace eklo::book::dgr
