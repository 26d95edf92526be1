/*
 * Runs an editor command without a window: the first argument picks one of four handlers, and each
 * parses the rest with its own QCommandLineParser, calls the job or workflow behind it and returns
 * a process exit status. Results and progress go to `out`, usage errors and failures to `err`. The
 * translate-book handler starts a worker thread for the job, while the calling thread drains the
 * job's event queue and watches for Ctrl+C. The other handlers call their workflow directly and
 * print its result as JSON. An exception that escapes a handler is printed by
 * run_headless_command.
 */
#include "eklo_book/editor/translator/headless_commands.h"

#include "eklo_book/book_workflows/book31_translation.h"
#include "eklo_book/book_workflows/chinese_book_translation.h"
#include "eklo_book/book_workflows/japanese_book_pilot.h"
#include "eklo_book/editor/translator/automatic_translation_job.h"
#include "eklo_book/editor/translator/chinese_automatic_job.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace eklo::book::translator {

namespace {

using core::OrderedJson;
namespace wf = workflows;

// These names do double duty: they select the handler and stand in as the program name that
// QCommandLineParser expects first in its list.
const QString TRANSLATE_BOOK = QStringLiteral("translate-book");
const QString CHINESE_BOOK = QStringLiteral("chinese-book");
const QString BOOK31_PILOT = QStringLiteral("book31-pilot");
const QString BOOK31_TRANSLATION = QStringLiteral("book31-translation");

// Process exit statuses, so calling scripts see these numbers and they must stay as they are.
// PAUSED is also the status after an exception caught in run_headless_command.
enum Status { COMPLETED = 0, PAUSED = 1, USAGE = 2, WAITING = 3, BLOCKED = 4 };

// The signal handler does no more than store into this atomic, because little else is allowed
// inside one; translate_book polls the flag and does the real work of stopping the job.
std::atomic<bool> interrupted{false};
extern "C" void on_interrupt(int) { interrupted = true; }

// Ctrl+C asks the running job to pause; the previous handler comes back afterwards.
struct InterruptGuard {
    using Handler = void (*)(int);
    Handler previous;
    // Clears a Ctrl+C left over from an earlier run, which would otherwise pause the new job in
    // its first pass.
    InterruptGuard() : previous(std::signal(SIGINT, on_interrupt)) { interrupted = false; }
    ~InterruptGuard() { std::signal(SIGINT, previous); }
};

// QJsonDocument holds an object or an array at its root, so the value is wrapped as one or the
// other; print_events handles string payloads itself and does not send them here.
QString compact(const QJsonValue &v) {
    return QString::fromUtf8(v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                          : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
}

// Writes a line per event, flushed by Qt::endl so that progress shows at once even through a pipe.
// It only prints: translate_book looks for "blocked" events itself.
void print_events(const QList<RunEvent> &events, QTextStream &out) {
    for (const RunEvent &e : events) {
        // These kinds are dropped silently; a kind that is not named in this function falls to the
        // last branch and is printed with its payload.
        if (e.kind == u"work_progress" || e.kind == u"work_finished" || e.kind == u"done") continue;
        if (e.kind == u"page_error") {
            // The payload is a pair of page and message: [12, "timeout"] prints "page_error: page
            // 12: timeout".
            const QJsonArray p = e.payload.toArray();
            out << "page_error: page " << p.at(0).toInt() << ": " << p.at(1).toString() << Qt::endl;
        } else if (e.kind == u"job") {
            const QJsonObject job = e.payload.toObject();
            // With state "running", completed 3 and total 10 the line reads "job: running 3/10"; a
            // missing number reads as 0.
            out << "job: " << job.value(QStringLiteral("state")).toString() << ' '
                << job.value(QStringLiteral("completed")).toInt() << '/' << job.value(QStringLiteral("total")).toInt()
                << Qt::endl;
        } else {
            out << e.kind << ": " << (e.payload.isString() ? e.payload.toString() : compact(e.payload)) << Qt::endl;
        }
    }
}

// Seconds since 1970 become whole milliseconds, as QDateTime counts them: 90.5 gives 90500 and
// prints "1970-01-01 00:01:30 UTC". The quoted 'UTC' in the format is literal text.
QString utc(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

// Builds the Chinese or the plain job for the book, runs it on a worker thread and turns its
// outcome into an exit status. The worker, the event pointer and the lambdas all refer to the job,
// so it must outlive them; it is a local of the whole function and the worker is joined well
// before the end.
int translate_book(const QStringList &arguments, QTextStream &out, QTextStream &err, const ProviderHooks &hooks) {
    QCommandLineParser parser;
    const QCommandLineOption book(QStringLiteral("book"), QStringLiteral("The book to translate."),
                                  QStringLiteral("id"));
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("The book editor's settings file."),
                                    QStringLiteral("file"), QStringLiteral("book_editor_config.json"));
    parser.addOptions({book, config});
    // parse() skips the first entry as the program name, so the command name is put in front again
    // after mid(1) has cut it off.
    bool ok = parser.parse(QStringList{TRANSLATE_BOOK} + arguments.mid(1));
    // Without --book the value is empty and does not convert, so the usage text is shown.
    const qint64 book_id = parser.value(book).toLongLong(&ok);
    if (!ok || !parser.positionalArguments().isEmpty()) {
        err << "usage: eklo_book_editor translate-book --book ID [--config FILE]" << Qt::endl;
        return USAGE;
    }
    // The repository is opened first because the book decides the job type; the chosen job then
    // takes it over by move, and `repo` is empty from there on.
    std::unique_ptr<TranslationRepository> repo = repository_for_book(book_id);
    const bool chinese = is_chinese_book(*repo);
    // The two job classes are used without a common base, so the loop below works through the
    // handles declared here. One branch fills them and sets one of the two job pointers; the other
    // stays null.
    std::unique_ptr<AutomaticJob> plain;
    std::unique_ptr<ChineseAutomaticJob> zh;
    EventQueue *events = nullptr;
    std::shared_ptr<StopEvent> stop;
    std::function<void()> run;
    std::function<JsonRecord()> state;
    std::function<double()> retry_time;
    if (chinese) {
        zh = std::make_unique<ChineseAutomaticJob>(std::move(repo), parser.value(config));
        // The hooks have to be in place before the worker starts run().
        zh->client_hooks = hooks;
        events = &zh->events;
        stop = zh->stop;
        run = [&] { zh->run(); };
        state = [&] { return zh->state(); };
        retry_time = [&] { return zh->journal->retry_time(); };
    } else {
        plain = std::make_unique<AutomaticJob>(std::move(repo), parser.value(config));
        plain->client_hooks = hooks;
        events = &plain->events;
        stop = plain->stop;
        run = [&] { plain->run(); };
        state = [&] { return plain->state(); };
        retry_time = [&] { return plain->journal->retry_time(); };
    }
    out << "Book " << book_id << (chinese ? ": Chinese book, CN → EN + UK" : ": RU → UK") << Qt::endl;
    bool blocked = false;
    {
        // Lives in this block together with the worker, so the previous Ctrl+C handler comes back
        // only after the join.
        InterruptGuard guard;
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            run();
            // Set last, once run() has returned, so the loop keeps draining for as long as the job
            // can still queue events.
            finished = true;
        });
        while (!finished) {
            // Passes the signal on as the job's own stop event. The loop still goes on until run()
            // returns, so what the job reports while stopping is printed too.
            if (interrupted) stop->set();
            const QList<RunEvent> drained = events->drain();
            // Noted across passes, since draining takes the event off the queue.
            for (const RunEvent &e : drained) blocked = blocked || e.kind == u"blocked";
            print_events(drained, out);
            // Polling every 100 ms keeps the loop from spinning; the second look at `finished`
            // saves a last pause when the job ended during printing.
            if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        worker.join();
    }
    // The job may queue events between the loop's last drain and its end, so one more drain after
    // the join picks up the rest.
    const QList<RunEvent> rest = events->drain();
    for (const RunEvent &e : rest) blocked = blocked || e.kind == u"blocked";
    print_events(rest, out);
    // A blocked event wins over whatever state the job recorded.
    if (blocked) return BLOCKED;
    // Read after the join, when the worker no longer changes the job.
    const JsonRecord job = state();
    const QString s = job.text(QStringLiteral("state"));
    out << s << ": " << job.text(QStringLiteral("reason")) << Qt::endl;
    if (s == u"completed") return COMPLETED;
    if (s == u"waiting") {
        // A missing or non-numeric retry_at falls back to the journal's retry time.
        const double at = job.value(QStringLiteral("retry_at")).toDouble(retry_time());
        out << "retry_at: " << QString::number(at, 'f', 0) << " (" << utc(at) << ")" << Qt::endl;
        return WAITING;
    }
    // Any other state ends here with status 1, not just a pause.
    return PAUSED;
}

// A raw string, so line breaks and quotes print as typed. It repeats the stage names of STAGES and
// the option names defined in chinese_book; keep them in step.
const char *const CHINESE_HELP = R"(Translate a Chinese book (page texts in "cn") into English and Ukrainian.

Stages:
  export     copy the book's page texts into the work folder and clean the Chinese
  translate  send pending pages in batches to the agent; each answer is checked and kept as a draft
  report     count drafts, problems and remaining pages
  apply      write the cleaned Chinese and the usable drafts into the book (after a backup)

Nothing reaches the book before apply.

Examples:
  eklo_book_editor chinese-book export --book 3
  eklo_book_editor chinese-book translate --book 3 --pages 9-40 --provider agent
  eklo_book_editor chinese-book report --book 3
  eklo_book_editor chinese-book apply --book 3 --pages 9-40 --dry-run
)";

