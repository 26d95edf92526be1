#pragma once
// The user's study folder ("~/.eklo"), which holds the language, account and token files and the
// local games file. EKLO_STUDY_HOME names another folder (tests, the sample start script).
#include <QString>

namespace eklo::study {

inline constexpr const char *STUDY_HOME_ENV = "EKLO_STUDY_HOME";

// The folder; not created here.
QString study_home();
// A file inside it.
QString study_home_file(const QString &name);

} // namespace eklo::study
