// The language-model batch over a scripted model: the log of a whole batch, the local checks that
// reject an answer, Stop and time-outs during a call, set-up failures, and what is kept on disk.
#include "eklo_book/editor/recognition/llm_batch.h"

#include "eklo_core/errors.h"
#include "eklo_recognition/codex_cli_recognizer.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace eklo::book {
namespace {

namespace pages = recognition::test_pages;

// Answers scripted per call (1-based); a call listed in `hold` waits until released.
struct Script {
    // Runs on the thread of the call, without the mutex held. It should not throw: a call that
    // leaves this way is never counted in `returned`, and the wait in ~Batch would not end.
    std::function<QString(int call, const QString &prompt)> answer;
    std::set<int> hold;
    // Guards `released` and the four vectors below; the counters are atomic so that the waiting
    // thread can poll them without the lock.
    std::mutex mutex;
    std::condition_variable released_cv;
    // Stays true once set, so a held call that arrives after the release passes straight through.
    bool released = false;
    std::atomic<int> calls{0};
    // `calls` minus `returned` is the number of calls still running, which ~Batch brings to zero.
    std::atomic<int> returned{0};
    // Counts calls that have reached their hold and is never lowered, so a hook that tests it for
    // > 0 keeps firing after the release.
    std::atomic<int> holding{0};
    std::vector<QString> prompts;
    std::vector<QByteArray> images;
    std::vector<QString> image_paths;
    std::vector<QFile::Permissions> folder_permissions;

    // The flag changes under the mutex so that a call between checking the flag and going to sleep
    // can't miss the notification.
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        released_cv.notify_all();
    }
};

// Replaces only the step that would ask a real model; prompt building, answer parsing and checks
// of the base recogniser still run. It works for the plain and the Codex recogniser because the
// constructor passes all further arguments on to the base.
template <typename Base>
class Scripted : public Base {
public:
    template <typename... A>
    explicit Scripted(std::shared_ptr<Script> s, A &&...args) : Base(std::forward<A>(args)...), script(std::move(s)) {}
    // Shared ownership, because a call abandoned by the batch still records into the script when
    // it ends.
    std::shared_ptr<Script> script;

protected:
    QString complete(const QString &prompt, const QString &image_path) override {
        // The atomic increment gives each call its own 1-based number, which picks both the hold
        // and the scripted answer.
        const int call = ++script->calls;
        QFile f(image_path);
        // The bytes are read during the call, because the image's folder is deleted at the end of
        // the batch. A file that can't be opened leaves an empty entry, so the vectors keep the
        // same length.
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        {
            // This scope must end before the hold below, which locks the same non-recursive mutex
            // again on this thread.
            std::lock_guard lock(script->mutex);
            script->prompts.push_back(prompt);
            script->images.push_back(bytes);
            script->image_paths.push_back(image_path);
            // The permissions are those of the folder holding the image, not of the image itself,
            // and can be read only while the folder exists.
            script->folder_permissions.push_back(QFileInfo(QFileInfo(image_path).path()).permissions());
        }
        if (script->hold.count(call)) {
            // Raised before the wait, so that a hook seeing holding > 0 knows that this call won't
            // answer before release().
            ++script->holding;
            std::unique_lock lock(script->mutex);
            script->released_cv.wait(lock, [&] { return script->released; });
        }
        // Asked for only after the hold, so a held call gives its answer late rather than early.
        const QString answer = script->answer(call, prompt);
        ++script->returned;
        return answer;
    }
};
using ScriptedModel = Scripted<recognition::DiagramRecognizer>;

// A whole board (9 × 9 unless told) with the given stones ("Black Stone" / "White Stone" at raw points).
cv::Mat board(const recognition::PointTexts &stones, int size = 9) {
    // The drawn board has the same number of lines in both directions as its board size, so its
    // edges show on every side.
    pages::DrawnDiagram spec;
    spec.board_size = size, spec.columns = size, spec.rows = size;
    for (const auto &[p, colour] : stones) spec.stones[p] = colour;
    return pages::render_diagram(spec, 24, 20).image;
}

