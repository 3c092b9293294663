#pragma once

#include <QObject>

// Density-independent units to pixels.
class WindowSizeUnitConverter : public QObject
{
    Q_OBJECT

public:
    explicit WindowSizeUnitConverter(QObject* parent = nullptr);

    Q_INVOKABLE double convertToPx(double dp);
};
