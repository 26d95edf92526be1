#pragma once
// Cleanup of the Chinese page texts that were extracted from the text layer of a typeset PDF: a
// commentary paragraph broken into lines, diagram references split over two lines, the labels and
// move numbers of the board left as trailing lines, the running title and a raw caption standing
// where the diagram token belongs. One page at a time, always the same result for the same text,
// and every dropped line and structural decision listed for review.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace eklo::book::workflows {

// The Chinese characters: U+3400 to U+9FFF and U+F900 to U+FAFF.
bool is_cjk(QChar c);
// The same class for a regular expression's character set, without the brackets.
inline constexpr const char *CJK = "\\x{3400}-\\x{9FFF}\\x{F900}-\\x{FAFF}";

struct Cleanup {
    QString text;
    QStringList removed; // lines dropped from the page, trimmed, in the order met
    QStringList notes;   // structural decisions, in the order taken
    bool changed_structure() const { return !removed.isEmpty() || !notes.isEmpty(); }
    bool operator==(const Cleanup &) const = default;
};

// Each tested against one trimmed line.
const QRegularExpression &DIAGRAM_HEADING();
const QRegularExpression &RAW_TITLE();
const QRegularExpression &RAW_PAGE_NUMBER();
const QRegularExpression &RAW_DIAGRAM(); // captures the diagram id
const QRegularExpression &LABEL_LINE();
// In-line: a move with its target point ("8=A") or a tenuki ("2弃").
const QRegularExpression &MOVE_NOTE();
// A page link in full-width or ASCII parentheses.
const QRegularExpression &TOC_ENTRY();

// A diagram page, a contents page, or any other text trimmed.
Cleanup clean_page(const QString &text);
Cleanup clean_diagram_page(const QString &text);
Cleanup clean_toc_page(const QString &text);

// The steps the cleanup is made of.
class CleanupSteps {
    friend class CleanupStepsTestPeer;
    friend class ChinesePipeline;
    friend Cleanup clean_diagram_page(const QString &text);
    friend Cleanup clean_toc_page(const QString &text);
    // The letter-spacing of a heading removed ("# 三  三" becomes "# 三三").
    static QString squeeze_heading(const QString &line);
    // A line glued to the one that continues the same Chinese paragraph.
    static QString join(const QString &previous, const QString &following);
    // The move notes of trailing lines: "8 = A", "2 弃".
    static QStringList move_notes(const QStringList &lines);
};

} // namespace eklo::book::workflows
