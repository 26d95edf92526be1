/*
 * Pins the canonical JSON text of metadata and the SHA-256 hex of text character for character, so
 * that a change in key order, spacing, escapes or number form shows up here.
 */
#include "eklo_knowledge/checksums.h"

#include <QJsonArray>
#include <QJsonObject>

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace eklo::knowledge {
namespace {

TEST(SortedAsciiJson, CanonicalTextOfMetadata) {
    const struct {
        QJsonValue value;
        QString text;
    } cases[] = {
        {QJsonObject{{"b", 1}, {"a", QJsonArray{1, QJsonValue::Null, true}}, {"B", QJsonObject{}}},
         R"({"B": {}, "a": [1, null, true], "b": 1})"},
        {QJsonArray{qint64(1) << 53, -7}, "[9007199254740992, -7]"},
        // A JSON value keeps no difference between 10 and 10.0: whole numbers come out as integers.
        {QJsonArray{0.5, 10.0, 0.1 + 0.2, 1e16, 1e17, 1.5e-7, 12345.678, -2.5},
         "[0.5, 10, 0.30000000000000004, 1e+16, 1e+17, 1.5e-07, 12345.678, -2.5]"},
        {QString::fromUtf8("Жё \"q\"\\\n\x01~\x7f"), R"("\u0416\u0451 \"q\"\\\n\u0001~\u007f")"},
        {QString::fromUtf8("\xF0\x9D\x84\x9E"), R"("\ud834\udd1e")"},
        {QJsonObject{{QString::fromUtf8("я"), 1}, {"z", 2}}, R"({"z": 2, "\u044f": 1})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(sorted_ascii_json(c.value), c.text);
    }
}

TEST(ContentHashes, LowerCaseHexOfUtf8) {
    EXPECT_EQ(text_sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The two Cyrillic letters are four bytes in UTF-8, and those bytes are what must be hashed.
    EXPECT_EQ(text_sha256(QString::fromUtf8("ко")), sha256_hex(QByteArray("\xd0\xba\xd0\xbe")));
}

} // namespace
} // namespace eklo::knowledge
