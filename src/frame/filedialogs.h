#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The native file dialogs wait for the user's answer, so they sit behind this seam: the program
// gets the real dialogs, tests install a handler that answers for the user.
class FileDialogs
{
public:
    using OpenFilesHandler = std::function<QStringList(const QString& caption, const QString& dir, const QString& filter)>;
    using SaveFileHandler = std::function<QString(const QString& caption, const QString& dir, const QString& filter)>;
    using OpenFileHandler = SaveFileHandler;
    using FolderHandler = std::function<QString(const QString& caption, const QString& dir)>;
    // Called once with the chosen folder, or an empty path when the user cancelled.
    using FolderAnswer = std::function<void(const QString& folder)>;
    using FolderRequestHandler
        = std::function<void(const QString& caption, const QString& dir, const FolderAnswer& answer)>;

    // Multiple selection; an empty list when cancelled.
    static QStringList getOpenFileNames(const QString& caption, const QString& dir, const QString& filter);
    // An empty path when cancelled.
    static QString getSaveFileName(const QString& caption, const QString& dir, const QString& filter);
    // One existing file; an empty path when cancelled.
    static QString getOpenFileName(const QString& caption, const QString& dir, const QString& filter);
    // An existing folder, opened in dir; an empty path when cancelled.
    static QString getExistingDirectory(const QString& caption, const QString& dir);
    // The same folder dialog, opened in dir without waiting for it: answer is called once it
    // closes, so nothing runs inside a call that is waiting for the user. What the dialog shows
    // as chosen when the user accepts (the folder typed or selected, else the one it shows) is
    // the answer.
    static void chooseExistingDirectory(const QString& caption, const QString& dir, const FolderAnswer& answer);

    // An empty handler restores the native dialog.
    static void setOpenFilesHandler(OpenFilesHandler handler);
    static void setSaveFileHandler(SaveFileHandler handler);
    static void setOpenFileHandler(OpenFileHandler handler);
    static void setFolderHandler(FolderHandler handler);
    static void setFolderRequestHandler(FolderRequestHandler handler);
};
