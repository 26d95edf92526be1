#pragma once
// One find-and-change rule over page texts in the page text markup: literal text or a small
// template, optionally only in paragraphs of one style and in words of one emphasis, replaced,
// restyled, re-emphasised or given added emphasis. Diagram tokens, Go marks, inline code and page
// links are left alone by everything but a plain text replacement.
#include "eklo_book/text/text_inline_atoms.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace eklo::book::text {

inline const QStringList ACTIONS = {"Replace text", "Replace style", "Replace word style", "Bold",
                                    "Italic",       "Bold Italic",   "Underline"};
inline const QStringList WORD_STYLES = {"Any", "Regular", "Bold", "Italic", "Bold Italic", "Underline"};
// Placeholder kinds of templates, each under its Russian and its English name.
inline const QStringList TOKENS = {"число", "number", "слово", "word", "текст", "text"};

// Diagram tokens, Go marks, inline code and page links.
const QRegularExpression &PROTECTED();

// A line split for matching: its paragraph prefix, the atoms of the rest, and the visible string
// (the atoms' characters, each protected one as NUL so that no match can enter a token).
struct VisibleLine {
    QString prefix;
    QList<Atom> atoms;
    QString visible;
    QList<qsizetype> positions;         // where each atom stands in the line
    QList<qsizetype> visible_positions; // where each atom starts in `visible`
};
VisibleLine visible_line(const QString &line);

struct TextRuleFields {
    QString source;
    QString replacement;
    QString mode = "Literal";
    QString action = "Replace text";
    QString find_style = "Any";
    QString replacement_style = "Body";
    QString find_word_style = "Any";
    bool whole_word = false;
    QString replacement_word_style = "Regular";
    bool case_sensitive = true;
};

class TextRule : public TextRuleFields {
public:
    // ValueError with the message of the first check that fails.
    explicit TextRule(TextRuleFields fields);

    bool matches(const QString &text) const;
    // (start, end) in UTF-16 units of the raw line.
    QList<std::pair<qsizetype, qsizetype>> match_spans(const QString &line) const;
    // Lines without a change come back unchanged, line ends included.
    QString apply(const QString &text) const;

    // Placeholder name → capture of its first occurrence; name → its captures in order.
    QHash<QString, QString> groups;
    QHash<QString, QStringList> group_occurrences;
    QRegularExpression pattern;

private:
    bool paragraph_rule() const;
    bool plain_replacement() const;
    bool word_style_passes(unsigned flags) const;
    bool paragraph_passes(const QString &line, const VisibleLine &split) const;
    // Matches in the visible string whose atoms are unprotected and of the word style, as
    // (first atom, one past the last atom, match).
    struct WordMatch {
        qsizetype first, last;
        QRegularExpressionMatch match;
    };
    QList<WordMatch> word_matches(const VisibleLine &split) const;
    QString replacement_for(const QRegularExpressionMatch &match) const;
    QString apply_by_lines(const QString &text) const;
    QString apply_to_words(const QString &body) const;
};

} // namespace eklo::book::text
