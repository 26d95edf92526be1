#pragma once
// The offline spell check of the OCR text review and of words joined across broken lines: Go
// terms, the thesaurus's terms and aliases, the caller's words and a Hunspell dictionary per
// language ("ru", "en"); a language without a dictionary accepts every word. Safe from any thread.
#include <QString>
#include <QStringList>

namespace eklo::book {

// The Go terms known in every language, case-folded Russian transliteration.
const QStringList &GO_WORDS();

bool is_known_word(const QString &word, const QString &language = QStringLiteral("ru"),
                   const QStringList &extra_words = {});
// The dictionary's proposals for the case-folded word, only those of Latin or Russian letters,
// apostrophes and hyphens, at most `limit`; none without a dictionary.
QStringList suggestions(const QString &word, const QString &language = QStringLiteral("ru"), int limit = 8);

// The query of the accepted terms of one language in the books database's terminology schema;
// `placeholder` (the driver's parameter mark) stands twice, both times for the language.
QString spellcheck_query(const QString &placeholder = QStringLiteral("%s"));

// Where the dictionaries ("<name>.aff" and "<name>.dic") are looked for, first match wins; setting
// them forgets the dictionaries loaded so far. By default the application's "dictionaries" folder,
// then the system's Hunspell folders.
void set_dictionary_folders(const QStringList &folders);
QStringList dictionary_folders();

// The six-language thesaurus of the book text tools: "book_six_language_thesaurus.json" beside the
// book editor's settings file, the file the thesaurus windows save and the move review adds to.
QString THESAURUS_PATH();
// The thesaurus file the spell check reads: THESAURUS_PATH().
QString spellcheck_thesaurus_path();

} // namespace eklo::book
