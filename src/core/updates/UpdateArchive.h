#pragma once

#include "core/base/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The zip archive a release ships in, with Kelvane.app/ at its top. Unpacking trusts nothing in
// the archive: every entry must land inside the target folder, links must stay inside it, and
// the whole is bounded in size, count and depth.
namespace UpdateArchive {

struct Limits {
    qint64 totalBytes = qint64(1) << 30;  // of all files' contents together
    int entries = 100'000;
    int pathBytes = 1024;
    int depth = 32;
};

// The entry path as a clean relative path ("a/b/c"), or nothing when it may not be written:
// empty, absolute, climbing with "..", not UTF-8, or past the limits. "." and empty parts are dropped; a path
// that is nothing but those names the folder itself and comes back empty.
std::optional<QByteArray> safePath(const QByteArray& path, const Limits& limits = {});
// Whether a symbolic link at the clean path `link` with this target stays inside the folder: a
// relative target with no ".." part (which a link inside could turn into a way out).
bool safeLinkTarget(const QByteArray& target);

// Unpacks the zip at `archive` into the folder `into`, which must not exist yet. Regular files,
// folders and links that stay inside are written; permissions keep only the owner's, group's
// and others' read and execute bits and the owner's write bit. On any refusal nothing is left:
// the folder is removed again. The failure's message says which entry and why.
Status unpack(const QString& archive, const QString& into, const Limits& limits = {});

// Writes a zip of `folder` whose top level is the folder's own name, keeping permissions and
// links (for the release tool and the tests).
Status zip(const QString& folder, const QString& archive);

}  // namespace UpdateArchive
