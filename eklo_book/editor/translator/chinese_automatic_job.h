#pragma once
// The automatic job of a Chinese book: its pages translated into English and Ukrainian in batches
// without the translator's drafts, each page that passes the checks written into the book at once
// (its cleaned Chinese, both translations and the contents names they carry) after a JSON-lines
// backup of the rows it replaces; a failing page kept for review in "@zh_pages". An optional
// editing phase polishes translations that pass the checks, recorded in "@zh_edits". The same
// driver runs it or the headless job: same record, events, stop and lease.
#include "eklo_book/book_workflows/chinese_book_translation.h"
#include "eklo_book/editor/translator/automatic_translation_job.h"

namespace eklo::book::translator {

// Page texts in "cn" and none in "ru".
bool is_chinese_book(TranslationRepository &repository);

class ChineseAutomaticJob {
public:
    static const QStringList &ENGINES();
    inline static const QString PAGES_KEY = QStringLiteral("@zh_pages");
    inline static const QString EDITS_KEY = QStringLiteral("@zh_edits");
    inline static const QString DEFAULT_AGENT_MODEL = QStringLiteral("anthropic/claude-sonnet-5");
    inline static const QString pair = QStringLiteral("CN → EN + UK");

    // Reads nothing from the book. Without `db`, the book's database through the repository.
    ChineseAutomaticJob(std::unique_ptr<TranslationRepository> repository, const QString &config_file,
                        std::optional<workflows::BookDatabase> db = std::nullopt);
    virtual ~ChineseAutomaticJob();
    ChineseAutomaticJob(const ChineseAutomaticJob &) = delete;
    ChineseAutomaticJob &operator=(const ChineseAutomaticJob &) = delete;

    std::unique_ptr<TranslationRepository> repo;
    TranslationRepository &full_repo() const { return *repo; }
    std::optional<workflows::BookDatabase> db;
    QString config_file;
    std::shared_ptr<DraftStore> store;
    JsonRecord options;
    QString secrets_path;
    EventQueue events;
    std::shared_ptr<StopEvent> stop = std::make_shared<StopEvent>();
    bool busy = false;
    Value<QString> status;
    std::unique_ptr<GeminiJournal> journal;
    std::unique_ptr<GeminiJournal> lease;
    QString backup_path;
    QMap<QString, QString> keys;
    std::function<void()> request_pacer;
    // Copied into every agent built here (trusted roots, where waits go).
    ProviderHooks client_hooks;
    CliAgentOptions cli_options;
    // Seconds since the epoch; tests move it.
    std::function<double()> clock;

    void run();
    JsonRecord state() const;
    void update(const JsonRecord &values);
    void load_keys();
    void refresh_terms() {}
    JsonRecord pages() const;
    JsonRecord edits() const;
    QList<int> review_pages() const;
    // Every page in review is taken up again by the next run.
    void retry_review();
    // The agent of the translation phase, or of the editing phase; ValueError for an engine that
    // cannot work on Chinese.
    std::shared_ptr<EditorAgent> client(bool editing);

protected:
    // The agent of a usable engine.
    virtual std::shared_ptr<EditorAgent> make_client(const QString &engine, bool editing);

private:
    void translation_phase(const QList<workflows::GlossaryEntry> &glossary);
    void editing_phase(const QList<workflows::GlossaryEntry> &glossary);
    qint64 book_id() const;
};

} // namespace eklo::book::translator
