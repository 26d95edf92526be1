#pragma once
// The canonical form of a problem: its stones turned into the bottom-left corner of a square
// board, Black to play (except on full-board problems), a hash of the static position and a hash
// of the answer tree without its texts. Also the count of distinct move sequences and a guess of
// the region from the stones.
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace eklo::shared {
class SGFNode;
}

namespace eklo::problems {

struct KeptTextLayout;

struct NormalizedProblem {
    QString sgf;
    int board_width = 19;
    int board_height = 19;
    QString to_play;
    QString transform;
    bool color_swapped = false;
    QString position_hash;
    QString tree_hash;
    int stone_count = 0;
    int solution_variations_count = 0;
    std::optional<std::array<int, 4>> bbox; // min x, min y, max x, max y (1-based)
    QMap<QString, QStringList> initial_markup;
    QStringList warnings;
    bool has_text_properties = false; // C, N or GC, left out of the tree hash
    bool starts_below_root = false;   // keyed on setup below the root
    // Where `sgf` writes each node of its tree, once a merge has brought `sgf` up to date
    // (merged_canonical_text.h); none from normalising.
    std::shared_ptr<KeptTextLayout> sgf_layout;
};

inline const QString RECTANGULAR_BOARD_WARNING = QStringLiteral("rectangular board: geometric normalization skipped");

// Throws core::ValueError "SGF is empty", "SGF contains no properties" or
// "unsupported board size: WxH". `tree_of_sgf`: the first tree the text holds, read already (a
// tree the suite's writer wrote as `sgf`), so that the text is not read into a tree again;
// `variations_of_tree`: its count_solution_variations, known already. `position_known`, when
// given, is called with what is known once the position is (the board, the side to play, the
// stones, their box and hash, the canonical text), before the tree hash, the count and the
// markup: a caller that needs only the position starts on it meanwhile.
using PositionKnown = std::function<void(const NormalizedProblem &)>;
NormalizedProblem normalize_problem_sgf(const QString &sgf, const QString &region_kind,
                                        bool normalize_full_board_colors = false,
                                        const shared::SGFNode *tree_of_sgf = nullptr,
                                        std::optional<int> variations_of_tree = std::nullopt,
                                        const PositionKnown &position_known = {});
// Whether normalize_problem_sgf, under the choices `form` made for a whole text (its turn and
// colour exchange), leaves `part` of such a text (whole properties) as it is; the part's property
// identifiers are appended to `identifiers`. False for a part with a comment or name (C, N, GC).
bool normalizing_leaves_as_is(QStringView part, const NormalizedProblem &form, QStringList *identifiers);
// The tree hash of a canonical text without comments and names (has_text_properties false), read
// in the one pass that finds whether the text is ASCII: nullopt where it holds another character.
std::optional<QString> tree_hash_of_ascii_text(const QString &canonical);
bool text_is_ascii(const QString &text);
// 0 for unreadable input; never throws.
int count_solution_variations(const QString &sgf);
int count_solution_variations(const shared::SGFNode &root);
// "full_board", "corner", "side" or "center"; never throws.
QString infer_problem_region(const QString &sgf);

// The colour words of comments and names exchanged, each word once.
QString swap_color_words(const QString &value);
// SHA-256 of the text's UTF-8 bytes, 64 lower-case hexadecimal digits.
QString sha256_hex(const QString &text);
QString sha256_hex(const QByteArray &bytes);

} // namespace eklo::problems
