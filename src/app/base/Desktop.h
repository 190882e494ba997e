#pragma once

#include "platform/FileManager.h"

#include <QObject>

#include <memory>

// What the application asks of the desktop beyond windows: showing a file in the file manager.
class Desktop : public QObject {
    Q_OBJECT
public:
    explicit Desktop(std::unique_ptr<FileManager> files, QObject* parent = nullptr);
    ~Desktop() override;

    // Shows the file in the file manager, or opens its folder when no file manager answers.
    static void reveal(const QString& path);

private:
    std::unique_ptr<FileManager> files_;
};
