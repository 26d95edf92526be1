#pragma once
// Reserve copies of an automatic run: files set aside in the run's "reserve" folder stay
// available as sources of its working folder once their content is verified.
#include <QString>
#include <QStringList>

namespace eklo::book::dgr {

// Verified reserve files offered as sources of `folder` (empty unless it is a run's "working").
QStringList reserve_sources(const QString &folder);

// The file of `name` in `folder`, else its reserve copy, else the path it would have in `folder`.
QString source_path(const QString &folder, const QString &name);

// True when `folder` is named "working" and has "manifest.json" beside it.
bool is_working_folder(const QString &folder);

} // namespace eklo::book::dgr
