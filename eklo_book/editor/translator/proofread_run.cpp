/*
 * Builds the prompt for one mode, sends the page's lines to the agent and turns the answers into a
 * checked result. run() picks the lines to send and, in the Moves mode, attaches diagram marks to
 * them; Evaluator then judges each answer as unchanged, rejected or accepted. Rejected lines get a
 * second request and, in the Moves mode, a conversion from their marks, and both results pass
 * through the same Evaluator. Sent lines, answers and outcomes are matched by index alone, so
 * their order must not change. The page text is put together last, once the outcomes are settled.
 */
#include "eklo_book/editor/translator/proofread_run.h"

#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>

namespace eklo::book::translator {

using core::OrderedJson;

namespace {

// One string per line in the same order is what lets run() match answers to lines by index.
// moves_instruction looks for the words "unless this task allows it" in this text, so rewording
// them here means changing that call too.
const QString CLOSING = QStringLiteral(
    "Return only a JSON array of strings, exactly one per input line in the same order. Return a line unchanged "
    "when it needs no change. Never merge or split lines. Never change numbers, move labels, coordinates, stone "
    "symbols, diagram markers (@DIAGRAMn:…@, @GOMARK:…@), pgNNN links or Markdown unless this task allows it. ");
const QString IMAGE_SENTENCE = QStringLiteral(
    " The attached image is the original printed page: use it to resolve OCR misreadings, including "
    "digits, but never invent text that is not on the page.");
const QString CONVERTED = QStringLiteral("Converted from the diagram SGF without the agent.");

// Each rule starts with its own newline, so the list can directly follow a sentence that ends in a
// colon. No rules give an empty string.
QString rule_lines(const QStringList &rules) {
    QString out;
    for (const auto &rule : rules) out += QStringLiteral("\n- ") + rule;
    return out;
}

QString format_instruction(const QString &name, const InstructionOptions &options, const QString &image) {
    const QStringList sentences{
        QStringLiteral("You format a %1 Go book in Eklo markup.").arg(name),
        QStringLiteral("Paragraph styles are line prefixes: \"# \", \"## \", \"### \", \"#### \", \"##### \", "
                       "\"###### \" (H1-H6), \"[H0] \", \"[D0] \", \"[D1] \", \"[D2] \", \"[D3] \" (diagram titles), "
                       "\"[TOC1] \", \"[TOC2] \", \"[TOC3] \", \"[TOC4] \", \"[TOC5] \", \"[TOC6] \", \"> \" (note); "
                       "no prefix is Body."),
        QStringLiteral("Inline emphasis: **bold**, *italic*, ***bold italic***, <u>underline</u>."),
        QStringLiteral("Change only these prefixes and emphasis markers; the words, spaces and all other characters "
                       "of every line must stay exactly the same."),
        QStringLiteral("Apply these book rules:") +
            (options.rules.isEmpty() ? QStringLiteral("\n- Keep the current formatting.") : rule_lines(options.rules)),
    };
    // Only the first sentence went through arg(), so a "%1" inside a book rule reaches the agent
    // as written. The line break keeps CLOSING from running on from the list of rules.
    return sentences.join(u' ') + image + u'\n' + CLOSING;
}

QString moves_instruction(const QString &name, const InstructionOptions &options, const QString &image) {
    const QStringList sentences{
        QStringLiteral("You prepare a %1 Go book for typesetting. Replace move numbers in prose with stone symbols.")
            .arg(name),
        QStringLiteral("Black moves 1-10: ❶❷❸❹❺❻❼❽❾❿, white moves 1-10: ①②③④⑤⑥⑦⑧⑨⑩; moves above 10: ●N for black, ○N "
                       "for white (for example ●12, ○15)."),
        QStringLiteral("A colour prefix such as \"б. 5\" (white) or \"ч. 5\" (black) is replaced together with the "
                       "number."),
        QStringLiteral("A quoted board label such as «a» becomes ●«a» or ○«a» by the stone that occupies it."),
        QStringLiteral("Keep every word, including colour words such as «білих», «чорних», «White», «Black»: only the "
                       "number itself becomes a symbol (for example «білих 1» → «білих ①»)."),
        QStringLiteral("Decide the colour from the sentence (who plays), the diagram and alternating move order."),
        QStringLiteral("When \"diagrams\" lists the moves of each diagram, take the colour of move N from the diagram "
                       "given for the line in \"line_diagrams\"; labels marked \"empty point\" are not stones."),
    };
    QString text = sentences.join(u' ');
    if (options.first_colour)
        text += QStringLiteral(" The first move of this problem is %1; moves alternate colours.")
                    .arg(*options.first_colour);
    text += QStringLiteral(" Do not convert diagram numbers (Діаграма 4, Diagram 4, Dia. 4, Д.4), problem or page "
                           "numbers, counts (3 камені, 3 stones), years, coordinates, heading numbers or numbers "
                           "already shown as stones. Change nothing else.");
    // CLOSING forbids changing numbers and move labels, which is the very task of this mode, so
    // its exception is reworded to point at the description above. The match is exact: if the
    // phrase is not found, the text stays as it was.
    QString closing = CLOSING;
    closing.replace(QStringLiteral(" unless this task allows it"), QStringLiteral(" except as described"));
    return text + image + u' ' + closing;
}

// For an accepted outcome an empty new_line means that the line is removed, not that it is
// unchanged. For a rejected one, proposal and text are what the second request sends back as
// rejected_proposals and problems. by_default is read for accepted outcomes only.
struct Outcome {
    enum Kind { Unchanged, Rejected, Accepted } kind = Unchanged;
    QString proposal;                // as the agent returned it
    std::optional<QString> new_line; // nothing for a removal
    QString text;                    // reason or note
    bool by_default = true;
};

// The position among the sent lines differs from number as soon as the page has a blank line: for
// "A", "", "B" the agent gets two lines, and its second answer belongs to number 3. marks is
// filled in the Moves mode only.
struct SentLine {
    int number = 0; // 1-based in the page text
    QString line;
    std::optional<FrameMarks> marks;
    int diagram = 0;
};

struct Evaluator {
    QString mode;
    bool image = false;
    std::optional<QString> first_colour;

