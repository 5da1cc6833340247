// The one rule of a directory of the user's alone: a directory (no symbolic link) that belongs
// to the user and that neither its group nor others can write. What is kept in one cannot be
// planted, replaced or redirected by anyone else; a history file that another user keeps is held
// to the same owner and writers. Header only, so that the device library, which stands on no
// library of the platform, checks its device root and devices by the same rule as the programs
// check their lock and history directories.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <utility>

#include "platform/system/file_descriptor.h"

// What keeps a directory from being the user's alone, the first of them that applies.
enum class PrivacyFault {
    None,
    SymbolicLink,
    NotADirectory,
    OtherOwner,
    WritableByOthers,
    WritableByGroup,
};

// The fault, for user, of a file or directory with this status that nobody but user may
// change: it belongs to another, or others or its group can write it.
inline PrivacyFault FaultOfOwnership(const struct stat& status, uid_t user) {
    if (status.st_uid != user) {
        return PrivacyFault::OtherOwner;
    }
    if ((status.st_mode & S_IWOTH) != 0) {
        return PrivacyFault::WritableByOthers;
    }
    if ((status.st_mode & S_IWGRP) != 0) {
        return PrivacyFault::WritableByGroup;
    }
    return PrivacyFault::None;
}

// The fault of a directory with this status (as lstat or fstat gives it) for user.
inline PrivacyFault FaultOfDirectory(const struct stat& status, uid_t user) {
    if (S_ISLNK(status.st_mode)) {
        return PrivacyFault::SymbolicLink;
    }
    if (!S_ISDIR(status.st_mode)) {
        return PrivacyFault::NotADirectory;
    }
    return FaultOfOwnership(status, user);
}

// The fault in a few words ("writable by others"); a fault of owner is told by its caller,
// with the owner's number. Empty for none.
inline const char* FaultWords(PrivacyFault fault) {
    switch (fault) {
        case PrivacyFault::SymbolicLink:
            return "a symbolic link";
        case PrivacyFault::NotADirectory:
            return "not a directory";
        case PrivacyFault::OtherOwner:
            return "owned by another user";
        case PrivacyFault::WritableByOthers:
            return "writable by others";
        case PrivacyFault::WritableByGroup:
            return "writable by its group";
        case PrivacyFault::None:
            break;
    }
    return "";
}

// Whether a symbolic link that the last component of a path names is followed. Only a path
// that the user gives, and that is then checked where it leads, follows one.
enum class FinalLink { Refused, Followed };

// A directory opened and checked on what was opened, so that what is used is what was checked.
struct PrivateDirectoryOpening {
    // Valid only when the directory is the user's alone.
    FileDescriptor directory;
    // The error of the open (ELOOP for a refused link, ENOTDIR for something else) or, once
    // opened, of its examination; 0 when it was opened and examined.
    int openError = 0;
    bool opened = false;
    bool examined = false;
    PrivacyFault fault = PrivacyFault::None;
    // The owner of what was opened, once examined.
    uid_t owner = 0;
};

// The directory name under parent (a directory descriptor, or AT_FDCWD for a path) opened and
// checked for user.
inline PrivateDirectoryOpening OpenDirectoryOfUsersAlone(int parent, const char* name, uid_t user,
                                                         FinalLink link = FinalLink::Refused) {
    PrivateDirectoryOpening opening;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY |
                      (link == FinalLink::Refused ? O_NOFOLLOW : 0);
    FileDescriptor directory(openat(parent, name, flags));
    if (!directory.Valid()) {
        opening.openError = errno;
        return opening;
    }
    opening.opened = true;
    struct stat status {};
    if (fstat(directory.Get(), &status) != 0) {
        opening.openError = errno;
        return opening;
    }
    opening.examined = true;
    opening.owner = status.st_uid;
    opening.fault = FaultOfDirectory(status, user);
    if (opening.fault == PrivacyFault::None) {
        opening.directory = std::move(directory);
    }
    return opening;
}
