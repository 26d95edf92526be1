#pragma once
// The study application's interface texts in English and Ukrainian, looked up by key, and the one
// language choice of the process, kept in "language_config.json" of the study folder.
//
// Switching the language updates no window by itself: the caller that switches rebuilds its
// controls. Inside a QObject an unqualified tr() is Qt's own, so callers write study::tr.
#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace eklo::study {

struct TranslationEntry {
    const char *key;
    const char16_t *english;
    const char16_t *ukrainian;
};
// Both languages' texts of every key, in table order.
const QList<TranslationEntry> &translation_entries();

class Localization {
public:
    Localization() = delete;

    // (code, name) in menu order.
    static const QList<std::pair<QString, QString>> SUPPORTED_LANGUAGES;
    static QString current_language;
    // Language code to its table of key and text.
    static const QHash<QString, QHash<QString, QString>> &TRANSLATIONS();

    static bool is_supported(const QString &code);
    // A supported code becomes current and is saved; any other is ignored.
    static void set_language(const QString &code);
    static QString get_language();
    // The key's text in the current language; a missing key gives the default when not empty,
    // else the key.
    static QString get(const QString &key, const QString &fallback = {});
    // Reads the language file (done once by itself before the first lookup); a damaged file logs a
    // warning and leaves the language as it is.
    static void load_language_preference();
    static QString language_file_path();

private:
    static void ensure_loaded();
    static void _save_language_preference();
};

QString tr(const QString &key, const QString &fallback = {});

} // namespace eklo::study
