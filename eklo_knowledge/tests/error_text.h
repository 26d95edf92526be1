#pragma once
#include "eklo_core/errors.h"

#include <QString>

namespace eklo::knowledge::testing {

// "Kind: message" of the error the call raises, or "no error".
template <class F>
QString error_text(F &&f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return QString(e.kind()) + ": " + e.message();
    }
    return "no error";
}

} // namespace eklo::knowledge::testing
