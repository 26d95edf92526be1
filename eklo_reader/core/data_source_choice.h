#pragma once
// Which book source the reader starts with: the local bookshelf file or the central server.
#include <QString>
#include <optional>

namespace eklo::reader {

inline constexpr const char *SOURCE_SQLITE = "sqlite";
inline constexpr const char *SOURCE_SERVER = "postgresql";

struct SourceAvailability {
    bool local = false;
    bool server = false;
};

enum class SourceDecision { Local, Server, Ask, None };

// A saved preference wins when its source is available; with only the local bookshelf it is used;
// with only the server it is used unless the user is a guest; otherwise the user is asked (both
// available, or a guest with only the server). Nothing available: None.
SourceDecision decide_data_source(const std::optional<QString> &preference, const SourceAvailability &available,
                                  bool guest);

} // namespace eklo::reader
