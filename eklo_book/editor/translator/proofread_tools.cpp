/*
 * Builds the agent for a chosen proofreading engine and turns its line proposals into word
 * comparisons, status texts and an edited text. The engine names act as keys throughout: they
 * select a model list, form a settings key and decide which agent is made. The word comparison
 * rests on one tokenizer and one list of edit steps, which also give apply_changes the word pairs
 * it reports as learned. Nothing is remembered between calls except constant tables built on first
 * use, and an unusable engine, PDF, password or page is reported by an exception.
 */
#include "eklo_book/editor/translator/proofread_tools.h"

#include "eklo_book/editor/pdf/constants.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/translator/translator_claude_cli.h"
#include "eklo_book/editor/translator/translator_codex_cli.h"
#include "eklo_book/editor/translator/translator_models.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/sequence_matcher.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <algorithm>

namespace eklo::book::translator {

namespace {

// The chat endpoint agent checks the window's stop event before each request, as the other
// agents do.
class StoppableEditorAgent : public EditorAgent {
public:
    // A null stop event is accepted and simply means that requests are not checked.
    StoppableEditorAgent(const QString &endpoint, const QString &key, const QString &model,
                         std::shared_ptr<StopEvent> stop_)
        : EditorAgent(endpoint, key, model), stop(std::move(stop_)) {}
    // The event is read once, before the request goes out; this check does not interrupt a request
    // already under way.
    QString call(const QString &instruction, const QString &data_json, const QString &image) override {
        if (stop && stop->is_set()) throw Cancelled();
        return EditorAgent::call(instruction, data_json, image);
    }
    std::shared_ptr<StopEvent> stop;
};

// The three alternatives together cover every character, so joining the tokens gives the line
// back. Without the Unicode option \w would match only ASCII, and a Cyrillic word would fall apart
// into single letters.
const QRegularExpression &WORD() {
    static const QRegularExpression re(QStringLiteral("\\w+|\\s+|[^\\w\\s]"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

QStringList word_tokens(const QString &line) {
    QStringList out;
    for (auto it = WORD().globalMatch(line); it.hasNext();) out << it.next().captured();
    return out;
}

// Both ranges are half-open token indexes, a into the old line and b into the new one. A deletion
// has b1 equal to b2, and an insertion has a1 equal to a2.
struct Opcode {
    char tag; // 'e'qual, 'r'eplace, 'd'elete, 'i'nsert
    qsizetype a1, a2, b1, b2;
};

// Walks the matching blocks in order and names each gap between them by the side that has tokens
// left. For "old cat" against "old dog" the block covers tokens 0 to 2, giving 'e' for "old " and
// then 'r' for token 2 on both sides.
QList<Opcode> opcodes(const QStringList &a, const QStringList &b) {
    QList<core::MatchingBlock> blocks = core::matching_blocks(a, b);
    std::sort(blocks.begin(), blocks.end(), [](const auto &x, const auto &y) { return x.a < y.a; });
    QList<core::MatchingBlock> merged;
    for (const core::MatchingBlock &m : blocks) {
        // Blocks that touch on both sides are joined, so that one unchanged stretch gives one 'e'
        // step instead of several.
        if (!merged.isEmpty() && merged.last().a + merged.last().size == m.a &&
            merged.last().b + merged.last().size == m.b)
            merged.last().size += m.size;
        else merged << m;
    }
    // The empty block at both ends makes the loop also report what differs after the last match;
    // with two lines that share nothing it is what produces the single 'r'.
    merged.append({a.size(), b.size(), 0});
    QList<Opcode> out;
    qsizetype i = 0, j = 0;
    for (const core::MatchingBlock &m : merged) {
        if (i < m.a && j < m.b) out.append({'r', i, m.a, j, m.b});
        else if (i < m.a) out.append({'d', i, m.a, j, m.b});
        else if (j < m.b) out.append({'i', i, m.a, j, m.b});
        // The closing block has size 0 and must not yield an empty 'e' step.
        if (m.size) out.append({'e', m.a, m.a + m.size, m.b, m.b + m.size});
        i = m.a + m.size;
        j = m.b + m.size;
    }
    return out;
}

QString joined(const QStringList &list, qsizetype from, qsizetype to) {
    return list.mid(from, to - from).join(QString());
}

} // namespace

// These exact strings are also the keys of PROOFREAD_MODELS and are compared in make_proofreader,
// so a renamed or new engine has to be changed in all three places.
const QStringList &ENGINES() {
    static const QStringList engines{"Claude CLI", "Codex CLI", "Gemini API", "Agent API"};
    return engines;
}

// An engine that is not in the map yields an empty list through value(), which the lookups below
// rely on. The first Gemini entry is repeated as a literal default in make_proofreader, so the two
// must be kept in step.
const QMap<QString, QList<QPair<QString, QString>>> &PROOFREAD_MODELS() {
    static const QMap<QString, QList<QPair<QString, QString>>> models = [] {
        QMap<QString, QList<QPair<QString, QString>>> m;
        m.insert(QStringLiteral("Claude CLI"), CLAUDE_MODELS());
        m.insert(QStringLiteral("Codex CLI"), CODEX_MODELS());
        m.insert(QStringLiteral("Gemini API"),
                 {{"gemini-3.8-flash", "gemini-3.8-flash"}, {"gemini-3.5-flash-lite", "gemini-3.5-flash-lite"}});
        QList<QPair<QString, QString>> agent;
        for (const ModelPreset &p : MODELS()) agent.append({p.model_id, p.label});
        m.insert(QStringLiteral("Agent API"), agent);
        return m;
    }();
    return models;
}

const QStringList &RULE_MODES() {
    static const QStringList modes{"Format", "Proofread"};
    return modes;
}

// An unknown mode gets the Proofread hint rather than an empty one.
QString mode_hint(const QString &mode) {
    static const QMap<QString, QString> hints{
        {"Proofread", "Spelling, OCR letters, grammar, punctuation; numbers and markup are protected."},
        {"Moves", QStringLiteral("Move numbers → stone symbols (❶ / ①, ●12 / ○12) and «a» → ●«a»; nothing else "
                                 "may change.")},
        {"OCR cleanup", "Deletes OCR noise only; an empty proposal removes the line."},
        {"Format", "Paragraph styles and emphasis by the book rules; words cannot change."},
        {"Terminology", "Unifies Go terms with the thesaurus preferred forms."}};
    return hints.value(mode, hints.value(QStringLiteral("Proofread")));
}

// "Claude CLI" becomes "proofread_model_claude_cli". Changing the form of the key would lose touch
// with values stored under the old one.
QString engine_model_key(const QString &engine) {
    return QStringLiteral("proofread_model_") + engine.toLower().replace(u' ', u'_');
}

QString model_text(const QString &engine, const QString &model_id) {
    for (const auto &[id, label] : PROOFREAD_MODELS().value(engine))
        if (id == model_id) return label;
    return model_id;
}

// Labels are compared exactly, including case, and the first match wins. Text that is no label
// passes through as an id, so a model outside the list can be typed in.
QString model_from_text(const QString &engine, const QString &text) {
    const QString trimmed = text.trimmed();
    for (const auto &[id, label] : PROOFREAD_MODELS().value(engine))
        if (label == trimmed) return id;
    return trimmed;
}

// The path is made absolute against the current directory first, so a bare file name still yields
// a real folder.
QString config_dir(const QString &config_file) {
    const QString file = config_file.isEmpty() ? core::book_editor_config_file() : config_file;
    return QFileInfo(QFileInfo(file).absoluteFilePath()).absolutePath();
}

QString config_dir(const BookEditorSettings *settings) {
    return config_dir(settings ? settings->config_file() : QString());
}

// Reads all it needs from the settings here, on the calling thread, and passes on plain strings.
// Null settings lead to the default folder and an empty endpoint.
std::unique_ptr<EditorAgent> make_proofreader(const QString &engine, const QString &model,
                                              std::shared_ptr<StopEvent> stop, const BookEditorSettings *settings) {
    return make_proofreader(engine, model, std::move(stop), config_dir(settings),
                            settings ? settings->get(QStringLiteral("proofread_endpoint")).toString() : QString());
}

// The two command-line engines return before the key file is touched, so they work without stored
// keys. An unknown engine is also refused before that file is read.
std::unique_ptr<EditorAgent> make_proofreader(const QString &engine, const QString &model,
                                              std::shared_ptr<StopEvent> stop, const QString &config_folder,
                                              const QString &endpoint_setting) {
    CliAgentOptions cli;
    cli.timeout = 600;
    cli.end_call_on_stop = true;
    if (engine == QLatin1String("Claude CLI")) return std::make_unique<ClaudeCliAgent>(model, stop, cli);
    if (engine == QLatin1String("Codex CLI")) return std::make_unique<CodexCliAgent>(model, stop, cli);
    if (engine != QLatin1String("Gemini API") && engine != QLatin1String("Agent API"))
        throw core::ValueError(QStringLiteral("Unknown proofreading engine: %1").arg(engine));
    const QString store = QDir(config_folder).filePath(QStringLiteral("translation_sessions/api_keys.dpapi"));
    const QMap<QString, QString> keys = SecretStore(store).load();
    if (engine == QLatin1String("Gemini API"))
        return std::make_unique<GeminiAgent>(provider_key(keys, QStringLiteral("gemini")),
                                             model.isEmpty() ? QStringLiteral("gemini-3.8-flash") : model, stop);
    // A blank or white-space setting falls back to the OpenRouter address.
    const QString endpoint = endpoint_setting.trimmed().isEmpty() ? OPENROUTER_URL() : endpoint_setting;
    // With no model given, the first preset is used, so MODELS() must not be empty.
    return std::make_unique<StoppableEditorAgent>(endpoint, provider_key(keys, QStringLiteral("agent")),
                                                  model.isEmpty() ? MODELS().first().model_id : model, stop);
}

// The file name depends only on the page number, so rendering the same page into the same
// directory again replaces the earlier image. Passwords matter only when the document asks for
// one.
QString render_page_image(const QString &pdf_path, int page, const QString &directory, const QStringList &passwords) {
    if (pdf_path.isEmpty() || !QFileInfo(pdf_path).isFile())
        throw core::ValueError(QStringLiteral("The book PDF is not available for comparison."));
    std::unique_ptr<MuPdfDocument> document = MuPdfDocument::open(pdf_path);
    if (document->needs_password()) {
        QStringList candidates = passwords;
        candidates << BOOK_PASSWORD();
        bool opened = false;
        for (const QString &password : candidates)
            if (!password.isEmpty() && document->authenticate(password)) {
                opened = true;
                break;
            }
        if (!opened)
            throw core::ValueError(
                QStringLiteral("The book PDF is encrypted; open it in the viewer once with its password."));
    }
    if (page < 1 || page > document->page_count())
        throw core::ValueError(QStringLiteral("Page %1 is not in the PDF.").arg(page));
    // Pages count from 1 here but from 0 in render, so page 1 is rendered as index 0; the range
    // check above keeps the index valid.
    const QImage image = document->render(page - 1, 2.0).convertToFormat(QImage::Format_RGB888);
    const QString path = QDir(directory).filePath(QStringLiteral("page_%1.png").arg(page));
    if (!image.save(path, "PNG")) throw core::OSError(QStringLiteral("Cannot write %1").arg(path));
    return path;
}

// Joining the parts of either side gives that line back. A deletion adds a part only to the old
// side and an insertion only to the new one, since empty strings are left out.
WordDiff word_diff(const QString &old_line, const QString &new_line) {
    const QStringList a = word_tokens(old_line), b = word_tokens(new_line);
    WordDiff diff;
    for (const Opcode &op : opcodes(a, b)) {
        const bool changed = op.tag != 'e';
        const QString left = joined(a, op.a1, op.a2), right = joined(b, op.b1, op.b2);
        if (!left.isEmpty()) diff.old_parts.append({left, changed});
        if (!right.isEmpty()) diff.new_parts.append({right, changed});
    }
    return diff;
}

QList<QPair<QString, QString>> replacements(const QString &old_line, const QString &new_line) {
    const QStringList a = word_tokens(old_line), b = word_tokens(new_line);
    QList<QPair<QString, QString>> pairs;
    for (const Opcode &op : opcodes(a, b)) {
        if (op.tag != 'r') continue;
        const QString before = joined(a, op.a1, op.a2).trimmed(), after = joined(b, op.b1, op.b2).trimmed();
        // Trimming can leave nothing, or two equal texts, when only white space was replaced; such
        // pairs are dropped. The length is counted in code points, so a character outside the
        // basic plane counts once and not as two UTF-16 units.
        if (!before.isEmpty() && !after.isEmpty() && before != after && before.toUcs4().size() <= 40)
            pairs.append({before, after});
    }
    return pairs;
}

// Three changes, one of them on an unchecked line, and two rejections give "3 change(s) proposed;
// 1 need checking and are not accepted; 2 rejected." With rejections alone the text starts with "0
// change(s) proposed".
QString result_status(const ProofreadResult &result) {
    if (result.changes.isEmpty() && result.rejected.isEmpty()) return QStringLiteral("No changes proposed.");
    QStringList parts{QStringLiteral("%1 change(s) proposed").arg(result.changes.size())};
    qsizetype unchecked = 0;
    // Counted through the changes, so an unchecked line that has no proposal does not raise the
    // number.
    for (const ProofreadChange &c : result.changes)
        if (result.unchecked.contains(c.line)) ++unchecked;
    if (unchecked) parts << QStringLiteral("%1 need checking and are not accepted").arg(unchecked);
    if (!result.rejected.isEmpty()) parts << QStringLiteral("%1 rejected").arg(result.rejected.size());
    return parts.join(QStringLiteral("; ")) + u'.';
}

// At most three failures are quoted; with five, the first three appear, followed by an ellipsis.
QString batch_summary(const QString &mode, int done, const QStringList &failures) {
    QString summary = QStringLiteral("Batch %1 finished: %2 page(s) saved for review.").arg(mode).arg(done);
    if (!failures.isEmpty()) {
        summary += QStringLiteral(" Failed: ") + failures.mid(0, 3).join(QStringLiteral("; "));
        if (failures.size() > 3) summary += QStringLiteral(" …");
    }
    return summary + QStringLiteral(" Use \"Next batch page\" to review.");
}

AppliedChanges apply_changes(const QString &text, const QList<ProofreadChange> &changes, const QSet<int> &accepted) {
    QList<ProofreadChange> chosen;
    for (const ProofreadChange &c : changes)
        if (accepted.contains(c.line)) chosen << c;
    std::sort(chosen.begin(), chosen.end(), [](const auto &x, const auto &y) { return x.line > y.line; });
    QStringList lines = text.split(u'\n');
    AppliedChanges out;
    for (const ProofreadChange &c : chosen) {
        const qsizetype at = c.line - 1;
        // The range is tested before the text is read. Only accepted changes reach this point, so
        // skipped does not count those the user left out.
        if (at < 0 || at >= lines.size() || lines[at] != c.old_line) {
            ++out.skipped;
            continue;
        }
        // No value means that the line is removed, while an empty string keeps it as an empty
        // line.
        if (!c.new_line) {
            if (lines.size() == 1) lines[0].clear();
            else lines.removeAt(at);
        } else {
            lines[at] = *c.new_line;
            // Only replaced lines teach word pairs, and since the loop runs upwards, pairs from
            // lower lines come first.
            out.learned << replacements(c.old_line, *c.new_line);
        }
        ++out.applied;
    }
    out.text = lines.join(u'\n');
    return out;
}

} // namespace eklo::book::translator
