#pragma once
// Problems of the unified problem database frozen for one problem book: the texts of the book's
// primary, source and second languages, and empty primary texts filled by machine translation in
// memory (the problem database is never written).
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_problems/ingest/problem_record.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace eklo::problems {
class UnifiedProblemsRepository;
}

namespace eklo::book::problem_book {

// Whatever serves one problem's full record: the repository's get_problem, or a record in hand.
using ProblemLookup = std::function<std::optional<problems::ProblemRecord>(qint64 problem_id)>;

struct LanguageTexts {
    QString title, question, hint, explanation;
};

// The entry of `texts` in the language ("cn" and "zh" name one language: the other spelling serves
// when the exact one is missing); with `fallback`, else the "en" entry, else the first.
LanguageTexts text_for_language(const problems::ProblemRecord &row, const QString &language, bool fallback);

// In the order of the ids. core::KeyError "Problem #{id} was not found." for a missing problem.
std::vector<ProblemSnapshot> snapshots_from_repository(const ProblemLookup &lookup, const QList<qint64> &problem_ids,
                                                       const QString &language = QStringLiteral("en"),
                                                       const std::optional<QString> &source_language = std::nullopt,
                                                       const std::optional<QString> &secondary_language = std::nullopt);

// The same over the unified problem repository's get_problem.
std::vector<ProblemSnapshot> snapshots_from_repository(problems::UnifiedProblemsRepository &repository,
                                                       const QList<qint64> &problem_ids,
                                                       const QString &language = QStringLiteral("en"),
                                                       const std::optional<QString> &source_language = std::nullopt,
                                                       const std::optional<QString> &secondary_language = std::nullopt);

// A machine translator for one pair of languages: a batch call when it has one, else one call per text.
class TextTranslator {
public:
    virtual ~TextTranslator() = default;
    virtual bool has_batch() const { return false; }
    // The translations in request order; nullopt when the service gave no result.
    virtual std::optional<QStringList> translate_batch(const QStringList &texts) {
        (void)texts;
        return std::nullopt;
    }
    virtual QString translate(const QString &text) = 0;
};
using TranslatorFactory =
    std::function<std::unique_ptr<TextTranslator>(const QString &source_language, const QString &target_language)>;

inline constexpr int TRANSLATION_CHUNK = 40;

// Fills each blank primary field from the trimmed source-language field; the distinct texts go to
// one translator in chunks of 40. Returns the number of fields set; the snapshots change only once
// every chunk succeeded. core::RuntimeError "The translation service returned an incomplete
// result." for a chunk answered short; without a factory, the missing-client error.
int machine_translate_missing_problem_texts(std::vector<ProblemSnapshot> &problems, const QString &source_language,
                                            const QString &target_language,
                                            const TranslatorFactory &translator_factory = {});

} // namespace eklo::book::problem_book
