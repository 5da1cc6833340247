// A file that a program writes for others to read (the metrics for a collector), put in place
// whole: readers see the old file or the new one, never half of one. Only the name given is
// replaced: the text goes to a file of the program's own, made by an exclusive create in the
// same directory, which is renamed onto the name relative to that directory, opened once. A
// symbolic link planted at the name is replaced as a link, never written through, so that in a
// directory that others may write (a textfile directory, /tmp) nobody can point the output at
// a file of the caller's.
#pragma once

#include <string>
#include <string_view>

// A path taken apart into the directory to open and the name to replace in it.
struct ReplacedFileName {
    std::string directory;
    std::string name;
};

// False, with the reason, for a path that names no file in a directory: empty, ending in a
// slash, or ending in "." or "..". A name without a directory is in the current one.
bool SplitReplacedFilePath(const std::string& path, ReplacedFileName& parts, std::string& reason);

// Replaces the file at path with text and the given permissions (whatever the umask); false,
// with the reason, when it could not, leaving whatever was there as it was and no file of its
// own behind.
bool ReplaceFile(const std::string& path, std::string_view text, unsigned permissions,
                 std::string& reason);
