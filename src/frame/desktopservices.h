#pragma once

#include <QUrl>

#include <functional>

// Handing a folder to the desktop's file manager goes through this seam: the program gets the
// platform's handler, tests install one that records what the user would have seen opened.
class DesktopServices
{
public:
    using OpenUrlHandler = std::function<bool(const QUrl& url)>;

    // Whether the desktop accepted the URL.
    static bool openUrl(const QUrl& url);
    // An empty handler restores the platform's.
    static void setOpenUrlHandler(OpenUrlHandler handler);
};
