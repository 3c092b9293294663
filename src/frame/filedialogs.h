#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The native file dialogs block until the user answers, so they sit behind this seam:
// the program gets the real dialogs, tests install a handler that answers for the user.
class FileDialogs
{
public:
    using OpenFilesHandler = std::function<QStringList(const QString& caption, const QString& dir, const QString& filter)>;
    using SaveFileHandler = std::function<QString(const QString& caption, const QString& dir, const QString& filter)>;
    using OpenFileHandler = SaveFileHandler;
    using FolderHandler = std::function<QString(const QString& caption, const QString& dir)>;

    // Multiple selection; an empty list when cancelled.
    static QStringList getOpenFileNames(const QString& caption, const QString& dir, const QString& filter);
    // An empty path when cancelled.
    static QString getSaveFileName(const QString& caption, const QString& dir, const QString& filter);
    // One existing file; an empty path when cancelled.
    static QString getOpenFileName(const QString& caption, const QString& dir, const QString& filter);
    // An existing folder, opened in dir; an empty path when cancelled.
    static QString getExistingDirectory(const QString& caption, const QString& dir);

    // An empty handler restores the native dialog.
    static void setOpenFilesHandler(OpenFilesHandler handler);
    static void setSaveFileHandler(SaveFileHandler handler);
    static void setOpenFileHandler(OpenFileHandler handler);
    static void setFolderHandler(FolderHandler handler);
};
