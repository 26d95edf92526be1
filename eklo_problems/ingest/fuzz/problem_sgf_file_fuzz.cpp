// Any bytes: the problem SGF decoder always gives a text, a label and one of its four languages;
// the decoded text then goes through the horizontal split, which either gives two halves whose
// points lie in one half only or raises one of its two ValueErrors.
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/horizontal_split.h"
#include "eklo_problems/ingest/sgf_file.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::problems;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const DecodedSgf d = decode_sgf_bytes(bytes);
    if (d.source_encoding.isEmpty()) std::abort();
    if (d.language_code != u"en" && d.language_code != u"zh" && d.language_code != u"ja" && d.language_code != u"ko")
        std::abort();
    try {
        const auto [top, bottom] = split_sgf_horizontally(d.text);
        if (top.setup_count != top.black_setup.size() + top.white_setup.size()) std::abort();
        if (bottom.setup_count != bottom.black_setup.size() + bottom.white_setup.size()) std::abort();
        if (!top.sgf.startsWith(u'(') || !bottom.sgf.endsWith(u')')) std::abort();
        for (const HalfPoint &p : top.black_setup + top.white_setup) {
            for (const HalfPoint &q : bottom.black_setup + bottom.white_setup) {
                if (p == q) std::abort(); // a point lies in one half only
            }
        }
    } catch (const eklo::core::ValueError &) {
    }
    return 0;
}
