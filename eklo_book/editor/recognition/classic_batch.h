#pragma once
// The classic batch: diagram crops recognised one by one in the worker process, each result
// written as SGF with its review draft, put into the book, and logged to a plain-text file; the
// stone diameter the recognisers measure is learnt into the active profile.
#include "eklo_book/editor/recognition/recognition_book_update.h"
#include "eklo_book/editor/recognition/recognition_context.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/recognition/recognition_profiles.h"
#include "eklo_book/editor/recognition/recognition_worker_client.h"
#include "eklo_book/editor/recognition/recognized_sgf.h"
#include "eklo_book/editor/recognition/unread_diagram.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace eklo::book {

// The editor setting `batch_recognition_timeout_sec`: 45 when missing, zero or unreadable, else
// limited to 10..45.
int batch_timeout_seconds(const QVariant &setting);

struct GridOriginConsensus {
    double h0 = 0;
    double v0 = 0;
    double cell_size = 0;
    int samples = 0;
};
// From the first 12 items for corner and side batches with a region size; nothing with fewer than
// 3 usable grids.
std::optional<GridOriginConsensus> grid_origin_consensus(const QList<RecognitionItem> &items,
                                                         const QVariantMap &first_settings);

// Why a stone diameter measured on a diagram cannot be the size of its stones: a printed stone is
// about as wide as the lines of its board are apart (from 0.6 of the closer spacing, rows or
// columns, to 1.25 of the wider one), so a size far outside that was measured on something else.
// Empty when the size fits the grid, or when the grid has too few lines to judge by.
QString stone_diameter_off_the_grid(double diameter_px, const recognition::GridInfo &grid);

// "book_recognition_{yyyyMMdd_HHmmss}.log"
QString batch_log_name(const QDateTime &start);

struct ClassicBatchOptions {
    bool interactive_profile = false;
    bool link_answers_to_tasks = false;
    bool save_sgf_files = true;
    bool save_to_book_db = true;
    QString static_position_mode = QStringLiteral("profile");
    // Handed to _get_recognition_profile_settings (empty profile: the Lab's last settings).
    QString recognition_profile;
    std::optional<QString> recognition_content_mode;
    std::optional<QSize> diagram_size;
};

// What the batch uses of the editor window.
struct ClassicBatchHost {
    std::optional<qint64> book_id;
    QString output_dir;
    QVariant timeout_setting;     // `batch_recognition_timeout_sec`
    QString recognition_data_dir; // the package's data folder (profiles), empty: the user's
    // The book's knowledge of the items and the static-position policies; its book is `book_id`.
    RecognitionContextHost context;
    RecognitionBookTarget book_target;
    // Interactive batches: "recognize", "skip" or "cancel" for the item; the settings may be edited.
    std::function<QString(const RecognitionItem &, QVariantMap &settings)> quick_settings;
    std::function<bool(const QString &title, const QString &question)> ask_yes_no;
    // The progress window for (diagram count, log path); without one the batch runs unseen.
    std::function<BatchProgress(int total, const QString &log_path)> create_progress;
    std::function<void()> refresh_page;
    // The worker's program and folder; the batch sets position, limit, progress and log.
    WorkerRun worker;
    // In place of the clamped setting (tests).
    std::optional<double> time_limit_override;
};

struct ClassicBatchResult {
    int saved = 0;
    int failed = 0;
    int guessed = 0; // of the saved: placed where the edges found did not show ("placement guessed")
    QString output_dir;
    QString log_path;
    bool cancelled = false;
    RecognitionBookUpdate book;
    int files_saved = 0;
    QList<UnreadDiagram> unread; // the failed ones, in batch order
};

// Failures before the loop (profile settings, context, output folder) reach the caller; a
// diagram's failure is counted and logged, never fatal.
ClassicBatchResult _batch_recognize_diagrams_to_sgf(QList<RecognitionItem> &diagrams,
                                                    const ClassicBatchOptions &options, ClassicBatchHost &host);

} // namespace eklo::book
