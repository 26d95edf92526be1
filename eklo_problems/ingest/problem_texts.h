#pragma once
// Problem texts for the catalogue: titles and questions from the root node of a problem SGF, and
// titles, questions and explanations of a book's problems from its page texts.
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::problems {

struct ProblemTextEntry {
    QString language_code; // lower case
    std::optional<QString> title;
    std::optional<QString> question;
    std::optional<QString> hint;
    std::optional<QString> explanation;
    bool operator==(const ProblemTextEntry &) const = default;
};

// One page translation and one diagram link of a book.
struct BookTextRow {
    qint64 page_id = 0;
    int page_number = 0;
    QString language;
    std::optional<QString> content;
    std::optional<int> position_on_page;
    std::optional<int> n_var; // absent counts as 0
    qint64 diagram_id = 0;
};

// Sorted by language code.
QList<ProblemTextEntry> extract_problem_texts(const QString &sgf,
                                              const QString &default_language = QStringLiteral("en"),
                                              const std::optional<QString> &fallback_title = std::nullopt);

// Whether a problem holding only these texts has a question that is not blank, as its text rows
// would keep it: per language the first question given, blank when empty after trimming spaces.
// Unknown for a question given as a null text, which the server may take as NULL or as empty.
std::optional<bool> stored_question(const QList<ProblemTextEntry> &texts);
// The languages (lower case) of those questions that are not blank, unknown as above.
std::optional<QStringList> questioned_languages(const QList<ProblemTextEntry> &texts);

struct BookTextAssociation {
    // Per diagram, one entry per language in the order first met.
    QMap<qint64, QList<ProblemTextEntry>> texts;
    QSet<qint64> problem_diagrams;
};
BookTextAssociation associate_book_text(const QList<BookTextRow> &rows);

// The text of a root node: from the first ";" outside values to the next ";", "(" or ")".
QString sgf_root_node_text(const QString &sgf);
// Soft line breaks dropped, escapes removed, trimmed.
QString unescape_problem_text(const QString &raw);
// Headings' "#" and emphasis asterisks removed, runs of blank lines shrunk to one.
QString plain_text_form(const QString &text);

} // namespace eklo::problems
