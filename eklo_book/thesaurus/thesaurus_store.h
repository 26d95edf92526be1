#pragma once
// The six-language thesaurus file: one card per concept with a preferred term per language,
// aliases, a note and versioned definitions; loading, saving and the form look-ups every user of
// the file goes through.
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace eklo::book::thesaurus {

// (code, label) in the fixed order en, ru, uk, cn, ja, ko.
const QList<QPair<QString, QString>> &LANGUAGES();
QStringList language_codes();

// An ordered map of language code to text (the order cards were built or read in).
using Terms = QList<QPair<QString, QString>>;
QString term_of(const Terms &terms, const QString &language);
void set_term(Terms &terms, const QString &language, const QString &text);

struct ThesaurusEntry {
    Terms terms;
    QString note;
    QString entry_id;
    QList<QPair<QString, QStringList>> aliases; // in LANGUAGES order after cleaning
    QJsonObject definitions;                    // language code to the list of versions

    QStringList forms(const QString &language) const;
    bool matches(const QString &word, const QString &language) const;
    bool operator==(const ThesaurusEntry &) const = default;
};

// Aliases per language: a list of texts or one text of lines.
QList<QPair<QString, QStringList>> normalize_aliases(const Terms &terms, const QJsonObject &aliases);
QList<QPair<QString, QStringList>> normalize_aliases(const Terms &terms,
                                                     const QList<QPair<QString, QStringList>> &aliases);

QStringList conflicting_forms(const ThesaurusEntry &candidate, const QList<ThesaurusEntry> &entries,
                              const ThesaurusEntry *original = nullptr);

struct TermMatch {
    int kind; // 0 exact, 1 similar
    QString form;
    const ThesaurusEntry *entry;
};
QList<TermMatch> find_term_matches(const QString &value, const QString &language, const QList<ThesaurusEntry> &entries,
                                   const ThesaurusEntry *original = nullptr);

QString _entry_id(const Terms &terms);

// Empty for a missing file; ValueError for a file that is not UTF-8 JSON.
QList<ThesaurusEntry> load_thesaurus(const QString &path);
// Gives cards without an id their derived one, writes beside the file and renames over it.
void save_thesaurus(const QString &path, QList<ThesaurusEntry> &entries);

// "book_six_language_thesaurus.json" beside the settings file.
QString thesaurus_path(const QString &config_file = QStringLiteral("book_editor_config.json"));

} // namespace eklo::book::thesaurus
