#pragma once
// A loopback service that replays recorded replies: one reply per request, in order (the last one
// repeats), on every POST and GET whose path matches `pattern`, keeping every body it saw.
//
//     ReplayServer fake("/v1beta/models/.*");
//     fake.replies = {{503, "{}"}, {200, recorded_reply}};
//     ... a client talks to fake.server.url("/v1beta") ...
//     EXPECT_EQ(fake.body(1).value("contents"), ...);
#include "eklo_core/testing/http_test_server.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace eklo::testing {

struct ReplayServer {
    HttpTestServer server;
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> replies;
    std::vector<std::string> bodies;
    httplib::Headers reply_headers;
    size_t next = 0;

    explicit ReplayServer(const std::string &pattern, bool tls = true) : server(tls) {
        const auto handler = [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(mutex);
            bodies.push_back(req.body);
            if (replies.empty()) {
                res.status = 500;
                return;
            }
            const auto &[status, body] = replies[std::min(next++, replies.size() - 1)];
            res.status = status;
            for (const auto &[k, v] : reply_headers) res.set_header(k, v);
            res.set_content(body, "application/json");
        };
        server.server().Post(pattern, handler);
        server.server().Get(pattern, handler);
    }
    QJsonObject body(size_t i) {
        std::lock_guard lock(mutex);
        return QJsonDocument::fromJson(QByteArray::fromStdString(bodies.at(i))).object();
    }
};

} // namespace eklo::testing
