#pragma once
// Whole translation runs against loopback fakes of the services, on a bookshelf that a test puts
// on SQLite or on a PostgreSQL schema.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/translator_run.h"
#include "eklo_core/testing/http_test_server.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <mutex>

namespace eklo::book::testing {

inline const char *const RUN_KEY = "run-secret-key-5521";

// DeepL, Gemini and a chat endpoint on one HTTPS server. Fragment requests are counted across
// the three; request number `fail_at` (from 1) gets `fail_status`.
class ServiceFake {
public:
    ServiceFake();
    eklo::testing::HttpTestServer server{true};
    std::mutex mutex;
    int translations = 0, edits = 0, glossary_checks = 0, glossaries_made = 0, usage_reads = 0;
    int fail_at = 0, fail_status = 403;
    std::string retry_after;
    int glossary_status = 200;
    bool garbage = false; // fragment answers that are not JSON
    bool tamper = false;  // fragment answers with a number the source lacks
    QJsonObject usage{{"character_count", 0}, {"character_limit", 1000000}};
    std::vector<std::string> bodies;
    // Run by the fake before it answers fragment request n (tests pause here).
    std::function<void(int)> on_translation;
};

// The host of window-free runs: the real repository over the active profile, the draft store in a
// folder of its own, scripted answers.
class TestRunHost : public translator::RunHost {
public:
    TestRunHost(const QString &sessions_dir, qint64 book, ServiceFake &fake);
    qint64 book = 0;
    QStringList statuses, errors, questions;
    bool answer = true;
    QList<double> waits;
    qint64 book_id() const override { return book; }
    void set_status(const QString &text) override { statuses << text; }
    void show_error(const QString &title, const QString &text) override { errors << title + ": " + text; }
    bool ask_yes_no(const QString &, const QString &text) override {
        questions << text;
        return answer;
    }
    // Page numbers the scope holds; empty: every page.
    QList<int> scope_pages;
    // Runs before the terms are refreshed in a run's preparation (a failure planted there).
    std::function<void()> before_terms;
    void refresh_terms() override {
        if (before_terms) before_terms();
        RunHost::refresh_terms();
    }
    QList<translator::TranslationUnit> selected_units() const override;
    QList<translator::RunEvent> drained;
    QStringList kinds();
    QString last(const QString &kind);
};

// A shelf with three Russian pages to translate (1, 5 and 7: one, two and one blocks).
struct RunShelf {
    std::function<ConnectionPtr()> connect;
    QString schema;
    qint64 book = 7;
};
void add_run_page(const RunShelf &shelf, int number, const QString &ru);

void check_failure_at_each_request(const RunShelf &shelf, TemporaryDataHome &home);

} // namespace eklo::book::testing