// The model's name of raw point (x, y) of that board.
QJsonObject stone(int x, int y, const char *colour) {
    // Raw y counts from the top, the model's y from the bottom of 19 lines: (3, 3) becomes C 17
    // and (5, 7) becomes E 13. The letters run straight through the alphabet, so column 9 is I.
    return {{"x", QString(QChar(u'A' + x - 1))}, {"y", 20 - y}, {"color", colour}};
}

QString json(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// With page 4 and index 1 the name is book_3_p004_01 and the SGF is Book-004-01.sgf, which the log
// checks rely on. An n_var of nullopt makes an item without a link.
RecognitionItem item(int index, cv::Mat image, std::optional<int> n_var = 0) {
    RecognitionItem i;
    i.image = std::move(image);
    i.page = 4;
    i.index = index;
    i.name = QString("book_3_p004_%1").arg(index, 2, 10, QChar('0'));
    i.n_var = n_var;
    return i;
}

// One complete batch in its own temporary folder, with the clock, the waiting, the progress window
// and the model replaced by fakes. A test sets the script's answer and, if needed, `hold` and
// `on_wait`, then calls run() and reads the log. The host's callbacks capture `this`, so the
// object has to stay where it was built.
struct Batch {
    QTemporaryDir dir;
    LlmBatchHost host;
    LlmBatchOptions options;
    std::shared_ptr<Script> script = std::make_shared<Script>();
    // Handed to the batch through the progress object; setting its flag is how a test presses
    // Stop.
    std::shared_ptr<BatchCancelState> cancel = std::make_shared<BatchCancelState>();
    std::vector<QString> notes;
    std::vector<int> closes;
    // Seconds that pass only when a test adds to them, so time-outs depend on no real delay.
    double clock = 1000;
    std::function<void()> on_wait; // runs in each wait, before the call is polled

    explicit Batch(const QVariantMap &profile = {{"content_type", "full"}}) {
        host.output_dir = dir.filePath("out");
        host.recognition_data_dir = dir.filePath("data");
        QDir().mkpath(dir.filePath("data/profiles"));
        QVariantMap p = profile;
        // The stored name must match the file name and the profile chosen in the options; it is
        // added here so that tests give only the settings they care about.
        p.insert("_profile_name", "Tesuji");
        QFile f(dir.filePath("data/profiles/Tesuji.json"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject::fromVariantMap(p)).toJson());
        f.close();
        options.recognition_profile = "Tesuji";
        options.model = "vision/test-model";
        options.save_to_book_db = false;
        host.context.load_placements = [](int, int) { return QList<Placement>{}; };
        // Throws so that a test would notice a batch that needs the database; the tests here go on
        // without one.
        host.context.open_connection = []() -> BooksConnection {
            throw core::RuntimeError("no books database in these tests");
        };
        // Fixed, because it appears in each log line's prefix and in the log's file name, as
        // 20260314_092653.
        host.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)); };
        host.monotonic = [this] { return clock; };
        host.wait = [this](const std::function<bool()> &done) {
            while (true) {
                // The hook comes before the poll, so a change it makes to the clock, the cancel
                // flag or the hold is already visible when done() looks.
                if (on_wait) on_wait();
                if (done()) return;
                std::this_thread::yield();
            }
        };
        host.create_progress = [this](int, const QString &, const QString &) {
            BatchProgress p;
            p.cancel = cancel;
            p.update = [this](int, const QString &, int, int, const QString &note) {
                // Plain progress steps come without a note and are dropped; what remains is the
                // closing message.
                if (!note.isEmpty()) notes.push_back(note);
            };
            p.close_later = [this](int ms) { closes.push_back(ms); };
            return p;
        };
        // Ignores the provider and the fallback model, so tests that depend on these install their
        // own factory. The timeout of 20 seconds leads to a limit of 35 for a call.
        host.create_recognizer = [this](const QString &, const QString &model, const QString &) {
            auto r = std::make_shared<ScriptedModel>(script, model);
            r->timeout = 20;
            return r;
        };
    }
    // Lets held calls go and waits until each one has returned. Without this a call left behind
    // could still be running the test's answer function after the objects it refers to are gone.
    ~Batch() {
        script->release();
        while (script->returned < script->calls) std::this_thread::yield();
    }

    LlmBatchResult run(QList<RecognitionItem> &items) {
        return _batch_recognize_diagrams_with_llm(items, options, host);
    }

    // The log ends with a line break, so the split leaves one empty last entry, which is dropped;
    // blank lines elsewhere are kept.
    QStringList log(const LlmBatchResult &r) const {
        QFile f(r.log_path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    // Compares whole lines, fixed time included: a longer or shorter message does not match.
    bool logged(const LlmBatchResult &r, const QString &line) const {
        return log(r).contains("2026-03-14 09:26:53 " + line);
    }
};

// The item's set-up is known (a black stone at cc, task 7 of page 2), so its labels are read on its grid.
void give_known_setup(Batch &b, RecognitionItem &i) {
    // "cc" is column 3, row 3, the point where the tests using this helper draw their black stone.
    // Page and task number come back in the log as "p2 #7".
    recognition::StaticPosition setup;
    setup.black = {"cc"};
    setup.page = 2;
    setup.position = 7;
    i.extra.insert("_explicit_static_position", setup.to_map());
    b.options.static_position_mode = "variant0";
}

// A missing file fails the test and yields an empty text, so the comparison that follows fails as
// well.
QString golden(const char *name) {
    QFile f(QStringLiteral(EKLO_LLM_BATCH_DATA) + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

TEST(LlmBatch, ScriptedBatchLogsEveryStep) {
    Batch b;
    const recognition::PointTexts drawn{{{3, 3}, "Black Stone"}, {{4, 3}, "White Stone"}, {{5, 7}, "Black Stone"}};
    // Call numbers are not item numbers: the second item has no image and never reaches the model,
    // so call 2 belongs to the third item and call 3 to the fourth. The last answer puts a black
    // and a white stone on the same point.
    b.script->answer = [](int call, const QString &) -> QString {
        switch (call) {
        case 1:
            return "```json\n" +
                   json({{"stones", QJsonArray{stone(3, 3, "B"), stone(4, 3, "W"), stone(5, 7, "B")}},
                         {"moves", QJsonArray{QJsonObject{{"x", "F"}, {"y", 15}, {"number", 1}, {"color", "W"}}}}}) +
                   "\n```";
        case 2: return "I could not read that diagram.";
        default: return json({{"stones", QJsonArray{stone(3, 3, "B"), stone(3, 3, "W")}}});
        }
    };
    QList<RecognitionItem> items{item(1, board(drawn)), item(2, cv::Mat()), item(3, board(drawn), std::nullopt),
                                 item(5, board(drawn), 2)};
    items[0].deskew_angle = -0.5;
    // An item may have neither a name nor an image; it must become one error and not stop the
    // batch.
    items[1].name.clear();
    // The slash and the question mark can't go into a file name: the image sent is called 004_fig
    // 5_b_.jpg, with the space kept.
    items[3].name = "fig 5/b?";
    const LlmBatchResult r = b.run(items);
    // Only the first item succeeds. The missing image, the prose and the contradictory stones are
    // the three errors.
    EXPECT_EQ(r.recognized, 1);
    EXPECT_EQ(r.errors, 3);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.files_saved, 1);
    EXPECT_EQ(QFileInfo(r.log_path).fileName(), "book_openrouter_recognition_20260314_092653.log");
    const QString text = b.log(r).join('\n') + '\n';
    QString masked = text;
    // The multiline option lets ^ match at the start of every line, so each time stamp is masked
    // and not just the first. Times inside a message stay.
    masked.replace(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ", QRegularExpression::MultilineOption),
        "<time> ");
    EXPECT_EQ(masked, golden("llm_batch_scripted.log"));
    EXPECT_EQ(b.notes, std::vector<QString>{"LLM recognition finished"});
    EXPECT_EQ(b.closes, std::vector<int>{500});
    // The roles asked for: position, unknown (no link), answer.
    ASSERT_EQ(b.script->prompts.size(), 3u);
    // The images went through a private folder that is gone after the batch.
    const QFileInfo sent(b.script->image_paths[0]);
    EXPECT_EQ(sent.fileName(), "001_book_3_p004_01.jpg");
    EXPECT_TRUE(sent.dir().dirName().startsWith("eklo_llm_recognition_"));
    EXPECT_FALSE(sent.dir().exists());
    // The number in front is the place in the list, 4, not the item's index, 5.
    EXPECT_EQ(QFileInfo(b.script->image_paths[2]).fileName(), "004_fig 5_b_.jpg");
    // Only the owner may enter, read or write the folder.
    for (const QFile::Permissions p : b.script->folder_permissions)
        EXPECT_FALSE(p & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                          QFile::ExeGroup | QFile::ExeOther));
    EXPECT_TRUE(b.script->images[0].startsWith("\xff\xd8")); // JPEG
    QFile sgf(QDir(r.output_dir).filePath("Book-004-01.sgf"));
    ASSERT_TRUE(sgf.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(sgf.readAll());
    EXPECT_TRUE(written.contains("C[Recognized by Eklo LLM]")) << written.toStdString();
}

TEST(LlmBatch, LocalChecksRejectAnswersAndKeepTheStoredSgf) {
    // Ten stones on the board; the model keeps some of them (and adds one of its own).
    recognition::PointTexts drawn;
    for (int x = 1; x <= 5; ++x) {
        drawn[{x, 2}] = "Black Stone";
        drawn[{x, 6}] = "White Stone";
    }
    // Answers with the first `count` of the first `of` stones. They are taken from `drawn` in the
    // four-stone cases too, so the point kept there must be on both boards.
    const auto keep = [&](int count, int of) {
        QJsonArray stones;
        int n = 0;
        for (const auto &[p, colour] : drawn) {
            if (n >= of) break;
            if (n++ < count) stones.append(stone(p.x, p.y, colour.startsWith("Black") ? "B" : "W"));
        }
        // No stone is drawn at (9, 9). It must not count as retained, which is why the first case
        // reports 8/10 and not 9/10.
        stones.append(stone(9, 9, "B"));
        return json({{"stones", stones}});
    };
    recognition::PointTexts four;
    for (int x = 1; x <= 4; ++x) four[{x, 2}] = "Black Stone";
    struct Case {
        const char *what;
        recognition::PointTexts stones;
        QString answer;
        QString error; // empty: accepted
    };
    // The two sides of each limit: of ten local stones nine must come back, while of four a single
    // one is enough and only a complete mismatch is refused.
    const std::vector<Case> cases = {
        {"8 of 10", drawn, keep(8, 10),
         "LLM position retained only 8/10 local stone candidates (minimum 9); existing SGF was kept"},
        {"9 of 10", drawn, keep(9, 10), ""},
        {"1 of 4", four, keep(1, 4), ""},
        {"0 of 4", four, keep(0, 4), "LLM position disagrees with all local stone candidates; existing SGF was kept"},
    };
    for (const Case &c : cases) {
        Batch b({{"content_type", "stones_only"}});
        const QString answer = c.answer;
        b.script->answer = [answer](int, const QString &) { return answer; };
        // Must be the very name the batch would write for page 4, index 1; otherwise the file
        // would survive a wrongly accepted answer unnoticed.
        const QString stored = QDir(b.host.output_dir).filePath("Book-004-01.sgf");
        QDir().mkpath(b.host.output_dir);
        QFile f(stored);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("(;GM[1]SZ[19]AB[aa])");
        f.close();
        QList<RecognitionItem> items{item(1, board(c.stones))};
        const LlmBatchResult r = b.run(items);
        QFile after(stored);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        const QByteArray bytes = after.readAll();
        // An accepted answer replaces the stored file, and a rejected one must leave it unchanged
        // byte for byte.
        if (c.error.isEmpty()) {
            EXPECT_EQ(r.recognized, 1) << c.what << "\n" << b.log(r).join('\n').toStdString();
            EXPECT_NE(bytes, "(;GM[1]SZ[19]AB[aa])") << c.what;
        } else {
            EXPECT_EQ(r.errors, 1) << c.what;
            EXPECT_TRUE(b.logged(r, "book_3_p004_01: ERROR " + c.error)) << c.what << "\n"
                                                                         << b.log(r).join('\n').toStdString();
            EXPECT_EQ(bytes, "(;GM[1]SZ[19]AB[aa])") << c.what;
        }
    }
}

TEST(LlmBatch, MarkedBaselineReplacesTheModelsStones) {
    Batch b({{"content_type", "marked"}, {"marked_stones_baseline", true}, {"markups_require_stones", true}});
    // The white stone at (8, 8) exists only in the answer and is discarded. The triangle at C 17
    // lies on the local stone at (3, 3) and stays. The square at H 12, which is (8, 8), has no
    // stone left under it and is dropped, hence marks=1.
    b.script->answer = [](int, const QString &) {
        return json({{"stones", QJsonArray{stone(8, 8, "W")}},
                     {"marks", QJsonArray{QJsonObject{{"x", "C"}, {"y", 17}, {"type", "triangle"}},
                                          QJsonObject{{"x", "H"}, {"y", 12}, {"type", "square"}}}}});
    };
    // The second board is empty, so there is no local position to put in place of the model's, and
    // the diagram fails.
    QList<RecognitionItem> items{item(1, board({{{3, 3}, "Black Stone"}})), item(2, board({}))};
    const LlmBatchResult r = b.run(items);
    EXPECT_EQ(r.recognized, 1);
    EXPECT_TRUE(b.logged(r, "book_3_p004_01: marked hybrid position; local baseline=1, LLM position discarded=1; LLM "
                            "marks retained"))
        << b.log(r).join('\n').toStdString();
    EXPECT_TRUE(b.logged(r, "book_3_p004_01: OK stones=1 moves=0 marks=1 labels=0 -> Book-004-01.sgf"));
    EXPECT_TRUE(b.logged(r, "book_3_p004_02: ERROR Local marked-position baseline is empty; existing SGF was kept"));
}

TEST(LlmBatch, FirstMoveColourAndDensity) {
    // The numbers come as an integer, as digits in a string and as text that is no number, since a
    // model may send any of these.
    QJsonObject moves{{"moves", QJsonArray{QJsonObject{{"x", "C"}, {"y", 3}, {"number", 1}, {"color", "B"}},
                                           QJsonObject{{"x", "D"}, {"y", 3}, {"number", "2"}, {"color", "W"}},
                                           QJsonObject{{"x", "E"}, {"y", 3}, {"number", "x"}, {"color", "B"}}}}};
    // With White first, odd numbers become white and even ones black: move 1 turns from B to W and
    // move 2 from W to B. The move numbered "x" has no parity and keeps its colour.
    apply_profile_move_order(moves, {{"first_move_color", "W"}});
    const QJsonArray m = moves["moves"].toArray();
    EXPECT_EQ(m[0].toObject()["color"].toString(), "W");
    EXPECT_EQ(m[1].toObject()["color"].toString(), "B");
    EXPECT_EQ(m[2].toObject()["color"].toString(), "B");
    // "auto" leaves the colours alone: move 1 stays white from the step above.
    apply_profile_move_order(moves, {{"first_move_color", "auto"}});
    EXPECT_EQ(moves["moves"].toArray()[0].toObject()["color"].toString(), "W");

    // Fills rows of ten from (1, 1). The extra move lies on the first stone, so a point used twice
    // counts once: 73 stones and the move are reported as 73, not 74.
    const auto occupied = [](int count) {
        QJsonArray stones;
        for (int i = 0; i < count; ++i) stones.append(stone(1 + i % 10, 1 + i / 10, "B"));
        return QJsonObject{{"stones", stones}, {"moves", QJsonArray{stone(1, 1, "W")}}};
    };
    // The region has 10 x 10 = 100 points, of which 72 may be occupied and 73 may not. The height
    // is given as text under board_height, so this form has to be understood as well.
    const QVariantMap corner{{"board_type", "corner"}, {"region_width", 10}, {"board_height", "10"}};
    EXPECT_NO_THROW(validate_llm_density(occupied(72), corner));
    // Caught by hand because the full message matters; without an exception ADD_FAILURE reports
    // the missing refusal.
    try {
        validate_llm_density(occupied(73), corner);
        ADD_FAILURE();
    } catch (const core::ValueError &e) {
        EXPECT_STREQ(e.what(), "LLM sanity check rejected 73/100 occupied points; likely grid-line hallucination "
                               "(existing SGF was kept)");
    }
    EXPECT_NO_THROW(validate_llm_density(occupied(99), {{"board_type", "side"}, {"region_width", 10}}));
    // A corner of 2 x 10 has only 20 points, and even 99 stones pass: the density check is not
    // applied to so small a region.
    EXPECT_NO_THROW(
        validate_llm_density(occupied(99), {{"board_type", "corner"}, {"region_width", 2}, {"region_height", 10}}));
}

TEST(LlmBatch, StopDuringTheThirdCallCancelsTheRest) {
    Batch b;
    b.script->hold = {3};
    b.script->answer = [](int, const QString &) { return json({{"stones", QJsonArray{stone(3, 3, "B")}}}); };
    // Stop is pressed only once call 3 is known to be held, so the first two diagrams are finished
    // every time, whatever the thread timing.
    b.on_wait = [&b] {
        if (b.script->holding > 0) b.cancel->cancelled = true; // the operator presses Stop
    };
    QList<RecognitionItem> items;
    for (int i = 1; i <= 5; ++i) items.append(item(i, board({{{3, 3}, "Black Stone"}})));
    const LlmBatchResult r = b.run(items);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.recognized, 2);
    // Only the interrupted diagram is an error; the fourth and fifth are never started and count
    // as neither recognised nor failed.
    EXPECT_EQ(r.errors, 1);
    EXPECT_TRUE(b.logged(r, "book_3_p004_03: ERROR LLM request cancelled by operator"));
    EXPECT_TRUE(b.logged(r, "Cancelled before book_3_p004_04"));
    EXPECT_EQ(b.notes, std::vector<QString>{"LLM recognition cancelled"});
    // The window stays longer after a cancelled batch than the 500 ms after a finished one.
    EXPECT_EQ(b.closes, std::vector<int>{900});
    EXPECT_EQ(b.script->calls, 3);
    // Results saved before Stop are kept, and the interrupted diagram leaves no file.
    EXPECT_TRUE(QFile::exists(QDir(r.output_dir).filePath("Book-004-02.sgf")));
    EXPECT_FALSE(QFile::exists(QDir(r.output_dir).filePath("Book-004-03.sgf")));
}

TEST(LlmBatch, ACallPastItsLimitCostsOnlyItsDiagram) {
    Batch b;
    b.script->hold = {1};
    b.script->answer = [](int, const QString &) { return json({{"stones", QJsonArray{stone(3, 3, "B")}}}); };
    // Separates the two waits. `holding` never goes back to zero, so without this flag the clock
    // would jump during the second call too and cost that diagram as well.
    bool late = false;
    b.on_wait = [&b, &late] {
        if (late) b.script->release(); // the abandoned call ends before the next one starts
        if (b.script->holding > 0 && !late) {
            // The jump happens in the hook, just before the poll, so the same wait already finds
            // 36 seconds gone where 35 are allowed.
            b.clock += 36; // past 20 + 15 seconds
            late = true;
        }
    };
    QList<RecognitionItem> items{item(1, board({{{3, 3}, "Black Stone"}})), item(2, board({{{3, 3}, "Black Stone"}}))};
    const LlmBatchResult r = b.run(items);
    EXPECT_TRUE(b.logged(r, "book_3_p004_01: ERROR LLM request exceeded 35s")) << b.log(r).join('\n').toStdString();
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.recognized, 1);
}

