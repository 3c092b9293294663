/*
 * Turns a QML image request into a picture made on a pool thread and kept in a bounded cache. The
 * response object starts a job, which looks in the cache, decodes on a miss, stores the picture
 * and signals it back; the response then reports that it is finished. The two share an atomic
 * cancel flag, and the jobs share one mutex-guarded cache.
 */
#include "thumbnailprovider.h"

#include "thumbnailmaker.h"

#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QUrl>

#include <algorithm>
#include <atomic>

// Pictures by path, size and the file's state: a file saved again under the same name is read
// again. The cost of an entry is its bytes.
class ThumbnailCache
{
public:
    ThumbnailCache()
        : m_images(ThumbnailProvider::kCacheBytes)
    {
    }

    bool find(const QString& key, QImage* image)
    {
        QMutexLocker lock(&m_mutex);
        // Copied under the lock, since a later insert may delete the cached object.
        if (const QImage* found = m_images.object(key)) {
            *image = *found;
            return true;
        }
        return false;
    }

    void insert(const QString& key, const QImage& image)
    {
        QMutexLocker lock(&m_mutex);
        // A null image has no bytes but still costs 1, so such entries count towards the limit.
        const qsizetype bytes = std::max<qsizetype>(image.sizeInBytes(), 1);
        // A 2048 by 2048 picture at 4 bytes a pixel is 16777216 bytes, exactly the limit: it is
        // kept and evicts the rest.
        if (bytes <= m_images.maxCost())
            m_images.insert(key, new QImage(image), bytes);
    }

    qsizetype bytes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_images.totalCost();
    }

private:
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_images;
};

namespace {

QString cacheKey(const QString& path, int side)
{
    const QFileInfo info(path);
    return QStringLiteral("%1\n%2\n%3\n%4")
        .arg(path)
        .arg(side)
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

// The Qt Quick pattern for pool work: the runnable signals its response, a connection that
// ends when the response is destroyed first.
class ThumbnailJob : public QObject, public QRunnable
{
    Q_OBJECT

public:
    ThumbnailJob(QString path, int side, std::shared_ptr<ThumbnailCache> cache,
                 std::shared_ptr<std::atomic_bool> cancelled)
        : m_path(std::move(path))
        , m_side(side)
        , m_cache(std::move(cache))
        , m_cancelled(std::move(cancelled))
    {
    }

    void run() override
    {
        QImage image;
        if (!m_cancelled->load()) {
            // Taken before the decode: if the file is rewritten meanwhile, the next request gets a
            // new key.
            const QString key = cacheKey(m_path, m_side);
            if (!m_cache->find(key, &image)) {
                image = ThumbnailMaker::make(m_path, m_side);
                m_cache->insert(key, image);
            }
        }
        // Sent after a cancel too, with a null image: the engine waits for finished() before it
        // disposes of the response.
        emit done(image);
    }

signals:
    void done(const QImage& image);

private:
    QString m_path;
    int m_side;
    std::shared_ptr<ThumbnailCache> m_cache;
    std::shared_ptr<std::atomic_bool> m_cancelled;
};

class ThumbnailResponse : public QQuickImageResponse
{
    Q_OBJECT

public:
    ThumbnailResponse(const QString& path, int side, const std::shared_ptr<ThumbnailCache>& cache, QThreadPool* pool)
    {
        auto* job = new ThumbnailJob(path, side, cache, m_cancelled);
        // Connected before the start, or a quick job could signal to nobody. Emitted on a pool
        // thread, it queues take() to the response's thread.
        connect(job, &ThumbnailJob::done, this, &ThumbnailResponse::take);
        pool->start(job);
    }

    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    // Spares only a job that has not yet read the flag; a decode under way completes and is
    // cached.
    void cancel() override { m_cancelled->store(true); }

private:
    void take(const QImage& image)
    {
        m_image = image;
        emit finished();
    }

    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
    QImage m_image;
};

} // namespace

ThumbnailProvider::ThumbnailProvider()
    : m_cache(std::make_shared<ThumbnailCache>())
{
    // Two at a time: each decode holds its file's reduced picture, and the interface keeps
    // the other cores.
    m_pool.setMaxThreadCount(2);
}

ThumbnailProvider::~ThumbnailProvider()
{
    // Drops the queued jobs, so that the wait is only for those running.
    m_pool.clear();
    m_pool.waitForDone();
}

QQuickImageResponse* ThumbnailProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    const QString path = QUrl::fromPercentEncoding(id.toUtf8());
    const int asked = std::max(requestedSize.width(), requestedSize.height());
    // 96x64 gives 96, 4000x3000 gives 2048, and an unset size (0 or -1) gives 128.
    const int side = asked > 0 ? std::min(asked, ThumbnailMaker::kLargestSide) : kDefaultSide;
    return new ThumbnailResponse(path, side, m_cache, &m_pool);
}

qsizetype ThumbnailProvider::cachedBytes() const
{
    return m_cache->bytes();
}

#include "thumbnailprovider.moc"
