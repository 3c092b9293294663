#pragma once

#include <QQuickAsyncImageProvider>
#include <QThreadPool>

#include <memory>

class ThumbnailCache;

// "image://thumbnails/<path>" for QML, the path percent-encoded (encodeURIComponent): the
// ThumbnailMaker's picture of a saved file, fitted into the Image's sourceSize, made on a pool
// thread of its own so that the list scrolls on while pictures come. Recent pictures are kept
// up to kCacheBytes, so that scrolling back shows them at once and a run of a thousand photos
// keeps memory bounded; a row scrolled away before its turn cancels its picture.
class ThumbnailProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr qsizetype kCacheBytes = 16 * 1024 * 1024;
    // When the Image gives no sourceSize.
    static constexpr int kDefaultSide = 128;
    static constexpr const char* kProviderId = "thumbnails";

    ThumbnailProvider();
    ~ThumbnailProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // What the cache holds now, for tests and the memory benchmark.
    qsizetype cachedBytes() const;

private:
    std::shared_ptr<ThumbnailCache> m_cache;
    QThreadPool m_pool;
};
