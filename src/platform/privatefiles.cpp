#include "platform/privatefiles.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#include <io.h>

#include <string>
#include <vector>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Platform {

#ifdef Q_OS_WIN
namespace {

// An access list of one entry, full control for the user running the program. Set as protected,
// it takes nothing from the folder, so that a file in a shared folder or on a stick formatted
// with NTFS is the user's alone (and the administrators', who can take any file).
class OwnerOnlyAccess
{
public:
    OwnerOnlyAccess()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> user(size);
        if (size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
            const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
            const DWORD aclSize = DWORD(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid));
            m_acl.resize(aclSize);
            m_ready = InitializeAcl(acl(), aclSize, ACL_REVISION) && AddAccessAllowedAce(acl(), ACL_REVISION, FILE_ALL_ACCESS, sid);
        }
        CloseHandle(token);
    }

    bool ready() const { return m_ready; }
    ACL* acl() { return reinterpret_cast<ACL*>(m_acl.data()); }

private:
    std::vector<unsigned char> m_acl;
    bool m_ready = false;
};

constexpr SECURITY_INFORMATION kOwnerOnlyInformation = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;

// For a file open with WRITE_DAC access.
bool makeOwnerOnlyHandle(void* handle)
{
    OwnerOnlyAccess access;
    return access.ready()
        && SetSecurityInfo(HANDLE(handle), SE_FILE_OBJECT, kOwnerOnlyInformation, nullptr, nullptr, access.acl(), nullptr)
        == ERROR_SUCCESS;
}

} // namespace

struct OwnerOnlySecurity::Data
{
    OwnerOnlyAccess access;
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;
};

OwnerOnlySecurity::OwnerOnlySecurity()
    : m_data(std::make_unique<Data>())
{
    Data& d = *m_data;
    m_ready = d.access.ready() && InitializeSecurityDescriptor(&d.descriptor, SECURITY_DESCRIPTOR_REVISION)
        && SetSecurityDescriptorDacl(&d.descriptor, TRUE, d.access.acl(), FALSE)
        && SetSecurityDescriptorControl(&d.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    d.attributes = { sizeof(SECURITY_ATTRIBUTES), &d.descriptor, FALSE };
}

OwnerOnlySecurity::~OwnerOnlySecurity() = default;

void* OwnerOnlySecurity::attributes() const
{
    return m_ready ? &m_data->attributes : nullptr;
}
#endif

bool makeOwnerOnly(const QString& path)
{
#ifdef Q_OS_WIN
    OwnerOnlyAccess access;
    std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    return QFileInfo::exists(path) && access.ready()
        && SetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT, kOwnerOnlyInformation, nullptr, nullptr, access.acl(), nullptr)
        == ERROR_SUCCESS;
#else
    return chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0;
#endif
}

bool makeOwnerOnly(QFileDevice& file)
{
#ifdef Q_OS_WIN
    if (!file.isOpen() || file.handle() < 0)
        return false;
    const HANDLE open = HANDLE(_get_osfhandle(file.handle()));
    if (open == INVALID_HANDLE_VALUE)
        return false;
    // Qt opens files without the right to change their access list: a second handle to the
    // same file gets it (the owner always may), whatever name the file has for now.
    const HANDLE dacl = ReOpenFile(open, READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (dacl == INVALID_HANDLE_VALUE)
        return makeOwnerOnlyHandle(open);
    const bool made = makeOwnerOnlyHandle(dacl);
    CloseHandle(dacl);
    return made;
#else
    return file.handle() >= 0 && fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
#endif
}

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    return chmod(QFile::encodeName(path).constData(), S_IRWXU) == 0;
#endif
}

bool syncToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    // The store there is the registry; files are committed by QSaveFile, which flushes them.
    return true;
#else
    return fsync(file.handle()) == 0;
#endif
}

bool flushFolder(const QString& path, QString* error)
{
#ifdef Q_OS_WIN
    // NTFS journals changes to names, and the system offers no flush of a folder.
    Q_UNUSED(path)
    Q_UNUSED(error)
    return true;
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Some file systems cannot flush a folder and say so; their names are then as durable as
    // they get.
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    if (!flushed)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return flushed;
#endif
}

bool isOwnRegularFile(const QString& path)
{
#ifdef Q_OS_WIN
    // The user's profile folders hold only the user's own files.
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(native.utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
#else
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == ::geteuid();
#endif
}

} // namespace Platform
