/*
 * Makes failed GoogleTest checks show grid points as (x,y).
 */
#pragma once
#include "eklo_core/testing/qt_printers.h"
#include "eklo_recognition/types.h"

#include <ostream>

namespace eklo::recognition {
// GoogleTest finds this through argument-dependent lookup, so its namespace matters.
inline void PrintTo(const GridPoint &p, std::ostream *os) { *os << '(' << p.x << ',' << p.y << ')'; }
} // namespace eklo::recognition
