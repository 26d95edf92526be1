/*
 * Drives the importer base classes through two small subclasses, one reading files and one for the
 * network, whose imports return empty results. The test of the text form needs only an
 * ImportResult; each of the others opens a GamesDatabase in a temporary folder of its own.
 * Warnings and errors are printed to standard output, so the tests capture that stream and compare
 * its text. Counters are read back after a fixed sequence of attempts.
 */
#include "eklo_games_db/importers/importer_base.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::games::GamesDatabase;
using namespace eklo::games::importers;

namespace {

// The duplicate test repeats these four opening moves under another player name and expects this
// game to be found.
const QString GAME = QStringLiteral("(;GM[1]SZ[19]PB[Black]PW[White];B[pd];W[dp];B[pp];W[dd])");

class SgfFolderImporter : public FileImporterBase {
public:
    using FileImporterBase::FileImporterBase;
    QString source_name() const override { return QStringLiteral("SGF Folder"); }
    ImportResult import_games(const QVariantMap &) override { return {}; }
    Validation validate_params(const QVariantMap &) override { return {true, std::nullopt}; }
    QStringList get_required_params() const override { return {QStringLiteral("folder")}; }
    // Passes straight to the inherited attempt log, so a test can record successes and failures
    // without running an import.
    void attempt(bool ok, const std::optional<QString> &error = std::nullopt) { _log_import_attempt(ok, error); }

protected:
    QString class_name() const override { return QStringLiteral("SgfFolderImporter"); }
};

// Leaves source_name() to the base class, which is where the "Unknown Source" expected below comes
// from.
class SiteImporter : public NetworkImporterBase {
public:
    using NetworkImporterBase::NetworkImporterBase;
    ImportResult import_games(const QVariantMap &) override { return {}; }
    Validation validate_params(const QVariantMap &) override { return {true, std::nullopt}; }
    QStringList get_required_params() const override { return {}; }
    // Puts a session in place by hand, since import_games() here opens none and close() needs one
    // to drop.
    void open_session() { session = std::make_unique<eklo::core::http::Session>(); }
    bool has_session() const { return session != nullptr; }
    bool network() const { return _check_network(); }

protected:
    eklo::core::http::Response _make_request(const QString &, const std::optional<QVariantMap> &) override {
        return {};
    }
};

using eklo::testing::write_file;

} // namespace

TEST(ImportResult, TextFormListsFiveErrorsAndCountsTheRest) {
    const struct {
        int errors, warnings;
        bool success;
        // The last line shows which section ends the text: the time when there is nothing to
        // report, the remainder line for 7 errors (5 listed, 2 more), the warning count when there
        // are warnings.
        QString tail;
    } cases[] = {
        {0, 0, true, "Time: 1.25s"},
        {7, 0, false, "  ... and 2 more"},
        {5, 2, true, "Warnings: 2"},
    };
    for (const auto &c : cases) {
        ImportResult r;
        r.success = c.success;
        r.source_name = "Folder";
        r.games_imported = 3;
        r.games_skipped = 2;
        r.games_updated = 1;
        r.import_time = 1.25;
        for (int i = 1; i <= c.errors; ++i) r.add_error(QStringLiteral("bad %1").arg(i));
        for (int i = 1; i <= c.warnings; ++i) r.add_warning("odd");
        const QStringList lines = r.to_string().split(u'\n');
        // The total is 3 imported + 2 skipped + 1 updated = 6; it stays 6 in the case with 7
        // errors, so errors are not part of it.
        EXPECT_EQ(lines.mid(0, 7),
                  (QStringList{"=== Import Result from Folder ===", c.success ? "Status: SUCCESS" : "Status: FAILED",
                               "Imported: 3", "Skipped: 2", "Updated: 1", "Total processed: 6", "Time: 1.25s"}));
        EXPECT_EQ(lines.last(), c.tail);
        if (c.errors > 0) {
            EXPECT_EQ(lines.at(7), QStringLiteral("Errors: %1").arg(c.errors));
            // Every listed error carries its time of day before the message. The single digit
            // after "bad" suffices because no case goes above 7 errors.
            EXPECT_EQ(lines.filter(QRegularExpression(R"(^  - \[\d\d:\d\d:\d\d\] bad \d$)")).size(),
                      std::min(c.errors, 5));
        }
    }
}

