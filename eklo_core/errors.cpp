/*
 * Builds the base error, keeping its text both as std::string and as QString.
 */
#include "eklo_core/errors.h"

namespace eklo::core {

Error::Error(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}

} // namespace eklo::core
