// Any bytes: the DGR reader either gives a grid of width x height cells or raises ValueError, and
// what the grid holds converts to content, a frame, family trees and a sequence tree without
// failing. Each input is also read behind a valid check code and in the older 7200-byte form, so
// both forms are explored.
// The same bytes as text go through the SGF diagram reader and the mark-label normaliser, which
// see SGF files from outside too: either a frame or a ValueError, and never a crash.
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_problems/ingest/dgr/diagram_frame.h"
#include "eklo_problems/ingest/dgr/mark_labels.h"
#include "eklo_problems/ingest/dgr/sequence_tree.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::problems::dgr;

namespace {

void exercise(const QByteArray &bytes) {
    DgrDiagram d;
    try {
        d = read_dgr_bytes(bytes, QStringLiteral("fuzz.dgr"));
    } catch (const eklo::core::ValueError &) {
        return;
    }
    if (d.width <= 0 || d.height <= 0 || d.cells.size() != qsizetype(d.width) * d.height) std::abort();
    const DgrContent c = content(d.width, d.cells, false);
    with_tenuki_gaps(c.moves);
    const Frame f = dgr_frame(d);
    if (d.width > 52 || d.height > 52) return; // no SGF board of that size
    const QString sgf = dgr_diagrams_to_sgf({d, d});
    if (!sgf.endsWith(u'\n')) std::abort();
    normalise_mark_labels(sgf);
    // The same grid as an answer continued by itself, and as a chapter of two frames.
    if (!dgr_diagrams_to_sgf({d, d, d}, {{2, 3}}).endsWith(u'\n')) std::abort();
    try {
        const auto trees = group_adjacent_dgr({QStringLiteral("a.dgr"), QStringLiteral("b.dgr")}, QList<Frame>{f, f});
        if (trees.empty()) std::abort();
        for (const SequenceTree &tree : trees) tree.sgf();
    } catch (const eklo::core::ValueError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    exercise(bytes);
    QByteArray current("\x12\xEF\xCD\xAB", 4);
    exercise(current + bytes);
    QByteArray legacy = bytes.left(LEGACY_DGR_SIZE);
    legacy.append(QByteArray(LEGACY_DGR_SIZE - legacy.size(), '\0'));
    if (legacy.startsWith(current)) legacy[0] = 0;
    exercise(legacy);
    const QString text = QString::fromLatin1(bytes);
    try {
        sgf_frame(text, QStringLiteral("fuzz.sgf"));
    } catch (const eklo::core::ValueError &) {
    }
    const auto [normalised, counts] = normalise_mark_labels(text);
    if (counts.value(QStringLiteral("blank")) == 0 && counts.value(QStringLiteral("MA")) == 0 &&
        counts.value(QStringLiteral("CR")) == 0 && normalised != text)
        std::abort(); // nothing changed, so the text must be exactly as given
    return 0;
}
