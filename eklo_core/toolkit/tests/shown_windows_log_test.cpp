#include "eklo_core/toolkit/shown_windows_log.h"

#include "eklo_core/testing/test_files.h"

#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Main windows, other windows and message boxes each give their line as they are shown; a box's
// text is folded onto its line; what is shown after the log ends is not logged.
TEST(ShownWindowsLog, EachShownWindowGivesItsLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shown.log");
    auto log = std::unique_ptr<QObject>(eklo::toolkit::log_shown_windows(path));
    QMainWindow main;
    main.setWindowTitle("Main");
    main.show();
    QDialog dialog;
    dialog.setWindowTitle("Options");
    dialog.show();
    QMessageBox error(QMessageBox::Critical, "Open SGF", "Cannot read\nthe file");
    error.show();
    QMessageBox warning(QMessageBox::Warning, "Save", "Not saved");
    warning.show();
    QMessageBox info(QMessageBox::Information, "Done", "Saved");
    info.show();
    log.reset();
    QMessageBox late(QMessageBox::Critical, "Late", "after the log");
    late.show();
    EXPECT_EQ(
        QString::fromUtf8(eklo::testing::read_file(path)).split('\n'),
        (QStringList{"window QMainWindow Main", "dialog QDialog Options", "error box Open SGF: Cannot read the file",
                     "error box Save: Not saved", "box Done: Saved", ""}));
}
