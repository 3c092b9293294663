#include "thumbnailmaker.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor kIconColor(0x8a, 0x8f, 0x98);

void drawPhoto(QPainter& painter, const QRectF& box)
{
    const qreal w = box.width();
    painter.drawRoundedRect(box, w * 0.08, w * 0.08);
    // A mountain and a sun.
    QPainterPath mountain;
    mountain.moveTo(box.left() + w * 0.1, box.bottom() - w * 0.1);
    mountain.lineTo(box.left() + w * 0.4, box.top() + w * 0.3);
    mountain.lineTo(box.left() + w * 0.6, box.top() + w * 0.5);
    mountain.lineTo(box.left() + w * 0.72, box.top() + w * 0.4);
    mountain.lineTo(box.right() - w * 0.1, box.bottom() - w * 0.1);
    mountain.closeSubpath();
    painter.fillPath(mountain, Qt::white);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(box.right() - w * 0.25, box.top() + w * 0.22), w * 0.08, w * 0.08);
}

void drawFilm(QPainter& painter, const QRectF& box)
{
    const qreal w = box.width();
    painter.drawRoundedRect(box, w * 0.08, w * 0.08);
    // Sprocket holes along both edges and a play mark in the middle.
    painter.setBrush(Qt::white);
    for (int i = 0; i < 4; ++i) {
        const qreal y = box.top() + w * (0.1 + 0.22 * i);
        painter.drawRect(QRectF(box.left() + w * 0.06, y, w * 0.1, w * 0.12));
        painter.drawRect(QRectF(box.right() - w * 0.16, y, w * 0.1, w * 0.12));
    }
    QPainterPath play;
    play.moveTo(box.left() + w * 0.38, box.top() + w * 0.3);
    play.lineTo(box.left() + w * 0.68, box.top() + w * 0.5);
    play.lineTo(box.left() + w * 0.38, box.top() + w * 0.7);
    play.closeSubpath();
    painter.fillPath(play, Qt::white);
}

// The saved file as the image reader reads it, noting when the reader asks for more than the
// file holds: a JPEG cut short still decodes, its missing part filled with grey, and is no
// picture of the photo.
class EndWatchingFile : public QIODevice
{
public:
    explicit EndWatchingFile(const QString& path)
        : m_file(path)
    {
    }

    bool open()
    {
        return m_file.open(QIODevice::ReadOnly) && QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool readPastEnd() const { return m_readPastEnd; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }

    bool seek(qint64 position) override
    {
        return QIODevice::seek(position) && m_file.seek(position);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 got = m_file.read(data, maxSize);
        if (got == 0 && maxSize > 0)
            m_readPastEnd = true;
        return got;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    bool m_readPastEnd = false;
};

} // namespace

QImage ThumbnailMaker::icon(Icon icon, int side)
{
    side = std::clamp(side, 1, kLargestSide);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kIconColor);
    const QRectF box(0, 0, side, side);
    if (icon == Icon::Film)
        drawFilm(painter, box);
    else
        drawPhoto(painter, box);
    return image;
}

bool ThumbnailMaker::isVideo(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("MOV"), Qt::CaseInsensitive) == 0;
}

QImage ThumbnailMaker::make(const QString& path, int side)
{
    side = std::clamp(side, 1, kLargestSide);
    if (isVideo(path))
        return icon(Icon::Film, side);
    EndWatchingFile file(path);
    if (!file.open())
        return icon(Icon::Photo, side);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // The scale applies to the picture as stored, before it is turned: a bound on both sides
    // holds either way.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return icon(Icon::Photo, side);
    if (reader.format() != "jpeg" && qint64(stored.width()) * stored.height() > kLargestWholeDecode)
        return icon(Icon::Photo, side);
    if (stored.width() > side || stored.height() > side)
        reader.setScaledSize(stored.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull() || file.readPastEnd())
        return icon(Icon::Photo, side);
    return image;
}
