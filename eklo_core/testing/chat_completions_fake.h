#pragma once
// A loopback OpenAI-compatible chat-completions service (OpenRouter, NVIDIA) that replays recorded
// replies, one per request in order (the last one repeats). Every request is checked first: the
// bearer key, the model and, when given, the start of the image URL of its first message; a request
// failing a check gets 400 and counts in `refused`, never a reply.
//
//     ChatCompletionsFake fake("sk-test", "vision-1", "data:image/png;base64,");
//     fake.replies = {{429, "{}"}, {200, chat_completion(answer)}};
//     ... a client talks to fake.server.url("/v1") ...
//     EXPECT_EQ(fake.refused, 0);
#include "eklo_core/testing/http_test_server.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace eklo::testing {

// A chat-completions reply whose one choice answers `content`.
inline std::string chat_completion(const QString &content) {
    const QJsonObject o{
        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", content}}}}}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// The image URL of the first message's content parts; empty when it has none.
inline QString first_image_url(const QJsonObject &body) {
    const QJsonArray parts = body["messages"].toArray().first().toObject()["content"].toArray();
    for (const QJsonValue &part : parts)
        if (part.toObject().contains("image_url")) return part.toObject()["image_url"].toObject()["url"].toString();
    return {};
}

struct ChatCompletionsFake {
    HttpTestServer server;
    std::string key, model, image_prefix;
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> replies; // status, body; set before the first request
    std::atomic<size_t> calls{0};                     // requests answered with a reply
    std::atomic<int> refused{0};

    ChatCompletionsFake(std::string key_, std::string model_, std::string image_prefix_ = {})
        : key(std::move(key_)), model(std::move(model_)), image_prefix(std::move(image_prefix_)) {
        server.server().Post("/v1/chat/completions", [this](const httplib::Request &req, httplib::Response &res) {
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            if (req.get_header_value("Authorization") != "Bearer " + key ||
                body["model"].toString().toStdString() != model ||
                !first_image_url(body).startsWith(QString::fromStdString(image_prefix))) {
                ++refused;
                res.status = 400;
                res.set_content("bad request", "text/plain");
                return;
            }
            std::lock_guard lock(mutex);
            if (replies.empty()) {
                res.status = 500;
                return;
            }
            const auto &[status, reply] = replies[std::min(calls++, replies.size() - 1)];
            res.status = status;
            res.set_content(reply, "application/json");
        });
    }
};

} // namespace eklo::testing
