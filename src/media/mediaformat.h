#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

class QFile;

// The encrypted media file: its layout and its key slots.
//
// Layout: [51200-byte AES-256-CBC head][plain body][three 518-byte key slots]
// Slot: [RSA-OAEP content key, 256][RSA-OAEP content IV, 256][key identifier, 6]
namespace Media {

// The outcome of one file; the desktop controller publishes the same values to its views.
enum class ResultCode {
    success = 0,
    fileFormatError = 1,
    KeyError = 2,
    FileSaveError = 3,
};

// The code's name as the command line prints it: "success", "KeyError", ...
QString resultCodeName(ResultCode code);

inline constexpr qint64 kHeadSize = 51200;
inline constexpr qint64 kWrappedSize = 256;
inline constexpr qint64 kIdentifierSize = 6;
inline constexpr qint64 kSlotSize = 2 * kWrappedSize + kIdentifierSize;
inline constexpr int kSlotCount = 3;
inline constexpr qint64 kTrailerSize = kSlotCount * kSlotSize;
// Anything shorter has no head and trailer to read.
inline constexpr qint64 kMinimumFileSize = kHeadSize + kTrailerSize;
inline constexpr int kContentKeySize = 32;
inline constexpr int kContentIvSize = 16;

struct KeySlot
{
    QByteArray encryptedKey;
    QByteArray encryptedIv;
    int slotIndex = -1;
};

// First slot whose identifier equals the given one; slotIndex -1 when none does.
KeySlot findKeySlot(const QByteArray& trailer, const QByteArray& identifier);
// The 6 identifier bytes of slot number slot (fewer when the trailer ends earlier).
QByteArray slotIdentifier(const QByteArray& trailer, int slot);

// length bytes at offset of an open file; empty when fewer can be read.
QByteArray readAt(QFile& file, qint64 offset, qint64 length);
// The key slots of a regular file long enough for head and slots; empty otherwise, unlogged.
QByteArray readTrailer(const QString& inputPath);
// The identifiers of the three slots, slot 0 first; nothing when the file cannot be read or is
// too short to hold a head and a trailer.
std::optional<std::array<QByteArray, kSlotCount>> readSlotIdentifiers(const QString& inputPath);

} // namespace Media
