#pragma once
// The message of the error a call raises, for tables of error cases. Only errors of type E are
// caught; any other error escapes and fails the test.
#include "eklo_core/errors.h"

#include <QString>

namespace eklo::testing {

template <class E = eklo::core::Error, class F>
QString error_message(F &&call, const QString &if_none = QString()) {
    try {
        call();
    } catch (const E &e) {
        return e.message();
    }
    return if_none;
}

} // namespace eklo::testing
