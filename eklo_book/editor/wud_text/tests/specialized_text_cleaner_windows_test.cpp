/*
 * Tests the three cleaner windows without a user: a peer class fills in their private fields and
 * calls their actions, and scripted dialogs answer the message boxes. Control runs from the
 * entered path through preview or apply to the stats text, the boxes and the files on disk.
 * Expected boxes must be queued before the action that opens them, because the action does not
 * return until its box is answered.
 */
#include "eklo_book/editor/wud_text/specialized_text_cleaner_windows.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/testing/test_files.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::editor::text_cleaners {

// Drives the windows' actions as their buttons do.
class SpecializedCleanerDialogTestPeer {
public:
    // Keeps only a reference, so the window must outlive the peer.
    explicit SpecializedCleanerDialogTestPeer(SpecializedCleanerDialog &w) : w_(w) {}
    void set_path(const QString &path) { w_.path_->setText(path); }
    void set_start_page(const QString &text) { w_.start_page_->setText(text); }
    // Texts in the order of the window's own box list, the same order that untick() indexes.
    QStringList rules() const {
        QStringList texts;
        for (const QCheckBox *box : w_.boxes_) texts << box->text();
        return texts;
    }
    // The index starts at 0 while the printed rules start at 1: untick(1) clears the box of rule
    // "2.".
    void untick(int rule) { w_.boxes_[rule]->setChecked(false); }
    void preview() { w_._preview(); }
    void apply() { w_._apply(); }
    CleanOptions options() const { return w_._clean_options(); }

private:
    SpecializedCleanerDialog &w_;
};

} // namespace eklo::book::editor::text_cleaners

namespace tc = eklo::book::editor::text_cleaners;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
using Peer = tc::SpecializedCleanerDialogTestPeer;

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

using eklo::testing::read_file;

