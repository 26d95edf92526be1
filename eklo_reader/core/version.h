#pragma once
// The reader's version texts, shown in the about box and written into error reports.

namespace eklo::reader {

inline constexpr const char *BUILD_NUMBER = "2026.10.20.1";
inline constexpr const char *READER_VERSION = "1.4.0";

} // namespace eklo::reader
