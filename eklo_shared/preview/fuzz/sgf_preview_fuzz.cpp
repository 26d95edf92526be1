// Any text: the preview either raises ValueError or gives points on its board, numbers of moves
// that were played, and references in move order; the footnote never fails.
#include "eklo_core/errors.h"
#include "eklo_shared/preview/replay_footnote.h"
#include "eklo_shared/preview/sgf_preview.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::shared;

namespace {

// Aborts on a broken rule, since the fuzzer reports a crash as a finding. Points are 0-based here,
// so x equal to width is already off the board.
void check(const SgfPreview &p) {
    auto on_board = [&](const QPoint &pt) {
        return pt.x() >= 0 && pt.y() >= 0 && pt.x() < p.width && pt.y() < p.height;
    };
    for (const auto &[pt, color] : p.stones)
        if (!on_board(pt) || (color != u"B" && color != u"W")) std::abort();
    for (const auto &[pt, number] : p.move_numbers)
        if (!on_board(pt) || number < 1 || number > p.moves_played) std::abort();
    // Equal move numbers may follow each other; only a step back fails. Starting at 1 lets empty
    // and single-entry lists pass.
    for (qsizetype i = 1; i < p.replay_references.size(); ++i)
        if (p.replay_references[i - 1].move > p.replay_references[i].move) std::abort();
    for (const auto &[pt, marker] : p.replay_markers)
        if (!on_board(pt) || marker.isEmpty()) std::abort();
    replay_footnote(p);
    replay_footnote(p, "ru", true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    VariationPath path;
    // The first eight bytes serve twice, as text and as branch choices from 0 to 3.
    for (size_t i = 0; i < size && i < 8; ++i) path.append(data[i] % 4);
    // A ValueError is an accepted answer and ends this input; any other exception escapes and
    // counts as a failure.
    try {
        check(build_sgf_preview(text));
        check(build_sgf_preview(text, true));
        check(build_sgf_preview(text, false, path, true));
    } catch (const eklo::core::ValueError &) {
    }
    return 0;
}