// Parses one stage name and the options of all stages together, then runs that stage on the book's
// work folder. An option that the chosen stage does not read, such as --batch with report, is
// accepted and has no effect.
int chinese_book(const QStringList &arguments, QTextStream &out, QTextStream &err, const ProviderHooks &hooks) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(CHINESE_HELP));
    parser.addPositionalArgument(QStringLiteral("stage"), QStringLiteral("export, translate, report or apply"));
    // Handled by hand: QCommandLineParser::process() would print the help itself and end the
    // program, while here the text goes to `out` and the function returns.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show help."));
    // Has a default, so --book can be left out here, unlike in translate-book.
    const QCommandLineOption book(QStringLiteral("book"), QStringLiteral("The book."), QStringLiteral("id"),
                                  QStringLiteral("3"));
    const QCommandLineOption pages(QStringLiteral("pages"), QStringLiteral("e.g. 9-40,100"), QStringLiteral("pages"));
    const QCommandLineOption provider(QStringLiteral("provider"),
                                      QStringLiteral("agent = OpenRouter key from Translator settings"),
                                      QStringLiteral("agent|gemini|codex|claude"), QStringLiteral("agent"));
    const QCommandLineOption model(QStringLiteral("model"), QStringLiteral("The model; empty: the provider's default."),
                                   QStringLiteral("name"));
    const QCommandLineOption batch(QStringLiteral("batch"), QStringLiteral("Pages per batch."), QStringLiteral("n"),
                                   QStringLiteral("8"));
    const QCommandLineOption workers(QStringLiteral("workers"), QStringLiteral("Batches at a time."),
                                     QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption limit(QStringLiteral("limit"), QStringLiteral("translate at most this many pending pages"),
                                   QStringLiteral("n"));
    const QCommandLineOption refresh(QStringLiteral("refresh"),
                                     QStringLiteral("translate again even if a valid draft exists"));
    const QCommandLineOption languages(QStringLiteral("languages"), QStringLiteral("cn, en and/or uk (repeatable)."),
                                       QStringLiteral("language"));
    const QCommandLineOption unvalidated(QStringLiteral("include-unvalidated"),
                                         QStringLiteral("Apply drafts with problems too."));
    const QCommandLineOption dry_run(QStringLiteral("dry-run"), QStringLiteral("Plan only; write nothing."));
    const QCommandLineOption no_toc(QStringLiteral("no-toc"),
                                    QStringLiteral("do not update TOC names from contents pages"));
    parser.addOptions(
        {help, book, pages, provider, model, batch, workers, limit, refresh, languages, unvalidated, dry_run, no_toc});
    const bool parsed = parser.parse(QStringList{CHINESE_BOOK} + arguments.mid(1));
    // Answered before the stage check, so --help works without a stage.
    if (parsed && parser.isSet(help)) {
        out << parser.helpText() << Qt::endl;
        return COMPLETED;
    }
    const QStringList stage = parser.positionalArguments();
    static const QStringList STAGES = {QStringLiteral("export"), QStringLiteral("translate"), QStringLiteral("report"),
                                       QStringLiteral("apply")};
    bool ok = parsed;
    const qint64 book_id = parser.value(book).toLongLong(&ok);
    // One entry for each repetition: --languages en --languages uk gives [en, uk]. A code other
    // than cn, en or uk leads to the usage text, whichever stage was asked for.
    QStringList chosen_languages = parser.values(languages);
    for (const QString &l : chosen_languages) ok = ok && (l == u"cn" || l == u"en" || l == u"uk");
    if (!ok || stage.size() != 1 || !STAGES.contains(stage[0])) {
        err << (parsed ? QString() : parser.errorText() + u'\n') << parser.helpText() << Qt::endl;
        return USAGE;
    }
    const QString directory = wf::work_dir(book_id);
    OrderedJson result;
    // Turns named numbers into a JSON object, in the order the container yields them.
    const auto counts = [](const wf::Counts &c) {
        OrderedJson o = OrderedJson::make_object();
        for (const auto &[name, n] : c) o.set(name, n);
        return o;
    };
    if (stage[0] == u"export") {
        result = counts(wf::export_book(book_id, directory));
    } else if (stage[0] == u"translate") {
        wf::TranslateOptions o;
        o.pages_spec = parser.value(pages);
        o.provider = parser.value(provider);
        o.model = parser.value(model);
        o.batch_size = parser.value(batch).toInt();
        o.workers = parser.value(workers).toInt();
        o.refresh = parser.isSet(refresh);
        // Set only when given; otherwise the default in TranslateOptions stands.
        if (parser.isSet(limit)) o.limit = parser.value(limit).toInt();
        // Captures `o` as it is at this point, with provider and model filled in but agent_factory
        // and log still unassigned, so the copy inside the factory does not contain the factory
        // itself. Provider and model must therefore be set above this line.
        o.agent_factory = [o, hooks]() {
            std::unique_ptr<EditorAgent> agent = wf::make_agent(o.provider, o.model);
            // Copied one by one, so the agent's other hooks stay as make_agent left them.
            agent->hooks.ca_bundle = hooks.ca_bundle;
            agent->hooks.wait = hooks.wait;
            agent->hooks.read_timeout = hooks.read_timeout;
            return agent;
        };
        // Progress lines share the stream with the JSON result, which is printed last.
        o.log = [&out](const QString &line) { out << line << Qt::endl; };
        result = counts(wf::translate_book(book_id, directory, o));
    } else if (stage[0] == u"report") {
        // Works from the folder alone; the book id served just to find it.
        const wf::Report r = wf::report(directory, parser.value(pages));
        result = OrderedJson::make_object(
            {{QStringLiteral("counts"), counts(r.counts)}, {QStringLiteral("needs_review"), r.needs_review}});
    } else {
        wf::ApplyOptions o;
        o.pages_spec = parser.value(pages);
        // Without --languages the default list in ApplyOptions is kept.
        if (!chosen_languages.isEmpty()) o.languages = chosen_languages;
        o.include_unvalidated = parser.isSet(unvalidated);
        o.dry_run = parser.isSet(dry_run);
        o.toc = !parser.isSet(no_toc);
        result = wf::apply(book_id, directory, o);
    }
    out << QString::fromUtf8(result.to_text(2)) << Qt::endl;
    return COMPLETED;
}

