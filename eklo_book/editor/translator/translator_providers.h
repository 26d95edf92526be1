#pragma once
// Providers that send book text to outside services over HTTPS and hand back validated results:
// DeepL (machine translation of prose spans), EditorAgent (an OpenAI-compatible chat endpoint,
// with the editorial operations every agent shares) and GeminiAgent (the Gemini API).
#include "eklo_book/editor/translator/json_record.h"
#include "eklo_book/editor/translator/proofread_run.h"
#include "eklo_book/editor/translator/translator_auto.h"
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_terms.h"

#include <QJsonArray>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace eklo::core::http {
class Session;
}

namespace eklo::book::translator {

class Cancelled : public core::CancelledError {
public:
    Cancelled() : core::CancelledError(QString()) {}
    const char *kind() const noexcept override { return "Cancelled"; }
};

class ProtectedTranslationError : public core::ValueError {
public:
    ProtectedTranslationError(QString source, QString candidate, QStringList issues);
    const char *kind() const noexcept override { return "ProtectedTranslationError"; }
    QString source, candidate;
    QStringList issues;
};

QString image_base64(const QString &path);

// A provider's open connections: one HTTP session for each thread that sends through it, so the
// requests of a run keep their connection to the service; they close with the provider. A copy
// starts with none of its own.
class ConnectionCache {
public:
    ConnectionCache();
    ~ConnectionCache();
    ConnectionCache(const ConnectionCache &);
    ConnectionCache &operator=(const ConnectionCache &);
    core::http::Session &session(const QString &ca_bundle) const;

private:
    struct Sessions;
    std::unique_ptr<Sessions> sessions_;
};

// The hooks a provider's user may set; a missing one does nothing.
struct ProviderHooks {
    std::function<void()> request_pacer;
    std::function<void(const QVariantMap &)> report; // {"http_status": n} or {"usage": {...}}
    std::optional<QList<JsonRecord>> corrections;
    // Where back-off waits go; true when the stop event was set. Tests replace it.
    std::function<bool(const StopEvent &, double)> wait = [](const StopEvent &stop, double s) { return stop.wait(s); };
    QString ca_bundle;                  // trusted roots instead of the system's (certificates stay verified)
    std::optional<double> read_timeout; // instead of the service's read time-out
    ConnectionCache connections;
};

class DeepL {
public:
    // ValueError "Enter a DeepL API key in Translator settings." for a blank key. The two plan
    // bases are settings (EKLO_DEEPL_FREE_URL, EKLO_DEEPL_PRO_URL) with the service's defaults.
    explicit DeepL(const QString &key, std::shared_ptr<StopEvent> stop = {});
    QJsonValue request(const QByteArray &method, const QString &path,
                       const std::optional<QString> &payload = std::nullopt);
    QJsonValue usage();
    std::optional<QString> glossary(const QList<TermPair> &pairs);
    QPair<QString, qint64> translate(const QString &text, const QString &context = {},
                                     const std::optional<QString> &glossary_id = {}, const MemoryMatcher &memory = {});

    QString key, base;
    std::shared_ptr<StopEvent> stop;
    ProviderHooks hooks;
    QList<TermPair> term_pairs;
    // A batch asks the service for its usage once: every later usage() repeats the first answer.
    bool usage_once = false;

private:
    std::optional<QJsonValue> first_usage_;
};

class EditorAgent {
public:
    // ValueError "Configure the agent HTTPS endpoint, API key and model first." unless the
    // endpoint is HTTPS and key and model are set.
    EditorAgent(const QString &endpoint, const QString &key, const QString &model);
    virtual ~EditorAgent() = default;

    virtual QString call(const QString &instruction, const QString &data_json, const QString &image = {});
    QJsonArray call_json(const QString &instruction, const QString &data_json,
                         std::optional<int> expected_count = std::nullopt, const QString &image = {},
                         bool allow_empty = false);
    QString translate(const QString &source, const QList<TermPair> &terms, const MemoryMatcher &memory = {});
    QString edit(const QString &source, const QString &draft, const QList<TermPair> &terms,
                 const QString &source_language = QStringLiteral("ru"));
    QList<JsonRecord> terms(const QString &source, const QString &draft, const QList<TermPair> &terms);
    // One proofreading run of the page text over this agent's call_json.
    ProofreadResult proofread(const QString &text, const QString &language = QStringLiteral("ru"),
                              const QString &mode = QStringLiteral("Proofread"), const ProofreadOptions &options = {});

    QString endpoint, key, model;
    ProviderHooks hooks;

protected:
    EditorAgent() = default;
    QString hints_json() const;
    void report_status(int status) const;
};

class GeminiAgent : public EditorAgent {
public:
    // The API base is the setting EKLO_GEMINI_URL with the service's default ("/v1beta").
    explicit GeminiAgent(const QString &key, const QString &model = QStringLiteral("gemini-3.5-flash-lite"),
                         std::shared_ptr<StopEvent> stop = {});
    QString call(const QString &instruction, const QString &data_json, const QString &image = {}) override;
    std::shared_ptr<StopEvent> stop;
};

// The JSON text of the pairs as arrays of two strings, non-ASCII kept.
QString terms_json(const QList<TermPair> &terms);

} // namespace eklo::book::translator
