// Save mapping… and Open mapping… at book size: 2,000 DGR files on 2,000 frames, each with a score,
// saved with their sources, frame-options and scores sidecars, read back and checked, and the saved
// scores restored. An argument sets the number of files (2,000 when none).
#include "eklo_book/editor/dgr/workflow/dgr_mapping_files.h"

#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace eklo::book;
using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;

int main(int argc, char **argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir dir;
    MappingFiles files;
    files.path = dir.filePath("book_12_dgr_mapping.json");
    files.folder = dir.filePath("DGR");
    files.book_id = 12;
    QDir().mkpath(files.folder);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("b-1-%1.DGR").arg(i + 1);
        QFile f(QDir(files.folder).filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        // The letter repeats every 26 files, so the index at the end is what keeps the contents
        // distinct: files 0 and 26 both start with 600 times "a" but end in 0 and 26.
        f.write(QByteArray(600, char('a' + i % 26)) + QByteArray::number(i));
        f.close();
        BookTarget t;
        // Four frames a page from page 10 on: i = 5 gives page 11, position 2.
        t.page = 10 + i / 4;
        t.position = 1 + i % 4;
        files.frames.push_back(t);
        files.mapping.insert(name, QVariantMap{{"page", t.page}, {"position", t.position}});
        files.frame_options.insert(slot_key(t.page, t.position), QJsonObject{{"style", "D1"}});
        WorkflowSource s;
        s.path = f.fileName();
        files.sources << s;
        dgr::VisualResult r;
        // The key is built from the same path, page and position that went into the mapping above,
        // so that the saved score belongs to that assignment. The file is already written and
        // closed here.
        r.key = *dgr::assignment_key(s.path, dgr::FrameEntry{t.page, t.position});
        r.score = 80 + i % 20;
        files.results.insert(name, r);
    }
    QElapsedTimer timer;
    timer.start();
    save_mapping_files(files);
    const double save_ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    // The last argument repeats files.book_id, so the mapping is opened for the same book it was
    // saved for.
    const OpenedMapping opened = read_opened_mapping(files.path, files.folder, false, std::nullopt, files.frames, 12);
    const double open_ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    // The record carries just the mapping path. The scores in files.results are not passed on, so
    // the restored ones have to come from what was saved.
    const WorkflowSettings record{{"mapping_path", files.path}};
    const auto restored = restored_scores(record, files.folder, opened.mapping);
    const double restore_ms = timer.nsecsElapsed() / 1e6;
    std::printf("save mapping with sidecars, %d files: %.1f ms (goal 1500)\n", count, save_ms);
    std::printf("open mapping, checked: %.1f ms\n", open_ms);
    std::printf("saved scores restored: %lld of %d in %.1f ms\n", static_cast<long long>(restored.size()), count,
                restore_ms);
    // The exit code makes the run a check as well: it is 1 unless as many scores came back as
    // files were written.
    return restored.size() == count ? 0 : 1;
}
