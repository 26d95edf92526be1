// The scanned book's translator window over a small work folder: a scan, a proposal of two slots
// (one with a text area at the page's corner, one without), a pilot run and an agent from a script.
#include "eklo_book/editor/translator/book31_translator_dialog.h"
#include "eklo_book/editor/translator/tests/translator_window_fixture.h"
#include "eklo_book/editor/translator/translator_providers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <future>

namespace eklo::book::translator {

// Drives the scanned book's window through its own buttons and fields, then checks what it shows
// and which files it writes. Recognize OCR and Translate start a worker thread, and finish() joins
// it and takes in the result, so a test clicks, finishes and only then looks at the outcome. The
// pilot run and the agent are replaced by functions that count their calls and can be held at a
// gate. The usual path is to recognise, correct and tick each slot, and then translate.
// Corrections and drafts live in a temporary work folder, so a second window over it sees what the
// first one saved.
class Book31TranslatorDialogPeer {
public:
    explicit Book31TranslatorDialogPeer(Book31TranslatorDialog &w) : w(w) {}
    // Goes through the entry field and the button, so the window's own parsing and range check
    // take part.
    void open(const QString &number) {
        w.page_entry_->setText(number);
        w.open_->click();
    }
    void recognize() { w.recognize_->click(); }
    void save() { w.save_->click(); }
    void translate() { w.translate_->click(); }
    // A change of row makes the window keep the edits of the slot it leaves before it shows the
    // next one, so tests also use this to store what they typed.
    void pick(int row) { w.slots_->setCurrentRow(row); }
    // Waits for the running task, then drains its result as the window's timer would.
    void finish() {
        // Joining first means the result is already posted when the events are polled. A task held
        // at the gate must be released before this call, or the join never returns. The joinable
        // check lets it be called when no task was started, since joining an empty thread throws.
        if (w.worker_.joinable()) w.worker_.join();
        w._poll_events();
    }
    QString status() const { return w.status_->text(); }
    QString scan_text() const { return w.scan_->text(); }
    QStringList slot_lines() const {
        QStringList out;
        for (int i = 0; i < w.slots_->count(); ++i) out << w.slots_->item(i)->text();
        return out;
    }
    QPlainTextEdit &raw() { return *w.raw_; }
    QPlainTextEdit &japanese() { return *w.japanese_; }
    QPlainTextEdit &english() { return *w.english_; }
    QPlainTextEdit &ukrainian() { return *w.ukrainian_; }
    QCheckBox &reviewed() { return *w.reviewed_; }
    QCheckBox &omit() { return *w.omit_; }
    QCheckBox &en_checked() { return *w.en_checked_; }

private:
    Book31TranslatorDialog &w;
};

} // namespace eklo::book::translator

