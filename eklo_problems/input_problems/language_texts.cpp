/*
 * Keeps a node's per-language maps and its plain comment and title in step, and reads the language
 * settings against one fixed table of codes. Display takes a language's own text and falls back to
 * the plain one; storing goes the other way, changing the map first and then recomputing the plain
 * text from it. Code that changes the maps directly has to call apply_text_mirrors() afterwards,
 * or the fallback shows an outdated text.
 */
#include "eklo_problems/input_problems/language_texts.h"

namespace eklo::problems::input {

const QList<EditorLanguage> &editor_languages() {
    static const QList<EditorLanguage> languages{
        {"en", "EN", "English", "English (EN)"},
        {"ru", "RU", QStringLiteral("Русский"), QStringLiteral("Русский (RU)")},
        {"uk", "UK", QStringLiteral("Українська"), QStringLiteral("Українська (UK)")},
        {"cn", QStringLiteral("中"), QStringLiteral("中文"), QStringLiteral("中文 (CN)")},
        {"ja", QStringLiteral("日"), QStringLiteral("日本語"), QStringLiteral("日本語 (JA)")},
        {"ko", QStringLiteral("한"), QStringLiteral("한국어"), QStringLiteral("한국어 (KO)")},
    };
    return languages;
}

// The result points into the static table, so it stays valid for the whole run and must not be
// deleted; nullptr means an unknown code, which the settings readers use as their test.
const EditorLanguage *editor_language(const QString &code) {
    for (const EditorLanguage &l : editor_languages())
        if (l.code == code) return &l;
    return nullptr;
}

QString language_edit_name(const QString &code) {
    const EditorLanguage *l = editor_language(code);
    return l ? l->edit_name : code.toUpper();
}

QString export_language_name(const QString &code) {
    static const QList<std::pair<QString, QString>> names{
        {"en", "English"},
        {"ru", QStringLiteral("Русский")},
        {"uk", QStringLiteral("Українська")},
        {"es", QStringLiteral("Español")},
        {"fr", QStringLiteral("Français")},
        {"de", "Deutsch"},
        {"ja", QStringLiteral("日本語")},
        {"zh", QStringLiteral("中文")},
        {"ko", QStringLiteral("한국어")},
    };
    for (const auto &[c, name] : names)
        if (c == code) return name;
    return code.toUpper();
}

QStringList enabled_languages_setting(const QVariant &value, QStringList *dropped) {
    // Only a value of another type gets the default three. An empty list is kept as it is and
    // yields no languages, for which next_enabled_language() returns none.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return {"en", "ru", "uk"};
    QStringList out;
    for (const QVariant &entry : value.toList()) {
        // An entry that is not a text becomes an empty code, which is not in the table, so it is
        // dropped even if it could be converted. The report falls back to the type name when the
        // entry has no text form to show.
        const QString code = entry.typeId() == QMetaType::QString ? entry.toString() : QString();
        if (!editor_language(code)) {
            if (dropped) dropped->append(entry.toString().isEmpty() ? entry.typeName() : entry.toString());
            continue;
        }
        if (!out.contains(code)) out << code;
    }
    return out;
}

QString current_language_setting(const QVariant &value) {
    const QString code = value.typeId() == QMetaType::QString ? value.toString() : QString();
    return editor_language(code) ? code : QStringLiteral("en");
}

namespace {
// An "en" entry that is empty counts as missing, so the first entry is taken instead.
QString mirror_of(const LanguageTexts &texts) {
    const QString en = texts.get("en");
    if (!en.isEmpty()) return en;
    return texts.empty() ? QString() : texts.entries().front().second;
}

// Removing instead of storing an empty text keeps blank entries from being picked as the first
// entry by mirror_of().
void store(LanguageTexts &texts, const QString &language, const QString &text) {
    if (text.isEmpty()) texts.remove(language);
    else texts.set(language, text);
}
} // namespace

// The plain texts are overwritten, not merged: with both maps empty the node ends with an empty
// comment and no title, whatever it held before.
void apply_text_mirrors(ProblemNode &node) {
    node.comment = mirror_of(node.comments_by_lang);
    const QString title = mirror_of(node.titles_by_lang);
    if (title.isEmpty()) node.title.reset();
    else node.title = title;
}

QString shown_comment(const ProblemNode &node, const QString &language) {
    const QString own = node.comments_by_lang.get(language);
    return own.isEmpty() ? node.comment : own;
}

QString shown_title(const ProblemNode &node, const QString &language) {
    const QString own = node.titles_by_lang.get(language);
    return own.isEmpty() ? node.title.value_or(QString()) : own;
}

// With only an "en" text "Good" and language "ru", the box shows "Good" and leaving it returns
// false. Typing another text stores it under "ru", while the plain comment stays "Good" because
// "en" still leads.
bool store_shown_comment(ProblemNode &node, const QString &language, const QString &box_text) {
    const QString text = box_text.trimmed();
    if (text == shown_comment(node, language).trimmed()) return false;
    store(node.comments_by_lang, language, text);
    node.comment = mirror_of(node.comments_by_lang);
    return true;
}

bool store_shown_title(ProblemNode &node, const QString &language, const QString &entry_text) {
    const QString text = entry_text.trimmed();
    if (text == shown_title(node, language).trimmed()) return false;
    store(node.titles_by_lang, language, text);
    const QString title = mirror_of(node.titles_by_lang);
    if (title.isEmpty()) node.title.reset();
    else node.title = title;
    return true;
}

QList<LanguageEdit> language_edits(const ProblemNode &node, const QStringList &languages) {
    QList<LanguageEdit> out;
    for (const QString &code : languages)
        out << LanguageEdit{code, node.titles_by_lang.get(code), node.comments_by_lang.get(code)};
    return out;
}

void store_language_edits(ProblemNode &node, const QList<LanguageEdit> &edits) {
    for (const LanguageEdit &e : edits) {
        store(node.titles_by_lang, e.code, e.title.trimmed());
        store(node.comments_by_lang, e.code, e.comment.trimmed());
    }
    // Done once after the loop, since an edit of any language may change which entry leads.
    apply_text_mirrors(node);
}

// With en, ru, uk enabled and uk current, the index is (2 + 1) % 3 = 0, so en follows.
std::optional<QString> next_enabled_language(const QStringList &enabled, const QString &current) {
    if (enabled.isEmpty()) return std::nullopt;
    const qsizetype at = enabled.indexOf(current);
    if (at < 0) return enabled.front();
    return enabled[(at + 1) % enabled.size()];
}

} // namespace eklo::problems::input
