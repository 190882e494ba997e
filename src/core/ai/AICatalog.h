#pragma once

#include "core/ai/AIModel.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the AI features know about models and request shapes, without the network.
namespace AICatalog {

const QList<AIModel>& chatModels();
const QList<AIModel>& editModels();
const QList<AIModel>& videoModels();
const QStringList& askSuggestions();
const QStringList& editSuggestions();
const QStringList& videoSuggestions();
inline const QString defaultChatModel = QStringLiteral("anthropic/claude-sonnet-5.5");
inline const QString defaultVideoPrompt = QStringLiteral(
    "Bring this image to life with subtle, natural motion and a slow camera push-in");

// The label of a chat model; an id the table does not know is its own label.
QString chatLabel(const QString& id);

// The picture as a JPEG data URI no larger than `maxSide` on either side (only ever scaled
// down, never below 16 pixels), transparency on white; empty when it cannot be encoded.
QString dataURI(const QImage& image, int maxSide);

// The input of an edit or video run. A duration is sent only to models that take one, as 5 or
// 10 seconds.
QJsonObject input(const AIModel& model, const QString& imageURI, const QString& prompt,
                  std::optional<int> duration = std::nullopt);

// The models the stored settings choose. Any chat model id that is not blank is used as it is;
// edit and video runs only ever use catalog models (the first when the stored id is unknown).
QString chatModelFor(const QString& stored);
const AIModel& editModelFor(const QString& stored);
const AIModel& videoModelFor(const QString& stored);
// The stored video duration as the 5 or 10 seconds a run asks for.
int videoSecondsFor(qint64 stored);

}  // namespace AICatalog