namespace {

using namespace eklo::book;
using namespace eklo::book::translator;
using eklo::book::testing::FakeViewer;
using eklo::core::OrderedJson;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
using Peer = Book31TranslatorDialogPeer;

// Answers each call with the next entry of a list the test owns and ignores the prompts. The list
// must outlive the agent and hold enough answers, as takeFirst needs a non-empty list. Used
// answers are removed, so an empty list at the end shows that all were asked for.
class Scripted : public EditorAgent {
public:
    explicit Scripted(QStringList *answers) : answers_(answers) {}
    QString call(const QString &, const QString &, const QString &) override { return answers_->takeFirst(); }

private:
    QStringList *answers_;
};

// Uses EXPECT because ASSERT cannot stand in a function that returns a value.
OrderedJson read(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return eklo::core::parse_ordered_json(f.readAll());
}

class Book31Window : public ::testing::Test {
protected:
    void SetUp() override {
        setup.source = dir.filePath("source");
        setup.pilot_dir = dir.filePath("pilot");
        setup.work_dir = dir.filePath("work");
        QDir().mkpath(setup.source + "/Book-9784818203556");
        QDir().mkpath(setup.pilot_dir);
        // The size matters: the expected sizes of the shown scan are worked out from 1000 by 1400.
        QImage scan(1000, 1400, QImage::Format_RGB888);
        scan.fill(Qt::white);
        scan.save(setup.source + "/Book-9784818203556/p.jpg", "JPG");
        QFile f(setup.source + "/Book-9784818203556/p.jpg");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // Taken from the bytes of the saved file, since the proposal must carry the hash of the
        // very JPG on disk and the encoder's output is not known beforehand.
        sha = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        // Stands in for the pilot run: it counts the call, waits at the gate if there is one, and
        // writes the proposal under a four-digit name, page_0005.json for page 5. It runs on the
        // window's worker thread.
        setup.pilot_page = [this](const QString &, const QString &pilot, int page) {
            ++pilot_runs;
            if (gate) gate->wait();
            write(QDir(pilot).filePath(QStringLiteral("page_%1.json").arg(page, 4, 10, QLatin1Char('0'))),
                  proposal(page));
        };
        write(dir.filePath("thesaurus.json"), R"({"entries": []})");
        setup.drafts.thesaurus = dir.filePath("thesaurus.json");
        // The agent reads from the fixture's answers. The gate is passed here, before any answer
        // is taken, so a held translation has used none of them.
        setup.drafts.make_agent = [this](const QString &) {
            ++agents;
            if (gate) gate->wait();
            return std::make_unique<Scripted>(&answers);
        };
        // The viewer counts pages from 0 and the window from 1.
        viewer.pdf_index = 4; // page 5
        dialogs.allow_messages();
        eklo::toolkit::install_dialogs(&dialogs);
    }
    // The scripted dialogs are a member of the fixture, so the installed pointer is cleared before
    // they are destroyed.
    void TearDown() override { eklo::toolkit::install_dialogs(nullptr); }
    // One slot with a text area and recognised text, and one unresolved slot without either. The
    // unresolved one comes second in the JSON but has reading order 1, so it becomes slot:01 and
    // the first row in the window.
    QByteArray proposal(int page) const {
        return (QStringLiteral(R"({"pdf_page": %1, "jpg": "p.jpg", "jpg_sha256": "%2", "page_template": "body_3x3",
                 "frames": [{"reading_order": 2, "row": 1, "column_from_right": 2, "grid_jpg_xyxy": [1, 2, 3, 4],
                             "text_jpg_xyxy": [10, 20, 110, 220], "japanese_ocr": "白 先", "ocr_error": null}],
                 "unresolved_slots": [{"reading_order": 1, "row": 1, "column_from_right": 1,
                                       "text_jpg_xyxy": null, "japanese_ocr": "", "ocr_error": null}],
                 "status": "unreviewed"})")
                    .arg(page)
                    .arg(sha))
            .toUtf8();
    }
    // ASSERT leaves only this function; the test itself goes on with the failure recorded.
    void write(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The window opened on page 5 with its review made by Recognize OCR.
    std::unique_ptr<Book31TranslatorDialog> recognised() {
        auto w = std::make_unique<Book31TranslatorDialog>(viewer, setup);
        Peer(*w).recognize();
        Peer(*w).finish();
        return w;
    }

    QTemporaryDir dir;
    QString sha;
    Book31Setup setup;
    FakeViewer viewer;
    ScriptedDialogs dialogs;
    VirtualScheduler clock;
    QStringList answers;
    // Plain counters without a lock: the worker raises them, and tests read them only after
    // finish() has joined it.
    int pilot_runs = 0, agents = 0;
    // Null lets tasks run through. Otherwise it points to a future local to the test, so the task
    // must be finished before that future goes out of scope. It is a shared future because more
    // than one wait may be made on it.
    std::shared_future<void> *gate = nullptr;
};

TEST_F(Book31Window, OpensOnTheEditorsPageAndRecognisesItOnce) {
    Book31TranslatorDialog w(viewer, setup);
    Peer p(w);
    EXPECT_EQ(w.windowTitle(), "Book 31 — Japanese OCR / EN + UK Translator");
    EXPECT_EQ(w.page, 5);
    EXPECT_FALSE(w.review);
    EXPECT_EQ(p.status(), "Page 5: no OCR review yet. Click Recognize OCR.");
    EXPECT_EQ(p.scan_text(), "Recognize OCR to view the selected fragment");

    p.recognize();
    // No gate is needed for this check. The worker may already have ended, but the window stays
    // busy until its result is polled.
    EXPECT_TRUE(w.busy);
    EXPECT_EQ(p.status(), "Working…");
    p.finish();
    EXPECT_FALSE(w.busy);
    ASSERT_TRUE(w.review);
    // The rows follow the reading order and not the order of the JSON, where the resolved frame
    // comes first.
    EXPECT_EQ(p.slot_lines(), QStringList({"· slot:01   row 1 / from right 1", "· slot:02   row 1 / from right 2"}));
    EXPECT_EQ(p.status(), "Page 5: review 0/2");
    EXPECT_EQ(w.selected, 0);

    // Recognising again keeps the review and its corrections.
    p.pick(1);
    p.japanese().setPlainText("白先 corrected");
    p.recognize();
    EXPECT_FALSE(w.busy);
    // The second click ran no pilot, so nothing could overwrite the corrected text.
    EXPECT_EQ(pilot_runs, 1);
    EXPECT_EQ(p.status(), "This page already has an editable OCR review; existing corrections were kept.");
    EXPECT_EQ(p.japanese().toPlainText(), "白先 corrected");
}

TEST_F(Book31Window, APageOutsideTheBookIsRefusedAndTheEditsStay) {
    auto w = recognised();
    Peer p(*w);
    p.japanese().setPlainText("typed");
    // Just below the range, just above it, not a number, and empty: all four get the same message.
    for (const char *entry : {"0", "1117", "five", ""}) {
        SCOPED_TRACE(entry);
        // The calls add up over the loop, so each entry is checked as one more than before.
        const size_t before = dialogs.calls().size();
        p.open(entry);
        ASSERT_EQ(dialogs.calls().size(), before + 1);
        EXPECT_EQ(dialogs.calls().back().title, "Book 31");
        EXPECT_EQ(dialogs.calls().back().message, "PDF page must be between 1 and 1116.");
        EXPECT_EQ(w->page, 5);
        EXPECT_EQ(p.japanese().toPlainText(), "typed");
    }
    // A good number saves the page it leaves, and a page without work files has no review.
    p.open("1116");
    // The last page of the book is itself allowed.
    EXPECT_EQ(w->page, 1116);
    EXPECT_FALSE(w->review);
    EXPECT_EQ(p.status(), "Page 1116: no OCR review yet. Click Recognize OCR.");
    // Read from the file and not from the window, which has moved on: opening another page wrote
    // page 5's edit to disk.
    EXPECT_EQ(read(workflows::book31_review_path(setup.work_dir, 5)).value("slots").items[0].value("source_ja").scalar,
              "typed");
}

TEST_F(Book31Window, EditsFollowTheSlotsAndAreSavedWithTheDraftsThatExist) {
    auto w = recognised();
    Peer p(*w);
    // The first row is the unresolved slot, which has no recognised text.
    EXPECT_EQ(p.raw().toPlainText(), "");
    // The spaces and the line break around the text are there to be trimmed; the review keeps only
    // the two characters.
    p.japanese().setPlainText("  空欄 \n");
    p.reviewed().setChecked(true);
    p.omit().setChecked(true);
    // Leaving the first slot moves its text and both ticks into the review in memory. Nothing has
    // been saved by hand yet.
    p.pick(1);
    EXPECT_EQ(p.raw().toPlainText(), "白 先");
    // The raw panel shows the text as recognised, while the editable one starts with the space
    // between the characters removed.
    EXPECT_EQ(p.japanese().toPlainText(), "白先");
    EXPECT_FALSE(p.reviewed().isChecked()) << "the new slot's own tick";
    const OrderedJson first = w->review->value("slots").items[0];
    EXPECT_EQ(first.value("source_ja").scalar, "空欄");
    EXPECT_EQ(first.value("reviewed").scalar, true);
    EXPECT_EQ(first.value("omit").scalar, true);
    EXPECT_EQ(p.slot_lines()[0], "· slot:01   row 1 / from right 1") << "the mark waits for a reload";

    // A draft without the shown slot's unit: its panel stays empty and what is typed there is lost.
    write(workflows::book31_draft_path(setup.work_dir, 5, "en"),
          R"({"units": [{"id": "slot:01", "source_ja": "空欄", "translation": "Blank", "reviewed": false}]})");
    p.save();
    w->close();
    // The new window is built before the old one is destroyed, which is why the old one is closed
    // first. The earlier peer refers to the old window, so a new peer is needed from here on.
    w = std::make_unique<Book31TranslatorDialog>(viewer, setup);
    Peer q(*w);
    EXPECT_EQ(q.slot_lines()[0], "✓ slot:01   row 1 / from right 1");
    EXPECT_EQ(q.status(), "Page 5: review 1/2");
    EXPECT_EQ(q.english().toPlainText(), "Blank");
    // The tick belongs to the English draft's unit, not to the Japanese review. It reaches that
    // unit when the row changes and the file on saving.
    q.en_checked().setChecked(true);
    q.pick(1);
    EXPECT_EQ(q.english().toPlainText(), "");
    q.english().setPlainText("nowhere to go");
    q.ukrainian().setPlainText("нікуди");
    q.save();
    EXPECT_EQ(q.status(), "Page 5: saved Japanese review and existing drafts");
    const OrderedJson en = read(workflows::book31_draft_path(setup.work_dir, 5, "en"));
    // The text typed for slot:02 added no unit: saving updates the units a draft already has.
    ASSERT_EQ(en.value("units").items.size(), 1);
    EXPECT_EQ(en.value("units").items[0].value("reviewed").scalar, true);
    EXPECT_FALSE(QFile::exists(workflows::book31_draft_path(setup.work_dir, 5, "uk"))) << "never made";
}

TEST_F(Book31Window, TheScanShowsTheSlotsTextAreaWidenedUpToThePagesEdge) {
    auto w = recognised();
    Peer p(*w);
    // The height is brought to 830 and the width follows: 1000 × 830 / 1400 = 592.86, cut to 592.
    EXPECT_EQ(w->photo.size(), QSize(592, 830)) << "no text area: the whole page, shrunk to fit";
    p.pick(1);
    // Left 10 − 35 and top 20 − 35 fall below zero and become 0; right is 110 + 35 = 145 and
    // bottom 220 + 35 = 255. The piece is small enough to be shown unshrunk.
    EXPECT_EQ(w->photo.size(), QSize(145, 255)) << "[10,20,110,220] widened by 35, clipped at the corner";
    // Removed while a picture is showing. The next row reads the scan again, so the loss is
    // noticed and the old picture is cleared.
    QFile::remove(setup.source + "/Book-9784818203556/p.jpg");
    p.pick(0);
    EXPECT_EQ(p.scan_text(), "Missing scan: " + setup.source + "/Book-9784818203556/p.jpg");
    EXPECT_TRUE(w->photo.isNull());
}

TEST_F(Book31Window, TranslatingNeedsAReviewedPageAndLoadsTheDrafts) {
    Book31TranslatorDialog fresh(viewer, setup);
    // Without a review the window refuses by itself and starts no task, so no finish() is needed.
    // The refusal of unreviewed slots below comes from the task, and is shown under a different
    // title once the result is polled.
    Peer(fresh).translate();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "Book 31");
    EXPECT_EQ(dialogs.calls()[0].message, "Recognize and review Japanese OCR first.");
    EXPECT_FALSE(fresh.busy);
    fresh.close();

