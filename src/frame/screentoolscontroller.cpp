#include "frame/screentoolscontroller.h"

ScreenToolsController::ScreenToolsController(QQuickItem* parent)
    : QQuickItem(parent)
{
}
