#pragma once
// The language-model batch: diagram crops sent one at a time to a vision-language model
// (OpenRouter, the NVIDIA model service or the signed-in Codex agent), each answer checked on the
// detected grid and against the local stone recogniser, written as SGF and, at the end, put into
// the book through the same update as the classic batch. One diagram's failure is counted and
// logged; a rejected answer never replaces the stored SGF.
#include "eklo_book/editor/recognition/recognition_book_update.h"
#include "eklo_book/editor/recognition/recognition_context.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/recognition/recognition_profiles.h"
#include "eklo_recognition/diagram_to_sgf.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace eklo::book {

inline const QString CODEX_FALLBACK_RECOGNITION_MODEL = QStringLiteral("gpt-5.4");

struct LlmBatchOptions {
    bool link_answers_to_tasks = false;
    bool save_sgf_files = true;
    bool save_to_book_db = true;
    QString model; // empty: the provider's default
    QString provider = QStringLiteral("openrouter");
    bool fallback_to_full = false;
    QString recognition_profile;
    std::optional<QString> recognition_content_mode;
    std::optional<QSize> diagram_size;
    QString static_position_mode = QStringLiteral("profile");
};

// "codex", "nvidia" or "openrouter" (anything else).
QString llm_provider_of(const QString &provider);
// "LLM Recognition (Codex subscription)", "LLM Recognition (NVIDIA NIM)", "LLM Recognition (OpenRouter)".
QString llm_progress_title(const QString &provider);
// (model, fallback model) the provider is created with.
std::pair<QString, QString> llm_models_for(const QString &provider, const QString &model, bool fallback_to_full);
// The provider's recogniser; for Codex the agent's sign-in is checked (RuntimeError when it fails).
std::shared_ptr<recognition::DiagramRecognizer> create_llm_recognizer(const QString &provider, const QString &model,
                                                                      const QString &fallback_model);

// One remote call's end as the batch sees it.
struct LlmCallWait {
    std::function<bool()> done; // true once answered, stopped or past the limit
};

// What the batch uses of the editor window.
struct LlmBatchHost {
    std::optional<qint64> book_id;
    QString output_dir;
    QString recognition_data_dir; // the package's data folder (profiles), empty: the user's
    RecognitionContextHost context;
    RecognitionBookTarget book_target;
    // The progress window for (diagram count, log path, title); without one the batch runs unseen.
    std::function<BatchProgress(int total, const QString &log_path, const QString &title)> create_progress;
    // The window's question for the static-position policy "ask".
    std::function<bool(const QString &title, const QString &text)> ask_yes_no;
    // (provider, model, fallback model) -> recogniser; create_llm_recognizer unless set.
    std::function<std::shared_ptr<recognition::DiagramRecognizer>(const QString &, const QString &, const QString &)>
        create_recognizer;
    // Waits until `done` holds while the window stays live: a nested event loop polled every 100 ms
    // unless set (tests wait on their fake's worker directly).
    std::function<void(const std::function<bool()> &done)> wait;
    // Monotonic seconds for the call limits; a steady clock unless set.
    std::function<double()> monotonic;
    // Local time of the log lines and the log file's stamp; the clock unless set.
    std::function<QDateTime()> now;
    std::function<void()> refresh_page;
};

struct LlmBatchResult {
    int recognized = 0;
    int errors = 0;
    QString output_dir;
    QString log_path;
    bool cancelled = false;
    RecognitionBookUpdate book;
    int files_saved = 0;
    int guessed = 0; // of the recognised: placed where the edges found did not show ("placement guessed")
};

// Profile and size errors reach the caller before any window opens; everything after is counted.
LlmBatchResult _batch_recognize_diagrams_with_llm(QList<RecognitionItem> &diagrams, const LlmBatchOptions &options,
                                                  LlmBatchHost &host);

// The checks of the full analysis that stand alone.
// First-move colour "b"/"black" or "w"/"white": numbered moves alternate from it.
void apply_profile_move_order(QJsonObject &diagram, const QVariantMap &settings);
// Corner boards only: ValueError when more than 72 % of the fragment's points are taken.
void validate_llm_density(const QJsonObject &diagram, const QVariantMap &settings);

} // namespace eklo::book
