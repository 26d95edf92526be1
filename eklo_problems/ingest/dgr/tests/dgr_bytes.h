#pragma once
// DGR files built as bytes for the tests and the benchmark: a grid of elements placed by SGF point.
#include "eklo_problems/ingest/dgr/dgr_reader.h"

#include <QByteArray>
#include <QString>

namespace eklo::problems::dgr::testing {

class DgrBuilder {
public:
    DgrBuilder(int width, int height);

    // Points are two SGF letters ("aa" top-left); colour 'B' or 'W'.
    DgrBuilder &stone(const QString &point, char color, int number = 0);
    DgrBuilder &character(const QString &point, QChar c);
    // Corner types 1..4 marking a board of board_width x board_height at the top-left.
    DgrBuilder &corners(int board_width, int board_height);
    DgrBuilder &kind(const QString &point, int kind);

    // The current form; element_size above 6 pads each element, `gap` bytes lie after the header.
    QByteArray bytes(int element_size = 6, int gap = 0) const;
    // The older 7200-byte form (48 x 75 only).
    QByteArray legacy_bytes() const;

    const DgrDiagram &diagram() const { return grid_; }

private:
    DgrCell &cell(const QString &point);
    DgrDiagram grid_;
};

// The 16-byte header alone.
QByteArray dgr_header(quint32 checkcode, qint32 width, qint32 height, qint32 element_size);

// Writes bytes to dir/name and returns the path.
QString write_bytes(const QString &dir, const QString &name, const QByteArray &bytes);

} // namespace eklo::problems::dgr::testing
