/*
 * Feeds raw byte strings to the parser in three stages: finding where a head ends in a buffer,
 * parsing that head into an HttpHead, and decoding a chunked body. The stages fit together: the
 * text that find_head_end marks off, without its closing blank line, is the form parse_http_head
 * takes. Refusals from the head parser and the decoder come back as an optional failure carrying
 * the HTTP status to answer with. Most tests are tables of input and expected outcome, so a new
 * rule is usually one more row.
 */
#include "apps/eklo_server/core/http_request_parser.h"

#include <gtest/gtest.h>

using namespace eklo::server;

TEST(HttpHeads, AcceptedAndRefused) {
    const struct {
        const char *head;
        int status; // 0: accepted
    } cases[] = {
        {"GET /api/health HTTP/1.1\r\nHost: x", 0},
        {"GET /api/health HTTP/1.0", 0},
        {"POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 12", 0},
        {"POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked", 0},
        {"POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 0", 0},
        {"POST /api/auth/login HTTP/1.1\r\nHost: x", 411},
        {"PUT /x HTTP/1.1\r\nHost: x", 411},
        {"POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 1048577", 413},
        {"POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999", 400},
        {"POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: -5", 400},
        {"POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 6", 400},
        {"POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked", 400},
        {"POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked", 501},
        {"POST /x HTTP/1.0\r\nTransfer-Encoding: chunked", 400},
        {"GET /x HTTP/1.1\r\nHost: x\r\n folded: line", 400},
        {"GET /x HTTP/1.1\r\nHost: x\r\nBad Name: v", 400},
        {"GET /x HTTP/1.1\r\nHost: x\r\nX: a\x01"
         "b",
         400},
        {"GET /x HTTP/2.0", 505},
        {"GET /x", 400},
        {"GET  /x HTTP/1.1", 400},
        {"GET /x y HTTP/1.1", 400},
        {"GET /x HTTP/1.1\r\nHost: x\r\nExpect: something", 417},
        // One Host exactly, in HTTP/1.1.
        {"GET /x HTTP/1.1", 400},
        {"GET /x HTTP/1.1\r\nHost: a\r\nHost: a", 400},
        {"GET /x HTTP/1.1\r\nHost: a\r\nhost: b", 400},
        {"GET http://x/api/health HTTP/1.1\r\nHost: x", 0},
        {"GET http:///api/health HTTP/1.1\r\nHost: x", 400},
        {"GET /api/books%2F..%2Fx HTTP/1.1\r\nHost: x", 400},
        {"GET /api/books%2f1 HTTP/1.1\r\nHost: x", 400},
    };
    // A fresh HttpHead for each row keeps fields of an earlier request from leaking into the next.
    for (const auto &c : cases) {
        HttpHead head;
        // The body limit is 1024 * 1024 = 1048576, so the row with Content-Length 1048577 is one
        // byte over and gets 413. The twenty-digit length does not fit a 64-bit integer and is 400
        // instead: a number that cannot be read is malformed, not merely too large.
        const auto failure = parse_http_head(c.head, 1024 * 1024, head);
        EXPECT_EQ(failure ? failure->status : 0, c.status) << c.head;
    }
}

TEST(HttpHeads, PathQueryAndConnection) {
    HttpHead head;
    // ASSERT rather than EXPECT, because the checks below read fields that are filled only when
    // the parse succeeds.
    ASSERT_FALSE(parse_http_head("GET /api/x%41y%00z?lang=ru&q=a+b%26c%2F&flag HTTP/1.1\r\nConnection: close\r\n"
                                 "Authorization: Bearer t\r\nHost: x",
                                 100, head));
    // %41 becomes "A" and %00 a real NUL character that must not cut the path short. The expected
    // value is joined from pieces because a plain literal would end at its NUL.
    EXPECT_EQ(head.path, QString("/api/xAy") + QChar(0) + "z");
    EXPECT_EQ(head.query.value("lang"), "ru");
    // The split at "&" has to come before the decoding: otherwise %26 would end the value at "a b"
    // and make a stray key "c/".
    EXPECT_EQ(head.query.value("q"), "a b&c/"); // in the query an encoded "/" is only text
    EXPECT_TRUE(head.query.contains("flag"));
    // HTTP/1.1 keeps the connection open by default, so false here can come only from the
    // Connection header.
    EXPECT_FALSE(head.keep_alive);
    // The header was sent as "Authorization" and is looked up in lower case: names match without
    // regard to case, while the value keeps its own.
    EXPECT_EQ(head.header("authorization").value_or(""), "Bearer t");

    // The absolute form names its path; the query stays.
    for (const char *target : {"http://books.example.org/api/health?lang=ru", "HTTPS://x:8443/api/health?lang=ru"}) {
        // The second target adds an upper-case scheme and a port; neither may end up in the path.
        HttpHead absolute;
        ASSERT_FALSE(parse_http_head(std::string("GET ") + target + " HTTP/1.1\r\nHost: x", 100, absolute)) << target;
        EXPECT_EQ(absolute.path, "/api/health") << target;
        EXPECT_EQ(absolute.query.value("lang"), "ru") << target;
    }

    HttpHead old;
    ASSERT_FALSE(parse_http_head("GET / HTTP/1.0\r\nConnection: Keep-Alive", 100, old));
    // The opposite default: HTTP/1.0 closes unless the client asks otherwise, and the value is
    // recognised in mixed case.
    EXPECT_TRUE(old.keep_alive);
}

