/*
 * Checks the typed fields of the automatic runs in a fixed order and returns the message of the
 * first failed check, or an empty string. Two helpers turn text into numbers and give nothing when
 * part of it does not parse, so a delay that is not a number and one out of range get different
 * messages.
 */
#include "eklo_book/editor/translator/translator_settings.h"

#include <QStringList>

#include <cmath>
#include <cstdlib>

namespace eklo::book::translator {

namespace {

std::optional<int> read_whole(const QString &text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

// The end pointer must land just past the last byte: "2.5" gives 2.5, while "2.5s" stops at the
// "s" and gives nothing.
std::optional<double> read_decimal(const QString &text) {
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty()) return std::nullopt;
    char *end = nullptr;
    const double value = std::strtod(bytes.constData(), &end);
    if (end != bytes.constData() + bytes.size()) return std::nullopt;
    return value;
}

QString automatic_form_issue(const AutomaticForm &form, int last_page) {
    const std::optional<double> request = read_decimal(form.request_seconds);
    if (!request) return QStringLiteral("Request delay must be a number of seconds.");
    const std::optional<double> quota = read_decimal(form.quota_minutes);
    if (!quota) return QStringLiteral("Quota delay must be a number of minutes.");
    // NaN compares false with both bounds and would slip past them, so finiteness is tested on its
    // own.
    if (!std::isfinite(*request) || *request < 0 || *request > 3600)
        return QStringLiteral("Request delay must be between 0 and 3600 seconds.");
    if (!std::isfinite(*quota) || *quota < 1 || *quota > 10080)
        return QStringLiteral("Quota delay must be between 1 and 10080 minutes.");
    if (form.autostart && !form.translate && !form.edit)
        return QStringLiteral("Select Translation, Editing, or both for automatic runs.");
    static const QStringList engines = {QStringLiteral("DeepL"), QStringLiteral("Gemini API"),
                                        QStringLiteral("Agent API"), QStringLiteral("Codex CLI"),
                                        QStringLiteral("Claude CLI")};
    static const QStringList editors = {QStringLiteral("Gemini API"), QStringLiteral("Agent API"),
                                        QStringLiteral("Codex CLI"), QStringLiteral("Claude CLI")};
    // Checked with autostart off too. DeepL is accepted as the translator but not as the editor.
    if (!engines.contains(form.engine) || !editors.contains(form.editor))
        return QStringLiteral("Select a direct provider for automatic translation and editing.");
    const struct {
        const char *stage;
        const QString &scope, &from, &to;
    } stages[] = {{"Translate", form.translate_scope, form.translate_from, form.translate_to},
                  {"Edit", form.edit_scope, form.edit_from, form.edit_to}};
    // A stage that is switched off is still checked when its scope is "Range". With last_page 12,
    // pages 3 to 12 pass, while 5 to 4 and 3 to 13 fail.
    for (const auto &s : stages) {
        if (s.scope != QLatin1String("Range")) continue;
        const std::optional<int> from = read_whole(s.from), to = read_whole(s.to);
        if (!from || !to || *from < 1 || *from > *to || *to > last_page)
            return QStringLiteral("%1: enter pages from 1 to %2, with From <= To.")
                .arg(QString::fromLatin1(s.stage))
                .arg(last_page);
    }
    return {};
}

} // namespace eklo::book::translator
