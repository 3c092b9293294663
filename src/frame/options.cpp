#include "frame/options.h"

Options::Options(QObject* parent)
    : QObject(parent)
{
}

float Options::devicePixelRatio() const
{
    return 0.0f;
}

float Options::devicePixelDensity() const
{
    return 0.0f;
}
