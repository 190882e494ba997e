#pragma once

#include <QString>

// The desktop's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;
    // Opens the file's folder with the file selected; false when no file manager takes it.
    virtual bool reveal(const QString& path) = 0;
};
