#pragma once
// The local engine client: KataGo (or any engine taking its command line and commands) as a child
// process, spoken to in GTP over its pipes. A reader thread queues the engine's output lines;
// commands carry ids, so a reply that comes after its command gave up is skipped later by its id.
//
// One thread drives an engine at a time (the analyses read the queue without the command lock).
#include "eklo_core/concurrency/streaming_child_process.h"
#include "eklo_problems/katago_gtp/analysis_reader.h"
#include "eklo_problems/katago_gtp/engine_interface.h"

#include <QString>

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

namespace eklo::problems::katago {

class KataGoEngine : public EngineInterface {
public:
    // Relative paths are taken against `working_folder` (empty: the current folder), which is also
    // the child's working folder and where the network file is looked for.
    KataGoEngine(QString engine_path, QString config_path, bool echo_raw_output = false, QString working_folder = {});
    ~KataGoEngine() override;
    KataGoEngine(const KataGoEngine &) = delete;
    KataGoEngine &operator=(const KataGoEngine &) = delete;

    // FileNotFoundError for a missing executable, configuration or network file; OSError when the
    // child cannot be started; TimeoutError when it does not answer its first command within
    // start_timeout_seconds, RuntimeError when it ends before it answers (it is stopped then). The
    // last two end with the engine's last output lines, which say why (a program that is no
    // engine, a bad option, a network it cannot load).
    void start() override;
    void close() noexcept override;
    // RuntimeError "Engine not running" before a start or after the child ended; OSError when the
    // command cannot be written.
    QStringList send_cmd(const QString &cmd, bool wait = true, double timeout_seconds = 3.0) override;
    void new_game() override;
    void play(const QString &color, int x, int y) override;
    // None for a pass, a resignation or an empty answer; RuntimeError for an answer that is no
    // point of the board and, with the engine's own text, for a refusal ("?"); TimeoutError when no
    // answer came within genmove_timeout_seconds; RuntimeError when the engine ended meanwhile.
    std::optional<go::Point> genmove(const QString &color) override;
    QStringList showboard() override;
    void set_max_visits(std::optional<int> visits) override;
    // Clamps each side to 2..19. A rectangle the engine refuses falls back to the square of the
    // larger side.
    void configure_board(int width, int height) override;
    std::pair<QString, QString> coord_token_pair(int x, int y) const override;
    std::vector<CandidateTriple> analyze(const QString &color, int num_moves = 5, int visits = 100) override;
    std::vector<CandidateRecord> analyze_detailed(const QString &color, int visits = 1000, int max_moves = 10,
                                                  double hard_timeout = 3.0,
                                                  const QStringList &allow_moves = {}) override;
    int board_width() const override { return board_width_; }
    int board_height() const override { return board_height_; }
    bool alive() override { return running(); }
    void interrupt() noexcept override { process_.kill_now(); }

    // An engine that is not KataGo (GNU Go's "--mode gtp"): started with these arguments instead of
    // KataGo's, without a configuration or network file. Before start().
    void use_plain_gtp(QStringList arguments) { plain_arguments_ = std::move(arguments); }

    // Discards the queued output, up to and including an end-of-output mark.
    void flush_output();

    const QString &engine_path() const { return engine_path_; }
    const QString &config_path() const { return config_path_; }
    const QString &model_path() const { return model_path_; }
    std::optional<int> current_max_visits() const { return max_visits_; }
    qint64 pid() const { return process_.pid(); }
    bool is_running();

    // How long `close` lets the child end by itself after "quit" before killing it.
    std::chrono::milliseconds exit_grace{1000};
    // How long the engine may take to answer its first command (loading its network included).
    double start_timeout_seconds = 30.0;
    double genmove_timeout_seconds = 90.0;
    // The engine refused "kata-analyze" once ("?"): the analyses then return nothing at once.
    bool analysis_refused() const { return analysis_refused_; }

private:
    bool running();
    // The last lines of the engine's output that commands read, and what is still queued (all of
    // it when the child has `ended`), joined for a message; empty without any.
    QString last_output_text(bool ended);
    // False when nothing answered within the time.
    bool send_board_size(double timeout_seconds = 3.0);
    QString resolve(const QString &path) const;
    // The analysis exchange shared by both analyses; `done` says when enough came.
    template <typename Done>
    AnalysisCollector run_analysis(const QString &command, double hard_timeout, Done done);

    QString engine_path_;
    QString config_path_;
    QString model_path_;
    QString working_folder_;
    bool echo_;
    core::StreamingChildProcess process_;
    std::mutex command_lock_;
    int board_width_ = 19;
    int board_height_ = 19;
    int counter_ = 0;
    std::optional<int> max_visits_;
    std::optional<QStringList> plain_arguments_;
    bool analysis_refused_ = false;
    std::deque<QString> last_output_;
};

} // namespace eklo::problems::katago