TEST(HttpHeads, TheFirstBlankLineOfEitherFormEndsTheHead) {
    const struct {
        std::string buffer;
        std::optional<std::string> head; // nothing: not complete yet
        // Length of the line endings between the head and whatever follows. In the first row the
        // head is 23 bytes and skip is 4, so the next request would start at byte 27.
        size_t skip;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "GET / HTTP/1.1\r\nHost: x", 4},
        {"GET / HTTP/1.1\nHost: x\n\n", "GET / HTTP/1.1\nHost: x", 2},
        // An LF-only request with a CRLF request pipelined behind it ends at its own blank line.
        {"GET /a HTTP/1.1\nHost: x\n\nGET /b HTTP/1.1\r\nHost: x\r\n\r\n", "GET /a HTTP/1.1\nHost: x", 2},
        {"GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\nHost: x\n\n", "GET /a HTTP/1.1\r\nHost: x", 4},
        {"GET / HTTP/1.1\r\nHost: x\n\r\n", "GET / HTTP/1.1\r\nHost: x", 3},
        {"GET / HTTP/1.1\nHost: x\r\n\n", "GET / HTTP/1.1\nHost: x", 3},
        {"GET / HTTP/1.1\r\nHost: x\r\n", std::nullopt, 0},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r", std::nullopt, 0},
        {"GET / HTTP/1.1\r\nHost: x\r\r\n", std::nullopt, 0},
    };
    for (const auto &c : cases) {
        size_t skip = 0;
        const auto end = find_head_end(c.buffer, skip);
        // Must stop the test on a mismatch, since both optionals are dereferenced below. The rows
        // without a head either lack the second line end or have a doubled CR, which does not make
        // a blank line.
        ASSERT_EQ(end.has_value(), c.head.has_value()) << c.buffer;
        if (!end) continue;
        EXPECT_EQ(c.buffer.substr(0, *end), *c.head);
        EXPECT_EQ(skip, c.skip) << c.buffer;
    }
}

TEST(ChunkedBodies, DecodedInAnyPiecesAndCappedEarly) {
    // The chunk sizes are hexadecimal: 4, 5 and E, which is 14 for " in", two CRLF pairs and
    // "chunks.". The CRLFs inside that chunk are data, so the decoder has to go by the count and
    // not look for line ends. The extension after ";" and the trailer leave no trace in the body.
    const std::string wire = "4;ext=1\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nTrailer: x\r\n\r\nNEXT";
    // One byte at a time puts a break inside size lines, CRLF pairs and the trailer, so the
    // decoder must carry its state from one feed to the next. The last size gives it everything in
    // one call.
    for (const size_t piece : {size_t(1), size_t(3), wire.size()}) {
        ChunkedDecoder decoder(1024);
        QByteArray body;
        size_t at = 0;
        while (at < wire.size() && !decoder.done()) {
            const size_t n = std::min(piece, wire.size() - at);
            // Moves on by what feed says it consumed, not by n: when the whole wire is offered at
            // once, it stops before "NEXT".
            at += decoder.feed(wire.data() + at, n, body);
        }
        EXPECT_TRUE(decoder.done());
        EXPECT_FALSE(decoder.failure());
        EXPECT_EQ(body, "Wikipedia in\r\n\r\nchunks.");
        EXPECT_EQ(wire.substr(at), "NEXT"); // the next request's bytes stay unread
    }
    const struct {
        std::string wire;
        int status;
    } bad[] = {{"zz\r\n", 400},
               {"5\r\nabcdeXX\r\n", 400},
               {"401\r\n", 413},
               {"200\r\n" + std::string(512, 'a') + "\r\n201\r\n", 413},
               {std::string(2000, '1'), 400}};
    // The cap of 1024 is 400 in hexadecimal. "401" announces 1025 bytes and is refused on the size
    // line, before any data arrives. In the next row 512 bytes are accepted and then 513 more
    // announced, 1025 together, so the cap counts over the chunks. The 2000 digits are refused
    // although no line end has come.
    for (const auto &c : bad) {
        ChunkedDecoder decoder(1024);
        QByteArray body;
        decoder.feed(c.wire.data(), c.wire.size(), body);
        ASSERT_TRUE(decoder.failure()) << c.wire.substr(0, 40);
        EXPECT_EQ(decoder.failure()->status, c.status) << c.wire.substr(0, 40);
        EXPECT_LE(body.size(), 1024);
    }
}
