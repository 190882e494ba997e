#pragma once

#include <QObject>

#include <memory>

// Owns a QObject that may still be inside one of its own event handlers when let go: the object is
// deleted by the event loop once that handler has returned.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

template <class T>
using LaterPtr = std::unique_ptr<T, DeleteLater>;
