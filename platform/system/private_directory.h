// Directories that nobody but their user can change: the user's own, writable by neither
// group nor others, and not a symbolic link. What is kept in one (a lock, a log) cannot be
// planted, replaced or redirected by anyone else.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/system/file_descriptor.h"

// Why a directory with this status (as lstat or fstat gives it) is not one of user's alone, in
// a few words ("is writable by others"); empty when it is.
std::string WhyNotUsersAlone(const struct stat& status, uid_t user);

// Why the directory at path is not one of user's alone, looked at without following a
// symbolic link in its last component; empty when it is.
std::string WhyNotPrivateDirectory(const std::string& path, uid_t user);

// The directory at path opened (without following a symbolic link in its last component) and
// checked on what was opened, so that what is used is what was checked. Invalid, with a
// one-line reason in problem, when it cannot be opened or is not one of user's alone; missing
// tells that it is not there at all.
FileDescriptor OpenPrivateDirectory(const std::string& path, uid_t user, std::string& problem,
                                    bool* missing = nullptr);

// Makes the directory at path, and those of its parents that are missing, each with mode
// 0700; those that exist are left as they are. False, with the reason in problem, when one
// cannot be made.
bool MakePrivateDirectories(const std::string& path, std::string& problem);
