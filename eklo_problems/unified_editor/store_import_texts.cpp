/*
 * Turns import counters into the text a user reads while an import runs and after it ends. Each
 * progress or summary function holds a fixed English template with counter names in braces and
 * passes it with the counters to one shared helper, which puts the numbers in. Nothing is stored
 * between calls, so the order of calls does not matter.
 */
#include "eklo_problems/unified_editor/store_import_texts.h"

namespace eklo::problems {

namespace {

// "{name}" placeholders filled from the counters.
QString fill(QString text, const ImportCounters &counters) {
    // The replacement is limited to this list. A template that uses a counter not named here would
    // show the raw name in braces to the user, so a new counter has to be added in both places.
    for (const char *key : {"scanned", "processed", "created", "linked", "skipped", "rejected", "ignored",
                            "missing_question", "removed", "orphans", "without_answers", "position_matches"}) {
        const QString name = QLatin1String(key);
        // With created = 3 and no skipped entry, "{created} new, {skipped} skipped" becomes "3
        // new, 0 skipped".
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), QString::number(counters.value(name, 0)));
    }
    return text;
}

} // namespace

QString books_progress_text(const ImportCounters &c) {
    return fill(QStringLiteral("Books: {processed} processed, {created} new, {skipped} skipped, {ignored} non-problem "
                               "diagrams ignored"),
                c);
}

QString books_summary_text(const ImportCounters &c) {
    return fill(QStringLiteral("Processed: {processed}\nNew problems: {created}\nLinked to duplicates: {linked}\n"
                               "Skipped unchanged: {skipped}\nRejected: {rejected}\nRemoved stale source rows: "
                               "{removed}\nNon-problem diagrams ignored: {ignored}\nProblems requiring question "
                               "review: {missing_question}\nMoved orphan problems to Trash: {orphans}"),
                c);
}

// The name is joined on after the template is filled, so braces inside a display name are left as
// they are.
QString external_progress_text(const QString &display_name, const ImportCounters &c) {
    return display_name + fill(QStringLiteral(": {scanned} scanned, {processed} with answers, {created} new, "
                                              "{skipped} skipped, {rejected} rejected"),
                               c);
}

QString external_summary_text(const ImportCounters &c) {
    return fill(QStringLiteral("SGF records scanned: {scanned}\nWith answers: {processed}\nNew problems: {created}\n"
                               "Linked to duplicates: {linked}\nSkipped unchanged: {skipped}\nSkipped without "
                               "answers: {without_answers}\nSame-position records for review: {position_matches}\n"
                               "Rejected: {rejected}\nRemoved stale source rows: {removed}\nMoved orphan problems to "
                               "Trash: {orphans}"),
                c);
}

QString external_display_name(const QString &kind) {
    return kind == u"goproblems" ? QStringLiteral("GoProblems") : QStringLiteral("101weiqi");
}

} // namespace eklo::problems
