/*
 * Builds the list in call order: each adding call appends one entry and returns the same object,
 * so calls can be chained.
 */
#include "eklo_core/toolkit/window_openers.h"

#include <algorithm>

namespace eklo::toolkit {

WindowOpeners &WindowOpeners::add(const QString &window, std::function<void()> open) {
    openers_.push_back({window, std::move(open), QString(), QString()});
    return *this;
}

WindowOpeners &WindowOpeners::add_at_given_size(const QString &window, const QString &reason,
                                                std::function<void()> open) {
    openers_.push_back({window, std::move(open), QString(), reason});
    return *this;
}

WindowOpeners &WindowOpeners::exempt(const QString &window, const QString &reason) {
    // The opener is null, and calling it would throw std::bad_function_call, so a reader of the
    // list checks the reason first.
    openers_.push_back({window, nullptr, reason, QString()});
    return *this;
}

bool WindowOpeners::lists(const QString &window) const {
    // Exempt windows count as listed too; the name must match exactly, case included.
    return std::any_of(openers_.begin(), openers_.end(), [&](const WindowOpener &o) { return o.window == window; });
}

} // namespace eklo::toolkit
