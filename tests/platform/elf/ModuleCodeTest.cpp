#include "platform/elf/ModuleCode.h"

#include <QFile>
#include <QString>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

// The mappings of this process from a file whose name holds `part`, with the given permissions:
// their ranges, and their resident kilobytes.
struct Mappings {
    QList<std::pair<quintptr, quintptr>> ranges;
    qint64 residentKb = 0;
};

Mappings mappings(const QByteArray& part, const QByteArray& permissions) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    Mappings found;
    if (!smaps.open(QIODevice::ReadOnly)) return found;
    bool counting = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.value(0).contains('-') && !fields.value(0).endsWith(':')) {
            counting = fields.size() == 6 && fields[5].contains(part) && fields[1] == permissions;
            const QList<QByteArray> range = fields[0].split('-');
            if (counting)
                found.ranges.append({quintptr(range[0].toULongLong(nullptr, 16)),
                                     quintptr(range[1].toULongLong(nullptr, 16))});
        } else if (counting && fields.value(0) == "Rss:") {
            found.residentKb += fields.value(1).toLongLong();
        }
    }
    return found;
}

}  // namespace

// A library opened after the list was taken is the module's. Its code leaves the process's
// resident memory, its data stays, and it runs as before.
TEST(ModuleCode, ALibraryOpenedLaterGivesBackItsCodeAndRunsAgain) {
    const auto before = ModuleCode::loadedObjects();
    ASSERT_FALSE(before.empty());
    void* library = dlopen("liblept.so.5", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    ModuleCode code;
    code.remember(before);
    std::string file;
    for (const std::string& name : code.objects()) {
        EXPECT_FALSE(before.count(name)) << name;
        if (name.find("liblept.so") != std::string::npos) file = name;
    }
    ASSERT_FALSE(file.empty());

    using Create = void* (*)(int, int, int);
    using Destroy = void (*)(void**);
    using Count = int (*)(void*, int*);
    const auto create = reinterpret_cast<Create>(dlsym(library, "pixCreate"));
    const auto destroy = reinterpret_cast<Destroy>(dlsym(library, "pixDestroy"));
    const auto countPixels = reinterpret_cast<Count>(dlsym(library, "pixCountPixels"));
    ASSERT_TRUE(create && destroy && countPixels);
    const auto run = [&] {
        void* pix = create(64, 32, 1);
        int count = -1;
        const int failed = pix ? countPixels(pix, &count) : 1;
        destroy(&pix);
        return failed == 0 ? count : -1;
    };
    ASSERT_EQ(run(), 0);
    // Every page of the code read once, as a long run would have.
    for (const auto& [begin, end] : mappings("liblept.so", "r-xp").ranges) {
        for (quintptr page = begin; page < end; page += 4096)
            (void)*reinterpret_cast<const volatile unsigned char*>(page);
    }
    const qint64 codeBefore = mappings("liblept.so", "r-xp").residentKb;
    const qint64 dataBefore = mappings("liblept.so", "rw-p").residentKb;
    ASSERT_GT(codeBefore, 500);

    EXPECT_GT(code.giveBackPages(), size_t(codeBefore) * 1024 / 2);
    EXPECT_LT(mappings("liblept.so", "r-xp").residentKb, codeBefore / 10);
    EXPECT_EQ(mappings("liblept.so", "rw-p").residentKb, dataBefore);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(ModuleCode().giveBackPages(), 0u) << "nothing remembered, nothing given back";
}
