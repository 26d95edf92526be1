#pragma once
// The reader's version, shown in the about box and written into error reports beside the suite's
// one build number (eklo_core/build_number.h).

namespace eklo::reader {

inline constexpr const char *READER_VERSION = "1.4.0";

} // namespace eklo::reader
