/*
 * Checks the helpers that turn request bodies and path text into typed values. Most of them refuse
 * bad input by throwing ApiError, which status_of converts into a number so that a refusal can be
 * compared like a plain result; parse_id and, for an absent value, optional_string return an empty
 * optional instead. The progress tests start from a well-formed item and spoil one member at a
 * time.
 */
#include "apps/eklo_server/core/json_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace eklo::server;

namespace {

// Runs f and returns the status of the ApiError it throws, or 0 when it returns normally. Other
// exception types pass through and fail the test. The message is written only on a throw, so a
// caller that reuses the variable would still see the old text after a success.
int status_of(const std::function<void()> &f, QString *message = nullptr) {
    try {
        f();
    } catch (const ApiError &e) {
        if (message) *message = e.message();
        return e.status();
    }
    return 0;
}

// Builds an item the parser accepts; "first" repeats the status and attempts is 1, so a test needs
// to name only what it cares about.
QJsonObject item(qint64 book, const char *key, const char *status, const char *at) {
    return QJsonObject{{"book_id", book}, {"key", key},    {"status", status},
                       {"first", status}, {"attempts", 1}, {"at", at}};
}

} // namespace

TEST(JsonRequest, BodiesThatAreNotJsonObjectsAre400) {
    const struct {
        const char *body;
        const char *message;
    } cases[] = {{"", "Malformed JSON"},           {"{", "Malformed JSON"},
                 {"{\"a\":1,}", "Malformed JSON"}, {"[1,2]", "JSON object expected"},
                 {"\"text\"", "Malformed JSON"},   {"\xff\xfe{}", "Malformed JSON"}};
    // An array is well-formed JSON and gets a message of its own, while a bare string is reported
    // as malformed, like the trailing comma and the bytes that are not UTF-8.
    for (const auto &c : cases) {
        QString message;
        EXPECT_EQ(status_of([&] { parse_json_object(c.body); }, &message), 400) << c.body;
        EXPECT_EQ(message, QLatin1String(c.message)) << c.body;
    }
    EXPECT_EQ(parse_json_object("{\"a\":1}").value("a").toInt(), 1);
}

TEST(JsonRequest, TypedMembers) {
    const QJsonObject o = parse_json_object(
        R"({"s":"x","n":3,"f":1.5,"neg":-1,"big":1e300,"null":null,"num_text":"3"})");
    EXPECT_EQ(required_string(o, "s"), "x");
    EXPECT_EQ(required_positive_int(o, "n"), 3);
    QString message;
    EXPECT_EQ(status_of([&] { required_string(o, "n"); }, &message), 400);
    EXPECT_EQ(message, "Missing or invalid field: n");
    // A fraction, a negative number, one far beyond an integer, null, digits in a string and an
    // absent member: none is rounded, clamped or converted.
    for (const char *name : {"f", "neg", "big", "null", "num_text", "missing"})
        EXPECT_EQ(status_of([&] { required_positive_int(o, QLatin1String(name)); }), 400) << name;
    // Null and absent both mean "not given"; a value of the wrong type is still an error, as the
    // number below shows.
    EXPECT_FALSE(optional_string(o, "null").has_value());
    EXPECT_FALSE(optional_string(o, "missing").has_value());
    EXPECT_EQ(status_of([&] { optional_string(o, "n"); }), 400);
}

TEST(JsonRequest, PathIds) {
    EXPECT_EQ(parse_id("42"), 42);
    // The sixteen nines would fit a 64-bit integer, so the accepted range is narrower than the
    // type. The last entry is a digit outside ASCII, which is why the text goes through fromUtf8.
    for (const char *bad : {"", "0", "-1", "1.0", "abc", "1e3", " 1", "9999999999999999", "٣"})
        EXPECT_FALSE(parse_id(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(JsonRequest, ProgressItemsAreCheckedWhole) {
    QJsonObject body{{"items", QJsonArray{item(1, "12-3", "solved", "2026-01-01T10:00:00")}}};
    const auto items = parse_progress_items(body);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].key, "12-3");
    EXPECT_EQ(*items[0].first, "solved");
    // A body without "items" is an empty batch, not an error.
    EXPECT_TRUE(parse_progress_items(QJsonObject{}).empty());

    const struct {
        const char *member;
        QJsonValue value;
    } bad[] = {{"book_id", 0},    {"book_id", "1"}, {"key", ""},       {"key", QString(65, 'k')},
               {"status", "won"}, {"attempts", -1}, {"attempts", 1.5}, {"at", 5},
               {"first", 3}};
    for (const auto &b : bad) {
        QJsonObject broken = item(1, "1-1", "failed", "2026");
        // insert replaces the member already there, so the item differs from a good one in exactly
        // this value. The key of 65 characters tests the upper length.
        broken.insert(b.member, b.value);
        QString message;
        // The good item comes first, so the "1" in the message proves that items are counted from
        // 0 and that one bad item refuses the whole request.
        const QJsonObject request{{"items", QJsonArray{item(1, "1-2", "solved", "2026"), broken}}};
        EXPECT_EQ(status_of([&] { parse_progress_items(request); }, &message), 400) << b.member;
        EXPECT_EQ(message, QStringLiteral("Invalid item 1: ") + b.member);
    }
    EXPECT_EQ(status_of([] { parse_progress_items(QJsonObject{{"items", 3}}); }), 400);
    EXPECT_EQ(status_of([] { parse_progress_items(QJsonObject{{"items", QJsonArray{1}}}); }), 400);
}
