/*
 * Checks how problem records become snapshots and how their empty texts are then filled by a
 * translator. The records come from an in-memory lookup and the translations from a recording
 * fake, so neither a database nor a service is needed. The parts depend on each other: with a
 * source language given, a text absent in the primary language stays empty, and that emptiness is
 * what the translation step looks for.
 */
#include "eklo_book/problem_book/problem_snapshots.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::problem_book;
using eklo::problems::ProblemRecord;

namespace {

// Columns left out are null values, as in a table row where nothing was entered.
QVariantMap text_row(const QString &language, const QVariant &title, const QVariant &question = {},
                     const QVariant &explanation = {}) {
    return {{"language_code", language},
            {"title", title},
            {"question", question},
            {"hint", QVariant()},
            {"explanation", explanation}};
}

ProblemRecord record(qint64 id, const QVariantList &texts, const QString &to_play = QStringLiteral("B"),
                     const QVariant &goal = {}, const QVariantList &origins = {}) {
    return ProblemRecord({{"problem_id", id},
                          {"canonical_sgf", "(;SZ[19])"},
                          {"tree_sha256", "ab"},
                          {"to_play", to_play},
                          {"problem_goal", goal},
                          {"rating", 1200},
                          {"origins", origins},
                          {"texts", texts}});
}

// The lambda owns a copy of the records, so a temporary list can be passed in. An unknown id gives
// nullopt, which the snapshot code turns into a KeyError.
ProblemLookup serving(const std::vector<ProblemRecord> &records) {
    return [records](qint64 id) -> std::optional<ProblemRecord> {
        for (const ProblemRecord &r : records) {
            if (r.value("problem_id").toLongLong() == id) return r;
        }
        return std::nullopt;
    };
}

TEST(ProblemSnapshots, PrimaryTextsFallBackOnlyWithoutASourceLanguage) {
    const auto lookup = serving({record(1, {text_row("en", "Net", "Catch it"), text_row("ru", "Сеть", "Поймайте")})});
    const auto plain = snapshots_from_repository(lookup, {1}, "uk");
    EXPECT_EQ(plain[0].title, "Net");
    EXPECT_EQ(plain[0].question, "Catch it");
    // With Russian as the source, the Ukrainian title stays empty instead of borrowing the English
    // one. A borrowed title would look present and would not be translated.
    const auto sourced = snapshots_from_repository(lookup, {1}, "uk", QStringLiteral("ru"), QStringLiteral("en"));
    EXPECT_EQ(sourced[0].title, "");
    EXPECT_EQ(sourced[0].source_title, "Сеть");
    EXPECT_EQ(sourced[0].secondary_question, "Catch it");
    EXPECT_EQ(sourced[0].rating, 1200);
    EXPECT_EQ(sourced[0].tree_sha256, "ab");
}

TEST(ProblemSnapshots, GeneratedQuestionsAndSources) {
    // Sources are trimmed, repeats are dropped and the origin without a source is skipped: ' Site
    // ', 'Site', none and 'Book' give 'Site; Book'.
    const QVariantList origins{QVariantMap{{"source", " Site "}}, QVariantMap{{"source", "Site"}},
                               QVariantMap{{"external_id", "x"}}, QVariantMap{{"source", "Book"}}};
    const auto lookup = serving({record(1, {}, "w", {}, origins), record(2, {}, "B", "win_capturing_race"),
                                 record(3, {text_row("en", "T", "  ")}, "X")});
    // Snapshots follow the order of the ids asked for, here 2, 1, 3.
    const auto en = snapshots_from_repository(lookup, {2, 1, 3});
    // The goal 'win_capturing_race' is turned into words and added to the side to move. A
    // lower-case 'w' still means White.
    EXPECT_EQ(en[0].question, "Black to play. Win capturing race.");
    EXPECT_EQ(en[1].question, "White to play.");
    EXPECT_EQ(en[1].source, "Site; Book");
    // A question of two spaces is kept as it stands; unlike an empty one, it does not call for a
    // generated sentence.
    EXPECT_EQ(en[2].question, "  ");
    // The generated sentence exists in English only: a Russian question stays empty, while an
    // English source question receives it.
    EXPECT_EQ(snapshots_from_repository(lookup, {1}, "ru")[0].question, "");
    EXPECT_EQ(snapshots_from_repository(lookup, {1}, "ru", QStringLiteral("en"))[0].source_question, "White to play.");
    try {
        // One unknown id fails the whole call, although problem 1 exists.
        snapshots_from_repository(lookup, {1, 9});
        ADD_FAILURE();
    } catch (const eklo::core::KeyError &e) {
        EXPECT_EQ(e.message(), "Problem #9 was not found.");
    }
}

TEST(ProblemSnapshots, ChineseIsFoundUnderEitherCode) {
    const ProblemRecord row = record(1, {text_row("en", "E"), text_row("zh", "中文")});
    EXPECT_EQ(text_for_language(row, "cn", false).title, "中文");
    EXPECT_EQ(text_for_language(record(1, {text_row("cn", "中")}), "zh", false).title, "中");
    EXPECT_EQ(text_for_language(row, "ja", false).title, "");
    // The fallback prefers English. Without an English row it takes the first one, so 'ko' wins
    // over 'ru' on the next line.
    EXPECT_EQ(text_for_language(row, "ja", true).title, "E");
    EXPECT_EQ(text_for_language(record(1, {text_row("ko", "K"), text_row("ru", "R")}), "ja", true).title, "K");
}

// A fake translator that notes every request. The notes live outside it because the factory gives
// the object away, and the test reads them after the translator may be gone.
class Recorder : public TextTranslator {
public:
    std::vector<QStringList> *calls;
    bool batch;
    // The number, counted from 1, of the batch that comes back one text short. The call is noted
    // before the comparison, so 0 never matches.
    int drop_from_chunk;
    Recorder(std::vector<QStringList> *c, bool b, int drop) : calls(c), batch(b), drop_from_chunk(drop) {}
    bool has_batch() const override { return batch; }
    std::optional<QStringList> translate_batch(const QStringList &texts) override {
        calls->push_back(texts);
        QStringList out;
        // The spaces around the result are there to show that translations are trimmed before they
        // are stored.
        for (const QString &t : texts) out << " [" + t + "] ";
        if (int(calls->size()) == drop_from_chunk) out.removeLast();
        return out;
    }
    QString translate(const QString &text) override {
        calls->push_back({text});
        // An empty result stands for a text the translator could not render.
        return text == u"blank" ? QString() : "[" + text + "]";
    }
};

// The titles differ and the question is shared, so n problems hold n + 1 distinct texts.
std::vector<ProblemSnapshot> with_sources(int n) {
    std::vector<ProblemSnapshot> out(n);
    for (int i = 0; i < n; ++i) {
        out[i].source_title = QStringLiteral(" title %1 ").arg(i);
        out[i].source_question = QStringLiteral("same question");
    }
    return out;
}

TEST(ProblemSnapshots, MissingTextsAreTranslatedInChunksOfForty) {
    std::vector<QStringList> calls;
    auto problems = with_sources(84); // 83 pending titles and one shared question: 84 distinct texts
    // A title of spaces counts as empty and is translated, while 'Kept' leaves one title out.
    problems[0].title = "   ";
    problems[1].title = "Kept";
    problems[2].question = "Kept too";
    const int filled = machine_translate_missing_problem_texts(problems, " RU ", "uk",
                                                               [&](const QString &s, const QString &t) {
                                                                   EXPECT_EQ(s, "ru");
                                                                   EXPECT_EQ(t, "uk");
                                                                   return std::make_unique<Recorder>(&calls, true, 0);
                                                               });
    // 84 texts make chunks of 40, 40 and 4. The language codes reach the factory trimmed and in
    // lower case.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].size(), 40);
    EXPECT_EQ(calls[2].size(), 4); // "title 1" is not pending: 84 distinct texts
    // Filled fields are counted, not texts sent: 83 titles and 83 questions, as problem 2 keeps
    // its own. The shared question was sent once.
    EXPECT_EQ(filled, 83 + 83);
    EXPECT_EQ(problems[0].title, "[title 0]");
    EXPECT_EQ(problems[1].title, "Kept");
    EXPECT_EQ(problems[2].question, "Kept too");
    EXPECT_EQ(problems[3].question, "[same question]");
}

TEST(ProblemSnapshots, AShortChunkFailsAndChangesNothing) {
    std::vector<QStringList> calls;
    auto problems = with_sources(84);
    const auto before = problems;
    try {
        machine_translate_missing_problem_texts(problems, "ru", "uk", [&](const QString &, const QString &) {
            // The 85 texts go out as 40, 40 and 5, and the second answer has 39. The first chunk
            // was complete, yet its titles must not appear either: results are stored after every
            // chunk has passed.
            return std::make_unique<Recorder>(&calls, true, 2);
        });
        ADD_FAILURE();
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_EQ(e.message(), "The translation service returned an incomplete result.");
    }
    for (size_t i = 0; i < problems.size(); ++i) EXPECT_EQ(problems[i].title, before[i].title);
}

TEST(ProblemSnapshots, SingleTextTranslatorsAndNothingToDo) {
    std::vector<QStringList> calls;
    std::vector<ProblemSnapshot> problems(2);
    problems[0].source_hint = "hint";
    problems[1].source_explanation = "blank";
    const auto factory = [&](const QString &, const QString &) { return std::make_unique<Recorder>(&calls, false, 0); };
    // Without batch support each text is a separate call. Both are sent, but the empty answer
    // fills nothing, so the count is 1.
    EXPECT_EQ(machine_translate_missing_problem_texts(problems, "en", "uk", factory), 1);
    EXPECT_EQ(problems[0].hint, "[hint]");
    EXPECT_EQ(problems[1].explanation, "");
    EXPECT_EQ(calls.size(), 2u);
    int made = 0;
    const auto counting = [&](const QString &, const QString &) {
        ++made;
        return std::make_unique<Recorder>(&calls, false, 0);
    };
    // An explanation is still waiting here, so it is the equal languages, and then the empty
    // source language, that stop the work. The last case has no source texts. No translator is
    // made in any of the three.
    EXPECT_EQ(machine_translate_missing_problem_texts(problems, "en", "EN", counting), 0);
    EXPECT_EQ(machine_translate_missing_problem_texts(problems, "", "uk", counting), 0);
    std::vector<ProblemSnapshot> none(1);
    EXPECT_EQ(machine_translate_missing_problem_texts(none, "en", "uk", counting), 0);
    EXPECT_EQ(made, 0);
}

} // namespace
