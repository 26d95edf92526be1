/*
 * Turns the terms of the thesaurus into words that can be looked up, and passes on the news that
 * those terms have changed. terminology_words brings each value to its comparison form first and
 * only then takes the compound forms and word runs from it, so a lookup must use the same folded
 * form. The refresh half shares one hook behind a mutex: one caller registers it, and others fire
 * it without knowing who listens.
 */
#include "eklo_book/text/terminology.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"

#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <vector>

namespace eklo::book {

namespace {

QMutex hook_mutex;
// Built on the first call, so a registration made during static initialisation still finds a
// constructed object. Callers hold hook_mutex while they use the reference.
std::function<void()> &refresh_hook() {
    static std::function<void()> hook;
    return hook;
}

// Works on code points, since a letter outside the basic plane is two UTF-16 units and neither
// unit is a letter. An empty part is refused, so "-ban" or "a--b" does not count as a compound.
bool letters_only(const QString &part) {
    if (part.isEmpty()) return false;
    for (const uint c : part.toUcs4())
        if (!QChar::isLetter(c)) return false;
    return true;
}

} // namespace

QString full_case_fold(const QString &text) { return editor::diagram_profiles::case_fold(text); }

QString normalize_term(const QString &text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString out = text.trimmed();
    out.replace(spaces, QStringLiteral(" "));
    return full_case_fold(out);
}

// For "go-ban" this gives "go-ban", "go ban" and "goban"; three parts have nine joinings. The text
// itself comes first and stays even when it uses U+2010 or U+2011, which none of the joinings
// contain.
QStringList compound_forms(const QString &text) {
    static const QRegularExpression hyphen(QStringLiteral("[-\\x{2010}\\x{2011}]"));
    const QStringList parts = text.split(hyphen);
    if (parts.size() < 2 || parts.size() > 3 || !std::all_of(parts.begin(), parts.end(), letters_only)) return {text};
    const QStringList separators = {QStringLiteral("-"), QStringLiteral(" "), QString()};
    QStringList out = {text};
    const auto add = [&](const QString &form) {
        if (!out.contains(form)) out << form;
    };
    for (const QString &first : separators) {
        if (parts.size() == 2) {
            add(parts[0] + first + parts[1]);
            continue;
        }
        for (const QString &second : separators) add(parts[0] + first + parts[1] + second + parts[2]);
    }
    return out;
}

QSet<QString> terminology_words(const QStringList &values) {
    static const QRegularExpression word_run(QStringLiteral("[\\w'\\-]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> words;
    for (const QString &value : values) {
        const QString form = normalize_term(value);
        if (form.isEmpty()) continue;
        // A value without hyphens goes in whole: "ko fight" adds "ko fight" here, then "ko" and
        // "fight" as runs below.
        for (const QString &compound : compound_forms(form)) words.insert(compound);
        for (auto it = word_run.globalMatch(form); it.hasNext();) {
            const QString run = it.next().captured();
            // Counted in code points, so one character stored as a surrogate pair is still one and
            // is not added as a run.
            if (run.toUcs4().size() > 1) words.insert(run);
        }
    }
    return words;
}

void refresh_terminology() {
    std::function<void()> hook;
    {
        // The hook is copied under the lock and called after it is released. The mutex is not
        // recursive, so a hook that registers another hook or refreshes again would otherwise
        // deadlock.
        QMutexLocker lock(&hook_mutex);
        hook = refresh_hook();
    }
    if (hook) {
        // A failing hook must not break the caller, whose own change to the terms is already done.
        try {
            hook();
        } catch (...) {
        }
    }
}

// Replaces the hook set before; an empty function turns refresh_terminology into a no-op.
void set_terminology_refresh_hook(std::function<void()> hook) {
    QMutexLocker lock(&hook_mutex);
    refresh_hook() = std::move(hook);
}
} // namespace eklo::book
