#pragma once
// The settings file the engine is started with ("-config C"): "key = value" lines, "#" comments.
//   gnugo_path        the GNU Go program that plays ("/usr/games/gnugo"; "none": no GNU Go, every
//                     command the script does not answer gets a bare "=")
//   gnugo_level       GNU Go's --level (1)
//   gnugo_seed        GNU Go's --seed (1), so its replies repeat exactly
//   visits_per_report visits the best candidate gains per analysis report (50)
//   script            a file of scripted replies (scripted_replies.h), relative to this file
//   command_log       a file that gets every command received, id taken off, one a line
//   analysis_script   the analysis mode's script of replies (analysis_mode.h), relative to this file
#include <QString>

namespace eklo::gtp_engine {

struct StandInConfig {
    QString gnugo_path = "/usr/games/gnugo";
    int gnugo_level = 1;
    int gnugo_seed = 1;
    int visits_per_report = 50;
    QString script_path;
    QString command_log_path;
    QString analysis_script_path;
};

// core::FileNotFoundError when the file is missing, core::ValueError for a line it cannot read.
StandInConfig read_stand_in_config(const QString &path);

} // namespace eklo::gtp_engine
