// Any bytes as the settings file: every key reads as its type or its fallback, the derived
// readings stay within their choices, and the stored recent-uploads list reads within its cap.
#include "app/base/Settings.h"

#include "core/ai/AIModel.h"
#include "core/uploads/Upload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The settings live in a folder of this run's own.
const QString& settingsFile() {
    static QTemporaryDir home;
    static const QString file = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        return Settings::fileName();
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    const QString& path = settingsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QFile::remove(path);
    if (!file.open(QIODevice::WriteOnly)) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    using namespace Settings;
    for (const Key* key :
         {&BrightMode, &ButtonNames, &HidePersonalInfo, &ShowMagnifier, &CountUsage})
        check(boolean(*key) == true || boolean(*key) == false);
    for (const Key* key :
         {&UploadLifetime, &UpdateMode, &LastCountedDay, &InstallId, &AiChatModel, &AiEditModel,
          &AiVideoModel, &AiChatProvider, &AiChatServer, &AiChatServerModel})
        (void)string(*key);
    (void)stringList(Keywords);
    (void)integer(AiVideoDuration);
    const int seconds = videoSeconds();
    check(seconds == 5 || seconds == 10);
    check(!aiChatModel().isEmpty());
    check(!aiEditModel().id.isEmpty() && !aiVideoModel().id.isEmpty());
    (void)updateMode();
    (void)chatProvider();
    check(Upload::decodeList(Settings::data(Uploads), QDateTime::currentDateTimeUtc()).size() <=
          Upload::maxRecent);
    return 0;
}