// Options that take one or more values ("--pages 12 13") spelt as repeated options for the parser.
QStringList with_repeated_values(const QString &command, const QStringList &given, const QStringList &options) {
    // QCommandLineParser takes one value per option, so "--pages 12 13 --no-ocr" becomes "--pages
    // 12 --pages 13 --no-ocr", with the command name in front as the program name.
    QStringList normal{command};
    for (qsizetype i = 0; i < given.size(); ++i) {
        normal << given[i];
        if (!options.contains(given[i])) continue;
        const QString option = given[i];
        bool first = true;
        // Values run up to the next argument that starts with "--"; one that begins with a single
        // dash still counts as a value.
        while (i + 1 < given.size() && !given[i + 1].startsWith(QLatin1String("--"))) {
            if (!first) normal << option;
            normal << given[++i];
            first = false;
        }
    }
    return normal;
}

// The scanned Japanese book's folder: the setting EKLO_BOOK31_SOURCE, else "book31_source" in the
// per-user data folder.
QString book31_source() {
    // A variable that is set but empty counts as unset.
    const QString set = qEnvironmentVariable("EKLO_BOOK31_SOURCE");
    return set.isEmpty() ? core::user_data_dir(QStringLiteral("eklo_book")) + QStringLiteral("/book31_source") : set;
}

