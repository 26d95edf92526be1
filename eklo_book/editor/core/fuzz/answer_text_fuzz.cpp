// Feeds arbitrary bytes, read as UTF-8, through the answer-text helpers of the book viewer: the
// diagram text of a position and the replayed-move hints. Checks what must hold for any text.
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/core/session_keys.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::book;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int position : {0, 1, 2, 7}) {
        const QString part = _diagram_text_for_position(text, position);
        if (part.size() > text.size() || part != part.trimmed()) std::abort();
    }
    const QMap<int, ReplayedMoveHint> hints = _parse_replayed_move_hints(text);
    for (auto it = hints.begin(); it != hints.end(); ++it) {
        const ReplayedMoveHint &hint = it.value();
        if (it.key() < 0 || it.key() > 999) std::abort();
        if (hint.kind == QLatin1String("move") && (hint.move == it.key() || hint.move < 0 || hint.move > 999))
            std::abort(); // a move never replays itself
        if (hint.kind != QLatin1String("move") && hint.kind != QLatin1String("mark")) std::abort();
    }
    for (int page : {0, 1, 8, 100}) _page_number_in_ranges(page, text);
    return 0;
}