// The file is closed when `file` goes out of scope on return, so the bytes are written out before
// a window reads the path.
QString write(const QTemporaryDir &dir, const char *name, const QByteArray &bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

TEST(SpecializedCleanerWindows, TitlesSizesAndRules) {
    tc::OneKyuCleanerDialog kyu;
    tc::MeijinCleanerDialog meijin;
    tc::MavLifeDeathCleanerDialog mav;
    const struct {
        tc::SpecializedCleanerDialog *window;
        const char *title;
        QSize size, minimum;
        QStringList rules;
    } cases[] = {
        {&kyu,
         "Clean Text - 1 kyu",
         {720, 460},
         {680, 430},
         {"1. Remove extractor separator lines and PAGE N headers", "2. Convert printed page numbers to @NN markers",
          "3. Join wrapped lines; keep paragraph breaks after \".\"",
          u8("4. Join hyphenated line breaks, e.g. \"нас-\" + \"таивала\"")}},
        {&meijin,
         "Clean Text - Zuvuri",
         {760, 520},
         {720, 480},
         {"1. Convert extractor PAGE N headers to @NN page markers and remove printed page numbers",
          "2. Convert chapter numbers 1..41 to level-2 TOC headers (## N)",
          "3. Validate page and chapter sequences; pages and chapters must be consecutive",
          "4. Join wrapped lines; keep paragraph breaks after \".\"",
          u8("5. Join hyphenated line breaks, e.g. \"празд-\" + \"нования\""), "6. Remove extractor separator lines"}},
        {&mav,
         "Clean Text - Mav Life & Death",
         {800, 560},
         {740, 520},
         {"1. Remove extractor separator lines and PAGE NN headers; keep existing @NN markers",
          u8("2. Add markup headings: ## Форма NN and ### captions/diagram titles"),
          "3. Remove short diagram-label lines such as \"a\", \"b\", and PDF symbol artifacts",
          "4. Join wrapped lines; keep paragraph breaks after \".\"",
          u8("5. Join hyphenated line breaks, e.g. \"выст-\" + \"роенных\""),
          "6. Validate page order and Form NN sequence"}},
    };
    // The windows are checked as constructed, before a path is set or an action run, which is why
    // the stats text still holds its invitation.
    for (const auto &c : cases) {
        EXPECT_EQ(c.window->windowTitle(), c.title);
        EXPECT_EQ(c.window->size(), c.size) << c.title;
        EXPECT_EQ(c.window->minimumSize(), c.minimum) << c.title;
        EXPECT_EQ(Peer(*c.window).rules(), c.rules) << c.title;
        EXPECT_EQ(c.window->stats_text(), "Select a file and click Preview or Apply.");
    }
    // Each box sets its own option; options the window does not show keep their defaults.
    Peer peer(kyu);
    peer.untick(1);
    // Comparing the whole option set, not just the changed field, also catches a box that is wired
    // to a wrong or second option.
    tc::CleanOptions expected;
    expected.convert_page_numbers_to_markers = false;
    EXPECT_EQ(peer.options(), expected);
}

// Text that is no number falls back to 16, while a number below 1 is raised to 1: "x" gives 16,
// but "0" and "-3" give 1.
TEST(SpecializedCleanerWindows, TheStartPageEntry) {
    tc::MavLifeDeathCleanerDialog mav;
    Peer peer(mav);
    for (const auto &[text, page] :
         QList<std::pair<QString, int>>{{"20", 20}, {"x", 16}, {"", 16}, {"0", 1}, {"-3", 1}}) {
        peer.set_start_page(text);
        EXPECT_EQ(peer.options().regular_text_start_page, page) << text.toStdString();
        // This window offers no box for page number conversion, and it stays off whatever the
        // entry holds, in line with its first rule of keeping existing markers.
        EXPECT_FALSE(peer.options().convert_page_numbers_to_markers);
    }
}

TEST(SpecializedCleanerWindows, MissingFilesAreNamedAndNothingIsWritten) {
    QTemporaryDir dir;
    tc::OneKyuCleanerDialog kyu;
    Peer peer(kyu);
    const QString missing = dir.filePath("none.txt");
    const struct {
        QString path;
        const char *preview, *apply;
    } cases[] = {
        {missing, "Preview failed:\n", "File not found:\n"},
        {QString(), "Preview failed:\n", "Preview failed:\n"}, // the working folder is no file
    };
    ScriptedDialogs boxes;
    // The two actions fail at different points. For a missing file, apply stops at its own
    // existence check, hence "File not found". An empty path gets past that check, and apply then
    // fails in the preview it runs first.
    for (const auto &c : cases) {
        peer.set_path(c.path);
        boxes.expect(DialogCall::Error, "Clean Text - 1 kyu");
        peer.preview();
        EXPECT_TRUE(boxes.calls().back().message.startsWith(c.preview)) << boxes.calls().back().message.toStdString();
        boxes.expect(DialogCall::Error, "Clean Text - 1 kyu");
        peer.apply();
        EXPECT_TRUE(boxes.calls().back().message.startsWith(c.apply)) << boxes.calls().back().message.toStdString();
    }
    // The calls pile up over both cases, so index 0 is the very first preview, the one with the
    // missing path.
    EXPECT_TRUE(boxes.calls()[0].message.endsWith(missing));
    // Neither an output nor a backup may be left behind by a failed run.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(SpecializedCleanerWindows, QuestionsBeforeOverwriting) {
    QTemporaryDir dir;
    QByteArray pages;
    // The 13 headers 1, 3, ... 25 give 12 breaks, since the expected page is counted on from the
    // one found: after 3 comes 4, but 5 is found. The missing chapter headers add one more, making
    // 13 warnings.
    for (int page = 1; page <= 25; page += 2) pages += "PAGE " + QByteArray::number(page) + "\ntext\n"; // 12 breaks
    const QString path = write(dir, "zuvuri.txt", pages);
    tc::MeijinCleanerDialog meijin;
    Peer peer(meijin);
    peer.set_path(path);
    peer.preview();
    EXPECT_TRUE(meijin.stats_text().contains("Validation warnings: 13\n\nValidation warnings:\n- Page sequence break: "
                                             "expected 2, found 3\n"))
        << meijin.stats_text().toStdString();
    EXPECT_TRUE(meijin.stats_text().endsWith("\n- ... 5 more")) << meijin.stats_text().toStdString();
    // Eight warnings are listed and the ninth dash belongs to the "... 5 more" line: 8 + 5 = 13.
    EXPECT_EQ(meijin.stats_text().count("\n- "), 9);

    ScriptedDialogs boxes;
    // Refusing the validation question ends the action, so no overwrite question is queued for
    // this call.
    boxes.expect(DialogCall::YesNo, "Clean Text - Zuvuri").answer_with(false);
    peer.apply();
    EXPECT_EQ(boxes.calls().back().message, "Validation reported 13 warning(s).\n\nApply cleaner anyway?");
    // Both questions come up this time, in this order: yes to the warnings, then no to
    // overwriting.
    boxes.expect(DialogCall::YesNo).answer_with(true);
    boxes.expect(DialogCall::YesNo).answer_with(false);
    peer.apply();
    EXPECT_EQ(boxes.calls().back().message,
              "Apply cleaner and overwrite this file?\n\n" + path + "\n\nA timestamped backup will be created.");
    // After two refusals the bytes must be unchanged and no backup may exist, so the backup has to
    // be made after the last question. The listing is taken before kyu.txt is written to the same
    // folder.
    EXPECT_EQ(read_file(path), pages);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"zuvuri.txt"});

    // The 1 kyu window never asks about validation.
    const QString kyu_path = write(dir, "kyu.txt", "PAGE 3\n=====\nтекст\n");
    tc::OneKyuCleanerDialog kyu;
    Peer kyu_peer(kyu);
    kyu_peer.set_path(kyu_path);
    // A single question precedes the success box here, although the text starts at page 3 and has
    // no chapters.
    boxes.expect(DialogCall::YesNo, "Clean Text - 1 kyu").answer_with(true);
    boxes.expect(DialogCall::Info, "Clean Text - 1 kyu");
    kyu_peer.apply();
    EXPECT_EQ(boxes.calls().back().message, "Text cleaned successfully.\n\n" + kyu_path);
    EXPECT_EQ(read_file(kyu_path), u8("текст\n").toUtf8());
    // The timestamp in the backup name cannot be known beforehand, so a wildcard counts the
    // matches.
    EXPECT_EQ(QDir(dir.path()).entryList({"kyu.bak_*.txt"}, QDir::Files).size(), 1);
    // Of the three lines, the header and the separator go and one is left; the final line break
    // does not count as a fourth line.
    EXPECT_TRUE(
        kyu.stats_text().startsWith("Lines: 3 -> 1\nRemoved separator lines: 1\nRemoved PAGE headers: 1\n"
                                    "Page markers added: 0\nHyphenated breaks joined: 0\nWrapped lines joined: 0"))
        << kyu.stats_text().toStdString();
}

} // namespace
