// The permission flags, the suggested password's draw and the AES-256 copy, read back with pdfinfo.
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/pdf_protection.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"
#include "eklo_core/errors.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::pdf_viewer;
using namespace eklo::book::pdf_viewer::testing;

namespace {

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray bytes_of(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// pdfinfo's "Encrypted:" line, opened with the user password.
QString encryption_line(const QString &path, const QString &password) {
    QProcess process;
    // The arguments go as a list without a shell, so a password with a space, such as "open
    // sesame", stays one argument.
    process.start("pdfinfo", {"-upw", password, path});
    process.waitForFinished(60000);
    // The ten characters cut off are the length of "Encrypted:"; what remains is the value alone.
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Encrypted:")) return line.mid(10).trimmed();
    // Without such a line the exit code and the error output are returned, so that a failed
    // comparison shows why pdfinfo gave nothing.
    return "exit " + QString::number(process.exitCode()) + ": " + QString::fromUtf8(process.readAllStandardError());
}

} // namespace

TEST(PdfPermissions, AccessibilityAlwaysAndNeverModifyFormsOrAssembly) {
    struct Case {
        bool print, copy, annotate;
        int flags;
    };
    // Printing sets two bits together, 1 << 2 and 1 << 11; copying and annotating set one each.
    // The 1 << 9 for accessibility is there even when all three choices are off.
    const std::vector<Case> cases = {
        {false, false, false, 1 << 9},
        {true, false, false, (1 << 9) | (1 << 2) | (1 << 11)},
        {false, true, false, (1 << 9) | (1 << 4)},
        {false, false, true, (1 << 9) | (1 << 5)},
        {true, true, true, (1 << 9) | (1 << 2) | (1 << 11) | (1 << 4) | (1 << 5)},
    };
    for (const Case &c : cases) {
        const int flags = _build_permissions(c.print, c.copy, c.annotate);
        EXPECT_EQ(flags, c.flags);
        // Checked apart from the exact values, so the rule about modifying, forms and assembly
        // stays visible if the table grows.
        EXPECT_EQ(flags & ((1 << 3) | (1 << 8) | (1 << 10)), 0);
    }
}

TEST(SuggestedPassword, DrawsUniformlyFromTheAlphabetDroppingBiasedBytes) {
    EXPECT_EQ(PASSWORD_ALPHABET.size(), 68);
    // 204 and up would favour the first 52 characters: they are thrown away.
    QList<QByteArray> draws = {QByteArray("\x00\x43\x44\xcb\xcc\xff", 6), QByteArray(16, '\x01')};
    // The script holds two draws, and a third would find the list empty. The first has an explicit
    // length of 6 because it starts with a zero byte, which would otherwise end the string at
    // once.
    const QString scripted = suggest_password([&](int) { return draws.takeFirst(); });
    // With 68 characters, 0x00 and 0x44 (68) both give index 0, "A"; 0x43 (67) and 0xcb (203) give
    // index 67, "%". 0xcc (204) and 0xff are dropped, so four characters come from the first draw
    // and twelve from the second, whose last four bytes go unused.
    EXPECT_EQ(scripted, "A%A%" + QString(12, 'B'));

    const QString one = suggest_password(), two = suggest_password();
    EXPECT_EQ(one.size(), 16);
    EXPECT_NE(one, two);
    for (const QChar c : one + two) EXPECT_TRUE(PASSWORD_ALPHABET.contains(c)) << QString(c).toStdString();
}

TEST(ProtectedCopy, IsAes256WithTheChosenPermissionsAndLeavesTheSourceAlone) {
    QTemporaryDir dir;
    const QString source = dir.filePath("book.pdf");
    write_numbered_pdf(source, 2);
    const QByteArray before = bytes_of(source);
    struct Case {
        bool print, copy, annotate;
        QString line;
    };
    const std::vector<Case> cases = {
        {true, true, true, "yes (print:yes copy:yes change:no addNotes:yes algorithm:AES-256)"},
        {false, false, false, "yes (print:no copy:no change:no addNotes:no algorithm:AES-256)"},
    };
    for (const Case &c : cases) {
        auto document = MuPdfDocument::open(source);
        // The second round writes over the locked.pdf of the first: an existing output is accepted
        // as long as it is not the source.
        write_protected_copy(*document, dir.filePath("locked.pdf"), "open sesame", "owner",
                             _build_permissions(c.print, c.copy, c.annotate));
        EXPECT_EQ(encryption_line(dir.filePath("locked.pdf"), "open sesame"), c.line);
        auto locked = MuPdfDocument::open(dir.filePath("locked.pdf"));
        EXPECT_TRUE(locked->needs_password());
        EXPECT_FALSE(locked->authenticate("wrong"));
        // Tried after the wrong password on the same document: a refused attempt must not block a
        // later correct one.
        EXPECT_TRUE(locked->authenticate("open sesame"));
        EXPECT_EQ(page_texts(dir.filePath("locked.pdf"), "open sesame"), QStringList({"P1", "P2"}));
    }
    EXPECT_EQ(bytes_of(source), before);

    // A protected source, once opened with its password, gets the new one.
    auto locked = MuPdfDocument::open(dir.filePath("locked.pdf"));
    ASSERT_TRUE(locked->authenticate("open sesame"));
    write_protected_copy(*locked, dir.filePath("relocked.pdf"), "new", "new", _build_permissions(true, true, true));
    auto relocked = MuPdfDocument::open(dir.filePath("relocked.pdf"));
    EXPECT_FALSE(relocked->authenticate("open sesame"));
    EXPECT_TRUE(relocked->authenticate("new"));

    auto document = MuPdfDocument::open(source);
    try {
        // The extra "/./" spells the source's path differently, so comparing the two strings would
        // not be enough to refuse it.
        write_protected_copy(*document, dir.path() + "/./book.pdf", "a", "a", 0);
        // Records the failure without leaving the test, so the source's bytes are still compared
        // below.
        ADD_FAILURE() << "written over the source";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), OVER_THE_SOURCE_MESSAGE);
    }
    EXPECT_EQ(bytes_of(source), before);
}
