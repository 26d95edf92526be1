// A DGR file drawn as the viewer shows it, and the messages of damaged files.
#include "eklo_core/errors.h"
#include "eklo_problems/dgr_viewer/dgr_picture.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "viewer_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::problems::dgr_viewer {
namespace {

namespace dgrt = dgr::testing;

TEST(DgrPicture, ADiagramIsDrawnOnceAtNineHundredPixels) {
    QTemporaryDir dir;
    const QString path = testing::write_file(dir.path(), "7.dgr", testing::small_dgr(3));
    const QImage picture = render_dgr_picture(path);
    EXPECT_EQ(picture.size(), QSize(PREVIEW_SIDE, PREVIEW_SIDE));
    // The black stones differ from the board: the top line is not one colour.
    const QImage top = picture.copy(0, 0, PREVIEW_SIDE, PREVIEW_SIDE / 9);
    // With a side of 900 the strip is 100 pixels high and the two samples are (50, 50), where a
    // stone is expected, and (450, 4), near the top edge.
    EXPECT_NE(top.pixelColor(PREVIEW_SIDE / 18, PREVIEW_SIDE / 18), top.pixelColor(PREVIEW_SIDE / 2, 4));
}

TEST(DgrPicture, DamagedFilesGiveTheReadersMessages) {
    QTemporaryDir dir;
    QByteArray incomplete = dgrt::dgr_header(dgr::DGR_CHECKCODE, 9, 9, 6);
    // The header says 9, 9, 6, and 9 x 9 x 6 = 486 is the number of bytes other cases append. With
    // only 100 the element array ends early.
    incomplete.append(100, '\0');
    // This case is about the board size alone, and its message is the one that names no file.
    dgrt::DgrBuilder huge(60, 60);
    huge.stone("aa", 'B');
    const std::pair<QByteArray, const char *> cases[] = {
        {QByteArray("short"), "DGR file is too short: bad.dgr"},
        {dgrt::dgr_header(0x12345678u, 9, 9, 6) + QByteArray(486, '\0'), "Invalid DGR checkcode: bad.dgr"},
        {dgrt::dgr_header(dgr::DGR_CHECKCODE, 0, 9, 6) + QByteArray(486, '\0'), "Invalid DGR dimensions: bad.dgr"},
        {incomplete, "Incomplete DGR element array: bad.dgr"},
        {huge.bytes(), "Unsupported board size: 60x60"},
    };
    for (const auto &[bytes, message] : cases) {
        // Every case overwrites the same file, so the expected messages can contain one fixed
        // name.
        const QString path = testing::write_file(dir.path(), "bad.dgr", bytes);
        try {
            // An exception other than ValueError is not caught here and fails the test.
            render_dgr_picture(path);
            ADD_FAILURE() << "drawn: " << message;
        } catch (const core::ValueError &error) {
            EXPECT_EQ(error.message(), message);
        }
    }
    // A file that is absent has its own error type, apart from the ValueError of damaged ones.
    EXPECT_THROW(render_dgr_picture(dir.filePath("gone.dgr")), core::FileNotFoundError);
}

} // namespace
} // namespace eklo::problems::dgr_viewer