TEST(ImporterBase, FilesAreValidatedAndFoldersScannedByExtension) {
    QTemporaryDir dir;
    write_file(dir.filePath("a.sgf"), GAME.toUtf8());
    write_file(dir.filePath("B.SGF"), GAME.toUtf8());
    write_file(dir.filePath("notes.txt"), "x");
    // The file counts only in the recursive scan, and its folder serves below as the path that
    // exists but is not a file.
    write_file(dir.filePath("sub/c.Sgf"), GAME.toUtf8());
    // The database lies in the scanned folder itself, and like notes.txt it must stay out of the
    // scan results.
    GamesDatabase db(dir.filePath("games.db"));
    SgfFolderImporter importer(db);
    const struct {
        QString path;
        Validation expected;
    } cases[] = {
        {dir.filePath("B.SGF"), {true, std::nullopt}},
        {dir.filePath("notes.txt"), {false, QString("Unsupported file extension: .txt")}},
        {dir.filePath("missing.sgf"), {false, "File not found: " + dir.filePath("missing.sgf")}},
        {dir.filePath("sub"), {false, "Not a file: " + dir.filePath("sub")}},
    };
    for (const auto &c : cases) EXPECT_EQ(importer.validate_file(c.path), c.expected) << c.path.toStdString();
    // The extension matches in any case, and the expected list fixes the order too: "B.SGF" before
    // "a.sgf", as capitals sort first by character code.
    EXPECT_EQ(importer.scan_directory(dir.path()), (QStringList{dir.filePath("B.SGF"), dir.filePath("a.sgf")}));
    EXPECT_EQ(importer.scan_directory(dir.path(), true).size(), 3);
    EXPECT_FALSE(importer.requires_network());
    EXPECT_EQ(importer.to_string(), "SGF Folder Importer");
    EXPECT_EQ(importer.debug_string(), "<SgfFolderImporter(source='SGF Folder')>");
}

TEST(ImporterBase, DuplicatesAreFoundByOpeningMovesAndFailuresAnswerNothing) {
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    const qint64 stored = db.add_game(GAME);
    SgfFolderImporter importer(db);
    // PB differs and SZ and PW are absent, yet the stored id comes back: the moves decide, not the
    // root properties.
    EXPECT_EQ(importer.check_duplicate("(;GM[1]PB[Other];B[pd];W[dp];B[pp];W[dd])"), stored);
    EXPECT_EQ(importer.check_duplicate("(;GM[1];B[aa])"), std::nullopt);

    // Without its table every look-up fails: a text without moves or setup is never looked up.
    db.conn->run("DROP TABLE Games");
    db.conn->commit();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(importer.check_duplicate("(;GM[1]C[empty])"), std::nullopt); // nothing to compare: not looked up
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ::testing::internal::CaptureStdout();
    // This text matched a stored game before the table was dropped. The failed look-up now ends in
    // a printed warning and an empty answer, not in an exception.
    EXPECT_EQ(importer.check_duplicate(GAME), std::nullopt);
    EXPECT_TRUE(QString::fromStdString(::testing::internal::GetCapturedStdout())
                    .startsWith("Warning: Duplicate check failed: "));
}

TEST(ImporterBase, AttemptsAreCountedAndErrorsPrinted) {
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    SgfFolderImporter importer(db);
    EXPECT_EQ(importer.get_stats(), (ImporterStats{{"total_attempts", 0}, {"total_success", 0}, {"total_errors", 0}}));
    importer.attempt(true);
    ::testing::internal::CaptureStdout();
    importer.attempt(false, QString("broken file"));
    // A failure without a text is counted but prints nothing, so the capture holds one line for
    // two failures.
    importer.attempt(false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[SGF Folder] Import error: broken file\n");
    ImporterStats copy = importer.get_stats();
    EXPECT_EQ(copy, (ImporterStats{{"total_attempts", 3}, {"total_success", 1}, {"total_errors", 2}}));
    copy["total_errors"] = 0; // a copy: the importer's counts stay
    EXPECT_EQ(importer.get_stats().value("total_errors"), 2);
    importer.reset_stats();
    EXPECT_EQ(importer.get_stats().value("total_attempts"), 0);

    SiteImporter site(db);
    EXPECT_TRUE(site.requires_network());
    EXPECT_EQ(site.source_name(), "Unknown Source");
    EXPECT_EQ(site.timeout, 30.0);
    EXPECT_EQ(site.rate_limit_delay, 0.5);
    EXPECT_TRUE(site.network());
    EXPECT_FALSE(site.has_session());
    site.open_session();
    // The session was null before open_session(), so the null pointer checked next is the work of
    // close().
    site.close();
    EXPECT_FALSE(site.has_session());
}