    auto w = recognised();
    Peer p(*w);
    p.translate(); // the task refuses the unreviewed slots
    p.finish();
    ASSERT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(dialogs.calls()[1].title, "Book 31 Translator");
    EXPECT_EQ(dialogs.calls()[1].message, "Japanese OCR has unreviewed slots: slot:01, slot:02");
    EXPECT_EQ(p.status(), dialogs.calls()[1].message);
    EXPECT_FALSE(w->busy);

    // Even an omitted slot needs its reviewed tick. Once omitted it is left out of the
    // translation, so the answers below name slot:02 alone.
    p.omit().setChecked(true);
    p.reviewed().setChecked(true);
    p.pick(1);
    p.japanese().setPlainText("白先");
    p.reviewed().setChecked(true);
    // English is asked for first and Ukrainian second; the script must keep that order.
    answers << R"({"translations": {"slot:02": "White to play"}})"
            << R"({"translations": {"slot:02": "Хід білих"}})";
    p.translate(); // saves first, so the task sees the ticks
    p.finish();
    EXPECT_EQ(dialogs.calls().size(), 2u);
    EXPECT_EQ(w->drafts.keys(), QStringList({"en", "uk"}));
    p.pick(1);
    EXPECT_EQ(p.english().toPlainText(), "White to play");
    EXPECT_EQ(p.ukrainian().toPlainText(), "Хід білих");
}

