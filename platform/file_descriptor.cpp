#include "platform/file_descriptor.h"

#include <unistd.h>

void FileDescriptor::Reset(int replacement) {
    if (descriptor >= 0 && descriptor != replacement) {
        // Linux releases the descriptor even when close reports EINTR: never retried.
        close(descriptor);
    }
    descriptor = replacement;
}