    // The agent's answer is compared and checked without outer whitespace, and the line's own
    // whitespace is put back afterwards. For "  Black 5 " the lead is two spaces and the trail
    // one, so the answer "Black ❺" becomes "  Black ❺ ".
    Outcome operator()(const SentLine &sent, const QString &proposal) const {
        const QString &line = sent.line;
        const QString core = line.trimmed();
        // For a blank line the whole line counts as lead, which leaves the trail empty and keeps
        // the whitespace from being doubled.
        const qsizetype lead_length = core.isEmpty() ? line.size() : line.indexOf(core);
        const QString lead = line.left(lead_length), trail = line.mid(lead_length + core.size());
        const QString trimmed = proposal.trimmed();
        // An answer that differs only in outer whitespace ends here as unchanged, so it makes no
        // entry in the changes and skips the validation.
        if (lead + trimmed + trail == line) return {Outcome::Unchanged, proposal, {}, {}, true};

        // The first move's colour is passed on only for a line without marks. A line with marks
        // has its colours compared with its own diagram below, and the page-wide first colour may
        // come from another diagram.
        const auto check = validate_line(mode, core, trimmed,
                                         {.image = image, .first_colour = sent.marks ? std::nullopt : first_colour});
        if (!check.accept) return {Outcome::Rejected, proposal, {}, check.text, false};
        // An empty answer that passed the check means removal in this mode. It must return before
        // the last statement, which would turn it into an empty line that stays in the page.
        if (mode == QStringLiteral("OCR cleanup") && trimmed.isEmpty())
            return {Outcome::Accepted, proposal, std::nullopt, check.text, check.by_default};
        if (sent.marks) {
            // The diagram may change the accepted text once more, so the stored line is
            // corrected.line and not the agent's wording. The note and by_default also come from
            // this correction and replace those of check.
            const auto corrected = sgf_colours(core, trimmed, *sent.marks);
            return {Outcome::Accepted, proposal, lead + corrected.line + trail, corrected.note, corrected.by_default};
        }
        return {Outcome::Accepted, proposal, lead + trimmed + trail, check.text, check.by_default};
    }
};

QString json_text(const OrderedJson &value) { return QString::fromUtf8(value.to_text(-1)); }

// An element that is not a string becomes an empty string instead of being left out, so the
// answers after it keep their index.
QStringList answers(const QJsonArray &array) {
    QStringList out;
    for (const auto &value : array) out << value.toString();
    return out;
}

OrderedJson string_array(const QStringList &texts) {
    QList<OrderedJson> items;
    for (const auto &text : texts) items << text;
    return OrderedJson::make_array(items);
}

} // namespace

QString retry_sentence() {
    return QStringLiteral(" The application rejected your previous proposals for these lines (see rejected_proposals "
                          "and problems). Return a corrected proposal for each line that fixes the problem, or the "
                          "line unchanged.");
}

QString instruction(const QString &mode, const QString &language, const InstructionOptions &options) {
    const QString name = language_name(language);
    const QString image = options.image ? IMAGE_SENTENCE : QString();
    if (mode == QStringLiteral("Format")) return format_instruction(name, options, image);
    if (mode == QStringLiteral("Moves")) return moves_instruction(name, options, image);
    if (mode == QStringLiteral("OCR cleanup"))
        return QStringLiteral(
                   "You clean OCR output of a %1 Go book. Only delete characters: stray asterisks, broken "
                   "hyphenation remains, scanner noise, isolated letters or symbols that are not words, and whole "
                   "lines that are pure scanner garbage (return an empty string for such a line). Join a hyphenated "
                   "word only by deleting the hyphen and noise inside one line. Never add, replace or reorder "
                   "characters; never delete real words, moves or diagram markers.")
                   .arg(name) +
               image + u' ' + CLOSING;
    if (mode == QStringLiteral("Terminology"))
        return QStringLiteral("You check Go terminology in a %1 book. Replace misspelled, OCR-damaged or variant Go "
                              "terms with the preferred forms from the supplied terminology list, keeping grammatical "
                              "case and number. Do not change other words.")
                   .arg(name) +
               image + u' ' + CLOSING;
    // Reached for "Proofread" and for any mode name not matched above. The rules are appended
    // after arg(), so percent signs in them are not taken as placeholders.
    QString text = QStringLiteral(
                       "Act as a careful %1 proofreader for a Go (weiqi/baduk) book. The text may come from "
                       "OCR. Correct only spelling, typos, OCR misreadings of letters, grammar agreement and "
                       "punctuation. Do not rephrase, restyle, translate, shorten or explain; keep the "
                       "author's wording and Go terminology. Paragraph style prefixes such as [H1] or # stay "
                       "unchanged.")
                       .arg(name);
    if (!options.rules.isEmpty()) text += QStringLiteral(" Also apply these book rules:") + rule_lines(options.rules);
    return text + image + u' ' + CLOSING;
}

QList<ProofreadTerm> relevant_terms(const QString &text, const QList<thesaurus::ThesaurusEntry> &entries,
                                    const QString &language, int limit) {
    const QString page = text.toCaseFolded();
    QList<ProofreadTerm> out;
    for (const auto &entry : entries) {
        // The limit counts the terms taken, not the entries looked at, so with more matches than
        // the limit the order of entries decides which ones the agent sees.
        if (out.size() >= limit) break;
        const QString preferred = thesaurus::term_of(entry.terms, language);
        if (preferred.isEmpty()) continue;
        QStringList forms = entry.forms(language);
        if (forms.isEmpty()) forms = {preferred};
        const bool relevant = std::any_of(forms.cbegin(), forms.cend(), [&page](const QString &form) {
            const QString folded = form.toCaseFolded();
            // Dropping up to two letters at the end lets inflected forms match, but at least three
            // letters must be found. A form of 7 letters is searched by its first 5, one of 4
            // letters by its first 3; forms under 3 letters would match almost any page and are
            // ignored.
            return folded.size() >= 3 && page.contains(folded.left(std::max<qsizetype>(3, folded.size() - 2)));
        });
        if (!relevant) continue;
        QStringList variants;
        for (const auto &form : forms)
            if (form != preferred && variants.size() < 5) variants << form;
        out.append({preferred, variants});
    }
    return out;
}

ProofreadResult run(const ProofreadCall &agent, const QString &text, const QString &language, const QString &mode,
                    const ProofreadOptions &options) {
    const QStringList lines = text.split(u'\n');
    const auto diagram_of = line_diagrams(lines, int(options.diagrams.size()));
    QList<SentLine> sent;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty()) continue;
        SentLine line{int(i) + 1, lines[i], std::nullopt, diagram_of[i]};
        const int n = diagram_of[i];
        // A diagram number outside the list leaves marks empty, and the line is then checked by
        // alternating colours instead. The numbers are 1-based, hence n - 1.
        if (mode == QStringLiteral("Moves") && n >= 1 && n <= options.diagrams.size())
            line.marks = options.diagrams[n - 1];
        sent.append(line);
    }
    // With nothing to send the agent is not called, and the text is returned as it came.
    if (sent.isEmpty()) return ProofreadResult{text, {}, {}, {}, {}, {}, {}};

    QStringList sent_texts;
    for (const auto &line : sent) sent_texts << line.line;
    OrderedJson request = OrderedJson::make_object(
        {{QStringLiteral("language"), language_name(language)}, {QStringLiteral("lines"), string_array(sent_texts)}});
    if (mode == QStringLiteral("Terminology")) {
        QList<OrderedJson> terms;
        for (const auto &term : options.terminology)
            terms << OrderedJson::make_object({{QStringLiteral("preferred"), term.preferred},
                                               {QStringLiteral("variants"), string_array(term.variants.mid(0, 5))}});
        request.set(QStringLiteral("terminology"), OrderedJson::make_array(terms));
    }
    std::optional<QString> first_colour = options.first_colour;
    const bool with_diagrams = mode == QStringLiteral("Moves") &&
                               std::any_of(options.diagrams.cbegin(), options.diagrams.cend(),
                                           [](const auto &m) { return m.has_value(); });
    if (with_diagrams) {
        OrderedJson::Members diagrams;
        // The keys count from 1 and skip diagrams without marks, but the numbering is not closed
        // up: if only diagrams 1 and 3 have marks, the keys are "1" and "3". They must agree with
        // the numbers in line_diagrams.
        for (qsizetype i = 0; i < options.diagrams.size(); ++i)
            if (options.diagrams[i]) diagrams.append({QString::number(i + 1), options.diagrams[i]->as_prompt()});
        QList<OrderedJson> numbers;
        for (const auto &line : sent) numbers << line.diagram;
        request.set(QStringLiteral("diagrams"), OrderedJson::make_object(diagrams));
        request.set(QStringLiteral("line_diagrams"), OrderedJson::make_array(numbers));
        // A colour given by the caller wins. Otherwise it is taken from the first diagram that
        // contains move 1; diagrams that start at a later move say nothing about who began.
        if (!first_colour)
            for (const auto &marks : options.diagrams)
                if (marks && marks->moves.contains(1)) {
                    first_colour = marks->moves.value(1);
                    break;
                }
    }
    if (mode == QStringLiteral("Moves") && first_colour)
        request.set(QStringLiteral("first_move_colour"), *first_colour);

    const bool image = options.image.has_value();
    const QString base = instruction(
        mode, language,
        {.rules = options.rules, .terminology = options.terminology, .first_colour = first_colour, .image = image});
    // An empty answer has a meaning only in this mode, where it asks for the removal of the line.
    const bool allow_empty = mode == QStringLiteral("OCR cleanup");
    const QString image_path = options.image.value_or(QString());
    const Evaluator evaluate{mode, image, first_colour};

    // A failure of this first request leaves run() as an exception, since there is no outcome yet
    // to fall back on. value(i) below gives an empty string where an answer is lacking instead of
    // reading past the end.
    const QStringList first = answers(agent(base, json_text(request), int(sent.size()), image_path, allow_empty));
    QList<Outcome> outcomes;
    for (qsizetype i = 0; i < sent.size(); ++i) outcomes << evaluate(sent[i], first.value(i));

    QList<qsizetype> rejected;
    for (qsizetype i = 0; i < outcomes.size(); ++i)
        if (outcomes[i].kind == Outcome::Rejected) rejected << i;
    if (!rejected.isEmpty()) {
        QStringList again_lines, proposals, problems;
        QList<OrderedJson> again_diagrams;
        for (const auto i : rejected) {
            again_lines << sent[i].line;
            proposals << outcomes[i].proposal;
            problems << outcomes[i].text;
            again_diagrams << sent[i].diagram;
        }
        // The copy keeps the language, terminology, diagrams and first colour. The per-line lists
        // are replaced together, because entry k of each must describe the same line: with
        // rejected indices 1 and 4, the second answer belongs to sent[4].
        OrderedJson again = request;
        again.set(QStringLiteral("lines"), string_array(again_lines));
        if (with_diagrams) again.set(QStringLiteral("line_diagrams"), OrderedJson::make_array(again_diagrams));
        again.set(QStringLiteral("rejected_proposals"), string_array(proposals));
        again.set(QStringLiteral("problems"), string_array(problems));
        std::optional<QStringList> second;
        try {
            second = answers(
                agent(base + retry_sentence(), json_text(again), int(rejected.size()), image_path, allow_empty));
        } catch (const std::exception &) {
            // The first outcomes stand, whatever stopped the second request.
        }
        if (second)
            for (qsizetype k = 0; k < rejected.size(); ++k) {
                const auto outcome = evaluate(sent[rejected[k]], second->value(k));
                // A second rejection is dropped, so the first proposal and its reason are what
                // gets reported. An unchanged answer does replace the rejection, and the line then
                // appears neither as changed nor as rejected.
                if (outcome.kind != Outcome::Rejected) outcomes[rejected[k]] = outcome;
            }
    }

    if (mode == QStringLiteral("Moves"))
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            if (outcomes[i].kind != Outcome::Rejected || !sent[i].marks) continue;
            const auto converted = sgf_convert(sent[i].line.trimmed(), *sent[i].marks);
            if (!converted) continue;
            // The converted line passes the same check and colour correction as an agent's
            // proposal. If it is not accepted, the earlier rejection stands and is reported.
            auto outcome = evaluate(sent[i], *converted);
            if (outcome.kind != Outcome::Accepted) continue;
            outcome.text = outcome.text.isEmpty() ? CONVERTED : outcome.text + u' ' + CONVERTED;
            outcomes[i] = outcome;
        }

    ProofreadResult result;
    QStringList out = lines;
    QList<qsizetype> removed;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const auto &line = sent[i];
        const auto &outcome = outcomes[i];
        if (outcome.kind == Outcome::Unchanged) continue;
        if (outcome.kind == Outcome::Rejected) {
            result.rejected.append({line.number, line.line, outcome.proposal, outcome.text});
            continue;
        }
        // The line number refers to the page as it was sent in, so it does not shift when other
        // lines are removed.
        result.changes.append({line.number, line.line, outcome.new_line});
        if (outcome.new_line) out[line.number - 1] = *outcome.new_line;
        else removed << line.number - 1;
        if (!outcome.text.isEmpty()) result.notes.insert(line.number, outcome.text);
        if (!outcome.by_default) result.unchecked.insert(line.number);
    }
    // Removal runs from the end so that the remaining indices stay valid. For indices 1 and 4,
    // removing 1 first would move the line at 4 to 3, and removeAt(4) would then take the line
    // after it.
    std::sort(removed.begin(), removed.end(), std::greater<>());
    for (const auto i : removed) out.removeAt(i);
    result.text = out.join(u'\n');
    return result;
}

} // namespace eklo::book::translator