TEST(LlmBatch, SetUpFailureCountsEveryDiagram) {
    Batch b;
    // Fails before any model exists, so no diagram is sent, yet all three count as errors and the
    // log is still closed with its summary line.
    b.host.create_recognizer = [](const QString &, const QString &,
                                  const QString &) -> std::shared_ptr<recognition::DiagramRecognizer> {
        throw core::RuntimeError("Codex is not signed in: run codex login");
    };
    // Written with a capital here, while the log's file name has "codex" in lower case.
    b.options.provider = "Codex";
    // Saving is switched on to show that nothing reaches the books when there is no result:
    // book_updated stays 0.
    b.options.save_to_book_db = true;
    QList<RecognitionItem> items{item(1, board({})), item(2, board({})), item(3, board({}))};
    const LlmBatchResult r = b.run(items);
    EXPECT_EQ(r.recognized, 0);
    EXPECT_EQ(r.errors, 3);
    EXPECT_EQ(r.book.updated, 0);
    EXPECT_TRUE(b.logged(r, "LLM setup error: Codex is not signed in: run codex login"));
    EXPECT_TRUE(b.logged(r, "Done. Recognized=0; errors=3; book_updated=0; skipped=0"));
    EXPECT_EQ(QFileInfo(r.log_path).fileName(), "book_codex_recognition_20260314_092653.log");
}

