#include "update/lut_image_copy.h"

#include <cstring>
#include <new>

#include "platform/system/resources.h"
#include "res/lut_image.h"
#include "update/lut_segments.h"

bool LoadResourceData(WORD id, std::unique_ptr<BYTE[]>& buffer, DWORD& size) {
    const HRSRC resource = FindResourceA(nullptr, id, kLutImageResourceType);
    size = SizeofResource(nullptr, resource);
    if (size == 0) {
        return false;
    }
    const void* bytes = LockResource(LoadResource(nullptr, resource));
    std::unique_ptr<BYTE[]> copy(bytes != nullptr ? new (std::nothrow) BYTE[size] : nullptr);
    if (copy == nullptr) {
        // Unreadable or too large to copy: the same as no image at all.
        size = 0;
        return false;
    }
    std::memcpy(copy.get(), bytes, size);
    buffer = std::move(copy);
    return true;
}

bool CLutImageCopy::Load() {
    Free();
    if (!LoadResourceData(kLutImageResourceId, bytes, size)) {
        return false;
    }
    // A shorter image is refused, but the copy stays held with its true size until freed.
    return size >= kLutImageSize;
}

void CLutImageCopy::Free() {
    size = 0;
    bytes.reset();
}
