#pragma once

#include <QImage>
#include <QString>

// The small picture of a decrypted file shown in the result list and its preview, read from the
// saved file. A JPEG is decoded at a reduced scale (a 40-megapixel photo never whole in memory)
// and turned the way its EXIF orientation says; what no image reader opens, a video or a file
// that is damaged, gets a drawn icon instead. Safe on any thread.
class ThumbnailMaker
{
public:
    enum class Icon { Photo, Film };

    // Fitted into a square of side pixels (never larger than the picture itself); the icon of
    // what the file is when it cannot be read as a picture. side is at most kLargestSide.
    static QImage make(const QString& path, int side);
    // The icon alone, square, side pixels.
    static QImage icon(Icon icon, int side);
    // Whether the file is a video, told by its name as the decryption names its outputs.
    static bool isVideo(const QString& path);

    // The preview's bound: larger requests are made at this size.
    static constexpr int kLargestSide = 2048;
    // Only a JPEG is decoded at a reduced scale; a picture of another format (a raw photo's
    // preview) is read whole, so one larger than this many pixels (32 MiB decoded) gets the icon.
    static constexpr qint64 kLargestWholeDecode = 8 * 1024 * 1024;
};
