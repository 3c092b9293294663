/*
 * Turns file names to text and back without losing a byte, walks folders by those bytes, and gives
 * a file whose name Qt cannot spell a second path that it can. On Unix, textOf() and nativeOf()
 * are inverse conversions: the system calls for a path pass through nativeOf(), and names found on
 * disk come back through textOf(). When isExactPath() is false for a path, FileAlias::open() makes
 * a symbolic link to the real bytes in one folder shared by the live aliases. On Windows the Qt
 * classes do the work and no alias is made.
 */
#include "platform/filesearch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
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
// A low surrogate after a high one is half of an ordinary character beyond U+FFFF, so only a lone
// one counts as a byte. Two escaped bytes in a row are both recognised, since the first is itself
// a low surrogate.
bool isEscapedByte(const QString& text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    return c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

// The real bytes of a path in the program's text.
QByteArray nativeOf(const QString& path)
{
    // Runs of ordinary text go through Qt's encoder whole, and each escaped byte between them is
    // put back as it was. For "a", U+DCE9, "b" the loop adds "a" and 0xE9 and sets runStart to 2;
    // the return adds "b".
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
    // Qt's decoder is enough when its result encodes back to the same bytes; only names that fail
    // this round trip are decoded by hand.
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
        // A stray continuation byte matches none of the lead patterns and leaves length at 0; a
        // sequence cut off by the end of the name fails the size test before anything past it is
        // read.
        bool valid = length > 0 && i + length <= size;
        for (int k = 1; valid && k < length; ++k) {
            const uchar next = uchar(bytes.at(i + k));
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF are refused, because encoding them
        // again would not give the same bytes. C0 80, for example, decodes to 0, below the lowest
        // 0x80 for two bytes.
        valid = valid && code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (valid) {
            text += QString::fromUcs4(&code, 1);
            i += length;
        } else {
            // Only the lead is escaped and the scan resumes at the next byte, so a valid character
            // right after a broken one survives. A lead that gets here is at least 0x80, which
            // keeps the result within U+DC80 to U+DCFF, the range isEscapedByte() accepts.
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
    // The description is null for an unknown error number, which then falls through to strerror().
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
    // A stack of folders still to read replaces recursion, so deep trees hold just one directory
    // open at a time. The order of visits does not matter, as the files are sorted at the end.
    std::vector<QByteArray> pending{ nativeOf(QDir::cleanPath(folder)) };
    while (!pending.empty()) {
        const QByteArray path = pending.back();
        pending.pop_back();
        DIR* dir = ::opendir(path.constData());
        if (!dir) {
            // An unreadable folder is recorded and the walk goes on, so a caller must look at
            // errors to know whether files is complete.
            listing.errors.append({ textOf(path), errorText(errno) });
            continue;
        }
        const QByteArray prefix = path.endsWith('/') ? path : path + '/';
        for (;;) {
            // readdir() returns null both at the end and on failure; only an errno cleared
            // beforehand tells the two apart.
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
            // Some file systems do not report a type with the entry, so it is asked for without
            // following links. If that fails too, the entry is treated as a file rather than
            // dropped.
            if (type == DT_UNKNOWN && ::fstatat(dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
            if (type == DT_DIR) {
                pending.push_back(prefix + name);
                continue;
            }
            if (!wanted(textOf(QByteArray(name))))
                continue;
            // The link is followed only for accepted names, which saves a call for the rest. A
            // dangling link fails the call and is therefore listed.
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

QString pathFromBytes(const QByteArray& bytes)
{
#ifdef Q_OS_WIN
    return QFile::decodeName(bytes);
#else
    return textOf(bytes);
#endif
}

QByteArray nativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return QFile::encodeName(path);
#else
    return nativeOf(path);
#endif
}

bool isExactPath(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return true; // Qt hands paths to Windows in UTF-16, as they are, not in the ANSI code page
#else
    // A lone surrogate has no UTF-8 form, so the encoder replaces it and the round trip no longer
    // yields the same text.
    return QFile::decodeName(QFile::encodeName(path)) == path;
#endif
}

bool isFolder(const QString& path)
{
#ifdef Q_OS_WIN
    return QFileInfo(path).isDir();
#else
    struct stat status;
    return ::stat(nativeOf(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

#ifdef Q_OS_WIN
class AliasFolder
{
};
#else
// A private folder of symbolic links, one per alias, made when the first alias is and removed
// with the last. In the user's runtime folder where there is one, which the system empties at
// log-out even after a crash; else in the temporary folder.
class AliasFolder
{
public:
    static std::shared_ptr<AliasFolder> get(QString* error)
    {
        static std::mutex mutex;
        // Weak, so that the aliases alone keep the folder alive; once the last is gone, the next
        // call makes a new folder. The mutex spans both the check and the making, so threads
        // arriving together share one.
        static std::weak_ptr<AliasFolder> current;
        const std::lock_guard<std::mutex> lock(mutex);
        if (std::shared_ptr<AliasFolder> folder = current.lock())
            return folder;
        QByteArray base = qgetenv("XDG_RUNTIME_DIR");
        if (base.isEmpty() || ::access(base.constData(), W_OK | X_OK) != 0)
            base = QFile::encodeName(QDir::tempPath());
        QByteArray path = base + "/vaultrix-names-XXXXXX";
        if (!::mkdtemp(path.data())) { // mode 0700: nobody else can swap a link
            *error = QStringLiteral("its name is not valid UTF-8 and no link to it can be made: ") + errorText(errno);
            return nullptr;
        }
        // Links are handed to Qt by a path inside this folder, so the folder's own path has to
        // survive Qt's conversion as well.
        if (!isExactPath(QFile::decodeName(path))) {
            ::rmdir(path.constData());
            *error = QStringLiteral("its name is not valid UTF-8, nor is the temporary folder's");
            return nullptr;
        }
        const std::shared_ptr<AliasFolder> folder(new AliasFolder(path));
        current = folder;
        return folder;
    }
    // rmdir() removes only an empty folder, so the links must be gone by now; each FileAlias
    // unlinks its own before letting go of its share.
    ~AliasFolder() { ::rmdir(m_path.constData()); }
    AliasFolder(const AliasFolder&) = delete;
    AliasFolder& operator=(const AliasFolder&) = delete;

    // The path of a new link to target; empty with error set when none can be made.
    QString link(const QByteArray& target, QString* error)
    {
        // Numbers are never reused within a folder, and the counter is atomic because link() runs
        // outside the mutex of get().
        const QByteArray name = m_path + '/' + QByteArray::number(m_next.fetch_add(1));
        if (::symlink(target.constData(), name.constData()) != 0) {
            *error = QStringLiteral("its name is not valid UTF-8 and no link to it can be made: ") + errorText(errno);
            return QString();
        }
        return QFile::decodeName(name);
    }

private:
    explicit AliasFolder(const QByteArray& path)
        : m_path(path)
    {
    }

    QByteArray m_path;
    std::atomic<quint64> m_next{ 0 };
};
#endif

FileAlias::FileAlias(std::shared_ptr<AliasFolder> folder, const QString& path)
    : m_folder(std::move(folder))
    , m_path(path)
{
}

// The body runs before m_folder is released, so the link is gone when the last alias takes the
// folder with it.
FileAlias::~FileAlias()
{
#ifndef Q_OS_WIN
    ::unlink(QFile::encodeName(m_path).constData());
#endif
}

std::shared_ptr<const FileAlias> FileAlias::open(const QString& path, QString* error)
{
#ifndef Q_OS_WIN
    QByteArray target = nativeOf(path);
    struct stat status;
    // symlink() does not check its target, so a missing or unreachable file has to be found here,
    // while the reason can still be reported.
    if (::stat(target.constData(), &status) != 0) {
        *error = errorText(errno);
        return nullptr;
    }
    // The link is followed from its own folder: it names the file from the root.
    if (!target.startsWith('/')) {
        char* current = ::getcwd(nullptr, 0);
        if (!current) {
            *error = errorText(errno);
            return nullptr;
        }
        // With "/home/u" as the working folder, "card/x" becomes "/home/u/card/x". Later changes
        // of the working folder do not affect the alias.
        target = QByteArray(current) + '/' + target;
        std::free(current);
    }
    std::shared_ptr<AliasFolder> folder = AliasFolder::get(error);
    if (!folder)
        return nullptr;
    const QString link = folder->link(target, error);
    if (link.isEmpty())
        return nullptr;
    // The alias takes over the share in the folder. On the failed return above, the local share is
    // dropped instead, which removes a folder made just for this call.
    return std::shared_ptr<const FileAlias>(new FileAlias(std::move(folder), link));
#else
    Q_UNUSED(path);
    *error = QStringLiteral("its name is not valid in the file name encoding");
    return nullptr;
#endif
}

} // namespace Platform
