#include "FileAttributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace {

constexpr const char* accessAclName = "system.posix_acl_access";
constexpr const char* defaultAclName = "system.posix_acl_default";

bool unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

bool kept(std::string_view name) {
    if (name == "security.evm") return false;  // as cp: the kernel's to compute
    return name.rfind("user.", 0) == 0 || name.rfind("security.", 0) == 0 || name.rfind("trusted.", 0) == 0;
}

// The value of `name` at `path` into `value`. ENODATA when it has none.
bool readValue(const std::string& path, const char* name, std::string& value) {
    for (;;) {
        const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
    }
}

// The raw ACL entries.
constexpr std::uint16_t userObj = 0x01, groupObj = 0x04, mask = 0x10, other = 0x20;
constexpr std::uint16_t namedUser = 0x02, namedGroup = 0x08;
constexpr std::size_t headerSize = 4, entrySize = 8;

std::uint16_t get16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      static_cast<unsigned char>(s[at + 1]) << 8);
}

void put16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

// The kernel's inheritance of a default ACL by a new file (posix_acl_create
// with its masq step): the owner, group-class and other entries lose what
// `mode` lacks, and `mode` what they lack. True when the result needs an
// ACL (named entries, or a mask); false when the bits say it all. An ACL
// that makes no sense leaves `mode` as it is and gives none.
bool inherit(std::string& acl, mode_t& mode) {
    if (acl.size() < headerSize || (acl.size() - headerSize) % entrySize != 0) return false;
    mode_t bits = mode & 0777;
    std::size_t groupAt = 0, maskAt = 0;
    bool named = false;
    for (std::size_t at = headerSize; at < acl.size(); at += entrySize) {
        const std::uint16_t tag = get16(acl, at);
        std::uint16_t perm = get16(acl, at + 2);
        switch (tag) {
            case userObj:
                perm &= static_cast<std::uint16_t>((bits >> 6) | ~0007u);
                bits &= (static_cast<mode_t>(perm & 7) << 6) | ~static_cast<mode_t>(0700);
                put16(acl, at + 2, perm);
                break;
            case namedUser:
            case namedGroup:
                named = true;
                break;
            case groupObj:
                groupAt = at;
                break;
            case other:
                perm &= static_cast<std::uint16_t>(bits | ~0007u);
                bits &= static_cast<mode_t>(perm & 7) | ~static_cast<mode_t>(0007);
                put16(acl, at + 2, perm);
                break;
            case mask:
                maskAt = at;
                named = true;
                break;
            default:
                return false;
        }
    }
    const std::size_t classAt = maskAt ? maskAt : groupAt;
    if (classAt == 0) return false;
    std::uint16_t perm = get16(acl, classAt + 2);
    perm &= static_cast<std::uint16_t>((bits >> 3) | ~0007u);
    bits &= (static_cast<mode_t>(perm & 7) << 3) | ~static_cast<mode_t>(0070);
    put16(acl, classAt + 2, perm);
    mode = (mode & ~static_cast<mode_t>(0777)) | (bits & 0777);
    return named;
}

}  // namespace

bool FileAttributes::readFrom(const std::string& path) {
    attributes_.clear();
    hasAccessAcl_ = false;
    folderGivesNoAcl_ = false;
    std::string names;
    for (;;) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0) return unsupported(errno);
        if (size == 0) return true;  // none at all (the common case)
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return false;
    }
    for (std::size_t at = 0; at < names.size();) {
        std::size_t end = names.find('\0', at);
        if (end == std::string::npos) end = names.size();
        const std::string name = names.substr(at, end - at);
        at = end + 1;
        const bool acl = name == accessAclName;
        if (!acl && !kept(name)) continue;
        std::string value;
        if (!readValue(path, name.c_str(), value)) {
            if (errno == ENODATA) continue;  // removed meanwhile
            return false;
        }
        if (acl) {
            hasAccessAcl_ = true;
            accessAcl_ = std::move(value);
        } else {
            attributes_.emplace_back(name, std::move(value));
        }
    }
    return true;
}

FileAttributes FileAttributes::forNewFile(const std::string& dirPath, mode_t umask, mode_t& mode) {
    FileAttributes made;
    std::string acl;
    // No default ACL (or none possible there): the umask decides, and a
    // file made there has no ACL to remove either.
    if (!readValue(dirPath, defaultAclName, acl)) {
        mode = 0666 & ~umask;
        made.folderGivesNoAcl_ = true;
        return made;
    }
    mode = 0666;
    made.hasAccessAcl_ = inherit(acl, mode);
    if (made.hasAccessAcl_) made.accessAcl_ = std::move(acl);
    return made;
}

bool FileAttributes::applyAttributes(int fd) const {
    std::string had;
    for (const auto& [name, value] : attributes_) {
        // One the new file already has (a security label the folder gave
        // it) needs no permission to set again.
        had.resize(value.size() + 1);
        const ssize_t size = ::fgetxattr(fd, name.c_str(), had.data(), had.size());
        if (size >= 0 && had.compare(0, static_cast<std::size_t>(size), value) == 0 &&
            static_cast<std::size_t>(size) == value.size()) {
            continue;
        }
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return true;
}

bool FileAttributes::applyAccessAcl(int fd) const {
    if (hasAccessAcl_) return ::fsetxattr(fd, accessAclName, accessAcl_.data(), accessAcl_.size(), 0) == 0;
    if (folderGivesNoAcl_) return true;
    if (::fremovexattr(fd, accessAclName) == 0) return true;
    return errno == ENODATA || unsupported(errno);
}
