#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>

// Real JPEG photos for the thumbnail tests and benchmarks: a grey picture with a red top-left
// corner, so that the corner's place tells how the picture was turned, optionally carrying an
// EXIF orientation. Inline and Qt Gui: only tests of the desktop library include it.
namespace TestPhotos {

inline const QColor kCornerColor(220, 20, 20);
inline const QColor kFieldColor(90, 110, 140);

// The APP1 segment of an Exif block whose one tag is the orientation (1 as stored, 3 upside
// down, 6 to be turned clockwise, 8 anticlockwise), big-endian TIFF.
inline QByteArray exifOrientationSegment(int orientation)
{
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8); // byte order, 42, first directory at 8
    tiff += QByteArray("\x00\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, count 1
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next directory
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(body.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    return segment + body;
}

// The picture the photos are made of, as stored.
inline QImage picture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kFieldColor);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 4, size.height() / 4, kCornerColor);
    return image;
}

// image as a JPEG with the orientation tag (none for 0) right after the start of image,
// padded after its end to at least minimumBytes (readers stop at the end marker), so that it
// is long enough to be encrypted whole.
inline QByteArray encode(const QImage& image, int orientation = 0, qsizetype minimumBytes = 0, int quality = 90)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", quality))
        return {};
    if (orientation > 0)
        data.insert(2, exifOrientationSegment(orientation));
    if (data.size() < minimumBytes)
        data.append(QByteArray(minimumBytes - data.size(), '\0'));
    return data;
}

// picture(size) as encode() makes it.
inline QByteArray jpeg(const QSize& size, int orientation = 0, qsizetype minimumBytes = 0, int quality = 90)
{
    return encode(picture(size), orientation, minimumBytes, quality);
}

// Where the red corner of a picture shows, as a quadrant: 0 top left, 1 top right, 2 bottom
// left, 3 bottom right; -1 when no quadrant's corner is red.
inline int redCorner(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    const QPoint probes[] = { { w / 16, h / 16 }, { w - 1 - w / 16, h / 16 }, { w / 16, h - 1 - h / 16 },
                              { w - 1 - w / 16, h - 1 - h / 16 } };
    for (int i = 0; i < 4; ++i) {
        const QColor c = image.pixelColor(probes[i]);
        if (c.red() > 160 && c.green() < 90 && c.blue() < 90)
            return i;
    }
    return -1;
}

} // namespace TestPhotos
