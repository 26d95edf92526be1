#pragma once
// The Done journal: linked source files of a finished run moved out of the DGR folder into
// Done/{run name}, recorded so that the move can be undone exactly.
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"

#include <QMap>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace eklo::book::dgr {

// What the journal needs of a working sequence.
struct UsedRun {
    QString run;                       // the run folder R
    QString folder;                    // the DGR folder D
    QMap<QString, QString> hashes;     // candidate key -> digest
    std::map<QString, Slot> confirmed; // candidate key -> frame
    std::set<QString> reused;          // extra copies and adopted files
    std::vector<Slot> frames;          // the run's frames
};

// Moves the run's linked sources into Done; returns the number of files moved.
int archive_used(const UsedRun &run);
// File name -> its current path (in D or in Done), after validating the whole journal; nothing
// when the run has no journal.
std::optional<QMap<QString, QString>> original_paths(const QString &run, const QMap<QString, QString> &hashes);
// Moves every journal file that lies in Done back into D and marks the journal "restored".
void restore_used(const QString &run);

} // namespace eklo::book::dgr
