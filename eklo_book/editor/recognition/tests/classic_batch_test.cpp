/*
 * Runs the batch recogniser with shell scripts in place of its recognition worker and compares the
 * returned counts, the log, the SGF files, the review drafts and the book rows with expected
 * values. A Batch sets up a temporary folder with a profile and a worker script; a test adjusts
 * its options and host, passes a list of items to _batch_recognize_diagrams_to_sgf and then reads
 * what was left behind. The scripts keep a call counter in a file, because each call is a new
 * process, and choose their behaviour by that number. All of a test's set-up has to be in place
 * before the batch call, and its files must be read while the Batch still exists, since its folder
 * goes with it.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/recognition/classic_batch.h"
#include "eklo_book/editor/recognition/recognition_profiles_progress.h"
#include "eklo_core/errors.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

const char *RESULT =
    R"({"ok":true,"grid_info":{"grid_size":[19,19],"h_lines":[10,20,30,40,50,60,70,80,90,100,110,120,130,140,150,160,170,180,190],"v_lines":[10,20,30,40,50,60,70,80,90,100,110,120,130,140,150,160,170,180,190]},)"
    R"("stones":{"1,1":"Black Stone","2,2":"White Stone"},"markups":{"3,3":"A"},"timings":{},"review_issues":[]})";

// Worker calls are counted; the calls listed in `crash` exit with code 3, those in `hang` sleep.
QString counting_worker(const QTemporaryDir &dir, const QString &crash, const QString &hang = "none",
                        const char *result = RESULT) {
    // The script adds one to the number in the count file, then looks for it between spaces in the
    // two lists, so call 1 does not match an entry 12. An empty list or "none" matches no call. A
    // crash exits before anything is written to the eighth argument, the result path; a hang
    // sleeps 30 seconds first and would write its result afterwards. The four values go in through
    // one arg() call, so a percent sign inside a result is not taken for another place marker.
    const QString path = dir.filePath("worker.sh");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("#!/bin/sh\nc=%1\nn=$(cat \"$c\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$c\"\n"
                    "case \" %2 \" in *\" $n \"*) exit 3;; esac\n"
                    "case \" %3 \" in *\" $n \"*) sleep 30;; esac\n"
                    "printf '%s' '%4' > \"$8\"\n")
                .arg(dir.filePath("count"), crash, hang, QString::fromLatin1(result))
                .toUtf8());
    // Closing flushes the buffered text, so the whole script is on disk before the batch starts
    // it.
    f.close();
    // The script is started as a program through its first line, which needs the execute
    // permission; a newly created file does not normally have it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Gives `count` blank white crops on page 4, numbered from 1. With the book id 3 of Batch, page
// and index decide the output name: item 1 is logged as book_3_p004_01 and written as
// 3-004-01.sgf. The image has no content to read, as the worker scripts answer without looking at
// it. Changing the page or the name format here breaks the expected log lines and file names
// throughout the tests.
QList<RecognitionItem> items(int count) {
    QList<RecognitionItem> out;
    for (int i = 1; i <= count; ++i) {
        RecognitionItem item;
        item.image = cv::Mat(30, 30, CV_8UC3, cv::Scalar(255, 255, 255));
        item.page = 4;
        item.index = i;
        item.name = QString("book_3_p004_%1").arg(i, 2, 10, QChar('0'));
        out.append(item);
    }
    return out;
}

// Splits the log into whole lines. QStringList::contains() on the result therefore demands an
// exact full line, while filter() accepts a part of one; the tests use filter() where the rest of
// the line does not matter. A log that cannot be opened fails the check and gives a single empty
// line.
QStringList log_lines(const ClassicBatchResult &r) {
    QFile f(r.log_path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << r.log_path.toStdString();
    return QString::fromUtf8(f.readAll()).split('\n');
}

// Holds what one batch run needs. `dir` is declared first, so it exists before the constructor
// derives paths from it and is destroyed after the host and the options. A test that needs a
// second, independent run makes a second Batch, which also starts with a call counter of its own.
struct Batch {
    QTemporaryDir dir;
    ClassicBatchHost host;
    ClassicBatchOptions options;
    Batch(const QString &crash = "", const QString &hang = "none", const char *result = RESULT) {
        host.book_id = 3;
        // The book's context is read from no database of this machine: its slots hold nothing.
        host.context.load_placements = [](int, int) { return QList<Placement>{}; };
        host.context.open_connection = []() -> BooksConnection {
            throw eklo::core::RuntimeError("no books database in these tests");
        };
        host.output_dir = dir.filePath("out");
        host.recognition_data_dir = dir.filePath("data");
        // QFile::open creates a file but not its parent folders, so the profile folder has to be
        // made first.
        QDir().mkpath(dir.filePath("data/profiles"));
        QFile profile(dir.filePath("data/profiles/Tesuji.json"));
        EXPECT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write(R"({"_profile_name": "Tesuji", "content_type": "full"})");
        profile.close();
        options.recognition_profile = "Tesuji";
        host.worker.program = counting_worker(dir, crash, hang, result);
        // Keeps a run short if a worker does not finish. The tests that press stop on a hanging
        // worker raise this to 20, so that the stop and not the time limit is what ends the call.
        // The override does not show in the log: an empty batch still reports 45s.
        host.time_limit_override = 1.0;
        // Off by default, so a run writes files without touching a book;
        // EachDiagramReachesTheBookOnItsOwn switches it on together with a database of its own.
        options.save_to_book_db = false;
    }
};

} // namespace

// The setting is held between 10 and 45 seconds: 120 comes down to 45, 5 goes up to 10, and the
// text "20" is read as 20. Zero, an unset value and text that is no number give 45 as well, so
// zero means the default here and not the lower bound of 10.
TEST(ClassicBatch, TimeLimitSetting) {
    for (const auto &[value, seconds] :
         {std::pair{QVariant(120), 45}, std::pair{QVariant(5), 10}, std::pair{QVariant("20"), 20},
          std::pair{QVariant(0), 45}, std::pair{QVariant(), 45}, std::pair{QVariant("x"), 45}})
        EXPECT_EQ(batch_timeout_seconds(value), seconds) << value.toString().toStdString();
}

// With no items there is nothing for the worker to do, yet the log is still created with its
// header, the closing counts and the book update line. Code that reads the log can therefore rely
// on these lines for an empty batch too.
TEST(ClassicBatch, AnEmptyBatchStillLogs) {
    Batch b;
    QList<RecognitionItem> none;
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(none, b.options, b.host);
    EXPECT_EQ(r.saved, 0);
    EXPECT_EQ(r.failed, 0);
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(QFileInfo(r.log_path).fileName().startsWith("book_recognition_"));
    const QStringList lines = log_lines(r);
    EXPECT_TRUE(lines.contains("Diagrams: 0"));
    EXPECT_TRUE(lines.contains("Profile: Tesuji"));
    EXPECT_TRUE(lines.contains("Per-diagram timeout: 45s"));
    EXPECT_TRUE(lines.contains("Done. Saved=0, errors=0"));
    EXPECT_TRUE(lines.contains("Book update: updated=0, linked_tasks=0, isolated_links=0, skipped=0"));
}

// A 10 x 10 grid read with an edge on every side is no board the edges show: it is still written,
// but its placement is logged and put in the review draft as guessed, and its line is no OK.
TEST(ClassicBatch, AGuessedPlacementIsNoOk) {
    // Edges on opposite sides mean the grid spans the whole board, which on 19 lines needs 19 of
    // them. Here both directions have an edge on either side but 10 lines between them, so the two
    // claims contradict each other, and the expected log line names both directions.
    const char *guessed =
        R"({"ok":true,"grid_info":{"grid_size":[10,10],"h_lines":[10,20,30,40,50,60,70,80,90,100],)"
        R"("v_lines":[10,20,30,40,50,60,70,80,90,100],"edges":{"top":true,"bottom":true,"left":true,"right":true}},)"
        R"("stones":{"1,1":"Black Stone","2,2":"White Stone"},"markups":{},"timings":{},"review_issues":[]})";
    Batch b("", "none", guessed);
    QList<RecognitionItem> list = items(1);
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    const QStringList lines = log_lines(r);
    EXPECT_EQ(r.saved, 1) << lines.join("\n").toStdString();
    EXPECT_EQ(r.guessed, 1);
    EXPECT_TRUE(lines.contains("book_3_p004_01: placement guessed: left and right edges 10 lines apart on a board of "
                               "19; top and bottom edges 10 lines apart on a board of 19"))
        << lines.join("\n").toStdString();
    // Looks for ": OK " in any line, so that the success form is ruled out whatever follows it;
    // the next check then asks for the UNCERTAIN form of the same diagram.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.contains(": OK "); }))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString &l) { return l.startsWith("book_3_p004_01: UNCERTAIN grid=10x10 "); }));
    QFile review(QDir(b.host.output_dir).filePath("3-004-01.review.json"));
    ASSERT_TRUE(review.open(QIODevice::ReadOnly));
    const QJsonObject draft = QJsonDocument::fromJson(review.readAll()).object();
    EXPECT_TRUE(draft.value("placement_guessed").toString().startsWith("left and right edges"));
    const QJsonArray issues = draft.value("review_issues").toArray();
    // The reason appears in two places of the draft: by itself under "placement_guessed" and, with
    // the prefix "placement guessed: ", as an entry of the issue list. The entry is searched for
    // by its prefix, so other issues may stand beside it.
    EXPECT_TRUE(std::any_of(issues.begin(), issues.end(), [](const QJsonValue &v) {
        return v.toObject().value("reason").toString().startsWith("placement guessed: ");
    }));
}

// Points where the reader could not tell a stone from an empty point (a row the page sets off its
// grid) leave the board as read, but its line is no OK.
TEST(ClassicBatch, StonesNotToldFromEmptyPointsAreNoOk) {
    // Four points are listed, but the log is expected to count 3: "30,2" lies outside the 19
    // columns and is dropped. "2,2" counts although a white stone was read there, since a doubt
    // may concern a stone as well as an empty point.
    const char *doubtful =
        R"({"ok":true,"grid_info":{"grid_size":[19,19],"h_lines":[10,20,30,40,50,60,70,80,90,100,110,120,130,140,150,160,170,180,190],"v_lines":[10,20,30,40,50,60,70,80,90,100,110,120,130,140,150,160,170,180,190]},)"
        R"("stones":{"1,1":"Black Stone","2,2":"White Stone"},"markups":{},"timings":{},"review_issues":[],)"
        R"("doubtful_points":["1,2","2,2","3,2","30,2"]})";
    Batch b("", "none", doubtful);
    QList<RecognitionItem> list = items(1);
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    const QStringList lines = log_lines(r);
    EXPECT_EQ(r.saved, 1) << lines.join("\n").toStdString();
    EXPECT_TRUE(
        lines.contains("book_3_p004_01: stones not told from empty points at 3 points, kept as read for review"))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.startsWith("book_3_p004_01: UNCERTAIN grid=19x19 ");
    })) << lines.join("\n").toStdString();
    QFile sgf(QDir(b.host.output_dir).filePath("3-004-01.sgf"));
    ASSERT_TRUE(sgf.open(QIODevice::ReadOnly));
    // The doubt about "2,2" does not remove its stone: the SGF still has white at bb, just as the
    // worker reported it.
    EXPECT_TRUE(QString::fromUtf8(sgf.readAll()).contains("AB[aa]AW[bb]"));
}

TEST(ClassicBatch, ACrashCostsOneDiagram) {
    // The worker is called once per diagram here, so the call number is also the diagram number,
    // and "2" makes the second diagram fail between two that succeed.
    Batch b("2");
    QList<RecognitionItem> list = items(3);
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    EXPECT_EQ(r.saved, 2) << log_lines(r).join("\n").toStdString();
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.files_saved, 2);
    EXPECT_FALSE(r.cancelled);
    QFile sgf(QDir(b.host.output_dir).filePath("3-004-01.sgf"));
    ASSERT_TRUE(sgf.open(QIODevice::ReadOnly));
    // Compares the complete file, so the order of the properties and the missing line break at the
    // end are part of what is checked. The stones and the label come from RESULT: "1,1" is aa,
    // "2,2" is bb and "3,3" is cc.
    EXPECT_EQ(QString::fromUtf8(sgf.readAll()),
              "(;GM[1]FF[4]CA[UTF-8]AP[Eklo]SZ[19]GN[book_3_p004_01]AB[aa]AW[bb]LB[cc:A])");
    EXPECT_TRUE(QFileInfo::exists(QDir(b.host.output_dir).filePath("3-004-01.review.json")));
    EXPECT_FALSE(QFileInfo::exists(QDir(b.host.output_dir).filePath("3-004-02.sgf")));
    const QStringList lines = log_lines(r);
    EXPECT_TRUE(lines.contains("book_3_p004_01: OK grid=19x19 black=1 white=1 markups=1 profile=Tesuji "
                               "crop=(0, 0, 0, 0) pad_pdf={} -> 3-004-01.sgf"))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(
        lines.contains("book_3_p004_02: ERROR recognition worker exited with code 3 crop=(0, 0, 0, 0) pad_pdf={}"));
    EXPECT_TRUE(lines.contains("Done. Saved=2, errors=1"));
    // The result names the diagram that failed and why.
    ASSERT_EQ(r.unread.size(), 1);
    // `position` is the item's index counted from 1, while `unread` itself is a list counted from
    // 0. Its first entry therefore describes diagram 2, the one the worker crashed on.
    EXPECT_EQ(r.unread[0].name, "book_3_p004_02");
    EXPECT_EQ(r.unread[0].page, 4);
    EXPECT_EQ(r.unread[0].position, 2);
    EXPECT_EQ(r.unread[0].reason, "recognition worker exited with code 3");

    // Files and book both off: the diagrams still count as saved, and no file is written.
    Batch quiet("2");
    // Together with the book switch that Batch leaves off, this gives the results nowhere to go.
    // `saved` counts diagrams read successfully and stays 2, whereas `files_saved` counts files
    // and drops to 0.
    quiet.options.save_sgf_files = false;
    list = items(3);
    const ClassicBatchResult counted = _batch_recognize_diagrams_to_sgf(list, quiet.options, quiet.host);
    EXPECT_EQ(counted.saved, 2);
    EXPECT_EQ(counted.files_saved, 0);
    // Looks for SGF files and review drafts alike, as both belong to the file output. An output
    // folder that was not created lists as empty too, so its existence is not required.
    EXPECT_EQ(QDir(quiet.host.output_dir).entryList({"*.sgf", "*.review.json"}, QDir::Files), QStringList());
}

TEST(ClassicBatch, SequenceNeedsItsFirstDiagram) {
    Batch b("1");
    // In this mode the later diagrams build on the set-up stones of the first. A crash on call 1
    // thus costs all three: the first fails with its own error, and the other two are reported as
    // having no set-up to start from, which is why that message is expected twice and not three
    // times.
    b.options.static_position_mode = "sequence";
    b.options.save_sgf_files = false;
    QList<RecognitionItem> list = items(3);
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    EXPECT_EQ(r.saved, 0);
    EXPECT_EQ(r.failed, 3);
    EXPECT_EQ(r.files_saved, 0);
    EXPECT_EQ(log_lines(r).filter("first diagram has no successful setup result").size(), 2);

    // The first diagram's set-up is handed on to the rest of the series.
    Batch ok;
    ok.options.static_position_mode = "sequence";
    list = items(3);
    const ClassicBatchResult series = _batch_recognize_diagrams_to_sgf(list, ok.options, ok.host);
    EXPECT_EQ(series.saved, 3);
    const QStringList lines = log_lines(series);
    // The first diagram is the source of the stones, so it must not claim to reuse any; the two
    // after it name the same set-up of 1 black and 1 white stone, taken from RESULT.
    EXPECT_FALSE(lines.contains("book_3_p004_01: using existing Variant 0 static stones (1 black, 1 white)"));
    EXPECT_TRUE(lines.contains("book_3_p004_02: using existing Variant 0 static stones (1 black, 1 white)"));
    EXPECT_TRUE(lines.contains("book_3_p004_03: using existing Variant 0 static stones (1 black, 1 white)"));
}

TEST(ClassicBatch, QuickSettingsAndStop) {
    Batch b;
    b.options.interactive_profile = true;
    int asked = 0;
    // Answers differently per call: the first diagram is skipped, the second recognised, and the
    // third ends the batch, so the fourth is not asked about. A skip counts as an error and the
    // diagram at which the operator cancels does not, which gives 1 saved and 1 failed.
    b.host.quick_settings = [&](const RecognitionItem &, QVariantMap &settings) {
        ++asked;
        EXPECT_FALSE(settings.contains("edited")); // nothing carries over from the diagram before
        // Leaves a mark in the settings that the check above would find at the next call if the
        // same map were handed on.
        settings.insert("edited", true);
        return asked == 1 ? QString("skip") : asked == 2 ? QString("recognize") : QString("cancel");
    };
    QList<RecognitionItem> list = items(4);
    ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(r.saved, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_TRUE(r.cancelled);
    QStringList lines = log_lines(r);
    EXPECT_TRUE(lines.contains("book_3_p004_01: SKIPPED by operator"));
    EXPECT_TRUE(lines.contains("Cancelled in quick settings: book_3_p004_03"));
    EXPECT_TRUE(lines.contains("Cancelled. Saved=1, errors=1"));

    // Stop while the worker hangs: that diagram is an error and the batch ends before the next.
    Batch hung("", "1");
    // The limit must lie well above the 500 ms after which the stop comes, or the diagram would
    // end as a time-out and not as "cancelled".
    hung.host.time_limit_override = 20;
    QElapsedTimer clock;
    clock.start();
    hung.host.create_progress = [](int, const QString &) {
        BatchProgress p;
        // The timer fires inside the event loop that runs while the batch waits for the worker, so
        // it has to be started before that wait. The lambda keeps its own copy of the `cancel`
        // pointer, because the local `p` is gone by the time it runs.
        QTimer::singleShot(500, [cancel = p.cancel] { cancel->cancelled = true; });
        return p;
    };
    list = items(3);
    r = _batch_recognize_diagrams_to_sgf(list, hung.options, hung.host);
    // Far below both the 20 second limit and the 30 second sleep of the script, so a batch that
    // waited for either would fail here.
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.saved, 0);
    EXPECT_TRUE(r.cancelled);
    lines = log_lines(r);
    EXPECT_TRUE(lines.contains("book_3_p004_01: ERROR cancelled crop=(0, 0, 0, 0) pad_pdf={}"));
    EXPECT_TRUE(lines.contains("Cancelled before diagram 2: book_3_p004_02"));
}

TEST(ClassicBatch, SettingsComeFromTheChosenProfileAndProgressFromItsWindow) {
    Batch b;
    // The Tesuji profile in the folder says "full", so the expected "content=marked" in the log
    // proves that the option wins over the profile's own value. The diagram size likewise comes
    // from the options, as the profile holds none.
    b.options.recognition_content_mode = "marked";
    b.options.diagram_size = QSize(9, 7);
    QStringList shown;
    QList<int> closes;
    QString window_log;
    b.host.create_progress = [&](int total, const QString &log_path) {
        window_log = log_path;
        BatchProgress p;
        // `total` is captured by value because it is a parameter of the outer lambda, which has
        // returned before the first update arrives. The other captures are locals of the test and
        // outlive the batch call.
        p.update = [&, total](int current, const QString &name, int saved, int failed, const QString &note) {
            shown << QString("%1/%2 %3 %4:%5 %6").arg(current).arg(total).arg(name).arg(saved).arg(failed).arg(note);
        };
        p.close_later = [&](int delay) { closes << delay; };
        return p;
    };
    QList<RecognitionItem> list = items(2);
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    EXPECT_EQ(r.saved, 2);
    EXPECT_EQ(window_log, r.log_path);
    // The window is told about a diagram before it is read, with 0 done and both counts 0. The
    // trailing space is what the format leaves when the note is empty; in the final update the
    // name is empty, hence the two spaces after "2/2".
    EXPECT_EQ(shown.first(), "0/2 book_3_p004_01 0:0 ");
    EXPECT_TRUE(shown.contains("1/2 book_3_p004_01 1:0 "));
    EXPECT_EQ(shown.last(), "2/2  2:0 Batch recognition finished");
    // The whole list is compared, so the window has to be asked to close exactly once, with a
    // delay of 500.
    EXPECT_EQ(closes, QList<int>{500});
    const QStringList lines = log_lines(r);
    EXPECT_TRUE(lines.filter("Settings: profile_name=Tesuji, content=marked,").size() == 1)
        << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression(" board=\\S* 9x7 ")).size() == 1) << lines.join("\n").toStdString();

    // A profile that does not exist stops the batch before any diagram or window.
    Batch missing;
    missing.options.recognition_profile = "Gone";
    bool opened = false;
    missing.host.create_progress = [&](int, const QString &) {
        opened = true;
        return BatchProgress{};
    };
    list = items(1);
    // An unknown profile name is thrown to the caller and not recorded as a failed diagram, so the
    // caller has to handle it. `opened` staying false shows that the profile is looked up before
    // the progress window is made.
    EXPECT_THROW(_batch_recognize_diagrams_to_sgf(list, missing.options, missing.host), eklo::core::ValueError);
    EXPECT_FALSE(opened);
}

TEST(ClassicBatch, DamagedResultsOverwriteNothing) {
    // The result file is outside input: each damaged one fails its diagram with a plain message,
    // and the SGF already written for the slot stays as it was. A result the worker step refuses
    // leaves no review draft; one only the SGF builder refuses keeps its draft for review.
    const QString lines3 = R"("h_lines":[10,20,30],"v_lines":[10,20,30])";
    QString lines40 = "[";
    // Builds "[10,20,...,400]", 40 line positions. The closing bracket takes the place of the
    // comma after the last number, so the text is valid JSON.
    for (int i = 1; i <= 40; ++i) lines40 += QString::number(i * 10) + (i < 40 ? "," : "]");
    // The order carries meaning: case i is served to worker call i + 1, and the last case is the
    // one expected to leave a review draft. Its stone at "30,30" fits the 40 by 40 grid and so
    // passes the worker step, but it lies outside the 19 by 19 board and is refused when the SGF
    // is built. A new case that the worker step refuses therefore belongs before it.
    const QList<std::pair<QString, QString>> cases{
        {R"({"ok":true})", "grid information without grid_size"},
        {R"({"ok":true,"grid_info":{"grid_size":[3,3],"h_lines":[10,20],"v_lines":[10,20,30]}})",
         "grid information lines do not match grid_size"},
        {R"({"ok":true,"grid_info":{"grid_size":[3,3],)" + lines3 + R"(},"stones":{"4,1":"Black Stone"}})",
         "grid point 4,1 outside the recognized 3x3 grid"},
        {R"({"ok":true,"grid_info":{"grid_size":[3,3],)" + lines3 + R"(},"markups":{"2,0":"1"}})",
         "grid point 2,0 outside the recognized 3x3 grid"},
        {R"({"ok":true,"grid_info":{"grid_size":[3,3],)" + lines3 + R"(},"stones":["1,1"]})",
         "grid points are not a map of \"x,y\" keys"},
        {R"([{"ok":true}])", "result is no JSON object"},
        {R"({"ok":"true"})", "recognition failed"},
        {R"({"ok":true,"grid_info":{"grid_size":[40,40],"h_lines":)" + lines40 + R"(,"v_lines":)" + lines40 +
             R"(},"stones":{"30,30":"White Stone"}})",
         "coordinate outside 19x19"},
    };
    Batch b;
    const QString script = b.dir.filePath("damaged.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Same counter as in counting_worker, but call n copies the file result-n.json. The results
    // are served from files because they differ from call to call.
    f.write(QString("#!/bin/sh\nc=%1\nn=$(cat \"$c\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$c\"\n"
                    "cat \"%2/result-$n.json\" > \"$8\"\n")
                .arg(b.dir.filePath("damaged-count"), b.dir.path())
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    b.host.worker.program = script;
    QDir().mkpath(b.host.output_dir);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        QFile result(b.dir.filePath(QString("result-%1.json").arg(i + 1)));
        ASSERT_TRUE(result.open(QIODevice::WriteOnly));
        result.write(cases[i].first.toUtf8());
        // These names must equal the ones the batch would write, for instance 3-004-01.sgf for the
        // first item; otherwise the final comparison would look at files the batch had no reason
        // to touch. Both files are closed by their destructors at the end of each pass, which puts
        // their text on disk before the batch runs.
        QFile kept(QDir(b.host.output_dir).filePath(QString("3-004-%1.sgf").arg(i + 1, 2, 10, QChar('0'))));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("(;C[kept])");
    }
    QList<RecognitionItem> list = items(int(cases.size()));
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    EXPECT_EQ(r.saved, 0);
    EXPECT_EQ(r.failed, cases.size());
    EXPECT_EQ(r.files_saved, 0);
    const QStringList lines = log_lines(r);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString name = list[i].name;
        // Matches a part of the line, since the log adds further details after the message. The
        // diagram name in front ties each message to its own case, and the size of 1 also rules
        // out reporting it twice.
        EXPECT_EQ(lines.filter(name + ": ERROR " + cases[i].second).size(), 1)
            << cases[i].second.toStdString() << "\n"
            << lines.filter(name).join("\n").toStdString();
        QFile kept(QDir(b.host.output_dir).filePath(QString("3-004-%1.sgf").arg(i + 1, 2, 10, QChar('0'))));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "(;C[kept])") << name.toStdString();
        // True for the last case alone: its result was good enough to make a draft, while the
        // earlier ones were refused before that point.
        EXPECT_EQ(QFileInfo::exists(review_path_for_sgf(kept.fileName())), i == cases.size() - 1) << name.toStdString();
    }
}

TEST(ClassicBatch, TheProgressWindowsStopEndsAHungWorker) {
    // The batch waits for the worker in a nested event loop, so the real window stays live: its
    // Stop button, pressed while the worker hangs, ends that diagram and the batch.
    Batch b("", "1");
    b.host.time_limit_override = 20;
    // A QPointer turns null when its window is destroyed, so the timer and the clean-up at the end
    // can tell whether the window is still there.
    QPointer<BatchRecognitionProgress> window;
    QString status_while_waiting;
    b.host.create_progress = [&](int total, const QString &log_path) -> BatchProgress {
        BatchProgressHandle handle = _create_batch_recognition_progress(nullptr, total, log_path);
        window = handle.window;
        // The lambda reads the status text before it clicks Stop, so the text is the one shown
        // during the wait. Its captures by reference hold because the batch, whose event loop runs
        // the timer, returns while these locals still exist. A failed ASSERT_TRUE leaves just the
        // lambda; Stop is then not pressed and the batch runs on to its time limit.
        QTimer::singleShot(700, [&] {
            ASSERT_TRUE(window);
            status_while_waiting = window->status_label()->text();
            // Saves a picture of the window if the environment variable names a folder; otherwise
            // the test writes none.
            if (const QString shots = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !shots.isEmpty())
                window->grab().save(QDir(shots).filePath("batch_progress.png"));
            window->stop_button()->click();
        });
        return handle;
    };
    QElapsedTimer clock;
    clock.start();
    QList<RecognitionItem> list = items(3);
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_TRUE(status_while_waiting.contains("book_3_p004_01 - recognition")) << status_while_waiting.toStdString();
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.saved, 0);
    EXPECT_EQ(r.failed, 1);
    const QStringList lines = log_lines(r);
    EXPECT_TRUE(lines.contains("book_3_p004_01: ERROR cancelled crop=(0, 0, 0, 0) pad_pdf={}"));
    EXPECT_TRUE(lines.contains("Cancelled before diagram 2: book_3_p004_02"));
    // The window was created without a parent, so no other widget deletes it. If it is already
    // gone the pointer is null, and deleting null does nothing.
    delete window.data();
}

TEST(ClassicBatch, EachDiagramReachesTheBookOnItsOwn) {
    // Page 4 of book 3 holds three slots with stored SGF; the worker crashes on the second diagram.
    // The other two replace their rows, the second keeps its SGF, and the counts reach the log.
    eklo::book::testing::TemporaryDataHome home;
    const QString shelf = home.path("shelf.sqlite");
    {
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, book_name, primary_language) VALUES (3, 'Book', 'uk')");
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (40, 3, 4)");
        // Diagrams 101 to 103 are linked to positions 1 to 3 of page 4, matching the index and
        // page of the items. This link is how a result finds its row. The differing stored texts
        // make it visible later which rows were replaced.
        for (int k = 1; k <= 3; ++k) {
            c->execute("INSERT INTO book_diagrams (diagram_id, book_id, sgf, base_language, dia_name, board_part, w, h,"
                       " diagram_type) VALUES (?, 3, ?, 'uk', 'old', 'arbitrary', 19, 19, 'markup_placeholder')",
                       {100 + k, QString("(;GM[1]SZ[19]C[stored %1])").arg(k)});
            c->execute(
                "INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, n_var) VALUES (40, ?, ?, 0)",
                {100 + k, k});
        }
        // The batch opens connections of its own, which see these rows only once they are
        // committed; closing here also leaves no lock on the file.
        c->commit();
        c->close();
    }
    Batch b("2");
    b.options.save_to_book_db = true;
    // Opens a new connection at each call and holds its own copy of the path. This is the target
    // for writing results; the connection in `context` is a separate slot and still throws, so the
    // batch must manage without it.
    b.host.book_target.open_connection = [shelf] {
        return BooksConnection{Connection::open_sqlite(shelf), nullptr, DatabaseConfig::create_sqlite(shelf)};
    };
    int refreshed = 0;
    b.host.refresh_page = [&] { ++refreshed; };
    QList<RecognitionItem> list = items(3);
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    EXPECT_EQ(r.saved, 2);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.book.updated, 2);
    EXPECT_TRUE(r.book.skipped.isEmpty()) << r.book.skipped.join("|").toStdString();
    // One refresh for the whole batch, although two rows were changed.
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(log_lines(r).contains("Book update: updated=2, linked_tasks=0, isolated_links=0, skipped=0"));

    ConnectionPtr c = Connection::open_sqlite(shelf);
    QStringList rows;
    for (const Row &row :
         c->execute("SELECT diagram_id, sgf, diagram_type FROM book_diagrams ORDER BY diagram_id").fetchall())
        rows << row[0].toString() + " " + row[1].toString() + " " + row[2].toString();
    // Sorting by id fixes the order of the rows, so the complete table can be compared. Rows 101
    // and 103 have both new SGF and the type "recognized_sgf"; row 102, whose worker crashed,
    // keeps its text and also its placeholder type.
    EXPECT_EQ(rows, (QStringList{"101 (;GM[1]FF[4]CA[UTF-8]AP[Eklo]SZ[19]GN[book_3_p004_01]AB[aa]AW[bb]LB[cc:A]) "
                                 "recognized_sgf",
                                 "102 (;GM[1]SZ[19]C[stored 2]) markup_placeholder",
                                 "103 (;GM[1]FF[4]CA[UTF-8]AP[Eklo]SZ[19]GN[book_3_p004_03]AB[aa]AW[bb]LB[cc:A]) "
                                 "recognized_sgf"}));
    c->close();
}

namespace {

// A worker's result on a full board whose lines lie `spacing` px apart, with a stone diameter of
// `diameter` px measured on 13 black stones.
QString result_measuring(double spacing, double diameter) {
    // Line i lies at 10 + i * spacing, so a spacing of 28 gives 10, 38 and so on up to 514. The
    // same list serves rows and columns.
    QStringList lines;
    for (int i = 0; i < 19; ++i) lines << QString::number(10 + i * spacing);
    // The last raw string needs the delimiter x because its text holds a bracket followed by a
    // quote, after "13", which would end a plain raw string early.
    return QString(
               R"({"ok":true,"grid_info":{"grid_size":[19,19],"h_lines":[%1],"v_lines":[%1]},)"
               R"("stones":{"1,1":"Black Stone","2,2":"White Stone"},"markups":{"3,3":"A"},"timings":{},)"
               R"x("review_issues":[],"measured_stone_diameter_px":%2,"stone_diameter_source":"black stones (13)"})x")
        .arg(lines.join(','))
        .arg(diameter);
}

// A worker that keeps the settings of each call ("settings-{n}.json") and answers call n with
// results[n - 1] (the last one for every later call).
QString settings_keeping_worker(const QTemporaryDir &dir, const QStringList &results) {
    for (int n = 1; n <= results.size(); ++n) {
        QFile r(dir.filePath(QString("result-%1.json").arg(n)));
        EXPECT_TRUE(r.open(QIODevice::WriteOnly));
        r.write(results[n - 1].toUtf8());
    }
    const QString path = dir.filePath("keeping.sh");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Copies the settings file, the sixth argument, under the number of the call, so a test can
    // look at what a given diagram was sent even after the run. If there is no result file for
    // call n, the last one is used; a list of one result therefore answers every call.
    f.write(QString("#!/bin/sh\nc=%1\nn=$(cat \"$c\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$c\"\n"
                    "cp \"$6\" \"%2/settings-$n.json\"\nr=%2/result-$n.json; [ -f \"$r\" ] || r=%2/result-%3.json\n"
                    "cat \"$r\" > \"$8\"\n")
                .arg(dir.filePath("keeping-count"), dir.path())
                .arg(results.size())
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QJsonObject settings_of_call(const QTemporaryDir &dir, int n) {
    QFile f(dir.filePath(QString("settings-%1.json").arg(n)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << n;
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

TEST(ClassicBatch, TheStoneDiameterIsLearntForTheRestOfTheBatch) {
    for (const bool confirmed : {true, false}) {
        Batch b;
        b.host.worker.program = settings_keeping_worker(b.dir, {result_measuring(28, 27.5)});
        QStringList questions;
        b.host.ask_yes_no = [&](const QString &title, const QString &question) {
            questions << title + "|" + question;
            return confirmed;
        };
        QList<RecognitionItem> list = items(3);
        const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
        EXPECT_EQ(r.saved, 3);
        const QStringList lines = log_lines(r);
        const QString question =
            "Confirm Stone Diameter|Profile: Tesuji\n\nbook_3_p004_01: suggested stone diameter "
            "is 27.5 px, measured on 13 black stones.\n\nUse it as the initial book-specific diameter?";
        // value(0) gives an empty string if no question was asked, so the check fails with a
        // readable difference where an index would go out of range.
        EXPECT_EQ(questions.value(0), question);
        if (confirmed) {
            // Asked once; the value goes into the profile and into every later diagram's settings.
            EXPECT_EQ(questions.size(), 1);
            EXPECT_TRUE(lines.contains("book_3_p004_01: profile Tesuji stone diameter initialized: 27.5px "
                                       "(measured 27.5px)"))
                << lines.join("\n").toStdString();
            // The second measurement is averaged into the stored one; as every call reports 27.5,
            // the mean stays 27.5 and the expected text does not depend on how many were averaged.
            EXPECT_TRUE(lines.contains("book_3_p004_02: profile Tesuji stone diameter averaged: 27.5px "
                                       "(measured 27.5px)"));
            // The first call has to go out before anything was measured, so it carries no
            // diameter. From the second on, the confirmed value is sent along.
            EXPECT_EQ(settings_of_call(b.dir, 1).value("stone_diameter_px").toDouble(), 0.0);
            EXPECT_EQ(settings_of_call(b.dir, 2).value("stone_diameter_px").toDouble(), 27.5);
            EXPECT_EQ(settings_of_call(b.dir, 3).value("stone_diameter_px").toDouble(), 27.5);
            QFile profile(b.dir.filePath("data/profiles/Tesuji.json"));
            ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
            EXPECT_EQ(QJsonDocument::fromJson(profile.readAll()).object().value("stone_diameter_px").toDouble(), 27.5);
        } else {
            // Declined: asked again for the next diagram, and nothing is learnt.
            EXPECT_EQ(questions.size(), 3);
            EXPECT_EQ(lines.filter("initial profile stone diameter was not confirmed").size(), 3);
            EXPECT_EQ(settings_of_call(b.dir, 3).value("stone_diameter_px").toDouble(), 0.0);
        }
    }
}

TEST(ClassicBatch, AStoneDiameterFarFromItsLineSpacingIsSetAside) {
    // Makes evenly spaced lines, with `row_spacing` between the horizontal and `column_spacing`
    // between the vertical ones. They start at 5 and 7 px, away from zero, so a check that used
    // positions in place of gaps would give other results.
    const auto grid = [](double row_spacing, double column_spacing, int lines = 19) {
        eklo::recognition::GridInfo g;
        g.grid_size = QSize(lines, lines);
        for (int i = 0; i < lines; ++i) {
            g.h_lines.push_back(5 + i * row_spacing);
            g.v_lines.push_back(7 + i * column_spacing);
        }
        return g;
    };
    // An empty `why` means the diameter is accepted; any other text is the exact reason expected.
    struct Case {
        const char *what;
        double diameter;
        eklo::recognition::GridInfo grid;
        QString why;
    };
    const Case cases[] = {
        {"a stone as wide as its lines are apart", 22, grid(22, 22), ""},
        {"a stone a little wider than the spacing", 27.5, grid(22, 22), ""},
        {"a stone a little smaller than the spacing", 14, grid(22, 22), ""},
        {"rows farther apart than columns", 24, grid(24, 20), ""},
        {"numbered stones read as 6 px on lines 39.9 px apart", 6, grid(39.89, 39.87),
         "6.0 px is no stone on lines 39.9 px apart"},
        {"a third of the spacing", 8.6, grid(22, 22), "8.6 px is no stone on lines 22.0 px apart"},
        {"twice the spacing", 45, grid(22, 22), "45.0 px is no stone on lines 22.0 px apart"},
        {"too small for either spacing", 10, grid(24, 20), "10.0 px is no stone on lines 20.0-24.0 px apart"},
        {"a corner of five lines", 8.6, grid(22, 22, 5), "8.6 px is no stone on lines 22.0 px apart"},
        {"no grid to judge by", 8.6, eklo::recognition::GridInfo{}, ""},
        {"a single line each way", 8.6, grid(22, 22, 1), ""},
    };
    for (const Case &c : cases) EXPECT_EQ(stone_diameter_off_the_grid(c.diameter, c.grid), c.why) << c.what;
}

// The first diagram's stones measure 8.6 px on lines 22 px apart (something else was measured), the
// others' 22 px: the question proposes 22 px, on the second diagram.
TEST(ClassicBatch, TheStoneDiameterQuestionSkipsAMeasurementOffTheGrid) {
    Batch b;
    // Call 1 gets the measurement of 8.6 px and call 2 that of 22 px; call 3 falls back to the
    // last result and so gets 22 px too.
    b.host.worker.program = settings_keeping_worker(b.dir, {result_measuring(22, 8.6), result_measuring(22, 22)});
    QStringList questions;
    b.host.ask_yes_no = [&](const QString &, const QString &question) {
        questions << question;
        return true;
    };
    QList<RecognitionItem> list = items(3);
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    EXPECT_EQ(r.saved, 3);
    const QStringList lines = log_lines(r);
    EXPECT_TRUE(lines.contains("book_3_p004_01: measured stone diameter set aside: 8.6 px is no stone on lines 22.0 px "
                               "apart"))
        << lines.join("\n").toStdString();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("Profile: Tesuji\n\nbook_3_p004_02: suggested stone diameter is 22.0 px"))
        << questions[0].toStdString();
    // The refused 8.6 px must not enter the average either: mixed with 22 it would give 15.3 px.
    EXPECT_EQ(settings_of_call(b.dir, 3).value("stone_diameter_px").toDouble(), 22.0);
}

TEST(ClassicBatch, GridOriginConsensusOfTheFirstTwelve) {
    namespace tp = eklo::recognition::test_pages;
    // Corner fragments of 9 by 7 lines, drawn at 30 px per line; a blank crop has no grid.
    const auto grid_item = [](uint32_t seed) {
        RecognitionItem item;
        item.image = tp::render_diagram(tp::random_diagram(seed, 19, 11, 13, 9, 7, 0.3, false, false), 30).image;
        return item;
    };
    const auto blank = [] {
        RecognitionItem item;
        item.image = cv::Mat(260, 300, CV_8UC3, cv::Scalar(255, 255, 255));
        return item;
    };
    const QVariantMap corner{{"board_type", "corner"}, {"region_width", 9}, {"region_height", 7}};
    // The blank crop among the three grids shows that an item without a grid is passed over and
    // neither counts as a sample nor spoils the result.
    QList<RecognitionItem> three{grid_item(1), blank(), grid_item(2), grid_item(3)};
    const auto c = grid_origin_consensus(three, corner);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->samples, 3);
    const QRectF drawn = tp::render_diagram(tp::random_diagram(1, 19, 11, 13, 9, 7, 0.3, false, false), 30)
                             .truth.grid_box;
    // The consensus is found from the pixels, so it is compared with the drawn grid within a
    // tolerance: 1.5 px for the origin and 0.5 px for the spacing of 30.
    EXPECT_NEAR(c->h0, drawn.top(), 1.5);
    EXPECT_NEAR(c->v0, drawn.left(), 1.5);
    EXPECT_NEAR(c->cell_size, 30, 0.5);
    QVariantMap side = corner;
    side["board_type"] = "side";
    EXPECT_TRUE(grid_origin_consensus(three, side));
    // Side and corner fragments share an origin that can be agreed on; a full board gets no
    // consensus even from the same images. Nor does a fragment whose region lacks its height.
    QVariantMap full = corner;
    full["board_type"] = "full";
    EXPECT_FALSE(grid_origin_consensus(three, full));
    QVariantMap no_region = corner;
    no_region.remove("region_height");
    EXPECT_FALSE(grid_origin_consensus(three, no_region));
    // Only the first 12 are sampled: two grids among them and one after give none.
    QList<RecognitionItem> late{grid_item(1), grid_item(2)};
    // Two grids and ten blanks fill the twelve sampled places, so the third grid is item 13 and is
    // not looked at. Two samples are too few, whereas the three above were enough.
    for (int i = 0; i < 10; ++i) late.append(blank());
    late.append(grid_item(3));
    EXPECT_FALSE(grid_origin_consensus(late, corner));

    // In a batch the consensus reaches the worker for matching diagrams, the 13th included; one
    // item with a stored board range switches it off.
    Batch b;
    QFile profile(b.dir.filePath("data/profiles/Corner.json"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(R"({"board_type": "corner", "region_width": 9, "region_height": 7})");
    profile.close();
    b.options.recognition_profile = "Corner";
    b.host.worker.program = settings_keeping_worker(b.dir, {result_measuring(28, 27.5)});
    // Three grids and nine blanks are the twelve sampled items, and a fourth grid follows as
    // number 13. The log must say "from 3/13": were the last one sampled as well, it would say 4.
    QList<RecognitionItem> list{grid_item(1), grid_item(2), grid_item(3)};
    for (int i = 0; i < 9; ++i) list.append(blank());
    list.append(grid_item(4));
    // grid_item and blank leave page, index and name unset. Giving each item its own index keeps
    // the output files of the thirteen diagrams apart.
    for (qsizetype i = 0; i < list.size(); ++i) {
        list[i].page = 4;
        list[i].index = int(i) + 1;
        list[i].name = QString("d%1").arg(i + 1);
    }
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    EXPECT_EQ(log_lines(r)
                  .filter(QRegularExpression("^Grid origin consensus: h0=\\d+\\.\\d v0=\\d+\\.\\d "
                                             "cell_size=\\d+\\.\\d\\d \\(from 3/13 diagrams\\)$"))
                  .size(),
              1)
        << log_lines(r).filter("Grid origin").join("\n").toStdString();
    // Call 13 belongs to the diagram that was not sampled, so the key in its settings shows that
    // the consensus is applied beyond the items it came from.
    EXPECT_NEAR(settings_of_call(b.dir, 13).value("grid_origin_cell_size").toDouble(), 30, 0.5);
    EXPECT_TRUE(settings_of_call(b.dir, 1).contains("grid_origin_h0"));

    Batch off;
    QFile off_profile(off.dir.filePath("data/profiles/Corner.json"));
    ASSERT_TRUE(off_profile.open(QIODevice::WriteOnly));
    off_profile.write(R"({"board_type": "corner", "region_width": 9, "region_height": 7})");
    off_profile.close();
    off.options.recognition_profile = "Corner";
    off.host.worker.program = settings_keeping_worker(off.dir, {result_measuring(28, 27.5)});
    list = {grid_item(1), grid_item(2), grid_item(3)};
    // One item with a stored geometry is enough to switch the consensus off for the whole batch:
    // the settings of call 1, an item without any, are checked below and must lack the origin too.
    list[2].extra["_book_geometry"] = QVariantMap{{"board_size", 19}};
    for (qsizetype i = 0; i < list.size(); ++i) list[i].page = 4, list[i].index = int(i) + 1;
    const ClassicBatchResult without = _batch_recognize_diagrams_to_sgf(list, off.options, off.host);
    EXPECT_TRUE(log_lines(without).filter("Grid origin consensus").isEmpty());
    EXPECT_FALSE(settings_of_call(off.dir, 1).contains("grid_origin_h0"));
}

TEST(ClassicBatch, NumbersThatDisagreeWithTheirStonesAreKeptForReviewAndRepeatedOnesNamed) {
    // A fragment without outer braces, to be joined after "ok" in each result.
    const QString grid = R"("grid_info":{"grid_size":[19,19],"h_lines":[10,20,30,40,50,60,70,80,90,100,110,120,130,)"
                         R"(140,150,160,170,180,190],"v_lines":[10,20,30,40,50,60,70,80,90,100,110,120,130,140,150,)"
                         R"(160,170,180,190]})";
    // Call n gets entry n, so the order fixes which diagram shows which conflict. In all three,
    // black has the odd numbers and white the even ones. In the third, 1, 2 and 4 are present and
    // 3 is missing; 3 is odd and so fits the black stone at "3,1", which settles the conflict. In
    // the second, both stones numbered 2 are white, and colour cannot decide between them.
    const QStringList results{
        // 2 misread as 5 on a white stone: the stone stays white, the draft names it.
        R"({"ok":true,)" + grid +
            R"(,"stones":{"1,1":"Black Stone","2,1":"White Stone","3,1":"Black Stone"},)"
            R"("markups":{"1,1":"1","2,1":"5","3,1":"3"},"review_issues":[]})",
        // 2 on two white stones: nothing tells which is misread, the diagram is refused.
        R"({"ok":true,)" + grid +
            R"(,"stones":{"1,1":"Black Stone","2,1":"White Stone","3,1":"White Stone","4,1":"White Stone"},)"
            R"("markups":{"1,1":"1","2,1":"2","3,1":"2","4,1":"4"},"review_issues":[]})",
        // 2 on a white and a black stone: the black one cannot be move 2, its number is kept out.
        R"({"ok":true,)" + grid +
            R"(,"stones":{"1,1":"Black Stone","2,1":"White Stone","3,1":"Black Stone","4,1":"White Stone"},)"
            R"("markups":{"1,1":"1","2,1":"2","3,1":"2","4,1":"4"},"review_issues":[]})",
    };
    Batch b;
    const QString script = b.dir.filePath("results.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // There is no fallback to an earlier result here: the three files have to match the three
    // items made below.
    f.write(QString("#!/bin/sh\nc=%1\nn=$(cat \"$c\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$c\"\n"
                    "cat \"%2/result-$n.json\" > \"$8\"\n")
                .arg(b.dir.filePath("results-count"), b.dir.path())
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    b.host.worker.program = script;
    for (qsizetype i = 0; i < results.size(); ++i) {
        QFile result(b.dir.filePath(QString("result-%1.json").arg(i + 1)));
        ASSERT_TRUE(result.open(QIODevice::WriteOnly));
        result.write(results[i].toUtf8());
    }
    QList<RecognitionItem> list = items(3);
    const ClassicBatchResult r = _batch_recognize_diagrams_to_sgf(list, b.options, b.host);
    EXPECT_EQ(r.saved, 2);
    EXPECT_EQ(r.failed, 1);
    const QStringList lines = log_lines(r);
    EXPECT_EQ(lines
                  .filter("book_3_p004_01: numbers and colours disagree, stones kept as read: move 5 at ba is a "
                          "white stone; the numbers give black")
                  .size(),
              1)
        << lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter("book_3_p004_02: ERROR duplicate recognized move number 2 (repeated: 2 at ba, ca)").size(),
              1)
        << lines.join("\n").toStdString();
    EXPECT_EQ(lines
                  .filter("book_3_p004_03: repeated numbers, weak readings for review: weak reading 2 at ca taken "
                          "as move 3, the gap its colour fits (2 is at ba)")
                  .size(),
              1)
        << lines.join("\n").toStdString();
    QFile sgf(QDir(b.host.output_dir).filePath("3-004-01.sgf"));
    ASSERT_TRUE(sgf.open(QIODevice::ReadOnly));
    // The misread 5 would make this a black move. White at ba shows that the colour read from the
    // stone wins over the one its number implies.
    EXPECT_TRUE(sgf.readAll().contains(";W[ba]"));
    QFile draft(review_path_for_sgf(sgf.fileName()));
    ASSERT_TRUE(draft.open(QIODevice::ReadOnly));
    const QJsonArray issues = QJsonDocument::fromJson(draft.readAll()).object().value("review_issues").toArray();
    ASSERT_EQ(issues.size(), 1);
    // The draft names points as "x,y" counted from 1, the log in SGF letters: "2,1" and ba are the
    // same point.
    EXPECT_EQ(issues[0].toObject().value("point").toString(), "2,1");
    EXPECT_EQ(issues[0].toObject().value("stone").toString(), "White Stone");
    // The kept diagram's draft names the stone whose number was misread; it is the move of the gap
    // its colour fits, no set-up stone.
    QFile kept(QDir(b.host.output_dir).filePath("3-004-03.sgf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray kept_sgf = kept.readAll();
    // Both halves are needed: the stone at ca has to appear as a black move, and no AB property
    // may exist, which would mean that a black stone was placed as set-up instead.
    EXPECT_TRUE(kept_sgf.contains(";B[ca]") && !kept_sgf.contains("AB[")) << kept_sgf.toStdString();
    QFile kept_draft(review_path_for_sgf(kept.fileName()));
    ASSERT_TRUE(kept_draft.open(QIODevice::ReadOnly));
    const QJsonArray kept_issues =
        QJsonDocument::fromJson(kept_draft.readAll()).object().value("review_issues").toArray();
    ASSERT_EQ(kept_issues.size(), 1);
    EXPECT_EQ(kept_issues[0].toObject().value("point").toString(), "3,1");
    EXPECT_EQ(kept_issues[0].toObject().value("reason").toString(),
              "weak reading 2 at ca taken as move 3, the gap its colour fits (2 is at ba)");
}
