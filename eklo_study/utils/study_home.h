#pragma once
// The user's study folder ("~/.eklo"), which holds the language, account and token files, the
// joseki tree and the local games file. EKLO_STUDY_HOME names another folder (tests, the sample
// start script).
#include <QString>

namespace eklo::study {

inline constexpr const char *STUDY_HOME_ENV = "EKLO_STUDY_HOME";

// The folder; not created here.
QString study_home();
// A file inside it.
QString study_home_file(const QString &name);

// The folder an installed study program ships its data in: the program's own folder (the
// installation has no separate resource folder).
QString installed_resource_folder();
// A data file of the study program: the one the installation ships as ".eklo/<name>" in its
// resource folder when there is one, else the study folder's (the folder created). A file missing
// from the installation is never made there.
QString study_data_file(const QString &name, const QString &resource_folder = installed_resource_folder());

} // namespace eklo::study
