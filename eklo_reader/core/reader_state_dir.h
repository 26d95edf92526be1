#pragma once
// The reader's per-user state folder (configuration, session, sign-in cache, log, downloads).
#include <QString>

namespace eklo::reader {

// Tests point this variable at a temporary folder.
inline constexpr const char *READER_STATE_DIR_ENV = "EKLO_READER_STATE_DIR";

// "$EKLO_READER_STATE_DIR" when set, otherwise ".eklo_reader" in the home folder. The folder
// itself is created; sub-folders in it may not exist yet.
QString reader_state_dir();

} // namespace eklo::reader
