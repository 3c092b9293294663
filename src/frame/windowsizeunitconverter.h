#pragma once

#include <QObject>

// Density-independent units to pixels.
class WindowSizeUnitConverter : public QObject
{
    Q_OBJECT

public:
    // What the effective dots per inch are computed from.
    struct ScreenMetrics
    {
        qreal logicalDotsPerInch = 0;
        qreal devicePixelRatio = 0;
    };
    using ScreenMetricsSource = ScreenMetrics (*)();

    explicit WindowSizeUnitConverter(QObject* parent = nullptr);

    Q_INVOKABLE double convertToPx(double dp);

    // The rule on its own, for any screen.
    static int effectiveDotsPerInch(const ScreenMetrics& metrics);
    // The primary screen's logical dots per inch and the highest ratio of all screens.
    static ScreenMetrics applicationScreenMetrics();

    // Tests only: where the metrics come from; forgets the value fixed by an earlier call.
    static void setScreenMetricsSourceForTesting(ScreenMetricsSource source);

private:
    static int processDotsPerInch();
};
