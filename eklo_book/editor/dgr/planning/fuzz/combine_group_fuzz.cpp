// Feeds arbitrary SGF text to the combination of related trees: the first byte chooses the frames,
// the rest (split at the first NUL into two diagrams) is the SGF. A refusal is an Error; a result
// must read back and show each member's frame at its new number.
#include "eklo_book/editor/dgr/planning/diagram_connections_sgf.h"
#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::book::editor::diagram_connections;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = rest.indexOf('\0');
    const QString first = QString::fromUtf8(cut < 0 ? rest : rest.left(cut));
    const QString second = cut < 0 ? first : QString::fromUtf8(rest.mid(cut + 1));
    const int a = data[0] & 3, b = (data[0] >> 2) & 3, c = (data[0] >> 4) & 3;
    QList<QJsonObject> members{
        {{"link_id", 1}, {"page", 1}, {"position", 1}, {"diagram_id", 10}, {"sgf", first}, {"n_var", a}},
        {{"link_id", 2}, {"page", 1}, {"position", 2}, {"diagram_id", 10}, {"sgf", first}, {"n_var", b}},
        {{"link_id", 3}, {"page", 2}, {"position", 1}, {"diagram_id", 11}, {"sgf", second}, {"n_var", c}},
    };
    try {
        const MergeRecord merged = combine_group(members);
        const auto root = eklo::shared::SGFParser().parse_tree(merged.sgf);
        if (!root || merged.links.size() != members.size()) std::abort();
        for (const QJsonObject &link : merged.links) snapshot(*root, link.value("new_n_var").toInt());
    } catch (const eklo::core::Error &) {
    }
    return 0;
}
