#pragma once

#include <QObject>

// Sizing overrides for QML; 0 means "use what the screen reports".
class Options : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float devicePixelRatio READ devicePixelRatio NOTIFY devicePixelRatioChanged)
    Q_PROPERTY(float devicePixelDensity READ devicePixelDensity NOTIFY devicePixelDensityChanged)

public:
    explicit Options(QObject* parent);

    virtual float devicePixelRatio() const;
    virtual float devicePixelDensity() const;

signals:
    void devicePixelRatioChanged();
    void devicePixelDensityChanged();
};
