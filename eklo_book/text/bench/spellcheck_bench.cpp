// The word test as the move-number review and the generator call it: words decided by the Go terms
// and a thesaurus of 5,000 cards, and words the Russian Hunspell dictionary decides.
#include "eklo_book/text/spellcheck.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace eklo::book;

namespace {

// The config path must be set first, because the place where the thesaurus is saved is derived
// from it. The path goes on pointing into `dir`, so the benchmarks hold a Setting as a static and
// the directory lasts until the program ends. A second Setting moves the path to its own
// directory.
struct Setting {
    QTemporaryDir dir;
    Setting() {
        book_editor_config_path() = dir.filePath("book_editor_config.json");
        QList<thesaurus::ThesaurusEntry> entries;
        for (int i = 0; i < 5000; ++i) {
            thesaurus::ThesaurusEntry e;
            e.terms = {{"ru", QString("термин-%1").arg(i)}, {"en", QString("term %1").arg(i)}};
            entries << e;
        }
        thesaurus::save_thesaurus(thesaurus::thesaurus_path(book_editor_config_path()), entries);
    }
};

// Includes the thesaurus's last card, "термин-4999", as well as words with a capital or a trailing
// hyphen.
const QStringList &set_words() {
    static const QStringList words = {"атари", "Цумэго", "термин-17", "сабаки-", "термин-4999", "кэйма"};
    return words;
}

// Correct words are mixed with misspelt ones such as "дсока" and "ошибкаа", so acceptance and
// rejection are both timed.
const QStringList &dictionary_words() {
    static const QStringList words = {"доска", "камни", "ходом", "дсока", "черные", "белых", "позиция", "ошибкаа"};
    return words;
}

void BM_SetDecidedWords(benchmark::State &state) {
    static Setting setting;
    qsizetype i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(is_known_word(set_words()[i++ % set_words().size()], "ru"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetDecidedWords);

void BM_HunspellDecidedWords(benchmark::State &state) {
    static Setting setting;
    // The probe needs a right word accepted and a wrong one refused; the second half catches a
    // check that lets everything through.
    if (!is_known_word("доска", "ru") || is_known_word("дсока", "ru")) {
        state.SkipWithError("no Russian dictionary");
        return;
    }
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(is_known_word(dictionary_words()[i++ % dictionary_words().size()], "ru"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HunspellDecidedWords);

// Makes no Setting of its own, so it runs with whatever config path is in force at that moment.
void BM_Suggestions(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(suggestions("дсока", "ru"));
}
BENCHMARK(BM_Suggestions)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
