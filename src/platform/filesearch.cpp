#include "platform/filesearch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Platform {

namespace {

#ifndef Q_OS_WIN
bool isEscapedByte(const QString& text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    return c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

// The real bytes of a path in the program's text.
QByteArray nativeOf(const QString& path)
{
    QByteArray bytes;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isEscapedByte(path, i))
            continue;
        bytes += QFile::encodeName(path.mid(runStart, i - runStart));
        bytes += char(path.at(i).unicode() - 0xDC00);
        runStart = i + 1;
    }
    return bytes + QFile::encodeName(path.mid(runStart));
}

// UTF-8 decoding that keeps every byte: one that starts no valid sequence becomes U+DC80 + byte.
QString textOf(const QByteArray& bytes)
{
    const QString decoded = QFile::decodeName(bytes);
    if (QFile::encodeName(decoded) == bytes)
        return decoded;
    QString text;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const uchar lead = uchar(bytes.at(i));
        int length = 0;
        char32_t code = 0;
        char32_t lowest = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            lowest = 0x10000;
        }
        bool valid = length > 0 && i + length <= size;
        for (int k = 1; valid && k < length; ++k) {
            const uchar next = uchar(bytes.at(i + k));
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        valid = valid && code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            text += QString::fromUcs4(&code, 1);
            i += length;
        } else {
            text += QChar(char16_t(0xDC00 + lead));
            ++i;
        }
    }
    return text;
}
#endif

} // namespace

QString errorText(int error)
{
#if defined(__GLIBC__)
    if (const char* text = strerrordesc_np(error))
        return QString::fromLatin1(text);
#endif
    return QString::fromLocal8Bit(std::strerror(error));
}

QString pathError(const QString& path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.exists() || info.isSymLink() ? QString() : QStringLiteral("No such file or directory");
#else
    struct stat status;
    if (::lstat(nativeOf(path).constData(), &status) == 0)
        return QString();
    return errorText(errno);
#endif
}

FolderListing listFiles(const QString& folder, const std::function<bool(const QString& name)>& wanted)
{
    FolderListing listing;
#ifdef Q_OS_WIN
    QDirIterator it(QDir::cleanPath(folder), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (wanted(it.fileName()))
            listing.files.append(file);
    }
#else
    std::vector<QByteArray> pending{ nativeOf(QDir::cleanPath(folder)) };
    while (!pending.empty()) {
        const QByteArray path = pending.back();
        pending.pop_back();
        DIR* dir = ::opendir(path.constData());
        if (!dir) {
            listing.errors.append({ textOf(path), errorText(errno) });
            continue;
        }
        const QByteArray prefix = path.endsWith('/') ? path : path + '/';
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    listing.errors.append({ textOf(path), errorText(errno) });
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue; // ".", ".." and hidden entries
            unsigned char type = entry->d_type;
            struct stat status;
            if (type == DT_UNKNOWN && ::fstatat(dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
            if (type == DT_DIR) {
                pending.push_back(prefix + name);
                continue;
            }
            if (!wanted(textOf(QByteArray(name))))
                continue;
            if (type == DT_LNK && ::fstatat(dirfd(dir), name, &status, 0) == 0 && S_ISDIR(status.st_mode))
                continue;
            listing.files.append(textOf(prefix + name));
        }
        ::closedir(dir);
    }
#endif
    std::sort(listing.files.begin(), listing.files.end());
    return listing;
}

bool isExactPath(const QString& path)
{
    return QFile::decodeName(QFile::encodeName(path)) == path;
}

FileAlias::FileAlias(int handle, const QString& path)
    : m_handle(handle)
    , m_path(path)
{
}

FileAlias::~FileAlias()
{
#ifndef Q_OS_WIN
    if (m_handle >= 0)
        ::close(m_handle);
#endif
}

std::shared_ptr<const FileAlias> FileAlias::open(const QString& path, QString* error)
{
#ifdef Q_OS_LINUX
    // A descriptor that only names the file: nothing is read, a FIFO does not block, and the
    // kernel's per-descriptor link opens it again under a name Qt can pass on.
    const int handle = ::open(nativeOf(path).constData(), O_PATH | O_CLOEXEC);
    if (handle < 0) {
        *error = errorText(errno);
        return nullptr;
    }
    const QString alias = QStringLiteral("/proc/self/fd/%1").arg(handle);
    if (!QFileInfo::exists(alias)) {
        ::close(handle);
        *error = QStringLiteral("its name is not valid UTF-8 and /proc is not mounted");
        return nullptr;
    }
    return std::shared_ptr<const FileAlias>(new FileAlias(handle, alias));
#else
    Q_UNUSED(path);
    *error = QStringLiteral("its name is not valid in the file name encoding");
    return nullptr;
#endif
}

} // namespace Platform
