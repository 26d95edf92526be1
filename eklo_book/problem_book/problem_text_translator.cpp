/*
 * Provides the translator used when the caller brings no factory: it finds a DeepL key and wraps
 * the DeepL translate request as a TextTranslator. The key is looked up once, when the factory is
 * obtained, and is then handed to each translator the factory makes. Without a key that lookup
 * throws, before any request is sent.
 */
#include "eklo_book/problem_book/problem_text_translator.h"

#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::book::problem_book {

// Both Chinese spellings become "ZH"; other codes are only trimmed and upper-cased, so " de "
// gives "DE".
QString deepl_language(const QString &language) {
    const QString code = language.trimmed().toLower();
    if (code == u"cn" || code == u"zh") return QStringLiteral("ZH");
    return code.toUpper();
}

DeepLProblemTranslator::DeepLProblemTranslator(const QString &key, const QString &source_language,
                                               const QString &target_language)
    : client(key), source_lang(deepl_language(source_language)), target_lang(deepl_language(target_language)) {}

std::optional<QStringList> DeepLProblemTranslator::translate_batch(const QStringList &texts) {
    const QJsonObject body{{QStringLiteral("text"), QJsonArray::fromStringList(texts)},
                           {QStringLiteral("source_lang"), source_lang},
                           {QStringLiteral("target_lang"), target_lang}};
    const QJsonValue reply = client.request("POST", QStringLiteral("/v2/translate"),
                                            QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    const QJsonValue rows = reply.toObject().value(QStringLiteral("translations"));
    // A reply without a translations array becomes nullopt, which
    // machine_translate_missing_problem_texts reports as an incomplete result.
    if (!rows.isArray()) return std::nullopt;
    QStringList out;
    // A row without a text still adds an empty string, so the count and the positions stay in step
    // with the request.
    for (const QJsonValue &row : rows.toArray()) out << row.toObject().value(QStringLiteral("text")).toString();
    return out;
}

// Sends a batch of one. Anything but exactly one row gives an empty string instead of an error.
QString DeepLProblemTranslator::translate(const QString &text) {
    const std::optional<QStringList> one = translate_batch({text});
    return one && one->size() == 1 ? one->first() : QString();
}

TranslatorFactory default_translator_factory(const QString &key_file) {
    const QString file = key_file.isEmpty() ? translator::translation_sessions_dir() + QStringLiteral("/api_keys.dpapi")
                                            : key_file;
    QMap<QString, QString> stored;
    try {
        // If loading throws, the assignment does not happen and the map stays empty for
        // provider_key.
        stored = translator::SecretStore(file).load();
    } catch (const core::Error &) {
        // Keys that cannot be unlocked count as none; the environment may still hold one.
    }
    const QString key = translator::provider_key(stored, QStringLiteral("deepl")).trimmed();
    if (key.isEmpty())
        throw core::RuntimeError(
            QStringLiteral("Automatic translation requires the machine translation client library: no DeepL API key "
                           "(\"deepl\" in the translator's keys or DEEPL_API_KEY)."));
    // The key is captured by value because the factory outlives this function's locals.
    return [key](const QString &source, const QString &target) {
        return std::make_unique<DeepLProblemTranslator>(key, source, target);
    };
}

} // namespace eklo::book::problem_book
