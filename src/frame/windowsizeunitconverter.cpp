#include "frame/windowsizeunitconverter.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>

#include <atomic>

namespace {

std::atomic<int> s_dotsPerInch { 0 };
QMutex s_dotsPerInchMutex;
WindowSizeUnitConverter::ScreenMetricsSource s_metricsSource = &WindowSizeUnitConverter::applicationScreenMetrics;

} // namespace

WindowSizeUnitConverter::WindowSizeUnitConverter(QObject* parent)
    : QObject(parent)
{
}

double WindowSizeUnitConverter::convertToPx(double dp)
{
    return processDotsPerInch() * dp / 160.0;
}

int WindowSizeUnitConverter::effectiveDotsPerInch(const ScreenMetrics& metrics)
{
    // High-density screens get a fixed value so that the interface does not grow twice over.
    if (metrics.devicePixelRatio >= 2.0)
        return 244;
    return static_cast<int>(metrics.logicalDotsPerInch * metrics.devicePixelRatio * 3.0);
}

WindowSizeUnitConverter::ScreenMetrics WindowSizeUnitConverter::applicationScreenMetrics()
{
    ScreenMetrics metrics;
    metrics.devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    // Without a screen, the common desktop value keeps sizes usable instead of zero.
    metrics.logicalDotsPerInch = screen ? screen->logicalDotsPerInch() : 96.0;
    return metrics;
}

void WindowSizeUnitConverter::setScreenMetricsSourceForTesting(ScreenMetricsSource source)
{
    QMutexLocker locker(&s_dotsPerInchMutex);
    s_metricsSource = source ? source : &WindowSizeUnitConverter::applicationScreenMetrics;
    s_dotsPerInch.store(0);
}

int WindowSizeUnitConverter::processDotsPerInch()
{
    int value = s_dotsPerInch.load(std::memory_order_acquire);
    if (value != 0)
        return value;
    QMutexLocker locker(&s_dotsPerInchMutex);
    value = s_dotsPerInch.load(std::memory_order_relaxed);
    if (value == 0) {
        value = effectiveDotsPerInch(s_metricsSource());
        s_dotsPerInch.store(value, std::memory_order_release);
    }
    return value;
}
