#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// Small named values kept with a file by its file system (extended attributes; alternate data
// streams on Windows), where the file system keeps any: FAT and exFAT keep none.
namespace Platform {

enum class Attribute {
    Found,       // read, or written
    Missing,     // the file has none of that name
    Unsupported, // its file system keeps no such values
    Failed,
};

// The value of the attribute name (letters, digits, "." and "-") of the file at path, of a
// symbolic link itself rather than what it points to.
Attribute readAttribute(const QString& path, const QString& name, QByteArray* value);
// Gives the open file the attribute name with value.
Attribute writeAttribute(QFile& file, const QString& name, const QByteArray& value);

namespace Testing {
// Whether a volume keeps streams is asked of the volume. An emulator that says no of every
// volume (Wine, of NTFS too) makes tests tell the writer and reader that the volume under test
// does keep them; nothing else calls this.
void assumeVolumesKeepStreams(bool assume);
} // namespace Testing

} // namespace Platform
