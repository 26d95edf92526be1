// The boxes the detector finds on a few generated pages of each kind, kept in a golden file so that
// a change of any step shows as drift. EKLO_UPDATE_GOLDEN=1 rewrites the file.
#include "eklo_book/editor/detection/testing/generated_pages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::testing;

// Runs detection on ten pages, five kinds with two seeds each, and gathers the boxes as JSON in
// loop order. The array is then either written out or compared by index with the stored one, so
// the order of kinds, seeds and boxes is part of what is pinned.
TEST(DetectionGolden, BoxesOfGeneratedPagesDoNotDrift) {
    const QString path = QStringLiteral(EKLO_TEST_DATA_DIR "/detection_golden.json");
    QJsonArray pages;
    for (const GeneratedKind kind : {GeneratedKind::Vector, GeneratedKind::Raster, GeneratedKind::Scan,
                                     GeneratedKind::TwoColumnTasks, GeneratedKind::ThreeByThree})
        for (const uint32_t seed : {3u, 9u}) {
            const GeneratedDetectionPage page = generate_detection_page(kind, seed);
            QJsonArray boxes;
            // Rounded to tenths (103.46 becomes 103.5), far finer than the 1.5 allowed below.
            for (const QRectF &b : detect_generated_page(page))
                boxes.append(QJsonArray{std::round(b.x() * 10) / 10, std::round(b.y() * 10) / 10,
                                        std::round(b.width() * 10) / 10, std::round(b.height() * 10) / 10});
            QJsonObject entry;
            entry.insert(QStringLiteral("kind"), generated_kind_name(kind));
            entry.insert(QStringLiteral("seed"), static_cast<int>(seed));
            entry.insert(QStringLiteral("boxes"), boxes);
            pages.append(entry);
        }
    // Only the variable's presence counts, so a value of 0 rewrites too.
    if (qEnvironmentVariableIsSet("EKLO_UPDATE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(pages).toJson(QJsonDocument::Indented));
        // The skip also returns, so a fresh file is never compared with itself.
        GTEST_SKIP() << "golden file written";
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    // Unparsable JSON becomes an empty array and fails the size check.
    const QJsonArray golden = QJsonDocument::fromJson(in.readAll()).array();
    ASSERT_EQ(golden.size(), pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QJsonObject want = golden[i].toObject(), got = pages[i].toObject();
        SCOPED_TRACE(want.value("kind").toString().toStdString() + " " + std::to_string(want.value("seed").toInt()));
        const QJsonArray a = want.value("boxes").toArray(), b = got.value("boxes").toArray();
        // A differing box count ends the whole test, leaving later pages unchecked.
        ASSERT_EQ(a.size(), b.size());
        // Values 0 to 3 are x, y, width and height: 200 against 201.4 passes, 201.6 fails.
        for (qsizetype k = 0; k < a.size(); ++k)
            for (qsizetype v = 0; v < 4; ++v)
                EXPECT_NEAR(a[k].toArray()[v].toDouble(), b[k].toArray()[v].toDouble(), 1.5) << "box " << k;
    }
}
