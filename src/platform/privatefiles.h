#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

// Files that only their owner may read: the key pair store, its folder and key back-ups. On
// Windows the user's profile folders are private to the user already, so these only create.
namespace Platform {

// Mode 0600 for a file by its path, or for an open file (before its data is written).
bool makeOwnerOnly(const QString& path);
bool makeOwnerOnly(QFileDevice& file);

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
