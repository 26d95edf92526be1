// Legacy Word documents through the real LibreOffice (made at test time from our own HTML), and
// through fake "soffice" programs on a test PATH for the failures.
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/tests/error_text.h"

#include "eklo_core/testing/office_documents.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace eklo::knowledge;
using eklo::knowledge::testing::error_text;

namespace {

// The two tests that use this text expect a level 1 heading, a paragraph and a one-row table whose
// cells are joined by a tab. A change here must be carried into the expected strings of both.
const QByteArray HTML = "<html><body><h1>Opening principles</h1><p>Corners first, then sides.</p>"
                        "<table><tr><td>a</td><td>b</td></tr></table></body></html>";

// A .doc made by LibreOffice itself from HTML.
QString make_doc(const QTemporaryDir &dir, const QString &stem) {
    // The stem names both the HTML source and the resulting file, so calls that share a folder
    // need different stems. A failed conversion is recorded with its reason but does not stop the
    // test, and the path comes back either way; a caller that needs the file must check for it.
    QString why;
    const QString doc = eklo::testing::convert_with_libreoffice(stem + ".html", HTML, "doc:MS Word 97", dir.path(),
                                                                &why);
    EXPECT_FALSE(doc.isEmpty()) << why.toStdString();
    return dir.filePath(stem + ".doc");
}

// Flattens each block to kind, level if it has one, colon and text, so a whole document compares
// as one list. A level 1 heading "Opening principles" becomes "heading1:Opening principles"; a
// block without a level has no digit after its kind.
QStringList summary(const QList<DocumentBlock> &blocks) {
    QStringList out;
    for (const auto &b : blocks) out << b.kind + (b.level ? QString::number(*b.level) : QString()) + ":" + b.text;
    return out;
}

TEST(LegacyDocuments, ConvertedByLibreOffice) {
    // Without LibreOffice the test fails here instead of being skipped.
    ASSERT_FALSE(find_libreoffice().isEmpty()) << "LibreOffice (libreoffice-writer-nogui) is not installed";
    QTemporaryDir dir;
    const QString doc = make_doc(dir, "lesson");
    // A fatal check, because make_doc returns a path even when it made no file.
    ASSERT_TRUE(QFileInfo(doc).isFile());
    const auto blocks = extract_document(doc);
    EXPECT_EQ(summary(blocks),
              (QStringList{"heading1:Opening principles", "paragraph:Corners first, then sides.", "table:a\tb"}));
    // DOCX headings carry this key too, so the paragraph style survives the way through the
    // conversion.
    EXPECT_TRUE(blocks[0].metadata.contains("word_style"));
}

TEST(LegacyDocuments, ConcurrentConversionsEachHaveTheirOwnProfile) {
    QTemporaryDir dir;
    QStringList docs;
    // The inputs are made one after another, before the first thread starts, so that
    // extract_document is the only thing that runs in parallel here.
    for (int i = 0; i < 4; ++i) docs << make_doc(dir, QString("doc%1").arg(i));
    // Sized before the threads start: each thread writes its own slot, so the vector never grows
    // under them and needs no lock.
    std::vector<QString> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is copied because the loop goes on changing it; the rest is taken by reference
        // and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            // An exception that left the thread's function would end the whole test program. Its
            // text goes into the slot instead, where the comparison below prints it.
            try {
                results[i] = summary(extract_document(docs[i])).join("|");
            } catch (const std::exception &e) {
                results[i] = e.what();
            }
        });
    }
    // The slots may be read only after every thread has finished.
    for (auto &t : threads) t.join();
    for (const QString &r : results)
        EXPECT_EQ(r, "heading1:Opening principles|paragraph:Corners first, then sides.|table:a\tb");
}

// Only Word's binary format goes to LibreOffice; RTF saved under this name is read as RTF, and
// anything else is refused at once.
TEST(LegacyDocuments, OnlyWordFilesAreConverted) {
    QTemporaryDir dir;
    // Writes the bytes and returns the path. The local QFile is closed on return, so the content
    // is on disk before extract_document opens it.
    const auto put = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return dir.filePath(name);
    };
    QByteArray noise(64 * 1024, '\0');
    // Repeatable noise with values from 0 to 250: the first bytes are 13 and 151, since (7919 +
    // 13) % 251 is 151. The content thus starts neither like the Word header used by FakeOffice
    // nor like RTF.
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    EXPECT_EQ(error_text([&] { extract_document(put("noise.doc", noise)); }),
              "ValueError: Not a Word document: noise.doc");
    EXPECT_EQ(summary(extract_document(put("saved.doc", "{\\rtf1\\ansi Saved as RTF\\par}"))),
              QStringList{"paragraph:Saved as RTF"});
}