TEST_F(Book31Window, OneTaskAtATime) {
    std::promise<void> release;
    std::shared_future<void> opened = release.get_future().share();
    // Holds the pilot run until release is set, so the clicks that follow surely meet a running
    // task.
    gate = &opened;
    Book31TranslatorDialog w(viewer, setup);
    Peer p(w);
    p.recognize();
    ASSERT_TRUE(w.busy);
    p.recognize();
    p.open("9");
    EXPECT_EQ(w.page, 5) << "Open waits for the task";
    p.translate();
    // The missing review is reported even while a task runs, so that check comes before the one
    // for a busy window.
    EXPECT_EQ(dialogs.calls().size(), 1u) << "no review yet";
    // Must come before finish(), which would otherwise join a thread that never ends.
    release.set_value();
    p.finish();
    gate = nullptr;
    EXPECT_EQ(pilot_runs, 1);
    EXPECT_FALSE(w.busy);
    ASSERT_TRUE(w.review);

    // While a translation runs, Translate saves but starts nothing, Recognize OCR still tells of the
    // review, Open waits and Save review saves.
    for (int row : {0, 1}) {
        p.pick(row);
        p.japanese().setPlainText("白先");
        p.reviewed().setChecked(true);
    }
    // A promise can be set only once, so the second task gets its own.
    std::promise<void> second;
    std::shared_future<void> held = second.get_future().share();
    gate = &held;
    answers << R"({"translations": {"slot:01": "W", "slot:02": "W"}})"
            << R"({"translations": {"slot:01": "Б", "slot:02": "Б"}})";
    p.translate();
    ASSERT_TRUE(w.busy);
    // Typed into the second row, which the loop left selected, so it is items[1] that changes in
    // the file.
    p.japanese().setPlainText("保存");
    p.translate();
    EXPECT_EQ(read(workflows::book31_review_path(setup.work_dir, 5)).value("slots").items[1].value("source_ja").scalar,
              "保存");
    p.recognize();
    EXPECT_EQ(p.status(), "This page already has an editable OCR review; existing corrections were kept.");
    p.open("9");
    EXPECT_EQ(w.page, 5);
    p.save();
    EXPECT_EQ(p.status(), "Page 5: saved Japanese review and existing drafts");
    second.set_value();
    p.finish();
    // One agent served both languages, and the second click on Translate made no other.
    EXPECT_EQ(agents, 1);
    EXPECT_EQ(answers.size(), 0);
    EXPECT_EQ(w.drafts.keys(), QStringList({"en", "uk"}));
}

