/*
 * Attaches small named values to files and reads them back, using extended attributes on Linux and
 * alternate data streams on Windows. Both directions answer with an Attribute that keeps a volume
 * without such storage apart from a real failure. On other platforms nothing is stored and the
 * answer is Unsupported.
 */
#include "platform/fileattributes.h"

#include <QFile>

#include <atomic>
#include <cerrno>

#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace Platform {

namespace {

// The longest value read back: more is not one of ours.
constexpr int kMaximumValueSize = 256;

#ifdef Q_OS_LINUX
// The user namespace is the one an unprivileged owner may write.
QByteArray attributeName(const QString& name)
{
    return "user." + name.toLatin1();
}

// These codes mean that the file system or kernel has no such attributes, as opposed to an access
// that went wrong.
bool unsupported(int code)
{
    return code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS;
}
#endif

#ifdef Q_OS_WIN
// Set through Testing::assumeVolumesKeepStreams; while true, keepsStreams says yes without asking
// the volume. Atomic, so it may be changed while other threads read it.
std::atomic_bool s_assumeStreams{ false };

// Whether the volume of the open handle keeps alternate data streams (NTFS does, FAT does not).
bool keepsStreams(HANDLE handle)
{
    if (s_assumeStreams)
        return true;
    DWORD flags = 0;
    // Only the flags are wanted, so the other outputs are null. A volume that cannot be queried
    // counts as one without streams.
    if (!GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return false;
    return (flags & FILE_NAMED_STREAMS) != 0;
}

// Windows addresses a stream as file:stream, so "a.jpg" and "tag" give "a.jpg:tag".
QString streamPath(const QString& path, const QString& name)
{
    return path + QLatin1Char(':') + name;
}
#endif

} // namespace

// Changes value only when the answer is Found.
Attribute readAttribute(const QString& path, const QString& name, QByteArray* value)
{
#if defined(Q_OS_LINUX)
    QByteArray buffer(kMaximumValueSize, Qt::Uninitialized);
    // The l form looks at a symbolic link itself and not at the file it points to.
    const ssize_t size = lgetxattr(QFile::encodeName(path).constData(), attributeName(name).constData(),
                                   buffer.data(), size_t(buffer.size()));
    if (size >= 0) {
        buffer.truncate(qsizetype(size));
        *value = buffer;
        return Attribute::Found;
    }
    if (errno == ENODATA)
        return Attribute::Missing;
    // A value of 256 bytes still fits; one of 257 ends here and is reported as present but empty.
    if (errno == ERANGE) {
        value->clear(); // longer than any value of ours
        return Attribute::Found;
    }
    return unsupported(errno) ? Attribute::Unsupported : Attribute::Failed;
#elif defined(Q_OS_WIN)
    QFile stream(streamPath(path, name));
    if (stream.open(QIODevice::ReadOnly)) {
        *value = stream.read(kMaximumValueSize);
        return Attribute::Found;
    }
    // A stream that does not open says nothing about the cause. Opening the file itself separates
    // an unreadable file from a missing value, and its handle lets the volume be asked.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Attribute::Failed;
    return keepsStreams(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) ? Attribute::Missing
                                                                                : Attribute::Unsupported;
#else
    Q_UNUSED(path);
    Q_UNUSED(name);
    Q_UNUSED(value);
    return Attribute::Unsupported;
#endif
}

// The file must already be open, as its handle is used to reach the attribute or the volume.
Attribute writeAttribute(QFile& file, const QString& name, const QByteArray& value)
{
#if defined(Q_OS_LINUX)
    // Flags of 0 create the attribute or replace an existing one.
    if (fsetxattr(file.handle(), attributeName(name).constData(), value.constData(), size_t(value.size()), 0) == 0)
        return Attribute::Found;
    return unsupported(errno) ? Attribute::Unsupported : Attribute::Failed;
#elif defined(Q_OS_WIN)
    // Asked before writing, so that a volume without streams gives Unsupported and not Failed.
    if (!keepsStreams(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))))
        return Attribute::Unsupported;
    QFile stream(streamPath(file.fileName(), name));
    if (!stream.open(QIODevice::WriteOnly | QIODevice::Truncate) || stream.write(value) != value.size())
        return Attribute::Failed;
    return Attribute::Found;
#else
    Q_UNUSED(file);
    Q_UNUSED(name);
    Q_UNUSED(value);
    return Attribute::Unsupported;
#endif
}

void Testing::assumeVolumesKeepStreams(bool assume)
{
#ifdef Q_OS_WIN
    s_assumeStreams = assume;
#else
    Q_UNUSED(assume);
#endif
}

} // namespace Platform
