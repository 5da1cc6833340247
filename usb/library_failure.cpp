/*
 * Turns a failed binding into one line of text, working from what the binding still holds. A
 * module handle means the file was loaded and an entry point is at issue. A null handle means
 * nothing was loaded, so the search directories are looked through on disk to tell an absent file
 * from one the loader refused.
 */
#include "usb/library_failure.h"

#include <filesystem>
#include <system_error>

#include "platform/system/library.h"
#include "usb/usb_library.h"

namespace {

std::string Joined(const std::vector<std::string>& directories) {
    std::string text;
    for (const std::string& directory : directories) {
        // The separator depends on the text so far, so none leads or trails: "a" and "b" give "a,
        // b".
        text += (text.empty() ? "" : ", ") + directory;
    }
    return text;
}

// Whether a file of that name is in any of the directories.
bool FoundIn(const LibrarySearchPath& search, const std::string& fileName) {
    std::error_code error;
    // An empty own directory means it is unknown. It must be skipped, because joining the name to
    // an empty path would look in the current directory instead. With the error code passed, a
    // directory that cannot be examined counts as not holding the file and does not throw.
    if (!search.ownDirectory.empty() &&
        std::filesystem::exists(std::filesystem::path(search.ownDirectory) / fileName, error)) {
        return true;
    }
    for (const std::string& directory : search.otherDirectories) {
        if (std::filesystem::exists(std::filesystem::path(directory) / fileName, error)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string DescribeLibraryFailure(const UsbLibrary& binding, const char* libraryName) {
    const std::string fileName = PlatformLibraryName(libraryName != nullptr ? libraryName : "");
    // Bind leaves the module set when an entry point is missing, which is what separates this case
    // from a failed load.
    if (binding.module != nullptr) {
        const std::string path = LibraryFilePath(binding.module);
        return fileName + " was loaded from " + (path.empty() ? "an unknown place" : path) +
               " but lacks the entry point " +
               (binding.missingEntryPoint != nullptr ? binding.missingEntryPoint : "(unknown)") +
               ", so it is not the printer's device library or not a complete one.";
    }
    const LibrarySearchPath search = LibrarySearchDirectories();
    std::error_code error;
    std::string own = search.ownDirectory.empty() ? std::string("(unknown)") : search.ownDirectory;
    if (!search.ownDirectory.empty() &&
        !std::filesystem::is_directory(search.ownDirectory, error)) {
        own += " (which does not exist)";
    }
    const std::string others =
        search.otherDirectories.empty()
            ? std::string()
            : " nor in the loader's other directories (" + Joined(search.otherDirectories) + ")";
    if (!FoundIn(search, fileName)) {
        return fileName + " is not in the program's own library directory " + own + others +
               "; install the tool again, or put the library back there.";
    }
    return fileName + " was found but could not be loaded: " + LastLibraryError() +
           " (searched the program's own library directory " + own +
           (search.otherDirectories.empty() ? std::string()
                                            : ", then " + Joined(search.otherDirectories)) +
           ").";
}