// One text with tracked changes, as LibreOffice writes it in each format: deleted runs (within a
// paragraph, across two, in Cyrillic) are no text, inserted ones are.
TEST(LegacyDocuments, TrackedDeletionsAreNoTextInAnyFormat) {
    // The deleted text stands apart in the tracked-changes list, and a change mark in the body
    // shows where it was. Removing d2 must join "inter" and "national" without a space, and d5
    // spans a paragraph break, so "Third" and "end." end up in one paragraph. The text of i3 stays
    // in the body between its two marks.
    const QByteArray fodt = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>
<text:tracked-changes text:track-changes="true">
<text:changed-region text:id="d1"><text:deletion><office:change-info><dc:creator>Anna</dc:creator>
<dc:date>2026-01-01T10:00:00</dc:date></office:change-info><text:p>removed </text:p></text:deletion></text:changed-region>
<text:changed-region text:id="d2"><text:deletion><office:change-info><dc:creator>Anna</dc:creator>
<dc:date>2026-01-01T10:01:00</dc:date></office:change-info><text:p>zzq</text:p></text:deletion></text:changed-region>
<text:changed-region text:id="i3"><text:insertion><office:change-info><dc:creator>Boris</dc:creator>
<dc:date>2026-01-01T10:02:00</dc:date></office:change-info></text:insertion></text:changed-region>
<text:changed-region text:id="d4"><text:deletion><office:change-info><dc:creator>Boris</dc:creator>
<dc:date>2026-01-01T10:03:00</dc:date></office:change-info><text:p>удалено </text:p></text:deletion></text:changed-region>
<text:changed-region text:id="d5"><text:deletion><office:change-info><dc:creator>Anna</dc:creator>
<dc:date>2026-01-01T10:04:00</dc:date></office:change-info><text:p>gone.</text:p><text:p>Fourth </text:p></text:deletion>
</text:changed-region>
</text:tracked-changes>
<text:p>Keep <text:change text:change-id="d1"/>this, inter<text:change text:change-id="d2"/>national.</text:p>
<text:p>Second <text:change-start text:change-id="i3"/>added <text:change-end text:change-id="i3"/>line, <text:change text:change-id="d4"/>осталось.</text:p>
<text:p>Third <text:change text:change-id="d5"/>end.</text:p>
</office:text></office:body></office:document>
)";
    QTemporaryDir dir;
    // Words are compared instead of blocks, so differences in spacing or in the paragraph breaks
    // between formats do not matter, while a lost, extra, split or reordered word does.
    const QStringList words = QStringLiteral("Keep this, international. Second added line, осталось. Third end.")
                                  .split(' ');
    // The last filter gives a binary Word file, which extract_document has to convert once more
    // before reading.
    for (const char *filter : {"rtf", "docx", "odt", "doc:MS Word 97"}) {
        SCOPED_TRACE(filter);
        QString why;
        const QString converted = eklo::testing::convert_with_libreoffice("tracked.fodt", fodt, filter, dir.path(),
                                                                          &why);
        ASSERT_FALSE(converted.isEmpty()) << why.toStdString();
        QStringList got;
        for (const auto &b : extract_document(converted)) got << b.text.split(' ', Qt::SkipEmptyParts);
        EXPECT_EQ(got, words);
    }
}

// Puts an empty folder first on PATH, where fake() then places a script named soffice ahead of an
// installed one. The system folders stay on PATH because the scripts call programs such as sleep.
// Each test gets a new fixture and so new folders.
class FakeOffice : public ::testing::Test {
protected:
    void SetUp() override {
        old_path_ = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
        QFile f(dir.filePath("old.doc"));
        f.open(QIODevice::WriteOnly);
        // This beginning is enough for the file to be passed on to soffice. The rest need not be a
        // valid document, since the fake scripts never read it.
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + "not really a doc");
    }
    // PATH belongs to the whole process, so later tests would otherwise still look in a folder
    // that has been removed.
    void TearDown() override { qputenv("PATH", old_path_); }
    // Writes the shell script that stands in for soffice; a later call in the same test replaces
    // the earlier script.
    void fake(const QByteArray &script) {
        const QString path = QDir(bin.path()).filePath("soffice");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + script);
        // Closed before it is run, because Linux refuses to execute a file that is still open for
        // writing.
        f.close();
        // A newly created file is not executable, so the owner's execute right has to be set.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir bin;
    QTemporaryDir dir;
    QByteArray old_path_;
};

