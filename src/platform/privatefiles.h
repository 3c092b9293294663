#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFileDevice;

// Files that only their owner may read: the key pair store, its folder, key back-ups and copies
// of a damaged store. On Windows a file gets an access list that grants the user alone and
// inherits nothing from its folder; folders there are only made (the profile's are private).
namespace Platform {

// Mode 0600 (on Windows that access list) for a file by its path, or for an open file (before
// its data is written).
bool makeOwnerOnly(const QString& path);
bool makeOwnerOnly(QFileDevice& file);
#ifdef Q_OS_WIN
// Security attributes (SECURITY_ATTRIBUTES*) that give a file made with them that access list
// from its creation; null when the user's identity cannot be had.
class OwnerOnlySecurity
{
public:
    OwnerOnlySecurity();
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    void* attributes() const;

private:
    struct Data;
    std::unique_ptr<Data> m_data;
    bool m_ready = false;
};
#endif

// Creates the folder and its parents when missing; the folder itself then gets mode 0700.
bool makePrivateFolder(const QString& path);

// Writes the open file's data through to the disk before it is renamed into place.
bool syncToDisk(QFileDevice& file);

// Makes the names in the folder durable: a file renamed into it stays renamed after a power cut.
// False with error set when the system reports a failure.
bool flushFolder(const QString& path, QString* error);

// A regular file (not a link, folder or device) that belongs to the user running the program.
bool isOwnRegularFile(const QString& path);

} // namespace Platform
