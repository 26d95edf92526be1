#pragma once
// The editor's fixed values: the default password of protected book PDFs and the limits of one
// rendered page image.
#include <QString>

namespace eklo::book {

inline constexpr long long MAX_PIXELS = 12000000;
inline constexpr int MAX_DIMENSION = 6000;

// The environment variable that configures BOOK_PASSWORD.
inline constexpr const char *BOOK_PASSWORD_ENV = "EKLO_BOOK_PASSWORD";
// The deployment's default password of protected book PDFs, tried after the book's own; empty
// when none is configured. Read from the environment so it is never kept in a file.
QString BOOK_PASSWORD();

} // namespace eklo::book
