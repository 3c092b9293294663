#pragma once

#include <QByteArray>
#include <QString>

// Files the user names on a command line or in a file dialog: back-ups and public keys written
// out, key files read in. Whatever else a path may name (a FIFO, a device, a folder) is never
// written over and never read, so that nothing waits on it and no system file is replaced.
namespace Platform {

// What a path names now, symbolic links followed.
enum class PathKind { Missing, RegularFile, DanglingLink, Other };
PathKind pathKind(const QString& path);

enum class UserFileWrite { Written, Exists, Failed };

// Writes data to path in one step: a new file beside it, written and flushed, then renamed into
// place and its folder flushed. An existing path is replaced only when replace is true (Exists
// otherwise, and it stays as it was). ownerOnly: mode 0600 (on Windows an access list for the
// user alone) before the first byte goes in; where the file system cannot keep a file from other
// users (FAT and exFAT have neither), the file is written all the same and readableByOthers is
// set. Failed with error set; nothing is then left behind.
UserFileWrite writeUserFile(const QString& path, const QByteArray& data, bool ownerOnly, bool replace,
                            bool* readableByOthers, QString* error);

// The first limit + 1 bytes of a regular file (a longer one shows as longer than limit). False with
// error set for anything else, without waiting on it: a FIFO without a writer, a device, a folder.
bool readRegularFile(const QString& path, qint64 limit, QByteArray* bytes, QString* error);

} // namespace Platform
