#pragma once
// The default machine translator of problem books: DeepL's translation endpoint through the
// translator's DeepL provider, many texts per request (one request per chunk), with the key the
// translator keeps ("deepl" in its key file) or DEEPL_API_KEY.
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/problem_book/problem_snapshots.h"

namespace eklo::book::problem_book {

class DeepLProblemTranslator : public TextTranslator {
public:
    // ValueError of the provider for a blank key.
    DeepLProblemTranslator(const QString &key, const QString &source_language, const QString &target_language);
    bool has_batch() const override { return true; }
    std::optional<QStringList> translate_batch(const QStringList &texts) override;
    QString translate(const QString &text) override;

    translator::DeepL client; // its base and hooks can be pointed elsewhere (tests)
    QString source_lang, target_lang;
};

// DeepL's code of a language: upper case, "cn" and "zh" as "ZH".
QString deepl_language(const QString &language);

// The stored "deepl" key of the key file (the translator's "api_keys.dpapi" when none is given), else
// DEEPL_API_KEY. RuntimeError "Automatic translation requires the machine translation client
// library: no DeepL API key ("deepl" in the translator's keys or DEEPL_API_KEY)." when there is none.
TranslatorFactory default_translator_factory(const QString &key_file = {});

} // namespace eklo::book::problem_book