// Runs the refined audit, the audit or the pilot itself. The page numbers are checked beforehand,
// so a bad one ends the command before any work is done.
int book31_pilot(const QStringList &arguments, QTextStream &out, QTextStream &err) {
    QCommandLineParser parser;
    const QCommandLineOption source(QStringLiteral("source"), QStringLiteral("The book's source folder."),
                                    QStringLiteral("folder"), book31_source());
    const QCommandLineOption output(
        QStringLiteral("output"), QStringLiteral("The output folder."), QStringLiteral("folder"),
        core::user_data_dir(QStringLiteral("eklo_book")) + QStringLiteral("/output/book31_pilot"));
    const QCommandLineOption pages(QStringLiteral("pages"), QStringLiteral("1-based PDF page numbers"),
                                   QStringLiteral("page"));
    const QCommandLineOption audit(QStringLiteral("audit-layouts"),
                                   QStringLiteral("Classify all source pages without OCR"));
    const QCommandLineOption refine(QStringLiteral("refine-audit"),
                                    QStringLiteral("Recheck unclassified pages from a prior audit"));
    const QCommandLineOption no_ocr(QStringLiteral("no-ocr"), QStringLiteral("Inspect without OCR."));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Recreate only unreviewed page proposals"));
    parser.addOptions({source, output, pages, audit, refine, no_ocr, force});
    const QStringList normal = with_repeated_values(BOOK31_PILOT, arguments.mid(1), {QStringLiteral("--pages")});
    QList<int> chosen;
    bool ok = parser.parse(normal) && parser.positionalArguments().isEmpty();
    for (const QString &p : parser.values(pages)) {
        bool number = false;
        chosen << p.toInt(&number);
        ok = ok && number;
    }
    if (!ok) {
        // errorText() is empty when parsing went well but a stray argument or a bad page number
        // turned up; then the help is printed alone.
        err << (parser.errorText().isEmpty() ? QString() : parser.errorText() + u'\n') << parser.helpText() << Qt::endl;
        return USAGE;
    }
    OrderedJson result;
    // --refine-audit wins when both audit switches are given, and neither audit receives the page
    // list.
    if (parser.isSet(refine)) result = wf::refine_layout_audit(parser.value(source), parser.value(output));
    else if (parser.isSet(audit)) result = wf::audit_layouts(parser.value(source), parser.value(output));
    else {
        wf::PilotOptions o;
        o.ocr = !parser.isSet(no_ocr);
        o.force = parser.isSet(force);
        // Without --pages `chosen` is empty and is passed on as such.
        result = wf::run_pilot(parser.value(source), parser.value(output), chosen, o);
    }
    out << QString::fromUtf8(result.to_text(2)) << Qt::endl;
    return COMPLETED;
}

