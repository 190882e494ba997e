#pragma once

#include "HttpTestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <functional>

// A relay on 127.0.0.1 for the AI windows' tests: each request is kept, and answered by the
// script of its path ("/v1/chat-completion" …) in turn, the last reply repeating. A path without
// a script, or a script entry that is empty, holds the request open without an answer.
struct RelayServer {
    QList<HttpTestServer::Request> seen;
    QMap<QByteArray, QList<QByteArray>> script;
    HttpTestServer http{
        [this](const HttpTestServer::Request& request) -> std::optional<QByteArray> {
            seen.append(request);
            const QByteArray path = request.path.split('?').first();
            auto it = script.find(path);
            if (it == script.end() || it->isEmpty()) return std::nullopt;
            const QByteArray reply = it->size() == 1 ? it->first() : it->takeFirst();
            if (reply.isEmpty()) return std::nullopt;
            return reply;
        }};

    QUrl base() const { return QUrl(http.url(QStringLiteral("/v1"))); }
    // The requests to one path, in order.
    QList<HttpTestServer::Request> to(const QByteArray& path) const {
        QList<HttpTestServer::Request> out;
        for (const auto& request : seen)
            if (request.path.startsWith(path)) out.append(request);
        return out;
    }
    static QJsonObject body(const HttpTestServer::Request& request) {
        return QJsonDocument::fromJson(request.body).object();
    }
    static QByteArray json(int status, const QByteArray& body) {
        return HttpTestServer::jsonResponse(status, body);
    }
    static QByteArray answer(const QString& text) {
        const QJsonObject reply{
            {"choices", QJsonArray{QJsonObject{
                            {"message", QJsonObject{{"role", "assistant"}, {"content", text}}}}}}};
        return json(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }
};
