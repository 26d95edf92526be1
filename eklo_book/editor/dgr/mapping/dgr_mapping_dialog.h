#pragma once
// The mapping model: which DGR source file goes to which numbered PDF frame. A plan only; it never
// writes the book database and never touches a source file.
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace eklo::book::dgr {

// One frame of the book as the frame loader returns it; the model reads page and position only.
using MappingTarget = editor::BookTarget;

struct InitialPosition {
    QString source_file;
    int page = 0;
    int position = 0;
    bool operator==(const InitialPosition &) const = default;
};

struct PendingInitialPosition {
    QString source_file;
    qint64 index = 0;
    bool operator==(const PendingInitialPosition &) const = default;
};

struct ShiftResult {
    int moved = 0;
    int outside = 0;
};

class MappingState {
public:
    // `entries` is the mapping object (undefined or null: empty). ValueError on a malformed mapping.
    MappingState(const std::vector<MappingTarget> &targets, const QJsonValue &entries = QJsonValue());

    // every frame the model knows (Qt keeps the word "slots" for itself)
    std::map<Slot, MappingTarget> frame_slots;
    std::map<QString, Slot> entries;
    std::map<qint64, Slot> anchors;
    std::set<QString> excluded;
    std::map<QString, qint64> pending_positions;
    std::vector<InitialPosition> initial_positions;
    std::vector<PendingInitialPosition> pending_initial_positions;

    QJsonObject data() const;
    // The mapping file's text: assignments first, then the metadata members that are not empty.
    QByteArray to_json() const;
    std::set<QString> conflicts() const;

    void assign(const QString &name, Slot slot, bool replace = false);
    void assign_initial(const QString &name, Slot slot);
    QStringList remap(const QStringList &names, const std::map<QString, std::optional<Slot>> &proposals);
    ShiftResult shift_following(QStringList names, const QString &selected, bool exclude = false,
                                std::optional<std::pair<qint64, qint64>> bounds = std::nullopt, int direction = 1,
                                std::optional<Slot> start_slot = std::nullopt, bool move_pending = true);
    void save(const QString &path) const;

    // Frames in book order and the 0-based index of a slot among them.
    std::vector<Slot> frames() const;
    std::optional<qint64> frame_index(Slot slot) const;
    std::vector<MappingTarget> targets() const;

private:
    MappingState() = default;
};

// Reads a mapping file (UTF-8, byte-order mark allowed) as a JSON value; ValueError when damaged.
QJsonValue read_mapping_file(const QString &path);

} // namespace eklo::book::dgr
