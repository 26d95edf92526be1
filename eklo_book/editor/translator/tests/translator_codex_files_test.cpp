/*
 * Exports translation and editing tasks to JSON files, makes up results for them and imports these
 * as proposals on the drafts. The fixture builds an SQLite shelf with two pages in scope and a
 * host whose file dialogs and clipboard are scripted. An export must come first, because it stores
 * an entry under the request id that the import looks up. Outcomes are read from the host's errors
 * and statuses and from its store, which holds both the drafts and the exchange entries.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/tests/translator_run_checks.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_run.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

namespace {

// The run host with the file choices and the clipboard scripted.
class CodexHost : public fx::TestRunHost {
public:
    using fx::TestRunHost::TestRunHost;
    // The two paths are the scripted answers to the dialogs, and an empty `save_path` acts as a
    // cancelled choice. The remaining three record what the host proposed or copied.
    QString save_path, open_path, clipboard, proposed_folder, proposed_name;
    // Returns the scripted path whatever was proposed, and keeps the proposal for the test to
    // check.
    QString ask_codex_save_path(const QString &folder, const QString &name) override {
        proposed_folder = folder;
        proposed_name = name;
        return save_path;
    }
    QString ask_codex_open_path() override { return open_path; }
    void set_clipboard(const QString &text) override { clipboard = text; }
};

// Gives an empty object for a missing file or for content that is not a JSON object, so the
// failure shows in the test's own expectations.
QJsonObject read_object(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void write_text(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // Ends just this helper when it fails; the calling test carries on. The file closes when the
    // helper returns, so its bytes are on disk before an import reads them.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Keeps the shelf, the host and their folders for one test. Helpers go through the round trip in
// order: export_task(), answer(), import_result(), then proposals().
class CodexFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fx::fill_translation_shelf(c, QString(), 7);
        // The connection is used just to create and fill the database; later ones are opened
        // through `shelf.connect`.
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        // Captures the path by value, since the local variable is gone by the time the function is
        // called.
        shelf.connect = [path] { return Connection::open_sqlite(path, {}); };
        // The digit and the blank lines give this page content that must survive a translation
        // unchanged.
        fx::add_run_page(shelf, 5, "Ход чёрных 5.\n\n\nБелые отвечают.");
        host = std::make_unique<CodexHost>(sessions.path(), 7, fake);
        host->scope_pages = {5, 7};
        host->save_path = files.filePath("task.json");
    }
    // Builds the store key from the page number: page(5) is "page:705".
    QString page(int n) const { return "page:" + QString::number(700 + n); }
    // Does not check for errors itself; when no file was written the object is empty, so tests
    // look at `host->errors` as well.
    QJsonObject export_task(const QString &action = "translate") {
        host->export_codex(action);
        return read_object(host->save_path);
    }
    // The result of the task with each text's fragments put through `answer`.
    QJsonObject answer(const QJsonObject &task, const std::function<QString(const QString &)> &answer) {
        // The parameter hides the method of the same name, so the call in the loop runs the
        // caller's function. Keys, request id, order and fragment counts are copied from the task,
        // which makes the result valid unless a test changes it.
        QJsonArray rows;
        for (const QJsonValue &t : task["texts"].toArray()) {
            QJsonArray fragments;
            for (const QJsonValue &f : t["fragments"].toArray()) fragments.append(answer(f.toString()));
            rows.append(QJsonObject{{"key", t["key"]}, {"fragments", fragments}});
        }
        return {{"request_id", task["request_id"]}, {"translations", rows}};
    }
    void import_result(const QJsonObject &result) {
        // A separate name from the task file, so the exported task stays as it was.
        host->open_path = files.filePath("task.result.json");
        write_text(host->open_path, QJsonDocument(result).toJson());
        host->import_codex();
    }
    // Lists the pages in scope that hold a non-empty proposal, in the form key=text. An empty list
    // means that an import stored nothing visible.
    QStringList proposals() {
        QStringList out;
        for (int n : {5, 7})
            if (const auto d = host->store->get(page(n)); d && !d->text("agent").isEmpty())
                out << page(n) + "=" + d->text("agent");
        return out;
    }

    // Members are destroyed in reverse order, so the host goes first, while the folders and the
    // fake service declared above it still exist.
    fx::TemporaryDataHome home;
    fx::RunShelf shelf;
    QTemporaryDir sessions, files;
    fx::ServiceFake fake;
    std::unique_ptr<CodexHost> host;
};

TEST_F(CodexFiles, TranslationTaskHoldsOnlyProseAndTheClipboardNamesTheResultFile) {
    const QJsonObject task = export_task();
    ASSERT_EQ(host->errors, QStringList());
    const QString id = task["request_id"].toString();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch()) << id.toStdString();
    // The name carries the first eight characters of the request id, which ties the file to its
    // task at a glance.
    EXPECT_EQ(host->proposed_name, "book7_translate_" + id.left(8) + ".json");
    EXPECT_EQ(QDir(host->proposed_folder), QFileInfo(host->store->path()).absoluteDir());

    QFile raw(host->save_path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_TRUE(bytes.startsWith("{\n  \"request_id\": ")) << bytes.left(40).toStdString();
    EXPECT_TRUE(bytes.contains("Ход чёрных")) << "non-ASCII written as it is";
    // QJsonObject sorts its keys, so the order in the file can be seen just in the raw text.
    // Top-level keys are indented by exactly two spaces; for `  "task":` the name runs from
    // position 3 to the next quote.
    QStringList order;
    for (const QByteArray &line : bytes.split('\n'))
        if (line.startsWith("  \"")) order << QString::fromUtf8(line.mid(3, line.indexOf('"', 3) - 3));
    EXPECT_EQ(order, QStringList({"request_id", "task", "terminology", "translation_corrections", "instructions",
                                  "texts", "response_format"}));

    EXPECT_EQ(task["task"], "translate");
    EXPECT_EQ(task["instructions"].toString(), codex_instructions("translate"));
    EXPECT_TRUE(task["instructions"].toString().startsWith("Translate Russian fragments into Ukrainian. "));
    // The two spaces after "attached." belong to the expected text.
    EXPECT_TRUE(task["instructions"].toString().contains("attached.  Use the approved Go terminology."));
    const QJsonArray texts = task["texts"].toArray();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]["key"], page(5));
    EXPECT_EQ(texts[0]["page"], 5);
    EXPECT_EQ(texts[0]["source_language"], "ru");
    // The digit stays at home: no fragment carries it.
    for (const QJsonValue &f : texts[0]["fragments"].toArray())
        EXPECT_FALSE(f.toString().contains('5')) << f.toString().toStdString();
    // Of "Страница 7" only the word is sent out; the number waits in the stored job checked below.
    EXPECT_EQ(texts[1]["fragments"], QJsonArray({"Страница"}));
    EXPECT_EQ(
        task["response_format"].toObject(),
        (QJsonObject{{"request_id", id},
                     {"translations",
                      QJsonArray{QJsonObject{
                          {"key", page(5)}, {"fragments", QJsonArray{"One translated string per input fragment"}}}}}}));

    // The entry in the store is the link between the task file and a later import, found by the
    // request id.
    const auto entry = host->store->get("@codex:" + id);
    ASSERT_TRUE(entry);
    const QJsonArray jobs = entry->value("jobs").toArray();
    ASSERT_EQ(jobs.size(), 2);
    // Strings are pieces kept at home and numbers point into the fragment list. With fragment 0
    // answered as "Сторінка", the parts join as "" + "Сторінка" + " " + "7" + "", giving "Сторінка
    // 7".
    EXPECT_EQ(QJsonDocument(jobs[1].toObject()["parts"].toArray()).toJson(QJsonDocument::Compact),
              "[\"\",0,\" \",\"7\",\"\"]");
    // The job remembers the state of the draft at export time; here the draft text was empty.
    EXPECT_EQ(jobs[1].toObject()["draft_hash"].toString(), digest(""));
    // The result name comes from the chosen task name, so "task.json" leads to "task.result.json"
    // in the same folder.
    EXPECT_EQ(host->clipboard, "Process the translation task in \"" + host->save_path +
                                   "\". Follow its instructions and write the result to \"" +
                                   files.filePath("task.result.json") + "\". Do not modify the book database.");
    EXPECT_EQ(host->statuses.last(),
              "Exported. The task instruction is on the clipboard: paste it into Codex here or in VS Code.");
}

TEST_F(CodexFiles, ImportedResultBecomesProposalsAroundTheKeptPieces) {
    const QJsonObject task = export_task();
    // Neither answer contains a digit, so the numbers found in the proposals further down must
    // come from the kept pieces.
    QJsonObject result = answer(task, [](const QString &f) { return f == "Страница" ? "Сторінка" : "Переклад"; });
    host->open_path = files.filePath("task.result.json");
    // Written with a byte-order mark, as some editors save.
    write_text(host->open_path, "\xEF\xBB\xBF" + QJsonDocument(result).toJson());
    host->import_codex();
    ASSERT_EQ(host->errors, QStringList());
    EXPECT_EQ(host->statuses.last(), "Imported 2 proposals. Use Review changes, then Apply and Accept.");
    const JsonRecord d = *host->store->get(page(7));
    EXPECT_EQ(d.text("agent"), "Сторінка 7");
    EXPECT_EQ(d.text("status"), "Agent review");
    // No issues are expected, as the page's number is back in its place.
    EXPECT_EQ(d.value("agent_issues"), QJsonArray());
    EXPECT_EQ(d.text("text"), "") << "the draft itself waits for the proposal to be applied";
    EXPECT_TRUE(host->store->get(page(5))->text("agent").contains("5"));

    // The exchange entry stays: the same result imports again while the drafts are unchanged.
    host->statuses.clear();
    host->import_codex();
    EXPECT_EQ(host->errors, QStringList());
    EXPECT_EQ(host->statuses.value(0), "Imported 2 proposals. Use Review changes, then Apply and Accept.");
}

TEST_F(CodexFiles, RefusedResultsStoreNoProposal) {
    const QJsonObject task = export_task();
    ASSERT_EQ(host->errors, QStringList());
    const QJsonObject good = answer(task, [](const QString &) { return "Переклад"; });
    // Works on a copy of the good result, so one case cannot affect another. The array taken out
    // of the object is itself a copy and has to be put back after the change.
    const auto rows = [&](const std::function<void(QJsonArray &)> &change) {
        QJsonObject r = good;
        QJsonArray list = r["translations"].toArray();
        change(list);
        r["translations"] = list;
        return r;
    };
    const auto row = [&](const QString &key, const QJsonArray &fragments) {
        return QJsonObject{{"key", key}, {"fragments", fragments}};
    };
    // The valid fragments of page 7, reused under a wrong key so that the key is the one thing
    // wrong in that case.
    const QJsonArray page7 = good["translations"].toArray()[1].toObject()["fragments"].toArray();
    QJsonObject foreign = good;
    // Has the right form of 32 hexadecimal digits, so the refusal rests on no export having this
    // id, not on its format.
    foreign["request_id"] = "0123456789abcdef0123456789abcdef";
    QJsonObject no_id = good;
    no_id.remove("request_id");
    // The messages are compared as beginnings. The last case gives just the page key and a colon,
    // leaving the detail of the number check open. In "a text twice" the count is still two, so it
    // passes the count check and must fail on the identifiers.
    const struct {
        const char *name;
        QJsonObject result;
        QString message;
    } cases[] = {
        {"another task", foreign, "This result does not belong to an exported task for this book/database."},
        {"no identifier", no_id, "This result does not belong to an exported task for this book/database."},
        {"a text left out", rows([](QJsonArray &l) { l.removeLast(); }),
         "The result must contain every exported text exactly once."},
        {"a text twice", rows([&](QJsonArray &l) { l[0] = l[1]; }),
         "Missing, duplicated or unexpected text identifiers."},
        {"an unexpected key", rows([&](QJsonArray &l) { l[1] = row("page:999", page7); }),
         "Missing, duplicated or unexpected text identifiers."},
        {"a fragment too many", rows([&](QJsonArray &l) {
             // Page 7 was exported with one fragment, so two strings are one too many.
             l[1] = row(page(7), {"Сторінка", "зайве"});
         }),
         "Provider returned the wrong number of text fragments."},
        {"a blank fragment", rows([&](QJsonArray &l) { l[1] = row(page(7), {"  "}); }),
         "Provider returned an empty or invalid text fragment."},
        {"a number brought in", rows([&](QJsonArray &l) { l[1] = row(page(7), {"Сторінка 12"}); }), page(7) + ": "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Errors gather in the host, so they are cleared to let the size check below count this
        // import alone.
        host->errors.clear();
        import_result(c.result);
        ASSERT_EQ(host->errors.size(), 1);
        EXPECT_TRUE(host->errors[0].startsWith("Codex import: " + c.message)) << host->errors[0].toStdString();
        // Checked after each refusal: even a result with one good text and one bad text must leave
        // no proposal on either page.
        EXPECT_EQ(proposals(), QStringList());
    }

    // A draft edited after the export refuses the whole import, the untouched text's proposal included.
    JsonRecord d = host->draft(page(7));
    // Changes the draft of page 7 after the export, so it no longer matches the state recorded in
    // the job. Page 5 stays untouched.
    d.set("text", "Сторінка 7");
    host->store->put(page(7), d);
    host->errors.clear();
    // This result is well formed and answers a known task, so the changed draft is the reason left
    // for refusing it.
    import_result(good);
    EXPECT_EQ(host->errors, QStringList({"Codex import: Source or draft changed since export. Export a fresh task."}));
    EXPECT_EQ(proposals(), QStringList());

    host->errors.clear();
    host->open_path = files.filePath("broken.result.json");
    // Cut off in the middle of an object. Just the beginning of the message is compared, as the
    // rest describes the parse error.
    write_text(host->open_path, "{\"request_id\": ");
    host->import_codex();
    ASSERT_EQ(host->errors.size(), 1);
    EXPECT_TRUE(host->errors[0].startsWith("Codex import: ")) << host->errors[0].toStdString();
}

TEST_F(CodexFiles, ExportRefusalsWriteNothing) {
    // Stands for a user who closes the file dialog: no error is shown and neither the disk nor the
    // clipboard is touched.
    host->save_path.clear();
    host->export_codex("translate");
    EXPECT_EQ(host->errors, QStringList());
    EXPECT_TRUE(QDir(files.path()).isEmpty()) << "a cancelled choice writes no file";
    EXPECT_TRUE(host->clipboard.isEmpty());

    host->save_path = files.filePath("task.json");
    // Both pages in scope now have a translation, which leaves a "translate" export with nothing
    // to do.
    for (int n : {5, 7}) {
        JsonRecord d = host->draft(page(n));
        d.set("text", "Переклад");
        host->store->put(page(n), d);
    }
    host->export_codex("translate");
    EXPECT_EQ(host->errors, QStringList({"Codex export: No texts to export in the selected scope."}));
    EXPECT_FALSE(QFile::exists(host->save_path));

    host->errors.clear();
    host->scope_pages = {7};
    JsonRecord blank = host->draft(page(7));
    // A draft of blanks counts as empty, so there is nothing to edit either. Clearing the errors
    // first keeps the earlier refusal out of this comparison.
    blank.set("text", " ");
    host->store->put(page(7), blank);
    host->export_codex("edit");
    EXPECT_EQ(host->errors, QStringList({"Codex export: No texts to export in the selected scope."}));
}

TEST_F(CodexFiles, EditingProposalKeepsTheDraftsOwnPieces) {
    host->scope_pages = {5};
    JsonRecord d = host->draft(page(5));
    // Editing starts from the Ukrainian draft, so the number and the line breaks to keep are those
    // of the draft, not of the source.
    const QString draft_text = "Хід чорних 5.\n\n\nБілі відповідають.";
    d.set("text", draft_text);
    host->store->put(page(5), d);
    const QJsonObject task = export_task("edit");
    ASSERT_EQ(host->errors, QStringList());
    EXPECT_EQ(task["task"], "edit");
    EXPECT_TRUE(task["instructions"].toString().startsWith("Edit Ukrainian fragments. For source_language=ru,"));
    const QJsonObject text = task["texts"].toArray()[0].toObject();
    // The field is present but empty when no replacement applies.
    EXPECT_EQ(text["memory_replacements"], QJsonArray());
    for (const QJsonValue &f : text["fragments"].toArray()) EXPECT_FALSE(f.toString().contains('5'));

    // Fragments without the word come back unchanged. Replacing works on a copy, since the
    // fragment is passed as const.
    import_result(answer(task, [](const QString &f) { return QString(f).replace("Хід", "Хід усе ж"); }));
    ASSERT_EQ(host->errors, QStringList());
    const JsonRecord after = *host->store->get(page(5));
    // The inserted words appear, while the 5 that no fragment carried is back in its place and the
    // three line breaks are intact.
    EXPECT_EQ(after.text("agent"), "Хід усе ж чорних 5.\n\n\nБілі відповідають.");
    // Importing writes the proposal beside the draft; the draft text stays as the user left it.
    EXPECT_EQ(after.text("text"), draft_text);
}

} // namespace
