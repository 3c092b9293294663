#include "frame/screentoolscontroller.h"

#include <QCursor>
#include <QFontDatabase>
#include <QInputDevice>

ScreenToolsController::ScreenToolsController(QQuickItem* parent)
    : QQuickItem(parent)
{
}

int ScreenToolsController::mouseX() const
{
    return QCursor::pos().x();
}

int ScreenToolsController::mouseY() const
{
    return QCursor::pos().y();
}

bool ScreenToolsController::isMacOS() const
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isLinux() const
{
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isWindows() const
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::hasTouch() const
{
    // Any registered input device counts, mouse and keyboard included.
    return !QInputDevice::devices().isEmpty();
}

QString ScreenToolsController::fixedFontFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString ScreenToolsController::normalFontFamily() const
{
    // The family of the font carried in the resources.
    return QStringLiteral("Noto Sans CJK JP");
}

QString ScreenToolsController::boldFontFamily() const
{
    // Not carried; text asking for it gets the platform's substitute.
    return QStringLiteral("Noto Sans JP");
}
