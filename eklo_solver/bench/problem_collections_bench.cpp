// Type detection on real problem collections: for each collection folder (a folder of SGF files
// under the path given by --problems=PATH or EKLO_PROBLEMS_DIR), how often the type and goal, the
// target chain and the side to play agree with what each problem is about, read three ways: as
// written (the root comment as the question), without the question, and as the position alone
// (no answers, no PL); then the time per problem of each collection.
//
// What a problem is about: the type, goal and labelled target of its question ("Black to capture
// B6 ('a')"), or, for the public problem site's files, the table below.
#include "eklo_solver/engine/catalog_classifier.h"
#include "eklo_solver/engine/engine_group_reading.h"
#include "eklo_solver/engine/problem_reading.h"

#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace eklo;

namespace {

// The expected answer for a problem, compared field by field with what detect_catalog_type
// returns. Without to_play the problem is left out of the count of sides.
struct Truth {
    QString code, goal;
    std::vector<go::Point> target; // stones of the chain the problem is about (any of them)
    std::optional<go::Color> to_play;
};

// One SGF file with the variants of its text that detect() chooses from, prepared once so that the
// timed loops do no rewriting. A problem without truth is still timed but does not enter the
// agreement table.
struct Problem {
    QString name, sgf, question, position_only, unlabelled;
    std::optional<Truth> truth;
};

// Reads two lower-case SGF letters into a point counted from 1, as the go board uses: "qq" gives
// (17, 17). The pointer must have both letters.
go::Point sgf_point(const char *p) { return {p[0] - 'a' + 1, p[1] - 'a' + 1}; }

// The public problem site's ten life-and-death problems, read as a player: the group the right
// line kills or saves.
const struct {
    // The stone is any one point of the group, in SGF letters; read_collections extends it to the
    // whole chain. For the side, a leading B means Black and anything else White.
    const char *file, *goal, *stone, *to_play;
} SITE_PROBLEMS[] = {
    {"gp-10330", "kill", "qq", "B"}, {"gp-10507", "live", "mb", "W"}, {"gp-1311", "kill", "bb", "B"},
    {"gp-16482", "kill", "er", "W"}, {"gp-17778", "kill", "fc", "B"}, {"gp-18843", "live", "da", "B"},
    {"gp-19150", "kill", "pn", "B"}, {"gp-20284", "kill", "fq", "W"}, {"gp-28281", "live", "qc", "B"},
    {"gp-32711", "live", "qc", "B"},
};

QString read_text(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// A missing root, a missing C and an empty value list all give a null string, which detect() takes
// as no question.
QString root_comment(const shared::SgfParseResult &parsed) {
    const QStringList *c = parsed.root ? parsed.root->get_property(u"C") : nullptr;
    return c && !c->isEmpty() ? c->front() : QString();
}

// The start position alone, as an engine's test file holds it: size and stones.
QString position_only(const solver::ProblemReading &problem) {
    // Stones are gathered row by row into two value lists, and the identifier is put before a list
    // just once. A colour without stones gets no property at all, since AB with no value would not
    // be valid SGF.
    const go::BoardSize &size = problem.board.size();
    QString black, white;
    for (int y = 1; y <= size.height(); ++y)
        for (int x = 1; x <= size.width(); ++x) {
            const go::Color c = problem.board.color_at({x, y});
            if (c == go::Color::Empty) continue;
            (c == go::Color::Black ? black : white) += u'[' + go::sgf::point_text({x, y}) + u']';
        }
    return QStringLiteral("(;GM[1]SZ[%1]").arg(size.width()) + (black.isEmpty() ? QString() : "AB" + black) +
           (white.isEmpty() ? QString() : "AW" + white) + u')';
}

// A question "Black to capture B6 ('a')": kill, the labelled stones, the side it names.
std::optional<Truth> question_truth(const QString &question, const solver::ProblemReading &problem) {
    // The pattern is anchored to the start, so a question that mentions a capture later on gives
    // no truth. Being static, it is compiled once for all files.
    static const QRegularExpression capture(QStringLiteral(R"(^(Black|White) to (capture|kill))"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto m = capture.match(question);
    if (!m.hasMatch()) return std::nullopt;
    // Capture and kill both become the goal kill.
    Truth t{QStringLiteral("life_and_death"), QStringLiteral("kill"), {}, std::nullopt};
    t.to_play = m.captured(1).toLower() == u"black" ? go::Color::Black : go::Color::White;
    // Labels on empty points name no chain and are skipped. Two labels on one chain add its stones
    // twice, which does no harm because the list is only searched. If no label sits on a stone the
    // target stays empty, and any detected target then counts as wrong.
    for (const auto &label : problem.labels) {
        if (problem.board.color_at(label.first) == go::Color::Empty) continue;
        for (const go::Point &s : problem.board.chain(label.first)) t.target.push_back(s);
    }
    return t;
}

// Reads the direct subfolders of root, one collection each; SGF files lying in root itself are not
// read. Folders and files are taken in name order, so the table comes out in the same order on
// each run.
std::map<QString, std::vector<Problem>> read_collections(const QString &root) {
    std::map<QString, std::vector<Problem>> out;
    const QDir dir(root);
    for (const QString &folder : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir sub(dir.filePath(folder));
        for (const QString &name : sub.entryList({QStringLiteral("*.sgf")}, QDir::Files, QDir::Name)) {
            Problem p;
            p.name = name;
            p.sgf = read_text(sub.filePath(name));
            try {
                const solver::ProblemReading reading = solver::read_problem(p.sgf);
                p.question = root_comment(shared::SGFParser().parse(p.sgf));
                p.position_only = position_only(reading);
                // Removes LB together with all the bracketed values after it: LB[aa:A][bb:B] goes
                // as a whole. The removal works in place, hence the copy of the text.
                p.unlabelled = QString(p.sgf).remove(QRegularExpression(QStringLiteral(R"(LB(\s*\[[^\]]*\])+)")));
                p.truth = question_truth(p.question, reading);
                // A file named in the site table gets its truth from there, replacing one read
                // from the question.
                for (const auto &site : SITE_PROBLEMS) {
                    if (name != QString::fromUtf8(site.file) + QStringLiteral(".sgf")) continue;
                    Truth t{QStringLiteral("life_and_death"), QString::fromUtf8(site.goal), {}, std::nullopt};
                    for (const go::Point &s : reading.board.chain(sgf_point(site.stone))) t.target.push_back(s);
                    t.to_play = site.to_play[0] == 'B' ? go::Color::Black : go::Color::White;
                    p.truth = t;
                }
            } catch (const std::exception &) {
                // A file that throws while being read is dropped whole, so it counts neither in
                // the table nor in the timings.
                continue;
            }
            // The folder's entry is created with its first readable problem. A collection in the
            // map therefore has at least one, which the modulo in BM_DetectCollection depends on.
            out[folder].push_back(std::move(p));
        }
    }
    return out;
}

// The values index the names arrays in print_agreement and main, so a change of order or a new
// value has to be made there too.
enum class Reading { AsWritten, NoQuestion, NoQuestionNoLabels, PositionOnly };

solver::CatalogDetection detect(const Problem &p, Reading how, solver::GroupReading *engine) {
    // Built on the first call and shared by the later ones, so the timings do not include its
    // construction for each problem.
    static const solver::TsumegoSolver solver(solver::SolverConfig{false});
    solver::CatalogOptions o;
    // Null unless main was asked for the engine and could start it.
    o.second_opinion = engine;
    // Only the as-written reading sets the question. The other full-text readings leave the option
    // unset and pass the SGF with its comments still in it.
    if (how == Reading::AsWritten && !p.question.isEmpty()) o.question = p.question;
    const QString &sgf = how == Reading::PositionOnly         ? p.position_only
                         : how == Reading::NoQuestionNoLabels ? p.unlabelled
                                                              : p.sgf;
    return solver::detect_catalog_type(sgf, o, solver);
}

// coded counts a right type, typed a right type and goal together. Sides are measured against
// with_side, the problems whose truth names a side; the other counts against problems.
struct Tally {
    int problems = 0, coded = 0, typed = 0, targets = 0, sides = 0, with_side = 0;
};

// Prints one row for each collection and reading, running the detection once per problem with a
// known truth.
void print_agreement(const std::map<QString, std::vector<Problem>> &collections, solver::GroupReading *engine) {
    const char *names[] = {"as written", "no question", "no question, no labels", "position only"};
    std::printf("%-12s %-22s %9s %12s %12s %12s %12s\n", "collection", "read", "problems", "type", "type+goal",
                "target", "to play");
    for (const auto &[folder, problems] : collections) {
        for (Reading how :
             {Reading::AsWritten, Reading::NoQuestion, Reading::NoQuestionNoLabels, Reading::PositionOnly}) {
            Tally t;
            std::vector<QString> misses;
            for (const Problem &p : problems) {
                if (!p.truth) continue;
                const solver::CatalogDetection d = detect(p, how, engine);
                ++t.problems;
                // A detection without a goal is compared as an empty string, which matches neither
                // kill nor live.
                const bool typed = d.code == p.truth->code && d.goal.value_or(QString()) == p.truth->goal;
                // The detected target counts from 0 and the truth from 1, so a target of (16, 16)
                // is looked up as (17, 17). Any stone of the chain is accepted.
                const bool targeted = d.target && std::find(p.truth->target.begin(), p.truth->target.end(),
                                                            go::Point{d.target->x() + 1, d.target->y() + 1}) !=
                                                      p.truth->target.end();
                t.typed += typed;
                t.coded += d.code == p.truth->code;
                t.targets += targeted;
                if (p.truth->to_play) {
                    ++t.with_side;
                    const QString side = *p.truth->to_play == go::Color::Black ? "black" : "white";
                    t.sides += d.to_play && d.to_play->name == side;
                }
                // Misses are gathered when EKLO_BENCH_MISSES is set, even to an empty value. A
                // wrong side to play alone does not make a miss.
                if ((!typed || !targeted) && std::getenv("EKLO_BENCH_MISSES"))
                    misses.push_back(p.name + u' ' + d.code + u'/' + d.goal.value_or("-") + u' ' + d.reason + u' ' +
                                     (d.target ? go::sgf::point_text({d.target->x() + 1, d.target->y() + 1}) : "-") +
                                     u' ' + d.disagreement);
            }
            // A collection with no known truths divides by nothing and shows 0.0 throughout.
            const auto pct = [&](int n, int of) { return of ? 100.0 * n / of : 0.0; };
            std::printf("%-12s %-22s %9d %4d %6.1f%% %4d %6.1f%% %4d %6.1f%% %4d %6.1f%%\n",
                        folder.toUtf8().constData(), names[int(how)], t.problems, t.coded, pct(t.coded, t.problems),
                        t.typed, pct(t.typed, t.problems), t.targets, pct(t.targets, t.problems), t.sides,
                        pct(t.sides, t.with_side));
            for (const QString &m : misses) std::printf("    miss: %s\n", m.toUtf8().constData());
        }
    }
    // Pushes the table out before the benchmarks start to print their own results.
    std::fflush(stdout);
}

// Each iteration detects one problem, going round the list, so items per second means problems per
// second. The list must not be empty and has to outlive the run.
void BM_DetectCollection(benchmark::State &state, const std::vector<Problem> *problems, Reading how,
                         solver::GroupReading *engine) {
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(detect((*problems)[i++ % problems->size()], how, engine));
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char **argv) {
    // The environment gives the defaults. The arguments are read afterwards, so --problems
    // overrides the folder, while --engine can switch the engine on but not off.
    QString root = QString::fromLocal8Bit(qgetenv("EKLO_PROBLEMS_DIR"));
    bool with_engine = !qgetenv("EKLO_BENCH_ENGINE").isEmpty();
    std::vector<char *> rest;
    // The two options known here are taken out and the rest, program name included, is kept for
    // the benchmark library. The 11 is the length of "--problems=".
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--problems=", 11) == 0) root = QString::fromLocal8Bit(argv[i] + 11);
        else if (std::strcmp(argv[i], "--engine") == 0) with_engine = true;
        else rest.push_back(argv[i]);
    }
    if (root.isEmpty() || !QDir(root).exists()) {
        std::printf("No problem collections: give --problems=PATH or EKLO_PROBLEMS_DIR (a folder of collection "
                    "folders of SGF files); skipped.\n");
        // Having no collections is not a failure, so a machine without them still exits with 0.
        return 0;
    }
    static const auto collections = read_collections(root);
    // Owns the engine until main ends, as the registered benchmarks keep a plain pointer to it. A
    // failed start resets it, and that pointer is then null.
    std::unique_ptr<solver::EngineGroupReading> engine;
    if (with_engine) {
        engine = std::make_unique<solver::EngineGroupReading>();
        if (!engine->start()) {
            std::printf("GNU Go could not be started: the engine's second opinion is left out.\n");
            engine.reset();
        }
    }
    print_agreement(collections, engine.get());
    const char *names[] = {"AsWritten", "NoQuestion", "NoQuestionNoLabels", "PositionOnly"};
    for (const auto &[folder, problems] : collections) {
        for (Reading how :
             {Reading::AsWritten, Reading::NoQuestion, Reading::NoQuestionNoLabels, Reading::PositionOnly}) {
            const std::string name = ("BM_DetectCollection/" + folder + u'/' + names[int(how)]).toStdString();
            // The lambda runs later, inside RunSpecifiedBenchmarks. The reading and the engine
            // pointer are copied because the loop variable is gone by then; problems refers to the
            // vector inside the map, which is still alive.
            benchmark::RegisterBenchmark(name.c_str(), [&problems, how,
                                                        reading = engine.get()](benchmark::State &state) {
                BM_DetectCollection(state, &problems, how, reading);
            })->Unit(benchmark::kMillisecond);
        }
    }
    // Initialize takes the count by pointer and removes the flags it recognises from the list, so
    // it gets the filtered arguments rather than argv. It has to run before the benchmarks do, for
    // filters to apply.
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
