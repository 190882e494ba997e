#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <httplib.h>

#include <string>

// A client's side of the file host's API, for its tests.
namespace HostClient {

inline const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'p');

struct Posted {
    int status = 0;
    QJsonObject body;
};

inline Posted post(httplib::Client& client, const std::string& body, const char* encrypted,
                   const std::string& lifetime = "3600") {
    httplib::Headers headers{{"X-Encrypted", encrypted}};
    if (!lifetime.empty()) headers.emplace("X-Lifetime", lifetime);
    const auto reply =
        client.Post("/api/files", headers, body,
                    encrypted == std::string("1") ? "application/octet-stream" : "image/png");
    if (!reply) return {};
    return {reply->status,
            QJsonDocument::fromJson(QByteArray::fromStdString(reply->body)).object()};
}

// The status of a sealed upload of the given size. The body is streamed, so the request's head
// leaves as soon as the connection is made: building it whole first could take the host's
// keep-alive time under a slow build, and the host rightly drops a connection that stays silent.
inline int postStreamed(httplib::Client& client, size_t size) {
    const std::string piece(64 << 10, 's');
    const auto reply = client.Post(
        "/api/files", {{"X-Encrypted", "1"}, {"X-Lifetime", "3600"}}, size,
        [&](size_t, size_t length, httplib::DataSink& sink) {
            return sink.write(piece.data(), std::min(length, piece.size()));
        },
        "application/octet-stream");
    return reply ? reply->status : 0;
}

// The path of an upload's link.
inline std::string path(const QJsonObject& upload) {
    return QUrl(upload.value("url").toString()).path().toStdString();
}

inline std::string deletePath(const QJsonObject& upload) {
    return "/api/files/" + upload.value("id").toString().toStdString();
}

inline httplib::Headers bearer(const QJsonObject& upload) {
    return {{"Authorization", "Bearer " + upload.value("deleteToken").toString().toStdString()}};
}

}  // namespace HostClient