TEST(LlmBatch, LabelPassesOnTheGridOfAKnownSetUp) {
    Batch b({{"content_type", "full"}, {"llm_split_label_passes", true}});
    // Call 1 is the letters pass and call 2 the digits pass, each with its own labels in grid
    // coordinates. Swapping the order of the passes would swap the answers and fail the counts
    // below.
    b.script->answer = [](int call, const QString &) {
        return call == 1 ? json({{"labels", QJsonArray{QJsonObject{{"text", "a"}, {"local_x", 5}, {"local_y", 5}}}}})
                         : json({{"labels", QJsonArray{QJsonObject{{"text", "1"}, {"local_x", 4}, {"local_y", 3}},
                                                       QJsonObject{{"text", "2"}, {"local_x", 4}, {"local_y", 4}}}}});
    };
    QList<RecognitionItem> items{item(1, board({{{3, 3}, "Black Stone"}}))};
    give_known_setup(b, items[0]);
    const LlmBatchResult r = b.run(items);
    const std::string all = b.log(r).join('\n').toStdString();
    ASSERT_EQ(r.recognized, 1) << all;
    EXPECT_TRUE(b.logged(r, "book_3_p004_01: variation-label request started; static anchors=1")) << all;
    EXPECT_TRUE(b.logged(r, "book_3_p004_01: variation-label letters pass; labels=1")) << all;
    // The coordinates count from 1 with the column first: local (4, 3) is column d, row c, so
    // "dc", and (5, 5) is "ee".
    EXPECT_TRUE(b.logged(r, "book_3_p004_01: variation-label digits pass; labels=2")) << all;
    EXPECT_TRUE(b.logged(r, "book_3_p004_01: variation-label agent; static task p2 #7; labels=3; "
                            "1@local(4,3)->dc, 2@local(4,4)->dd, a@local(5,5)->ee"))
        << all;
    // The digits 1 and 2 end up as two moves and the letter as one mark, which leaves no labels.
    // The single stone comes from the known set-up, as the answers name none.
    EXPECT_TRUE(b.logged(r, "book_3_p004_01: OK stones=1 moves=2 marks=1 labels=0 -> Book-004-01.sgf")) << all;
    // The known stone is sent as an anchor of the grid.
    EXPECT_NE(b.script->prompts[0].indexOf(R"({"color":"B","local_x":3,"local_y":3})"), -1)
        << b.script->prompts[0].toStdString();
}

