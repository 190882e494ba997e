#pragma once

#include "platform/FileManager.h"

// org.freedesktop.FileManager1 on the session bus, which the common file managers answer.
class FreedesktopFileManager : public FileManager {
public:
    bool reveal(const QString& path) override;
};
