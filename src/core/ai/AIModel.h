#pragma once

#include <QJsonObject>
#include <QString>

// One model a user can pick for chat, edits or videos, and how its input is shaped.
struct AIModel {
    QString id;     // sent to the relay, owner/name
    QString label;  // short name shown to the user
    QString note;   // one line shown beside the label; may be empty
    QString imageField;
    bool imageAsArray = false;  // the picture goes as a one-element array of data URIs
    bool supportsDuration = false;
    QJsonObject extras;  // fixed input fields added to every request for this model
    bool operator==(const AIModel&) const = default;
};
