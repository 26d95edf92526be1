/*
 * Checks the text of a log record, the filtering by level in a real log file, and the reading of
 * level names.
 */
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::core;

TEST(Logging, RecordsHaveTheFormatAndRespectTheLevel) {
    const QRegularExpression shape(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - eklo\.test - WARNING - привіт$)");
    EXPECT_TRUE(shape.match(format_log_record("eklo.test", LogLevel::Warning, "привіт")).hasMatch());

    QTemporaryDir dir;
    const QString file = dir.filePath("app.log");
    configure_logging({LogLevel::Warning, file, false});
    const Logger logger = get_logger("eklo.test");
    logger.info("hidden");
    logger.error("shown");
    // Goes back to the default settings before the file is read and its temporary folder is
    // removed.
    configure_logging({});
    const QString text = QString::fromUtf8(read_file_bytes(file));
    EXPECT_FALSE(text.contains("hidden"));
    EXPECT_TRUE(text.contains(" - eklo.test - ERROR - shown\n"));

    // Spaces around a level name and its letter case do not matter, and an unknown name gives
    // Info.
    EXPECT_EQ(log_level_from_name(" debug "), LogLevel::Debug);
    EXPECT_EQ(log_level_from_name("nonsense"), LogLevel::Info);
}