// Collects folders, pages and switches for run_book31 and prints the returned rows as one JSON
// array. Unlike the pilot it insists on --pages.
int book31_translation(const QStringList &arguments, QTextStream &out, QTextStream &err) {
    QCommandLineParser parser;
    const QString data = core::user_data_dir(QStringLiteral("eklo_book"));
    const QCommandLineOption source(QStringLiteral("source"), QStringLiteral("The inventory's source folder."),
                                    QStringLiteral("folder"), book31_source());
    // The same default folder as the pilot's --output, so with default paths this command looks
    // where the pilot wrote; change both together.
    const QCommandLineOption pilot(QStringLiteral("pilot-dir"), QStringLiteral("The inventory's output folder."),
                                   QStringLiteral("folder"), data + QStringLiteral("/output/book31_pilot"));
    const QCommandLineOption work(QStringLiteral("work-dir"), QStringLiteral("The work folder."),
                                  QStringLiteral("folder"), data + QStringLiteral("/output/book31_translation"));
    const QCommandLineOption pages(QStringLiteral("pages"), QStringLiteral("The PDF pages."), QStringLiteral("page"));
    const QCommandLineOption prepare(QStringLiteral("prepare"),
                                     QStringLiteral("Create editable Japanese OCR review files"));
    const QCommandLineOption translate(QStringLiteral("translate"), QStringLiteral("Translate fully reviewed pages"));
    const QCommandLineOption languages(QStringLiteral("languages"), QStringLiteral("en and/or uk."),
                                       QStringLiteral("language"));
    const QCommandLineOption model(QStringLiteral("model"),
                                   QStringLiteral("Codex CLI model; empty uses its configured default"),
                                   QStringLiteral("name"));
    const QCommandLineOption refresh(
        QStringLiteral("refresh"),
        QStringLiteral("Archive stale drafts after successfully translating a revised Japanese source"));
    parser.addOptions({source, pilot, work, pages, prepare, translate, languages, model, refresh});
    // The way out for each refusal in this function: help, then the reason, then status 2.
    const auto usage = [&](const QString &message) {
        err << parser.helpText() << "error: " << message << Qt::endl;
        return USAGE;
    };
    if (!parser.parse(with_repeated_values(BOOK31_TRANSLATION, arguments.mid(1),
                                           {QStringLiteral("--pages"), QStringLiteral("--languages")})))
        return usage(parser.errorText());
    QList<int> chosen;
    for (const QString &p : parser.values(pages)) {
        bool number = false;
        chosen << p.toInt(&number);
        // "--pages 12 x" stops here with "Not a page number: x".
        if (!number) return usage(QStringLiteral("Not a page number: ") + p);
    }
    if (!parser.isSet(pages)) return usage(QStringLiteral("--pages is required"));
    wf::Book31RunOptions o;
    o.prepare = parser.isSet(prepare);
    o.translate = parser.isSet(translate);
    o.refresh = parser.isSet(refresh);
    o.model = parser.value(model);
    if (parser.isSet(languages)) o.languages = parser.values(languages);
    // Caught here rather than in run_headless_command, so that these errors leave with the help
    // text and status 2 instead of 1; other exceptions still go there.
    try {
        QList<OrderedJson> rows = wf::run_book31(parser.value(source), parser.value(pilot), parser.value(work), chosen,
                                                 o);
        out << QString::fromUtf8(OrderedJson::make_array(rows).to_text(2)) << Qt::endl;
        return COMPLETED;
    } catch (const core::ValueError &e) {
        return usage(e.message());
    } catch (const core::OSError &e) {
        return usage(e.message());
    } catch (const core::RuntimeError &e) {
        return usage(e.message());
    }
}

} // namespace

