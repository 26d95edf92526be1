#pragma once
// What the proofreading window does without widgets: its engines and models, the agent of an
// engine, the printed page as an image, the word-level comparison of a line with its proposal,
// the statuses of a result and of a batch, and applying accepted lines to a text.
#include "eklo_book/editor/translator/proofread_modes.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::translator {

class EditorAgent;
class StopEvent;

// In this order; the first is the default.
const QStringList &ENGINES();
using ProofreadModels = QList<QPair<QString, QString>>; // (model id, label)
const ProofreadModels &GEMINI_MODELS();
// The chat agent presets in preset order.
const ProofreadModels &AGENT_MODELS();
// (model id, label) per engine, the first entry the engine's default.
const QMap<QString, QList<QPair<QString, QString>>> &PROOFREAD_MODELS();
const QStringList &RULE_MODES();
// The grey hint shown under the buttons for a mode.
QString mode_hint(const QString &mode);
// "proofread_model_" and the engine name in lower case with "_" for spaces.
QString engine_model_key(const QString &engine);
// The model list's text for a stored id: its label when the engine lists it, else the id.
QString model_text(const QString &engine, const QString &model_id);
// The model id of the typed or chosen text, trimmed: a label of the engine's list stands for its id.
QString model_from_text(const QString &engine, const QString &text);

// The folder of the settings file ("book_editor_config.json" without one), absolute.
QString config_dir(const BookEditorSettings *settings);
QString config_dir(const QString &config_file);

// The agent of an engine. ValueError "Unknown proofreading engine: {engine}"; the agents' own
// checks (sign-in, key, model) fail with their messages.
std::unique_ptr<EditorAgent> make_proofreader(const QString &engine, const QString &model,
                                              std::shared_ptr<StopEvent> stop, const BookEditorSettings *settings);
// The same from the settings' folder and "proofread_endpoint" read beforehand, for a worker
// thread that must not read the settings the window writes.
std::unique_ptr<EditorAgent> make_proofreader(const QString &engine, const QString &model,
                                              std::shared_ptr<StopEvent> stop, const QString &config_folder,
                                              const QString &endpoint);

// Page `page` (from 1) of the PDF as "page_{page}.png" in the directory at zoom 2, without alpha;
// its path. The given passwords are tried, then the editor's PDF password, empty ones skipped.
QString render_page_image(const QString &pdf_path, int page, const QString &directory,
                          const QStringList &passwords = {});

struct DiffPart {
    QString text;
    bool changed = false;
    bool operator==(const DiffPart &) const = default;
};
struct WordDiff {
    QList<DiffPart> old_parts, new_parts;
};
// Words, white-space runs and single other characters of both lines compared block by block.
WordDiff word_diff(const QString &old_line, const QString &new_line);
// (old, new) of every replaced block, trimmed, both non-empty and different, the old one at most
// 40 characters.
QList<QPair<QString, QString>> replacements(const QString &old_line, const QString &new_line);

// "{n} change(s) proposed; {k} need checking and are not accepted; {r} rejected." or
// "No changes proposed."
QString result_status(const ProofreadResult &result);
// The final message of a batch.
QString batch_summary(const QString &mode, int done, const QStringList &failures);

struct AppliedChanges {
    QString text;
    int applied = 0, skipped = 0;
    QList<QPair<QString, QString>> learned;
};
// The accepted changes applied from the highest line down; a change whose line no longer reads as
// it did at the run is skipped. A removed line takes its line break with it (the one before it for
// the last line); the only line of a one-line text is emptied.
AppliedChanges apply_changes(const QString &text, const QList<ProofreadChange> &changes, const QSet<int> &accepted);

} // namespace eklo::book::translator
