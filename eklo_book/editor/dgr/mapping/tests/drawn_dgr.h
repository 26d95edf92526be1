#pragma once
// DGR files written as bytes from the test-page generator's drawn diagrams.
#include "eklo_core/stored_files.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace eklo::book::dgr::testing {

using recognition::test_pages::DrawnDiagram;

// A DGR file of the whole 19 x 19 board with the drawn diagram's stones and move numbers.
inline QString write_dgr(const QString &path, const DrawnDiagram &spec) {
    QByteArray b;
    const auto u32 = [&](quint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    };
    u32(0xABCDEF12u), u32(19), u32(19), u32(6);
    for (int y = 1; y <= 19; ++y)
        for (int x = 1; x <= 19; ++x) {
            const auto s = spec.stones.find({x, y});
            const auto l = spec.labels.find({x, y});
            int number = 0, stone = 0;
            if (s != spec.stones.end()) stone = s->second == "Black Stone" ? 1 : 2;
            if (l != spec.labels.end() && stone && l->second.front().isDigit()) number = l->second.toInt();
            const char e[6] = {char(number & 0xff), char(number >> 8), 0, char(stone), 0, 0};
            b.append(e, 6);
        }
    eklo::core::write_file_atomic(path, b);
    return path;
}

} // namespace eklo::book::dgr::testing
