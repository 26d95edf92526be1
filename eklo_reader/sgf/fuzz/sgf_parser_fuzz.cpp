// Any text: parsing never throws, every line's moves are numbered 1, 2, 3 ..., variations are
// numbered in order, and the summary holds its documented ranges.
#include "eklo_reader/sgf/sgf_parser.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::reader;

namespace {

void check_line(const QList<SgfMove> &line) {
    for (qsizetype k = 0; k < line.size(); ++k) {
        if (line[k].number != k + 1 || (line[k].color != u"B" && line[k].color != u"W")) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const SgfParseResult result = SGFParser(QStringLiteral("ru")).parse(text);
    if (result.move_number_start < 1) std::abort();
    if (!result.root && (!result.moves.isEmpty() || !result.variations.isEmpty() || !result.comments.isEmpty()))
        std::abort();
    check_line(result.moves);
    for (qsizetype k = 0; k < result.variations.size(); ++k) {
        if (result.variations[k].number != k + 1) std::abort();
        check_line(result.variations[k].moves);
    }
    return 0;
}
