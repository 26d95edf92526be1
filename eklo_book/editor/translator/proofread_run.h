#pragma once
// One proofreading run of one page text in one mode: the instruction, the request the agent gets
// (book text travels as data, never inside the instruction), one proposal per non-blank line, each
// checked by the line validation, one second request for the rejected lines, and in the Moves mode
// the conversion from the diagram's marks of lines the agent could not get right.
#include "eklo_book/editor/translator/proofread_modes.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace eklo::book::thesaurus {
struct ThesaurusEntry;
}

namespace eklo::book::translator {

struct ProofreadTerm {
    QString preferred;
    QStringList variants; // at most 5
    bool operator==(const ProofreadTerm &) const = default;
};

// The agent's call_json: the strings it answered, one per line; raises on transport failure, on a
// stop and after two unusable answers.
using ProofreadCall = std::function<QJsonArray(const QString &instruction, const QString &request_json,
                                               int expected_count, const QString &image, bool allow_empty)>;

struct ProofreadOptions {
    QStringList rules; // the book's rules for the mode ("Format" and "Proofread" use them)
    QList<ProofreadTerm> terminology;
    std::optional<QString> first_colour;
    std::optional<QString> image;              // path of a PNG of the printed page
    QList<std::optional<FrameMarks>> diagrams; // in token order; nothing where a diagram has no marks
};

struct InstructionOptions {
    QStringList rules;
    QList<ProofreadTerm> terminology;
    std::optional<QString> first_colour;
    bool image = false;
};

QString instruction(const QString &mode, const QString &language, const InstructionOptions &options = {});
// Appended to the instruction of the second request.
QString retry_sentence();
QList<ProofreadTerm> relevant_terms(const QString &text, const QList<thesaurus::ThesaurusEntry> &entries,
                                    const QString &language, int limit = 150);

ProofreadResult run(const ProofreadCall &agent, const QString &text, const QString &language = QStringLiteral("ru"),
                    const QString &mode = QStringLiteral("Proofread"), const ProofreadOptions &options = {});

} // namespace eklo::book::translator