// One line of the table below: the open book, the book id named in the settings (empty for none),
// the source folder, and whether the scanned book's window is expected.
struct SetupCase {
    qint64 book;
    QString named, folder;
    bool scanned;
};

TEST(Book31Setup, TheSettingsChooseTheScannedBooksWindow) {
    eklo::book::testing::TemporaryDataHome home;
    // Blanked so that a value from the surrounding environment cannot supply a folder in the case
    // that has none.
    qputenv("EKLO_BOOK31_SOURCE", "");
    // A named id replaces the default, so book 31 is ordinary once 12 is named. A name that is not
    // a number does not fall back to 31 either.
    const SetupCase cases[] = {
        {31, "", "/books/31", true},   // the default book
        {31, "", "", false},           // no source folder: the ordinary translator
        {12, "12", "/books/31", true}, // the book has another id in this database
        {31, "12", "/books/31", false},
        {31, "twelve", "/books/31", false},
    };
    for (const SetupCase &c : cases) {
        SCOPED_TRACE(c.book);
        FakeViewer host;
        host.book = c.book;
        // With no name the key is left out altogether, so the default is tested against a setting
        // that does not exist.
        if (!c.named.isEmpty()) host.settings["book31_book_id"] = c.named;
        host.settings["book31_source"] = c.folder;
        const std::optional<Book31Setup> s = book31_setup(host);
        // ASSERT, because the lines below dereference the result.
        ASSERT_EQ(s.has_value(), c.scanned) << c.named.toStdString();
        if (!s) continue;
        EXPECT_EQ(s->source, c.folder);
        EXPECT_TRUE(s->work_dir.endsWith("/output/book31_translation"));
        EXPECT_TRUE(s->pilot_dir.endsWith("/output/book31_pilot"));
    }
    FakeViewer host;
    host.book = 31;
    qputenv("EKLO_BOOK31_SOURCE", "/env/31");
    // This host has no folder setting, so the source comes from the environment.
    EXPECT_EQ(book31_setup(host)->source, "/env/31");
    // Environment variables belong to the whole process, so it is removed again for the tests that
    // follow.
    qunsetenv("EKLO_BOOK31_SOURCE");
}

} // namespace
