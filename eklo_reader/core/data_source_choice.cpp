#include "eklo_reader/core/data_source_choice.h"

namespace eklo::reader {

SourceDecision decide_data_source(const std::optional<QString> &preference, const SourceAvailability &available,
                                  bool guest) {
    if (preference == SOURCE_SQLITE && available.local) return SourceDecision::Local;
    if (preference == SOURCE_SERVER && available.server) return SourceDecision::Server;
    if (available.local && !available.server) return SourceDecision::Local;
    if (available.server && !available.local) return guest ? SourceDecision::Ask : SourceDecision::Server;
    if (available.local && available.server) return SourceDecision::Ask;
    return SourceDecision::None;
}

} // namespace eklo::reader
