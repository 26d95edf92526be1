#pragma once
// Which DGR files automatic linking offers for the frame under a working sequence's cursor: the
// available candidates, optionally the archived files of "Done" and the files already linked,
// without repeated contents, nearest publisher names to the last link first; and the way back
// from a working file to the publisher's file through the run manifests.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace eklo::book::dgr {

// Candidate key -> file, in offer order.
using CandidatePaths = std::vector<std::pair<QString, QString>>;

// The publisher's file a path descends from: followed through the manifests of up to 16 nested
// working folders; the resolved path itself when it is no working file, or where a manifest
// cannot be read, does not list the file or leads round in a loop.
QString source_origin(const QString &path);

// What the origin of a key needs of its run.
struct OriginSource {
    QString folder;
    QMap<QString, QString> reused; // key -> the path an extra copy was made from
};
OriginSource origin_source(const WorkingSequence &sequence);

// Digests and origins remembered for one sequence (digests while a file's time and size stay).
class CandidateCache {
public:
    QString digest(const QString &path);
    QString origin(const OriginSource &source, const QString &key);
    // A name's parts for name_priority, read once.
    struct ParsedName {
        bool numbered = false;
        QString prefix;
        qint64 number = 0;
        QStringList parts;
        editor::dgr_workflows::NaturalKey natural;
    };
    const ParsedName &parsed(const QString &name);
    // The sequence's file of a candidate key, checked once per run folder and file name.
    QString path(const WorkingSequence &sequence, const QString &key);

private:
    std::map<std::pair<QString, QString>, QString> paths_;
    std::map<QString, ParsedName> names_;
    std::map<QString, std::tuple<qint64, qint64, QString>> digests_;
    std::map<std::tuple<QString, QString, QString>, QString> origins_;
};

// The publisher origin of a candidate key ("Used/" ignored; a reused key starts from its copy's
// source, a relative key from the sequence's folder) and its file name.
QString original_path(const OriginSource &source, const QString &key, CandidateCache *cache = nullptr);
QString original_name(const OriginSource &source, const QString &key, CandidateCache *cache = nullptr);

// How near a name lies to the anchor: same series, more leading parts shared, nearer trailing
// number, forward before backward, then natural order.
struct NamePriority {
    int other_series = 1;
    int unshared = 0;
    int no_distance = 1;
    qint64 distance = 0;
    int backward = 0;
    editor::dgr_workflows::NaturalKey natural;
    bool operator<(const NamePriority &other) const;
};
NamePriority name_priority(const QString &name, const QString &anchor);

// The candidates reordered by name priority against the anchor (the last link before the current
// frame, else the first link, else the head of the queue).
CandidatePaths prioritize(const WorkingSequence &sequence, const CandidatePaths &paths,
                          CandidateCache *cache = nullptr);
QString candidate_digest(const QString &path, CandidateCache *cache = nullptr);
CandidatePaths candidates(const WorkingSequence &sequence, bool include_done = false, CandidateCache *cache = nullptr);
// The keys of the `count` best scores, best first; results without a score are left out.
QStringList top_candidates(const QMap<QString, ScoreRecord> &results, int count = 3);

} // namespace eklo::book::dgr
