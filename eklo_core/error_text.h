#pragma once
// The text of a caught error as the user is meant to read it: our own errors carry it as their
// message; anything else gives its what().
#include "eklo_core/errors.h"

#include <QString>
#include <exception>

namespace eklo::core {

inline QString error_text(const std::exception &e) {
    if (const auto *own = dynamic_cast<const Error *>(&e)) return own->message();
    return QString::fromUtf8(e.what());
}

} // namespace eklo::core
