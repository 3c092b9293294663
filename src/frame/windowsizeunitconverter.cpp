#include "frame/windowsizeunitconverter.h"

WindowSizeUnitConverter::WindowSizeUnitConverter(QObject* parent)
    : QObject(parent)
{
}

double WindowSizeUnitConverter::convertToPx(double dp)
{
    // TODO(screen tools): the effective dots-per-inch rule.
    return dp;
}
