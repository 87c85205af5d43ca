// The owner, group, permissions and extended attributes of a file onto one a save
// makes.
#include "app/files/file_metadata.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/files/file_io.h"

namespace {

constexpr const char* ACCESS_ACL = "system.posix_acl_access";

int seam_says(MetadataSeam seam, MetadataCall call) { return seam != nullptr ? seam(call) : 0; }

// The names of the extended attributes of the file behind `fd`; ENOTSUP and the like
// mean a file system without them, which has none (`supported` false).
int attribute_names(int fd, std::vector<std::string>& names, bool& supported) {
    names.clear();
    const ssize_t size = flistxattr(fd, nullptr, 0);
    supported = size >= 0 || (errno != ENOTSUP && errno != ENOSYS);
    if (size < 0) return supported ? errno : 0;
    if (size == 0) return 0;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got < 0) return errno;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        names.emplace_back(list.c_str() + at);
        at += names.back().size() + 1;
    }
    return 0;
}

// The value of one attribute; an empty value with ENODATA where there is none.
int attribute_value(int fd, const char* name, std::string& value) {
    value.clear();
    const ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return errno;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = fgetxattr(fd, name, value.data(), value.size());
    if (got < 0) return errno;
    value.resize(static_cast<std::size_t>(got));
    return 0;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names) {
        if (n == name) return true;
    }
    return false;
}

// Makes the attributes of `to` exactly those of `from`: the ones it got from its
// directory's default ACL go, the file's come.
int copy_attributes(int from, int to) {
    std::vector<std::string> wanted, present;
    bool supported = true;
    if (const int err = attribute_names(from, wanted, supported)) return err;
    if (const int err = attribute_names(to, present, supported)) return err;
    // The file has some, the new file's file system none.
    if (!supported) return wanted.empty() ? 0 : ENOTSUP;
    for (const std::string& name : present) {
        if (!listed(wanted, name) && retry([&] { return fremovexattr(to, name.c_str()); }) != 0) return errno;
    }
    for (const std::string& name : wanted) {
        std::string value;
        if (const int err = attribute_value(from, name.c_str(), value)) return err;
        if (retry([&] { return fsetxattr(to, name.c_str(), value.data(), value.size(), 0); }) != 0) return errno;
    }
    return 0;
}

// Whether both files have the same access ACL, or neither has one.
bool same_access_acl(int a, int b) {
    std::string va, vb;
    const int ea = attribute_value(a, ACCESS_ACL, va);
    const int eb = attribute_value(b, ACCESS_ACL, vb);
    const auto none = [](int err) { return err == ENODATA || err == ENOTSUP || err == ENOSYS; };
    if (none(ea) || none(eb)) return none(ea) && none(eb);
    return ea == 0 && eb == 0 && va == vb;
}

std::string phrase(std::string_view what, std::string_view lost, int err) {
    return std::string(what) + " did not get the file's " + std::string(lost) + " (" + std::strerror(err) + ")";
}

}  // namespace

MetadataGiven give_metadata(int from, const struct stat& st, int to, MetadataSeam seam) {
    MetadataGiven given;
    struct stat made {};
    if (fstat(to, &made) != 0) {
        given.owner = errno;
    } else if (made.st_uid != st.st_uid || made.st_gid != st.st_gid) {
        given.owner = seam_says(seam, MetadataCall::owner);
        if (given.owner == 0) given.owner = error_of(retry([&] { return fchown(to, st.st_uid, st.st_gid); }));
    }
    given.attributes = seam_says(seam, MetadataCall::attributes);
    if (given.attributes == 0) given.attributes = copy_attributes(from, to);
    // Only now the permissions: with the file's ACL in place, its group bits are the
    // ACL's mask again, as on the file; without it they would grant the group what the
    // mask allows the named users.
    given.narrowed = given.owner != 0 || (given.attributes != 0 && !same_access_acl(from, to));
    const mode_t mode = given.narrowed ? (st.st_mode & S_IRWXU) : (st.st_mode & 07777);
    given.mode = seam_says(seam, MetadataCall::mode);
    if (given.mode == 0) given.mode = error_of(retry([&] { return fchmod(to, mode); }));
    return given;
}

int drop_access_acl(int fd, bool& removed) {
    removed = retry([&] { return fremovexattr(fd, ACCESS_ACL); }) == 0;
    return removed || errno == ENODATA || errno == ENOTSUP || errno == ENOSYS ? 0 : errno;
}

bool metadata_unsupported(int err) { return err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EPERM; }

std::string metadata_lost(const MetadataGiven& given, std::string_view what) {
    std::string text;
    const auto add = [&](std::string_view lost, int err) {
        if (err == 0) return;
        text += (text.empty() ? "" : ", and ") + phrase(text.empty() ? what : "it", lost, err);
    };
    add("owner and group", given.owner);
    add("extended attributes and ACL", given.attributes);
    add("permissions", given.mode);
    if (!text.empty() && given.narrowed && given.mode == 0) text += "; only its owner may use it";
    return text;
}
