#pragma once
// The build number every program of the suite shows (about boxes, build information, error
// reports): one number for one build of the tree.

namespace eklo::core {

inline constexpr const char *BUILD_NUMBER = "2026.10.20.1";

} // namespace eklo::core
