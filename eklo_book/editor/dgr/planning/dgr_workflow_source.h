#pragma once
// The source files of a workflow and their assignment to frames.
#include <QString>
#include <QVariantMap>

namespace eklo::book::editor::dgr_workflows {

// One DGR or SGF source file: `group` is the chapter or section number (the task number in the
// tasks kind), `number` the diagram number (in the tasks kind 0 for the task, 1, 2 ... for its
// answers); `kind` is "reference" for a reference diagram of the tasks kind.
struct WorkflowSource {
    QString path;
    int group = 1;
    int number = 0;
    QString suffix;
    QString kind;
    QString role;
    QString rule_id;
    bool has_suffix = false; // the filename expression has a suffix field

    QString file_name() const;
};

// File name -> {"page", "position"}; metadata keys begin with an underscore.
using SourceMapping = QVariantMap;

} // namespace eklo::book::editor::dgr_workflows
