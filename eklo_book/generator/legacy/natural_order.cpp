/*
 * Builds one flat key from a path's components and compares paths by those keys; the sort is
 * stable because paths differing only in case have equal keys.
 */
#include "eklo_book/generator/legacy/natural_order.h"

#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

#include <QDir>

#include <algorithm>

namespace eklo::book::generator::legacy {

namespace {

editor::dgr_workflows::NaturalKey path_key(const QString &path) {
    editor::dgr_workflows::NaturalKey key;
    for (const QString &component : QDir::fromNativeSeparators(path).split(u'/', Qt::SkipEmptyParts)) {
        const editor::dgr_workflows::NaturalKey part = editor::dgr_workflows::natural_key(component.toCaseFolded());
        key.insert(key.end(), part.begin(), part.end());
        // Marks the component's end; without it "a/1" and "a1" could give the same runs.
        key.emplace_back(QString());
    }
    return key;
}

} // namespace

bool natural_path_less(const QString &a, const QString &b) {
    return editor::dgr_workflows::natural_less(path_key(a), path_key(b));
}

QStringList natsorted(QStringList paths) {
    std::stable_sort(paths.begin(), paths.end(), natural_path_less);
    return paths;
}

} // namespace eklo::book::generator::legacy
