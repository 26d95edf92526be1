// Feeds arbitrary bytes, read as UTF-8, to the caption keys and the scope of the frames they key.
// Keys are never negative and answer indices stay within the alphabets.
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_scope.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool tasks : {false, true}) {
        const std::optional<CaptionKey> key = caption_key(text, tasks);
        if (key && (key->first < 0 || key->second < 0 || key->second > 30 || (!tasks && key->second != 0)))
            std::abort();
    }
    if (const std::optional<int> number = reference_number(text); number && *number < 0) std::abort();
    BookTarget target;
    target.page = 1;
    target.title = text;
    target.box = {0, 0, 100, 100};
    QList<BookTarget> targets{target};
    apply_task_pdf_captions([&](int) { return QList<CaptionLine>{{text, QRectF(10, 105, 80, 10)}}; }, targets);
    if (targets.size() != 1) std::abort();
    const auto scoped = select_scope({}, targets, QStringLiteral("tasks"), QStringLiteral("tasks"), 1, 1000, {});
    if (scoped.second.size() > 1) std::abort();
    suggest_mapping({}, targets, QStringLiteral("tasks"));
    return 0;
}
