/*
 * Reads the variable anew on each call; nothing is cached here.
 */
#include "eklo_book/editor/pdf/constants.h"

#include <QtGlobal>

namespace eklo::book {

QString BOOK_PASSWORD() { return qEnvironmentVariable(BOOK_PASSWORD_ENV); }

} // namespace eklo::book
