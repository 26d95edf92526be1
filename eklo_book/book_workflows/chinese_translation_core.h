#pragma once
// What the Chinese book's pipeline and its automatic job share: the glossary of Go terms given to
// the agents, the prompts and payloads for translating cleaned pages into English and Ukrainian
// and for editing translations, the reading of the agents' answers, the structural checks of a
// translation against its Chinese, and the batches with one single-page retry for each rejected
// page. The checks count and compare tokens and lines; the prompts carry meaning and style.
#include "eklo_core/ordered_json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace eklo::book::translator {
class EditorAgent;
}

namespace eklo::book::workflows {

inline constexpr const char *PROMPT_REVISION = "zh-joseki-4";
inline constexpr const char *EDIT_REVISION = "zh-edit-1";
const QStringList &TARGETS(); // "en", "uk"

const QString &INSTRUCTION();
const QString &EDIT_INSTRUCTION();

// One page of a batch; `en` and `uk` only in edit items.
struct PageItem {
    QString id; // "p" and the page number padded to four digits
    int page = 0;
    QString cn, en, uk;
    static QString page_id(int page);
    static PageItem of(int page, const QString &cn);
    QString text(const QString &language) const;
};

struct GlossaryEntry {
    QString cn, en, uk, avoid_en, avoid_uk, note;
    // "cn", "en", "uk", "avoid_en", "avoid_uk", "note", the empty ones left out.
    core::OrderedJson to_json() const;
    bool operator==(const GlossaryEntry &) const = default;
};

// Language to text, or language to messages, in the order the languages were asked for.
using Texts = QList<QPair<QString, QString>>;
using Issues = QList<QPair<QString, QStringList>>;
QString text_of(const Texts &texts, const QString &language);

// One page of a batch's result: the kept answer (absent when none) and its non-empty messages.
struct PageResult {
    std::optional<Texts> text;
    Issues issues;
};
// Page id to result; an unanswered translated page is absent.
using BatchResult = QMap<QString, PageResult>;

struct Request {
    QString instruction;
    core::OrderedJson payload;
    QString payload_text() const;
};

// The thesaurus cards with English and Ukrainian terms, by their Chinese forms (a form whose
// cards disagree is left out), then the enabled CN → EN and CN → UK correction rules (of this
// book or of every book with `namespace_`; every rule without).
QList<GlossaryEntry> load_glossary(const QString &thesaurus, const std::optional<QString> &corrections = std::nullopt,
                                   const std::optional<QString> &namespace_ = std::nullopt);
// The entries found in the text, a form inside a longer one found there not counted, ordered by
// their first occurrence.
QList<GlossaryEntry> glossary_hits(const QString &text, const QList<GlossaryEntry> &entries);

// `retry_issues`: one problem object on a retry.
Request translation_request(const QList<PageItem> &pages, const QList<GlossaryEntry> &glossary,
                            const std::optional<core::OrderedJson> &retry_issues = std::nullopt);
Request edit_request(const QList<PageItem> &pages, const QList<GlossaryEntry> &glossary,
                     const QStringList &languages = {QStringLiteral("uk")},
                     const std::optional<core::OrderedJson> &retry_issues = std::nullopt);
// Page id to the answer's texts; ValueError "Translator answer has no pages object" (for edits
// "Editor answer has no pages object") and the answer reader's content errors.
QMap<QString, Texts> parse_response(const QString &raw, const QList<PageItem> &pages);
QMap<QString, Texts> parse_edit_response(const QString &raw, const QList<PageItem> &pages,
                                         const QStringList &languages = {QStringLiteral("uk")});

// The structural messages of a translation; empty when it passes.
QStringList check_translation(const QString &source, const QString &target, const QString &language);

// The batch operations; the pipeline and the automatic job run them.
class TranslationBatches {
    friend class TranslationBatchesTestPeer;
    friend class ChinesePipeline;
    friend class ChineseBatchRunner;

    // At most `size` items and `max_chars` characters of Chinese a batch; a longer item alone.
    static QList<QList<PageItem>> batches(const QList<PageItem> &pages, int size, int max_chars);
    // One request for the batch, then one for each rejected page; answers with problems are kept.
    static BatchResult translate_batch(translator::EditorAgent &agent, const QList<PageItem> &batch,
                                       const QList<GlossaryEntry> &glossary);
    // Only edits that pass in every edited language get a text.
    static BatchResult edit_batch(translator::EditorAgent &agent, const QList<PageItem> &batch,
                                  const QList<GlossaryEntry> &glossary,
                                  const QStringList &languages = {QStringLiteral("uk")});
};

} // namespace eklo::book::workflows
