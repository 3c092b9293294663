#pragma once

#include <QString>

#include <memory>

class QObject;
class QWindow;

// Tells the user of something while they work in another window: a desktop notification on
// Linux (the freedesktop notification service on the session bus, else the system tray's
// message), a flash of the window's taskbar button on Windows. Never waits for the desktop.
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    // summary is one line, body what follows it; window is the program's window it is about.
    virtual void notify(QWindow* window, const QString& summary, const QString& body) = 0;

    // The system's own, living as long as parent.
    static std::unique_ptr<DesktopNotifier> forSystem(QObject* parent);
};
