#pragma once
// Inputs for differential replay tests: the lines of every SGF fixture and sample diagram, and
// random games with captures, ko fights, passes and plays on occupied points.
#include "eklo_core/errors.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <random>
#include <vector>

namespace eklo::shared::reference {

struct ReplayLine {
    QString name;
    int width = 19;
    int height = 19;
    QStringList black; // setup, SGF points
    QStringList white;
    QList<SgfMove> moves; // "point" as written: "" for a pass, possibly off the board
};

// Folders (relative to the repository root) whose .sgf files feed the replays.
inline const QStringList REPLAY_SGF_FOLDERS = {QStringLiteral("eklo_shared/tests/data"),
                                               QStringLiteral("data/sample_bookshelf/diagrams")};

inline std::vector<ReplayLine> sgf_fixture_lines(const QString &repo_root) {
    std::vector<ReplayLine> out;
    const SGFParser parser;
    for (const QString &folder : REPLAY_SGF_FOLDERS) {
        const QDir dir(QDir::cleanPath(repo_root + u'/' + folder));
        for (const QString &file : dir.entryList({QStringLiteral("*.sgf")}, QDir::Files, QDir::Name)) {
            QString text;
            try {
                text = read_sgf_file(dir.filePath(file));
            } catch (const core::Error &) {
                continue; // undecodable fixtures have no moves to replay
            }
            const SgfParseResult r = parser.parse(text);
            ReplayLine base;
            base.name = folder + u'/' + file;
            base.width = base.height = r.size;
            if (r.root) {
                if (const auto wh = parse_sgf_size_value(r.root->properties.first(u"SZ"))) {
                    base.width = wh->first;
                    base.height = wh->second;
                }
            }
            if (base.width < 1 || base.height < 1 || base.width > 52 || base.height > 52) continue;
            base.black = r.black_stones;
            base.white = r.white_stones;
            ReplayLine main = base;
            main.moves = r.moves;
            out.push_back(main);
            for (const SgfVariation &v : r.variations) {
                ReplayLine line = base;
                line.name += QStringLiteral(" variation %1").arg(v.number);
                line.moves = v.moves;
                out.push_back(line);
            }
        }
    }
    return out;
}

inline QString sgf_letters(int x0, int y0) { return go::sgf::point_text_zero_based(x0, y0); }

// Random games: mostly 19x19, some small and rectangular boards; moves drift towards earlier
// moves so chains form and die; one in 40 is a pass, one in 25 lands anywhere (free or not).
inline std::vector<ReplayLine> random_lines(int count, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::vector<ReplayLine> out;
    const int sizes[][2] = {{19, 19}, {19, 19}, {19, 19}, {9, 9}, {13, 13}, {5, 3}, {1, 1}, {2, 7}, {25, 25}};
    for (int g = 0; g < count; ++g) {
        ReplayLine line;
        line.name = QStringLiteral("random game %1").arg(g);
        const auto &wh = sizes[rng() % std::size(sizes)];
        line.width = wh[0];
        line.height = wh[1];
        const int length = static_cast<int>(rng() % 400);
        int x = static_cast<int>(rng() % line.width);
        int y = static_cast<int>(rng() % line.height);
        for (int n = 0; n < length; ++n) {
            const QString color = n % 2 ? QStringLiteral("W") : QStringLiteral("B");
            const unsigned roll = rng() % 100;
            if (roll < 3) {
                line.moves.append({color, roll == 0 ? QStringLiteral("tt") : QString(), n + 1});
                continue;
            }
            if (roll < 7) {
                x = static_cast<int>(rng() % line.width);
                y = static_cast<int>(rng() % line.height);
            } else {
                x = std::clamp(x + static_cast<int>(rng() % 5) - 2, 0, line.width - 1);
                y = std::clamp(y + static_cast<int>(rng() % 5) - 2, 0, line.height - 1);
            }
            line.moves.append({color, sgf_letters(x, y), n + 1});
        }
        out.push_back(std::move(line));
    }
    return out;
}

} // namespace eklo::shared::reference
