#include "frame/filedialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QWindow>

namespace {
FileDialogs::OpenFilesHandler& openFilesHandler()
{
    static FileDialogs::OpenFilesHandler handler;
    return handler;
}

FileDialogs::SaveFileHandler& saveFileHandler()
{
    static FileDialogs::SaveFileHandler handler;
    return handler;
}

FileDialogs::OpenFileHandler& openFileHandler()
{
    static FileDialogs::OpenFileHandler handler;
    return handler;
}

FileDialogs::FolderHandler& folderHandler()
{
    static FileDialogs::FolderHandler handler;
    return handler;
}

FileDialogs::FolderRequestHandler& folderRequestHandler()
{
    static FileDialogs::FolderRequestHandler handler;
    return handler;
}
} // namespace

QStringList FileDialogs::getOpenFileNames(const QString& caption, const QString& dir, const QString& filter)
{
    if (openFilesHandler())
        return openFilesHandler()(caption, dir, filter);
    return QFileDialog::getOpenFileNames(nullptr, caption, dir, filter);
}

QString FileDialogs::getSaveFileName(const QString& caption, const QString& dir, const QString& filter)
{
    if (saveFileHandler())
        return saveFileHandler()(caption, dir, filter);
    return QFileDialog::getSaveFileName(nullptr, caption, dir, filter);
}

QString FileDialogs::getOpenFileName(const QString& caption, const QString& dir, const QString& filter)
{
    if (openFileHandler())
        return openFileHandler()(caption, dir, filter);
    return QFileDialog::getOpenFileName(nullptr, caption, dir, filter);
}

QString FileDialogs::getExistingDirectory(const QString& caption, const QString& dir)
{
    if (folderHandler())
        return folderHandler()(caption, dir);
    return QFileDialog::getExistingDirectory(nullptr, caption, dir);
}

void FileDialogs::chooseExistingDirectory(const QString& caption, const QString& dir, const FolderAnswer& answer)
{
    if (folderRequestHandler()) {
        folderRequestHandler()(caption, dir, answer);
        return;
    }
    // What getExistingDirectory opens, but shown rather than run in a loop of its own.
    auto* dialog = new QFileDialog(nullptr, caption, dir);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Kept above the window it was asked for from.
    if (QWindow* parent = QGuiApplication::focusWindow()) {
        dialog->winId();
        dialog->windowHandle()->setTransientParent(parent);
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList chosen = dialog->selectedFiles();
        answer(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.constFirst() : QString());
    });
    dialog->show();
}

void FileDialogs::setOpenFilesHandler(OpenFilesHandler handler)
{
    openFilesHandler() = std::move(handler);
}

void FileDialogs::setSaveFileHandler(SaveFileHandler handler)
{
    saveFileHandler() = std::move(handler);
}

void FileDialogs::setOpenFileHandler(OpenFileHandler handler)
{
    openFileHandler() = std::move(handler);
}

void FileDialogs::setFolderHandler(FolderHandler handler)
{
    folderHandler() = std::move(handler);
}

void FileDialogs::setFolderRequestHandler(FolderRequestHandler handler)
{
    folderRequestHandler() = std::move(handler);
}
