// What a file that a save makes gets of the file it stands for (the save's new text,
// a backup copy, the kept copy after a conflict): the owner and group where the
// process may set them, the permissions, and every extended attribute with the ACLs,
// never more open than the file.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

// What could not be given, each as the error number of the call that refused it (0:
// given).
struct MetadataGiven {
    int owner = 0;          // owner and group
    int attributes = 0;     // an extended attribute, or the ACL
    int mode = 0;           // the permissions
    bool narrowed = false;  // for one of these, only the new file's owner may use it
    bool exact() const { return owner == 0 && attributes == 0 && mode == 0; }
};

// The calls that a test seam can fail.
enum class MetadataCall { owner, attributes, mode };
// Called before each call; a non-zero result is the error number the call fails
// with. Null for none.
using MetadataSeam = int (*)(MetadataCall call);

// Gives the new file `to`, which this process made and which only its owner may use,
// what the file `from` (`st` its status) has: its owner and group where they can be
// set, exactly its extended attributes (the access ACL among them, whose mask stays a
// mask and never becomes the group's rights), then its permissions. Where the owner
// or group could not be set, or the access ACL could not be made the file's, the new
// file keeps only its owner's rights, so that nobody gains access through it.
MetadataGiven give_metadata(int from, const struct stat& st, int to, MetadataSeam seam = nullptr);

// Removes the access ACL of the new file `fd`, which a default ACL of its directory
// gave it; `removed` says whether it had one. 0, or the error number of the call.
int drop_access_acl(int fd, bool& removed);

// Whether `err`, from a metadata call on a file of the process's own, is the file
// system refusing the call altogether (ENOSYS, EOPNOTSUPP, ENOTSUP, EPERM).
bool metadata_unsupported(int err);

// What of `given` was lost for the file named `what`, as one phrase for a message
// ("the backup X did not get the file's ACL (reason); only its owner may use it"),
// or "" where nothing was.
std::string metadata_lost(const MetadataGiven& given, std::string_view what);