TEST_F(FakeOffice, FailuresAreReportedWithTheirDetail) {
    const QString doc = dir.filePath("old.doc");
    fake("echo 'source file could not be loaded' >&2\nexit 3\n");
    EXPECT_EQ(error_text([&] { extract_document(doc); }),
              "RuntimeError: LibreOffice could not convert old.doc: source file could not be loaded");
    // With nothing on stderr, the message takes its detail from stdout.
    fake("echo 'only stdout'\nexit 1\n");
    EXPECT_EQ(error_text([&] { extract_document(doc); }),
              "RuntimeError: LibreOffice could not convert old.doc: only stdout");
    // Exit status 0 is not enough: without a DOCX in the output folder the conversion still counts
    // as failed.
    fake("exit 0\n");
    EXPECT_EQ(error_text([&] { extract_document(doc); }),
              "RuntimeError: LibreOffice could not convert old.doc: conversion produced no DOCX");
    // The arguments: a private profile, then the conversion into the temporary folder.
    fake("printf '%s\\n' \"$@\" > " + dir.filePath("args.txt").toUtf8() + "\nexit 0\n");
    // This fake makes no DOCX either, so the call throws, but by then the script has written its
    // arguments to the file.
    EXPECT_THROW(extract_document(doc), eklo::core::RuntimeError);
    QFile args(dir.filePath("args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The script prints one argument per line, so the line number gives the argument's position.
    const QStringList given = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
    // Fatal, because the checks below index up to given[6].
    ASSERT_EQ(given.size(), 7);
    EXPECT_TRUE(given[0].startsWith("-env:UserInstallation=file:///")) << given[0].toStdString();
    EXPECT_TRUE(given[0].contains("/eklo-knowledge-doc-")) << given[0].toStdString();
    EXPECT_EQ(given.mid(1, 3), (QStringList{"--headless", "--convert-to", "docx"}));
    EXPECT_EQ(given[4], "--outdir");
    EXPECT_TRUE(QFileInfo(given[5]).fileName().startsWith("eklo-knowledge-doc-"));
    // The conversion failed here, so the folder is removed on the error path as well.
    EXPECT_FALSE(QFileInfo::exists(given[5])) << "the temporary folder is removed";
    EXPECT_EQ(given[6], doc);
}

TEST_F(FakeOffice, AHangingConversionIsStoppedAtTheTimeOut) {
    const QString pid_file = dir.filePath("helper.pid");
    // The fake starts a helper of its own, as LibreOffice does; the time-out ends the whole group.
    fake("sleep 60 &\necho $! > " + pid_file.toUtf8() + "\nwait\n");
    ExtractionLimits limits;
    // One second against a helper that sleeps for sixty: the call can end early only by being
    // stopped.
    limits.conversion_timeout_seconds = 1;
    QElapsedTimer timer;
    timer.start();
    // Only the part before the first colon, the kind of error, is compared; the wording of the
    // message is left open.
    EXPECT_EQ(error_text([&] { extract_document(dir.filePath("old.doc"), limits); }).section(':', 0, 0),
              "TimeoutError");
    // Generous for a slow machine, yet well below the 60 seconds that waiting for the helper would
    // take.
    EXPECT_LT(timer.elapsed(), 30'000);
    QFile f(pid_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pid = f.readAll().trimmed();
    // Gone, or a zombie that only waits for its reaper.
    const auto alive = [&] {
        // A process that no longer exists has no such file under /proc, so a failed open means it
        // is gone.
        QFile stat("/proc/" + QString::fromLatin1(pid) + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray fields = stat.readAll();
        // The program name stands in parentheses and may itself contain spaces or parentheses, so
        // the state is looked up after the last one. In "123 (sleep) Z 1" that is index 10, and 10
        // + 2 gives "Z".
        return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
    };
    // A killed process does not vanish at once, so it gets up to 50 times 20 ms, about one second,
    // to go.
    for (int i = 0; i < 50 && alive(); ++i) QThread::msleep(20);
    EXPECT_FALSE(alive()) << "the helper outlived the time-out";
}

} // namespace
