/*
 * Reads the key slots at the end of an encrypted media file and finds one by its identifier.
 * readTrailer takes the last kTrailerSize bytes through readAt, slotIdentifier cuts one slot's
 * identifier out of them, and findKeySlot and readSlotIdentifiers go through the slots with it. A
 * failed or short read comes back as an empty value, so callers test for emptiness.
 */
#include "media/mediaformat.h"

#include <QFile>
#include <QFileInfo>

namespace Media {

QString resultCodeName(ResultCode code)
{
    switch (code) {
    case ResultCode::success:
        return QStringLiteral("success");
    case ResultCode::fileFormatError:
        return QStringLiteral("fileFormatError");
    case ResultCode::KeyError:
        return QStringLiteral("KeyError");
    case ResultCode::FileSaveError:
        return QStringLiteral("FileSaveError");
    }
    return QString::number(int(code));
}

QByteArray slotIdentifier(const QByteArray& trailer, int slot)
{
    // Slot 2 starts at 1036 and its identifier at 1548, the last 6 of the trailer's 1554 bytes.
    return trailer.mid(qsizetype(kSlotSize) * slot + 2 * kWrappedSize, kIdentifierSize);
}

KeySlot findKeySlot(const QByteArray& trailer, const QByteArray& identifier)
{
    // An empty identifier would equal the empty slice that mid gives past the end of a short
    // trailer, and so match a slot without keys.
    if (identifier.isEmpty())
        return {};
    for (int i = 0; i < kSlotCount; ++i) {
        const qsizetype slot = qsizetype(kSlotSize) * i;
        if (slotIdentifier(trailer, i) == identifier)
            return { trailer.mid(slot, kWrappedSize), trailer.mid(slot + kWrappedSize, kWrappedSize), i };
    }
    return {};
}

QByteArray readAt(QFile& file, qint64 offset, qint64 length)
{
    if (!file.seek(offset))
        return {};
    QByteArray data = file.read(length);
    return data.size() == length ? data : QByteArray();
}

QByteArray readTrailer(const QString& inputPath)
{
    if (!QFileInfo(inputPath).isFile())
        return {};
    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly) || input.size() < kMinimumFileSize)
        return {};
    return readAt(input, input.size() - kTrailerSize, kTrailerSize);
}

std::optional<std::array<QByteArray, kSlotCount>> readSlotIdentifiers(const QString& inputPath)
{
    const QByteArray trailer = readTrailer(inputPath);
    if (trailer.isEmpty())
        return std::nullopt;
    std::array<QByteArray, kSlotCount> identifiers;
    for (int i = 0; i < kSlotCount; ++i)
        identifiers[size_t(i)] = slotIdentifier(trailer, i);
    return identifiers;
}

} // namespace Media
