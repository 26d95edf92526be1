/*
 * Turns a word from the review into a new term in two separate stores. The word is tidied first,
 * and that one form then serves both stores and the return value. The thesaurus is loaded whole,
 * searched, and saved whole only when a card was added. The database step runs whether or not the
 * thesaurus already knew the word, so either store can gain it alone.
 */
#include "eklo_book/text/move_review_terms.h"

#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/spellcheck.h"
#include "eklo_book/text/terminology.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(move_review_terms_log, "eklo.book.move_review")

namespace eklo::book {

namespace {

// Does nothing on another database engine. The form is looked up by its normalised text, so a
// spelling that normalises to a stored form adds no second entry.
void add_to_postgresql(const QString &word, const QString &language) {
    const ScopedTextConnection use = db_connection(false);
    if (!use.connection()->is_postgresql()) return;
    // Only the database rows use "zh"; the thesaurus step keeps "cn".
    const QString db_language = language == QStringLiteral("cn") ? QStringLiteral("zh") : language;
    const QString normalized = normalize_term(word);
    if (use->execute(QStringLiteral("SELECT 1 FROM terminology.forms WHERE language = %s AND normalized_text = %s "
                                    "LIMIT 1"),
                     {db_language, normalized})
            .fetchone())
        return;
    // The entry goes in first because the sense and the form both refer to the id it returns.
    const QVariant entry_id = (*use
                                    ->execute(QStringLiteral(
                                        "INSERT INTO terminology.entries (kind, status) VALUES ('term', 'draft') "
                                        "RETURNING entry_id"))
                                    .fetchone())[0];
    use->execute(QStringLiteral("INSERT INTO terminology.senses (entry_id, sense_number) VALUES (%s, 1)"), {entry_id});
    use->execute(QStringLiteral("INSERT INTO terminology.forms (entry_id, language, script, text, normalized_text, "
                                "is_preferred) VALUES (%s, %s, 'native', %s, %s, TRUE)"),
                 {entry_id, db_language, word, normalized});
}

} // namespace

QString add_terminology_word(const QString &source_word, const QString &language) {
    QString word = source_word.trimmed();
    // With the trim and the lower-casing, " Ko‑moku" typed with U+2011 becomes "ko-moku", so dash
    // variants do not make separate cards.
    for (const QChar dash : {QChar(0x2010), QChar(0x2011), QChar(0x2012), QChar(0x2013), QChar(0x2014)})
        word.replace(dash, u'-');
    if (!word.isEmpty()) word[0] = word[0].toLower();

    const QString path = THESAURUS_PATH();
    QList<thesaurus::ThesaurusEntry> entries = thesaurus::load_thesaurus(path);
    const bool known = std::any_of(entries.begin(), entries.end(),
                                   [&](const thesaurus::ThesaurusEntry &e) { return e.matches(word, language); });
    if (!known) {
        thesaurus::ThesaurusEntry entry;
        // The card gets a term for each language code, empty except under the code equal to the
        // given language.
        for (const QString &code : thesaurus::language_codes())
            entry.terms.append({code, code == language ? word : QString()});
        entry.note = QStringLiteral("Добавлено при проверке OCR-текста книги.");
        entries.append(entry);
        thesaurus::save_thesaurus(path, entries);
    }
    // The thesaurus is already saved here, so a database exception costs only the draft entry and
    // the word is still returned.
    try {
        add_to_postgresql(word, language);
    } catch (const std::exception &e) {
        qCWarning(move_review_terms_log, "Could not add '%s' to PostgreSQL terminology: %s", qUtf8Printable(word),
                  e.what());
    }
    return word;
}

} // namespace eklo::book
