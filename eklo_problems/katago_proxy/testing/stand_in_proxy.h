/*
 * Runs a proxy as a child process for as long as the object lives and hands out clients aimed at
 * its port. The constructor writes the scripts, starts the process and blocks until its first
 * output line tells the port, so a constructed object has a port to connect to.
 */
#pragma once
// The stand-in proxy started on a free loopback port, in front of the stand-in engine of a
// StandInFolder (GNU Go behind it), with an optional script of its own.
#include "eklo_core/concurrency/streaming_child_process.h"
#include "eklo_core/errors.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"
#include "eklo_problems/katago_proxy/katago_proxy_engine.h"

#include <memory>

namespace eklo::problems::katago::testing {

inline const char STAND_IN_PROXY[] = EKLO_GTP_PROXY_PATH;

class StandInProxy {
public:
    explicit StandInProxy(const QString &proxy_script = {}, const QString &engine_script = {})
        : folder_(engine_script) {
        QStringList arguments{"-port",   "0",
                              "-engine", STAND_IN_ENGINE,
                              "-model",  folder_.path() + "/katanetwork.gz",
                              "-config", folder_.path() + "/gtp.cfg"};
        // The script must be on disk before the process starts, since only its path is passed.
        if (!proxy_script.isEmpty()) {
            folder_.write("proxy_script.txt", proxy_script.toUtf8());
            arguments << "-script" << folder_.path() + "/proxy_script.txt";
        }
        core::StreamingProcessOptions options;
        options.working_directory = folder_.path();
        process_.start(STAND_IN_PROXY, arguments, options);
        const auto first = process_.read_line(core::StreamingChildProcess::Clock::now() + std::chrono::seconds(20));
        const qsizetype colon = first.line.lastIndexOf(':');
        // A first line ending in ":40123" gives 40123; no colon or no number after it gives 0,
        // which throws below with the line received.
        port_ = colon < 0 ? 0 : first.line.mid(colon + 1).toInt();
        if (port_ <= 0) throw core::RuntimeError("The stand-in proxy did not start: " + first.line);
    }
    ~StandInProxy() { process_.stop(std::chrono::milliseconds(0)); }

    int port() const { return port_; }
    const StandInFolder &folder() const { return folder_; }
    // The client comes back unconnected; the caller calls start() on it.
    std::unique_ptr<KataGoProxyEngine> engine() const {
        return std::make_unique<KataGoProxyEngine>("127.0.0.1", port_);
    }

private:
    // Declared before process_, so it is built first and destroyed last, after the process using
    // its files.
    StandInFolder folder_;
    core::StreamingChildProcess process_;
    int port_ = 0;
};

} // namespace eklo::problems::katago::testing
