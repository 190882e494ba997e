/*
 * Shows a file in the file manager through the first Desktop made. If there is none, or its file
 * manager is absent or returns false, the containing folder is opened instead.
 */
#include "app/base/Desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

// Becomes null by itself when that Desktop is deleted, after which the next one constructed takes
// its place.
QPointer<Desktop> currentDesktop;

}  // namespace

Desktop::Desktop(std::unique_ptr<FileManager> files, QObject* parent)
    : QObject(parent), files_(std::move(files)) {
    if (!currentDesktop) currentDesktop = this;
}

Desktop::~Desktop() = default;

void Desktop::reveal(const QString& path) {
    if (currentDesktop && currentDesktop->files_ && currentDesktop->files_->reveal(path)) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
