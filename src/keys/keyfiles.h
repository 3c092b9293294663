#pragma once

#include <QByteArray>
#include <QString>

// A pair's back-up or public key written to a file the user named, by the command line or a save
// dialog. Such a path may name anything: the store itself, a device, a file the user still needs.
namespace Keys {

enum class KeyFileOutcome {
    Written,
    Exists,          // a regular file is there and replacing was not asked for
    NotARegularFile, // a FIFO, a device, a folder or a link to nothing: never written over
    InStoreFolder,   // the store, its lock and its damaged copies live there
    NotWritten,      // error says why; an existing file stays as it was
};

struct KeyFileResult
{
    KeyFileOutcome outcome = KeyFileOutcome::NotWritten;
    // Written where other users may read it (FAT, exFAT): the medium has no file modes.
    bool readableByOthers = false;
    QString error;
};

// Writes data to path in one step (a symbolic link to a file writes that file). Never in or below
// storeFolder, never over anything but a regular file, over one only when replace is true.
// ownerOnly: mode 0600 from before the first byte, where the medium allows it.
KeyFileResult writeKeyFile(const QString& path, const QByteArray& data, bool ownerOnly, bool replace, const QString& storeFolder);

} // namespace Keys
