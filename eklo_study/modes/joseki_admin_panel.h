#pragma once
// The editing panel an outside joseki editing host gives the joseki mode in admin mode: the data
// of the current tree move. Every member is optional; the mode uses only those the host set.
#include "eklo_core/toolkit/variable.h"

#include <QPlainTextEdit>
#include <QPointer>

#include <functional>
#include <optional>

namespace eklo::study {

struct JosekiAdminPanel {
    std::optional<toolkit::StringVar> quality_var; // move quality of the current move
    std::optional<toolkit::StringVar> eval_var;    // position evaluation
    std::optional<toolkit::BoolVar> tenuki_var;    // possible tenuki
    std::optional<toolkit::BoolVar> shicho_var;    // shicho (ladder) breaker
    std::optional<toolkit::StringVar> source_var;  // source text
    QPointer<QPlainTextEdit> short_comment;
    QPointer<QPlainTextEdit> full_comment;
    // Reloads the panel's list of known sources.
    std::function<void()> _load_source_list;
};

} // namespace eklo::study
