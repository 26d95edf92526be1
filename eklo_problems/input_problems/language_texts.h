#pragma once
// A node's comment and title per language as the editor shows and stores them: the six languages
// with their labels, the mirror texts, what the comment box and the title entry show for a
// language and how their text is stored back, the edit of every language at once, the choice of
// the next language and the language settings read back from the settings file.
#include "eklo_problems/domain/problem_node.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace eklo::problems::input {

struct EditorLanguage {
    QString code;
    QString button_label;  // "EN", "中"
    QString edit_name;     // the edit-all dialog's frame: "English"
    QString settings_name; // the settings dialog's box: "English (EN)"
};

// "en", "ru", "uk", "cn", "ja", "ko", always in this order.
const QList<EditorLanguage> &editor_languages();
const EditorLanguage *editor_language(const QString &code);
// The edit-all dialog's name of a code; a code outside the table in capitals.
QString language_edit_name(const QString &code);

// The name "Export SGF by Language…" shows for a code: its own table (en, ru, uk, es, fr, de, ja,
// zh, ko), else the code in capitals ("cn" shows as CN).
QString export_language_name(const QString &code);

// The setting "enabled_languages": the known codes of a list, each once, in the list's order;
// "en", "ru", "uk" when the setting is missing or not a list. Entries that are not texts or not one
// of the six are left out and named in `dropped`.
QStringList enabled_languages_setting(const QVariant &value, QStringList *dropped = nullptr);
// The setting "current_language": one of the six, else "en".
QString current_language_setting(const QVariant &value);

// The mirror texts after a change of the node's maps: the "en" entry, else the first entry, else
// empty (no title).
void apply_text_mirrors(ProblemNode &node);

// What the comment box and the title entry show: the language's own text, else the mirror.
QString shown_comment(const ProblemNode &node, const QString &language);
QString shown_title(const ProblemNode &node, const QString &language);

// The box's or the entry's text stored under the language (trimmed; empty removes the entry; the
// mirrors follow). Nothing changes when the trimmed text equals what was shown, so a mirror shown
// for a language without its own text is never stored under it. True when the node changed.
bool store_shown_comment(ProblemNode &node, const QString &language, const QString &box_text);
bool store_shown_title(ProblemNode &node, const QString &language, const QString &entry_text);

// One language's texts in the edit-all dialog.
struct LanguageEdit {
    QString code, title, comment;
    bool operator==(const LanguageEdit &) const = default;
};
// The node's own texts of each language (never the mirror).
QList<LanguageEdit> language_edits(const ProblemNode &node, const QStringList &languages);
// Every language's trimmed texts stored, an empty one removing its entry; then the mirrors.
void store_language_edits(ProblemNode &node, const QList<LanguageEdit> &edits);

// Ctrl+L: the enabled language after the current one (wrapping), the first when the current one
// is not enabled; none without enabled languages.
std::optional<QString> next_enabled_language(const QStringList &enabled, const QString &current);

} // namespace eklo::problems::input