// A 10 x 10 grid with an edge on every side is no board its edges show: where the local grid
// places the points (the label passes on a known set-up, the marked baseline), the placement is
// logged as guessed and the diagram's line is no OK.
TEST(LlmBatch, AGuessedPlacementIsNoOk) {
    struct GuessCase {
        const char *name;
        QVariantMap profile;
        // True gives the item its known set-up and makes the model answer with labels; false
        // leaves the stones to the local baseline.
        bool setup;
    };
    const GuessCase cases[] = {
        {"label passes on a known set-up", {{"content_type", "full"}}, true},
        {"marked baseline", {{"content_type", "marked"}, {"marked_stones_baseline", true}}, false},
    };
    for (const GuessCase &c : cases) {
        Batch b(c.profile);
        b.script->answer = [&](int, const QString &) {
            return c.setup ? json({{"labels", QJsonArray{QJsonObject{{"text", "1"}, {"local_x", 4}, {"local_y", 3}}}}})
                           : json({{"stones", QJsonArray{stone(8, 8, "W")}}});
        };
        QList<RecognitionItem> items{item(1, board({{{3, 3}, "Black Stone"}}, 10))};
        if (c.setup) give_known_setup(b, items[0]);
        const LlmBatchResult r = b.run(items);
        const QStringList lines = b.log(r);
        const std::string all = lines.join('\n').toStdString();
        // A guessed placement still counts as recognised, and its SGF is still written; only the
        // word in the log and the `guessed` count set it apart.
        ASSERT_EQ(r.recognized, 1) << c.name << "\n" << all;
        EXPECT_EQ(r.guessed, 1) << c.name;
        EXPECT_TRUE(b.logged(r, "book_3_p004_01: placement guessed: left and right edges 10 lines apart on a board "
                                "of 19; top and bottom edges 10 lines apart on a board of 19"))
            << c.name << "\n"
            << all;
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.contains(": OK "); }))
            << c.name << "\n"
            << all;
        // Matched by its beginning and end, because the two ways of getting here differ in their
        // counts of moves and marks.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const QString &l) {
                                    return l.contains("book_3_p004_01: UNCERTAIN stones=1 ") &&
                                           l.endsWith(" -> Book-004-01.sgf");
                                }))
            << c.name << "\n"
            << all;
    }
}