// Looks at the first argument alone; the options are judged later by the handler.
bool is_headless_command(const QStringList &arguments) {
    return !arguments.isEmpty() && (arguments[0] == TRANSLATE_BOOK || arguments[0] == CHINESE_BOOK ||
                                    arguments[0] == BOOK31_PILOT || arguments[0] == BOOK31_TRANSLATION);
}

// value(0) gives an empty string for an empty list, where operator[] would be invalid, so a call
// without arguments ends at "unknown command".
int run_headless_command(const QStringList &arguments, QTextStream &out, QTextStream &err, const ProviderHooks &hooks) {
    try {
        if (arguments.value(0) == TRANSLATE_BOOK) return translate_book(arguments, out, err, hooks);
        if (arguments.value(0) == CHINESE_BOOK) return chinese_book(arguments, out, err, hooks);
        if (arguments.value(0) == BOOK31_PILOT) return book31_pilot(arguments, out, err);
        if (arguments.value(0) == BOOK31_TRANSLATION) return book31_translation(arguments, out, err);
        err << "unknown command" << Qt::endl;
        return USAGE;
    } catch (const core::Error &e) {
        err << e.message() << Qt::endl;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
    }
    // Reached only after one of the catch blocks above, so a failure still gives a non-zero
    // status.
    return PAUSED;
}

} // namespace eklo::book::translator
