#include "frame/desktopservices.h"

#include <QDesktopServices>

namespace {
DesktopServices::OpenUrlHandler& openUrlHandler()
{
    static DesktopServices::OpenUrlHandler handler;
    return handler;
}
} // namespace

bool DesktopServices::openUrl(const QUrl& url)
{
    if (openUrlHandler())
        return openUrlHandler()(url);
    return QDesktopServices::openUrl(url);
}

void DesktopServices::setOpenUrlHandler(OpenUrlHandler handler)
{
    openUrlHandler() = std::move(handler);
}
