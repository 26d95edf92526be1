#pragma once
// PDFs of the reader's PDF tests, written here: pages with a black square at known points, a
// damaged file, a document without pages, and encrypted copies.
#include <QSizeF>
#include <QString>

namespace eklo::reader::testing {

// The square of every page, in PDF points from the top-left corner.
inline constexpr double MARK_X = 50, MARK_Y = 80, MARK_SIZE = 10;

// `pages` pages of `size` points, each with the square.
void write_marked_pdf(const QString &path, int pages, QSizeF size = QSizeF(200, 300));
void write_damaged_pdf(const QString &path);
void write_pageless_pdf(const QString &path);
// A copy of a marked PDF that opens only with the user password.
void write_protected_pdf(const QString &path, const QString &user_password, int pages = 3);

} // namespace eklo::reader::testing
