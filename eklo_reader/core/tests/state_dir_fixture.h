#pragma once
// Points the reader's state folder at a fresh temporary folder for one test.
#include "eklo_reader/core/reader_state_dir.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::reader::test_support {

class StateDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(state_dir.isValid());
        qputenv(READER_STATE_DIR_ENV, state_dir.path().toUtf8());
    }
    void TearDown() override { qunsetenv(READER_STATE_DIR_ENV); }
    QString state_path(const QString &name) const { return state_dir.filePath(name); }

    QTemporaryDir state_dir;
};

} // namespace eklo::reader::test_support