TEST(LlmBatch, ProvidersModelsAndLimits) {
    // Without a chosen model Codex gets its default and a fallback. Naming a model, as in the next
    // two lines, removes the fallback, and the provider's case doesn't matter. An unknown provider
    // has no default at all.
    EXPECT_EQ(llm_models_for("codex", "", true),
              (std::pair<QString, QString>{"gpt-5.6-luna", CODEX_FALLBACK_RECOGNITION_MODEL}));
    EXPECT_EQ(llm_models_for("Codex", "gpt-5.4", true), (std::pair<QString, QString>{"gpt-5.4", ""}));
    EXPECT_EQ(llm_models_for("codex", "m", false), (std::pair<QString, QString>{"m", ""}));
    EXPECT_EQ(llm_models_for("nvidia", "", true), (std::pair<QString, QString>{"nvidia/nemotron-nano-12b-v2-vl", ""}));
    EXPECT_EQ(llm_models_for("anything", "", true), (std::pair<QString, QString>{"", ""}));
    EXPECT_EQ(llm_progress_title("NVIDIA"), "LLM Recognition (NVIDIA NIM)");
    EXPECT_EQ(llm_progress_title("codex"), "LLM Recognition (Codex subscription)");
    EXPECT_EQ(llm_progress_title(""), "LLM Recognition (OpenRouter)");

    // A Codex recogniser with a fallback model gets twice the limit per label pass: 2 × (min(80, 50) + 15).
    Batch b;
    b.script->hold = {1};
    b.script->answer = [](int, const QString &) { return json({{"labels", QJsonArray{}}}); };
    // Keeps the recogniser alive beyond the batch, so that its abandon flag can be looked at
    // afterwards.
    std::shared_ptr<recognition::CodexDiagramRecognizer> made;
    b.host.create_recognizer = [&b, &made](const QString &, const QString &model, const QString &fallback) {
        // The path leads to no program, and none is needed: the scripted call answers in place of
        // the agent.
        auto r = std::make_shared<Scripted<recognition::CodexDiagramRecognizer>>(b.script, model, fallback,
                                                                                 "/nonexistent/codex");
        r->timeout = 80;
        made = r;
        return r;
    };
    b.on_wait = [&b] {
        // 131 seconds are just past the limit of 130, so the first wait that sees the held call
        // ends it.
        if (b.script->holding > 0) b.clock += 131;
    };
    b.options.provider = "codex";
    b.options.fallback_to_full = true;
    QList<RecognitionItem> items{item(1, board({{{3, 3}, "Black Stone"}}))};
    recognition::StaticPosition setup;
    setup.black = {"cc"};
    items[0].extra.insert("_explicit_static_position", setup.to_map());
    b.options.static_position_mode = "variant0";
    const LlmBatchResult r = b.run(items);
    EXPECT_TRUE(b.logged(r, "book_3_p004_01: ERROR LLM request exceeded 130s")) << b.log(r).join('\n').toStdString();
    // The call left behind is told to end its agent.
    ASSERT_TRUE(made);
    EXPECT_TRUE(*made->codex_client->abandon);
}

} // namespace
} // namespace eklo::book
