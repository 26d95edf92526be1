// The OCR dictionary over a whole book (300 pages, about 760,000 characters) and over one page with
// 500 word rules, and the F2 look-up among 2,000 abbreviations.
#include "eklo_book/text/autoreplace.h"
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_book/text/ocr_dictionary_scan.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::ocr_dictionary;

namespace {

// The seed is fixed, so each run measures the same 3,000 words. Lengths run from 3 to 9 letters,
// since bounded(7) yields 0 to 6. Words are not checked for repeats.
const QStringList &vocabulary() {
    static const QStringList words = [] {
        QStringList out;
        QRandomGenerator random(17);
        const QString letters = QStringLiteral("абвгдежзиклмнопрстуфхцчшэюя");
        for (int i = 0; i < 3000; ++i) {
            QString w;
            const int length = 3 + int(random.bounded(7));
            for (int j = 0; j < length; ++j) w += letters[int(random.bounded(letters.size()))];
            out << w;
        }
        return out;
    }();
    return words;
}

// Whole words are added until the length is reached, so the result may run slightly over
// `characters`. The generator belongs to the caller and keeps its state, which makes successive
// pages differ.
QString page_text(QRandomGenerator &random, int characters) {
    QString text;
    while (text.size() < characters) {
        text += vocabulary()[int(random.bounded(vocabulary().size()))];
        text += random.bounded(12) == 0 ? QStringLiteral(".\n") : QStringLiteral(" ");
        // About one word in forty is followed by a figure from "6.0" to "6.299".
        if (random.bounded(40) == 0) text += QStringLiteral("6.%1 ").arg(random.bounded(300));
    }
    return text;
}

// `count` must not exceed the 3,000 words of `vocabulary`, because the index is not checked here.
// The upper-case replacement makes a rule's result differ from what it finds.
QList<Rule> word_rules(int count) {
    QList<Rule> rules;
    for (int i = 0; i < count; ++i)
        rules << new_rule("7", "ru", {{"find", vocabulary()[i]}, {"replacement", vocabulary()[i].toUpper()}});
    return rules;
}

// The pages are joined once and then shared. Each begins with its own line, "@1" to "@300", and
// one generator runs through them all.
const QString &whole_book() {
    static const QString text = [] {
        QRandomGenerator random(3);
        QString out;
        for (int page = 1; page <= 300; ++page)
            out += QStringLiteral("@%1\n").arg(page) + page_text(random, 2530) + "\n\n";
        return out;
    }();
    return text;
}

void BM_WholeBookCheck(benchmark::State &state) {
    // The argument is the number of rules, 500 or 2,000, both within the vocabulary.
    const QList<Rule> rules = word_rules(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(scan(whole_book(), rules, "7", "ru"));
    state.counters["characters"] = double(whole_book().size());
}
BENCHMARK(BM_WholeBookCheck)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_OnePage(benchmark::State &state) {
    const QList<Rule> rules = word_rules(500);
    QRandomGenerator random(5);
    const QString page = page_text(random, 2530);
    for (auto _ : state) benchmark::DoNotOptimize(scan(page, rules, "7", "ru"));
}
BENCHMARK(BM_OnePage)->Unit(benchmark::kMillisecond);

void BM_MatchingAbbreviation(benchmark::State &state) {
    QList<AutoReplaceEntry> entries;
    for (int i = 0; i < 2000; ++i) entries << AutoReplaceEntry{vocabulary()[i], QStringLiteral("x")};
    // The text ends with the last entry's abbreviation after a space, so it begins a word there
    // and the look-up has something to find.
    const QString before = QStringLiteral("Длинный текст перед курсором ") + vocabulary()[1999];
    for (auto _ : state) benchmark::DoNotOptimize(matching_abbreviation_before_cursor(before, entries));
}
BENCHMARK(BM_MatchingAbbreviation)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
