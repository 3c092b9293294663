#pragma once

#include <QLockFile>
#include <QString>

namespace Platform {

// A lock file in the form Qt's own lock files have, so that it excludes Qt's settings writer and
// other running copies of the program as well. A lock whose holder is gone (killed, or its
// process number now used by another program or in another process namespace) is told from a
// live one at once: a live holder keeps the system's lock on the file (flock), which the system
// lets go of when the holder ends.
class FileLock
{
public:
    enum class Result { Locked, Busy, Failed };

    // Older than this, a lock counts as left behind even where the system's lock cannot be
    // asked; no wait is longer.
    static constexpr int kStaleAgeMs = 10000;

    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits up to waitMs (at most kStaleAgeMs) while a live holder has it.
    Result lock(int waitMs);
    // After Busy: who holds it, as "process 1234 (vaultrix-cli)"; empty when that cannot be read.
    QString holder() const;
    // After Failed: why the lock file cannot be made.
    QString error() const;

private:
    bool removeLeftLock();

    QString m_path;
    QLockFile m_lock;
};

} // namespace Platform
