#pragma once
// GNU Go as a GTP child ("--mode gtp"), one command at a time.
#include "eklo_core/concurrency/child_process.h"

#include <QString>
#include <QStringList>

namespace eklo::gtp_engine {

struct GtpAnswer {
    bool ok = false;  // "=" rather than "?"
    QString text;     // the status line after its status character and id, trimmed
    QStringList more; // the lines after the status line
};

class GnuGoPlayer {
public:
    // core::FileNotFoundError / core::OSError when GNU Go cannot be started.
    void start(const QString &program, int level, int seed);
    // The answer to one command; a GNU Go that ends or stays silent for two minutes gives a "?"
    // answer.
    GtpAnswer command(const QString &command);
    void quit();

private:
    GtpAnswer read_answer(int id);
    bool next_line(QString &line);

    core::ChildProcess child_;
    QStringList pending_;
    int counter_ = 0;
};

} // namespace eklo::gtp_engine
