/*
 * Builds a WorkingSequence over freshly written files in a temporary folder that lasts as long as
 * its LinkRun, and makes the Decision values that tests pass to step().
 */
#pragma once
// A working sequence over a few small DGR files ("d-1.dgr" ... on frames (1, 1), (2, 1), ...) and
// decisions for its steps.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"

#include "test_support.h"
#include <QDir>
#include <QTemporaryDir>

#include <optional>

namespace eklo::book::dgr::testing {

struct LinkRun {
    QTemporaryDir root;
    // Uses root, so root must stay declared first: members are initialised in that order.
    QString folder = root.filePath("dgr");
    // Empty until the constructor has written the files it refers to.
    std::optional<WorkingSequence> sequence;
    explicit LinkRun(int files) {
        QDir().mkpath(folder);
        std::vector<SequenceSource> sources;
        std::vector<Slot> frames;
        for (int i = 1; i <= files; ++i) {
            const QString path = QStringLiteral("%1/d-%2.dgr").arg(folder).arg(i);
            write(path, QByteArray("diagram ") + QByteArray::number(i));
            sources.push_back({path, {}});
            frames.push_back({i, 1});
        }
        sequence.emplace(folder, linking_context(sources, frames, {}), QJsonObject{});
    }
};

inline Decision act(const char *action, const QString &name, double score) {
    Decision d;
    d.action = action;
    d.name = name;
    d.score = score;
    return d;
}

} // namespace eklo::book::dgr::testing
