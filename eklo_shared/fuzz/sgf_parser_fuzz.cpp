// Any bytes: decoding either succeeds or raises ValueError; parsing never fails; the compact tree
// holds the trees the parser reads; what the writer
// makes of a tree reads back as the same tree; the tree tools either work or raise ValueError, and
// placing a diagram on the 19x19 board twice changes nothing more.
#include "eklo_core/errors.h"
#include "eklo_shared/board_view/board_view.h"
#include "eklo_shared/sgf/move_numbering.h"
#include "eklo_shared/sgf/normalize.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_tree.h"
#include "eklo_shared/sgf/sgf_writer.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace eklo::shared;

namespace {

bool same_tree(const SGFNode &a, const SGFNode &b) {
    std::vector<std::pair<const SGFNode *, const SGFNode *>> stack{{&a, &b}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (!(x->properties == y->properties) || x->children.size() != y->children.size()) return false;
        for (size_t k = 0; k < x->children.size(); ++k) stack.emplace_back(x->children[k].get(), y->children[k].get());
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString text;
    try {
        text = decode_sgf_bytes(bytes).text;
    } catch (const eklo::core::ValueError &) {
        text = QString::fromLatin1(bytes);
    }
    const SGFParser parser("ru");
    SgfParseResult result = parser.parse(text);
    SgfReadOptions fix;
    fix.implicit_move_nodes = true;
    parser.parse_tree(text, fix);
    // The compact tree is read by the same core: it holds the same trees.
    const auto roots = parser.parse_collection(text);
    const SgfTree compact = SgfTree::from_utf8(text.toUtf8());
    if (compact.roots().size() != roots.size()) std::abort();
    for (size_t k = 0; k < roots.size(); ++k) {
        if (!same_tree(*compact.to_sgf_node(compact.roots()[k]), *roots[k])) std::abort();
    }
    if (result.root) {
        // The writer declares the UTF-8 it writes.
        if (result.root->properties.contains(u"CA")) result.root->properties.set("CA", {"UTF-8"});
        const QString written = write_sgf(*result.root);
        const bool ascii = std::all_of(written.begin(), written.end(), [](QChar c) { return c.unicode() < 128; });
        if (!ascii && !result.root->properties.contains(u"CA")) result.root->properties.set("CA", {"UTF-8"});
        const auto again = parser.parse_tree(written);
        if (!again || !same_tree(*result.root, *again)) std::abort();
    }
    try {
        const QString placed = normalize_sgf_to_lower_left_19(text);
        if (normalize_sgf_to_lower_left_19(placed) != placed) std::abort();
    } catch (const eklo::core::ValueError &) {
    }
    try {
        const auto paths = enumerate_variation_paths(text, 51);
        for (const VariationPath &path : paths) sgf_variation_points(text, path);
        preferred_solution_variation(text);
    } catch (const eklo::core::ValueError &) {
    }
    try {
        sgf_dimensions(text);
        BoardView(1, 3, 1, 3).validate(text);
    } catch (const eklo::core::ValueError &) {
    }
    set_move_number_start(text, static_cast<int>(size % 7));
    extract_move_number_start(text);
    return 0;
}
