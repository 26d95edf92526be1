/*
 * Builds SGF text from seeded random generators and reads this process's memory figures from Linux
 * /proc. Games get their main line from random_line, which plays on a real board; the large trees
 * take random points that are not checked for legality. Both tree builders write the nested main
 * line first, hold the side lines in a list, and append them in reverse while closing the
 * brackets.
 */
#include "sgf_corpus.h"

#include "eklo_shared/board/go_board.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QByteArray>
#include <QFile>

#include <random>
#include <vector>

namespace eklo::shared::bench {

namespace {

// These go between C[ and ] unchanged, so a closing bracket or backslash must already carry its
// SGF backslash. generated_game draws an index below 5, the number of entries.
const char *COMMENTS[] = {"A solid move.", "Черные захватывают угол.", "This \\] bracket and \\\\ backslash.",
                          "EN: Strong shape\nRU: Хорошая форма", "黒の好手"};

// Random legal moves on a board; returns the SGF points played (passes left out).
QStringList random_line(std::mt19937 &rng, GoBoard &board, int moves, bool &black) {
    QStringList points;
    std::uniform_int_distribution<int> coord(1, board.num_x);
    for (int n = 0; n < moves; ++n) {
        bool played = false;
        for (int attempt = 0; attempt < 40 && !played; ++attempt) {
            const int x = coord(rng);
            const int y = coord(rng);
            if (!GoBoard::is_free_stone(board.get_stone(x, y))) continue;
            if (board.set_stone(x, y, black ? BLACK_STONE : WHITE_STONE)) {
                points.append(sgf::point_text(x - 1, y - 1));
                played = true;
            }
        }
        // An empty entry keeps one list item for each turn, so generated_game can take the colour
        // from the index (odd is White) and writes B[] or W[] here.
        if (!played) points.append(QString());
        black = !black;
    }
    return points;
}

qint64 proc_status_kb(const char *field) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = f.readAll();
    const qsizetype at = text.indexOf(field);
    if (at < 0) return 0;
    const qsizetype end = text.indexOf('\n', at);
    // From "VmRSS:   5120 kB" the part after the field trims to "5120 kB", and its first word
    // gives 5120.
    return text.mid(at + qstrlen(field), end - at - qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
}

} // namespace

QString generated_game(uint32_t seed, int moves) {
    std::mt19937 rng(seed);
    GoBoard board;
    bool black = true;
    const QStringList line = random_line(rng, board, moves, black);
    QString out = "(;FF[4]GM[1]CA[UTF-8]SZ[19]KM[6.5]PB[Black Player]PW[White Player]RE[B+R]";
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<int> branch_at;
    // With 250 moves, a pick of 0 gives 30 and 99 gives 30 + 207 = 237, inside the game. The list
    // is then sorted because the main loop compares n with one pending position at a time.
    for (int k = 0; k < 3; ++k) branch_at.push_back(30 + pick(rng) * (moves - 40) / 100);
    std::sort(branch_at.begin(), branch_at.end());
    int open = 0;
    for (int n = 0; n < line.size(); ++n) {
        if (open < static_cast<int>(branch_at.size()) && n == branch_at[open]) {
            // A side variation of a few random moves, then the main line goes on in its own branch.
            out += "(;";
            out += n % 2 ? "W[" : "B[";
            out += sgf::point_text(pick(rng) % 19, pick(rng) % 19);
            out += "]C[Variation]";
            for (int k = 0; k < 8; ++k)
                out += QStringLiteral(";%1[%2]").arg(k % 2 == n % 2 ? "B" : "W",
                                                     sgf::point_text(pick(rng) % 19, pick(rng) % 19));
            // The bracket opened here stays open to the end of the game; open counts these for the
            // closing loop.
            out += ")(";
            ++open;
        }
        out += n % 2 ? ";W[" : ";B[";
        out += line[n];
        out += u']';
        if (n % 7 == 3) {
            out += "C[";
            out += COMMENTS[pick(rng) % 5];
            out += u']';
        }
        if (n % 40 == 10) out += "TR[dd][pp]LB[qq:A]";
    }
    for (int k = 0; k < open; ++k) out += u')';
    out += ")\n";
    return out;
}

QStringList generated_corpus(int count) {
    QStringList games;
    for (int k = 0; k < count; ++k) games.append(generated_game(static_cast<uint32_t>(k) + 1));
    return games;
}

QString generated_deep_tree(qsizetype bytes, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 18);
    QString out;
    out.reserve(bytes + 1024);
    out += "(;FF[4]GM[1]CA[UTF-8]SZ[19]";
    QStringList sides;
    int n = 0;
    auto move = [&](int number) {
        out += number % 2 ? ";W[" : ";B[";
        out += sgf::point_text(pick(rng), pick(rng));
        out += u']';
    };
    qsizetype side_chars = 0;
    // Held side lines count toward the size, each with the bracket that closes the main line
    // before it.
    while (out.size() + side_chars < bytes) {
        move(n++);
        if (n % 23 == 0) out += "C[Comment on the main line, with a \\] bracket]";
        if (n % 6 == 0) {
            // Branch: the main line continues in the first child, a side line waits for the close.
            QString side = "(";
            // The move count is a multiple of 6 here, so the main line and the side line both go
            // on with Black.
            for (int k = 0; k < 8; ++k) {
                side += k % 2 ? ";W[" : ";B[";
                side += sgf::point_text(pick(rng), pick(rng));
                side += u']';
            }
            side += "C[Side line]LB[aa:1])";
            side_chars += side.size() + 1;
            sides.append(side);
            out += u'(';
        }
    }
    // The last side line belongs to the deepest branch, so it must follow the first closing
    // bracket.
    for (qsizetype k = sides.size() - 1; k >= 0; --k) {
        out += u')';
        out += sides[k];
    }
    out += ")\n";
    return out;
}

