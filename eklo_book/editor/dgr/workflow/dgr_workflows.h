#pragma once
// The vocabulary of the DGR workflows (labels and kinds, structure presets), the natural order of
// file names, the frames of a SourceMapping and the collection of source files from a folder by a
// filename expression. Nothing here writes.
#include "eklo_book/editor/dgr/planning/dgr_workflow_source.h"
#include "eklo_core/natural_order.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::book::editor::dgr_workflows {

inline const QString SEQUENTIAL_FRAMES = QStringLiteral("Sequential DGR to page frames");
inline const QString STRUCTURED_POSITION = QStringLiteral("Initial position + related variations");
inline const QString STRUCTURE_RULES = QString::fromUtf8("Book structure rules (H1\u2013H3)");
// Label -> kind, in the order the window offers them.
const QList<std::pair<QString, QString>> &MODES();
QString mode_kind(const QString &label); // "Related chapter positions"'s kind for an unknown label
// Preset -> (initial-position captions, variation captions).
const QList<std::pair<QString, std::pair<QString, QString>>> &STRUCTURE_PRESETS();

// The natural order of file names, as the DGR tools share it.
using core::natural_key;
using core::natural_less;
using core::NaturalKey;
using core::sort_by_file_name;

using Frame = std::pair<int, int>; // page, position
// A mapping entry's {"page", "position"} (numbers or numeric texts); nothing for anything else.
std::optional<Frame> frame_of(const QVariant &value);
QSet<Frame> assigned_slots(const SourceMapping &mapping);
std::optional<Frame> assignment(const SourceMapping &mapping, const QString &name);

struct CollectedSources {
    QList<WorkflowSource> sources;
    QStringList ignored;
};
// ValueError with the user's message for a bad expression, a changed working copy, an invalid
// manifest name or no matching file.
CollectedSources collect_sources(const QString &folder, const QString &pattern,
                                 const std::optional<SourceMapping> &mapping = std::nullopt);
QStringList reference_sources(const QString &folder);

// The saved form of one workflow: texts as typed, flags as booleans.
using WorkflowSettings = QJsonObject;
// The generic defaults for a book whose PDF is `pdf_path` (folder "DGR" beside it), with the
// independent kind's expression for that kind.
// `book_paths` are the book's own file locations for the presets that ship (books 37 and 34):
// "folder", "problem_folder", and the fixed file-name prefixes "prefix" and "short_prefix"; a
// preset value built from a missing one is left at the generic default.
WorkflowSettings defaults(const QString &book_id, const QString &pdf_path, const QString &kind,
                          const QJsonObject &book_paths = {});

// A deep copy of a stored container {"active", "profiles", ...} brought up to date.
QJsonObject migrate_structure_settings(const QJsonObject &saved);

} // namespace eklo::book::editor::dgr_workflows
