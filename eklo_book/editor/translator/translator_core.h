#pragma once
// The translator's text core, with no window and no network: the protected markup tokens of page
// text, the cutting of a text into prose fragments for a provider and their reassembly, the XML
// form with numbered tokens and its strict restoration, the structural checks every translated
// text passes before it may become a draft's text or be saved, and the text digest.
#include "eklo_book/editor/translator/json_record.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace eklo::book::translator {

// Every protected token of page text, the alternatives tried in order at each position.
const QRegularExpression &TOKEN();
QStringList tokens(const QString &text);

// SHA-256 of the UTF-8 text, 64 lower-case hexadecimal digits.
QString digest(const QString &value);

// One item of a cut text: a literal kept locally, or (index >= 0) the index of a prose fragment.
struct SpanPart {
    QString literal;
    int index = -1;
    bool is_fragment() const { return index >= 0; }
    bool operator==(const SpanPart &) const = default;
};

struct MemoryHit {
    qsizetype start = 0, end = 0;
    QString replacement, source;
};
// What the phrase memory offers the cutting: non-overlapping hits in ascending order.
using MemoryMatcher = std::function<QList<MemoryHit>(const QString &)>;

struct Spans {
    QList<SpanPart> parts;
    QStringList texts;
};
Spans translation_spans(const QString &text, const MemoryMatcher &memory = {});
// ValueError when a fragment is blank or the count does not fit the parts.
QString assemble_spans(const QList<SpanPart> &parts, const QList<std::optional<QString>> &translated);
QString assemble_spans(const QList<SpanPart> &parts, const QStringList &translated);

struct Protected {
    QString xml;
    QStringList tokens;
};
Protected protect(const QString &text);
// ValueError with the reason when the XML lost, changed or added structure.
QString restore(const QString &xml, const QStringList &tokens);

QString restore_outer_whitespace(const QString &source, const QString &target);
bool protected_structure_matches(const QString &source, const QString &target);

// The issue list of a target against its source; empty when it may be used.
QStringList validate(const QString &source, const QString &target);

// Text lines at every line boundary, with or without their endings.
QStringList text_lines(const QString &text, bool keep_ends = false);
bool is_blank(const QString &text);
// A Python-style quoted literal (used in the messages that show a token).
QString quoted_literal(const QString &text);

struct NumericCorrection {
    int line = 0;
    QString source_line, target_line;
    QStringList source_numbers, target_numbers;
};
QList<NumericCorrection> numeric_correction_details(const QString &source, const QString &target);
bool approved_numeric_correction(const QString &source, const QString &target, const JsonRecord &draft);

} // namespace eklo::book::translator