QByteArray generated_branching_tree(qsizetype bytes, bool comments, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 18);
    qint64 made = 0;
    auto node = [&](QByteArray &out, bool black) {
        out += black ? ";B[" : ";W[";
        out += char('a' + pick(rng));
        out += char('a' + pick(rng));
        out += ']';
        if (comments && made % 2 == 0) out += "C[Node " + QByteArray::number(made) + ": the \\] bracket is escaped]";
        ++made;
    };
    QByteArray out = "(;GM[1]FF[4]CA[UTF-8]SZ[19]";
    // The main line nests: each of its nodes opens a child whose later siblings are the variations,
    // which are written once the main line below them is closed.
    std::vector<QByteArray> variations;
    qsizetype total = out.size();
    bool black = true;
    while (total < bytes) {
        const qsizetype before = out.size();
        out += '(';
        node(out, black);
        QByteArray side;
        for (int v = 0; v < 3; ++v) {
            side += '(';
            for (int k = 0; k < 100; ++k) node(side, black == (k % 2 == 0));
            side += ')';
        }
        // Counts the main node, its side lines and the later closing bracket. Without comments a
        // node takes 6 bytes, so one step adds 7 + 3 * 602 + 1 = 1814.
        total += out.size() - before + side.size() + 1;
        variations.push_back(std::move(side));
        black = !black;
    }
    out.reserve(total + 2);
    for (auto it = variations.rbegin(); it != variations.rend(); ++it) {
        out += ')';
        out += *it;
    }
    out += ")\n";
    return out;
}

qint64 peak_rss_bytes() { return proc_status_kb("VmHWM:") * 1024; }
qint64 current_rss_bytes() { return proc_status_kb("VmRSS:") * 1024; }

void reset_peak_rss() {
    // Writing 5 sets the kernel's VmHWM mark back to the current resident size. If the file can't
    // be opened, the old peak stays.
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

} // namespace eklo::shared::bench
