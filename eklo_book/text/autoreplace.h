#pragma once
// The abbreviation dictionary: entries typed as abbreviations and expanded by F2, kept in
// "entries" of "book_text_autoreplace.json", the file the OCR correction rules share.
#include <QList>
#include <QString>
#include <optional>

namespace eklo::book {

struct AutoReplaceEntry {
    QString abbreviation;
    QString replacement; // may span lines
    bool operator==(const AutoReplaceEntry &) const = default;
};

// Abbreviations trimmed, empty ones dropped, the last of case-folded equal ones kept, sorted by
// the case-folded abbreviation and then the abbreviation itself.
QList<AutoReplaceEntry> normalize_entries(const QList<AutoReplaceEntry> &entries);

// The entries in normal form; none for a missing file. ValueError "Auto-replace JSON must contain
// an 'entries' list." when the entries are no list, the JSON reader's error for text that is not JSON.
QList<AutoReplaceEntry> load_autoreplace_dictionary(const QString &path);
// Writes the entries, keeping the OCR rules and every other member; "version" 2 while the file
// holds OCR rules, else 1.
void save_autoreplace_dictionary(const QString &path, const QList<AutoReplaceEntry> &entries);

// The entry whose abbreviation ends the text (longest first, any case); an abbreviation that
// begins with a letter or digit must begin a word there.
std::optional<AutoReplaceEntry> matching_abbreviation_before_cursor(const QString &text_before_cursor,
                                                                    const QList<AutoReplaceEntry> &entries);

// A replacement's line breaks shown as " ↵ " in one list row.
QString one_line_replacement(const QString &replacement);

} // namespace eklo::book
