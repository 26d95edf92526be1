// Replacement rules over a 300-page book of 20,000 characters a page with a token every 200
// characters: a plain literal replacement, a template rule limited to bold words, the candidate
// page search; a 100,000-character line with five text placeholders; the review of 900 rows and
// the history file of 900 rows.
#include "eklo_book/text/text_replace_review.h"
#include "eklo_book/text/text_replace_rules.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace eklo::book::text;

namespace {

// A token goes in at the first word end at or past 200, 400, 600 and so on. The threshold moves by
// a fixed 200 rather than from the current length, so the overshoot of one word does not add up
// over the page.
QString page(QRandomGenerator &random) {
    static const QStringList words = {"ход", "камень", "**Диа.**", "*угол*", "12-13", "white", "<u>ко</u>", "группа"};
    static const QStringList tokens = {"@DIAGRAM3:Диа. 4@", "pg12", "`code`", "@GOMARK:BLACK_TRIANGLE@"};
    QString text;
    qsizetype next_token = 200;
    while (text.size() < 20000) {
        text += words[random.bounded(words.size())];
        text += random.bounded(15) == 0 ? QStringLiteral("\n") : QStringLiteral(" ");
        if (text.size() >= next_token) {
            text += tokens[random.bounded(tokens.size())] + u' ';
            next_token += 200;
        }
    }
    return text;
}

// One generator runs through all 300 pages, so they differ from each other yet are the same in
// every run. The list is built once and shared by the benchmarks.
const QStringList &book() {
    static const QStringList pages = [] {
        QRandomGenerator random(300);
        QStringList out;
        for (int i = 0; i < 300; ++i) out << page(random);
        return out;
    }();
    return pages;
}

// The source text occurs both in the bold word "**Диа.**" and inside the diagram token, so the
// rule meets both. The rule is built outside the timed loop, which leaves only its application to
// be measured.
void PlainLiteralOverBook(benchmark::State &state) {
    TextRuleFields f;
    f.source = "Диа.";
    f.replacement = "Dia.";
    const TextRule rule(f);
    for (auto _ : state)
        for (const QString &text : book()) benchmark::DoNotOptimize(rule.apply(text));
}
BENCHMARK(PlainLiteralOverBook)->Unit(benchmark::kMillisecond);

// Of the words that `page` draws from, only "**Диа.**" is bold and has a full stop, so the style
// limit and the template both have work to do. The same placeholder stands in source and
// replacement.
TextRule bold_template() {
    TextRuleFields f;
    f.source = "{слово}.";
    f.replacement = "{слово}:";
    f.mode = "Template";
    f.find_word_style = "Bold";
    return TextRule(f);
}

void TemplateWithWordStyleOverBook(benchmark::State &state) {
    const TextRule rule = bold_template();
    for (auto _ : state)
        for (const QString &text : book()) benchmark::DoNotOptimize(rule.apply(text));
}
BENCHMARK(TemplateWithWordStyleOverBook)->Unit(benchmark::kMillisecond);

void CandidatePages(benchmark::State &state) {
    const TextRule rule = bold_template();
    for (auto _ : state) {
        // The sum is handed to DoNotOptimize so that the compiler cannot drop the searches.
        int found = 0;
        for (const QString &text : book()) found += rule.matches(text);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(CandidatePages)->Unit(benchmark::kMillisecond);

// The line is four runs of 25,000 "x" joined by "a", "b" and "c", 100,003 characters in all. It
// has no "d", so the template's last literal is never found: this times a failing search, where
// splitting a line among several open-ended texts could become costly.
void LongLineFiveTexts(benchmark::State &state) {
    TextRuleFields f;
    f.source = "{текст1}a{текст2}b{текст3}c{текст4}d{текст5}";
    f.replacement = "-";
    f.mode = "Template";
    const TextRule rule(f);
    const QString quarter(25000, u'x');
    const QString line = quarter + "a" + quarter + "b" + quarter + "c" + quarter;
    for (auto _ : state) benchmark::DoNotOptimize(rule.apply(line));
}
BENCHMARK(LongLineFiveTexts)->Unit(benchmark::kMillisecond);

// Row i pairs page i % 300 with the page after it, so before and after differ; row 299 wraps round
// to page 0. The strings share their data with `book`, so 900 rows do not copy 900 pages.
QList<ReplacementRow> rows() {
    QList<ReplacementRow> out;
    for (int i = 0; i < 900; ++i) out.append({i, i, book()[i % 300], book()[(i + 1) % 300]});
    return out;
}

// The preview is taken once, from the same rows that every timed call passes in again.
void SelectedOf900(benchmark::State &state) {
    const QList<ReplacementRow> current = rows();
    ReplacementReview review;
    review.preview(current);
    for (auto _ : state) benchmark::DoNotOptimize(review.selected(current));
}
BENCHMARK(SelectedOf900)->Unit(benchmark::kMillisecond);

// Every iteration uses the same path. The temporary directory lives until the function returns and
// is then removed with its contents.
void PrepareHistoryOf900(benchmark::State &state) {
    const QList<ReplacementRow> current = rows();
    QTemporaryDir dir;
    const QString path = history_path(dir.path(), 1, "bench");
    for (auto _ : state) benchmark::DoNotOptimize(prepare_history(path, 1, "bench", current));
}
// The count is fixed at five passes instead of being left to the library's own timing.
BENCHMARK(PrepareHistoryOf900)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
