/*
 * Serves interface texts by key in the current language and keeps the language choice in a JSON
 * file of the study folder. Lookups, reads and changes of the language pass through ensure_loaded,
 * which reads the file once for the process; set_language then changes the current code and writes
 * the file back. The loaded flag and the current code are the state they share.
 */
#include "eklo_study/localization/localization.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_study/utils/study_home.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.localization"));
    return logger;
}

using Table = QHash<QString, QString>;

// An unknown code gets the English table, since current_language is public and can be set without
// a check. The English table exists as long as there is at least one translation entry.
const Table &table_of(const QString &code) {
    const auto &tables = Localization::TRANSLATIONS();
    const auto found = tables.constFind(code);
    return found != tables.constEnd() ? *found : *tables.constFind(QStringLiteral("en"));
}

bool loaded = false;

} // namespace

const QList<std::pair<QString, QString>> Localization::SUPPORTED_LANGUAGES = {
    {QStringLiteral("en"), QStringLiteral("English")},
    {QStringLiteral("uk"), QString::fromUtf16(u"Українська")},
};

QString Localization::current_language = QStringLiteral("en");

const QHash<QString, QHash<QString, QString>> &Localization::TRANSLATIONS() {
    // Built on the first call and then shared. Both languages are filled from the same entry, so
    // their key sets match; of two entries with one key the later would win.
    static const auto tables = [] {
        QHash<QString, Table> result;
        for (const auto &entry : translation_entries()) {
            const QString key = QString::fromLatin1(entry.key);
            result[QStringLiteral("en")].insert(key, QString::fromUtf16(entry.english));
            result[QStringLiteral("uk")].insert(key, QString::fromUtf16(entry.ukrainian));
        }
        return result;
    }();
    return tables;
}

QString Localization::language_file_path() { return study_home_file(QStringLiteral("language_config.json")); }

bool Localization::is_supported(const QString &code) {
    for (const auto &language : SUPPORTED_LANGUAGES)
        if (language.first == code) return true;
    return false;
}

void Localization::ensure_loaded() {
    if (loaded) return;
    // Set before the read, so a missing or damaged file is tried once and not again at each
    // lookup.
    loaded = true;
    load_language_preference();
}

void Localization::set_language(const QString &code) {
    // Must come first: a load after the change would put the saved code over the one chosen here.
    ensure_loaded();
    if (!is_supported(code)) return;
    current_language = code;
    _save_language_preference();
}

QString Localization::get_language() {
    ensure_loaded();
    return current_language;
}

QString Localization::get(const QString &key, const QString &fallback) {
    ensure_loaded();
    const Table &table = table_of(current_language);
    const auto found = table.constFind(key);
    if (found != table.constEnd()) return *found;
    return fallback.isEmpty() ? key : fallback;
}

// A failed write is only logged, so the new language still holds in this process.
void Localization::_save_language_preference() {
    try {
        QString text = QStringLiteral("{\n  \"language\": ");
        core::append_json_string(text, current_language);
        text += QStringLiteral("\n}");
        core::write_file_atomic(language_file_path(), text.toUtf8());
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not save language preference: %1").arg(QString::fromUtf8(e.what())));
    }
}

void Localization::load_language_preference() {
    // A direct call counts as the load too, so ensure_loaded does not read the file again over a
    // language set afterwards.
    loaded = true;
    const QString path = language_file_path();
    if (!QFile::exists(path)) return;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw core::OSError(file.errorString());
        QJsonParseError error;
        const auto document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError) throw core::ValueError(error.errorString());
        if (!document.isObject()) throw core::ValueError(QStringLiteral("not a JSON object"));
        // A missing or non-string value reads as "en", so {"language": 5} selects English, while
        // an unsupported code such as "de" leaves the current language alone.
        const QString code = document.object().value(QStringLiteral("language")).toString(QStringLiteral("en"));
        if (is_supported(code)) current_language = code;
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not load language preference: %1").arg(QString::fromUtf8(e.what())));
    }
}

QString tr(const QString &key, const QString &fallback) { return Localization::get(key, fallback); }

} // namespace eklo::study
