// The extended attributes and access ACL that a replaced document keeps, and
// the permissions that a new document gets from its folder.
//
// A replacement is a new file, so whatever the old one carried besides its
// bytes, mode, owner and group is copied over: the attributes that
// `cp --preserve=all` keeps (user.*, security.* but security.evm, trusted.*
// where the process can see them) and the access ACL
// (system.posix_acl_access, which holds the rights of named users and
// groups). A new document gets what the kernel gives any file created there
// with mode 0666: the folder's default ACL masked by that mode, or, where the
// folder has none, 0666 less the umask (what `touch` or `>` gives).
//
// The ACL is handled in its raw xattr form (a version word, then tag,
// permission and id per entry, little-endian), so no ACL library is needed.
#ifndef PREPIS_FILEATTRIBUTES_H
#define PREPIS_FILEATTRIBUTES_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class FileAttributes {
public:
    // What `path` carries (links followed; a /proc/self/fd/N path reaches an
    // open file). False, with errno, when an attribute that it has cannot be
    // read; a file system without extended attributes has none.
    bool readFrom(const std::string& path);

    // What a file made in the folder at `dirPath` with mode 0666 would get:
    // its permission bits in `mode`, and an access ACL where the folder's
    // default ACL gives one that the bits cannot say.
    static FileAttributes forNewFile(const std::string& dirPath, mode_t umask, mode_t& mode);

    // Made by forNewFile for a folder without a default ACL: a file new
    // there has no ACL of its own.
    bool folderGivesNoAcl() const { return folderGivesNoAcl_; }
    // The file these go to is new in such a folder: applyAccessAcl() has
    // no inherited ACL to remove.
    void noInheritedAcl() { folderGivesNoAcl_ = true; }

    // Gives the open file every attribute but the access ACL. False, with
    // errno, at the first one it refuses.
    bool applyAttributes(int fd) const;
    // Gives the open file the access ACL, or removes one it has (inherited
    // from its folder) where there is none to give; for a new file in a
    // folder found without a default ACL (forNewFile), there is none to
    // remove. Call before the final chmod, which the ACL's mask and other
    // entries then agree with.
    bool applyAccessAcl(int fd) const;

private:
    std::vector<std::pair<std::string, std::string>> attributes_;
    bool hasAccessAcl_ = false;
    std::string accessAcl_;
    bool folderGivesNoAcl_ = false;  // the file is new in a folder without a default ACL
};

#endif
