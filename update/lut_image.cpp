// The LUT image: the copy of the embedded package that one update works on.
#include <cstring>
#include <new>

#include "platform/resources.h"
#include "res/lut_image.h"
#include "update/lut_segments.h"
#include "update/lut_update.h"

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

bool CLutUpdate::LoadLutImage() {
    lutImageSize = 0;
    lutImage.reset();
    transferBudget = 0;
    if (!LoadResourceData(kLutImageResourceId, lutImage, lutImageSize)) {
        FreeLutImage();
        return false;
    }
    if (lutImageSize < kLutImageSize) {
        // Refused, but the copy stays held with its true size until the caller frees it.
        return false;
    }
    transferBudget += static_cast<DWORD>(versionTable.transferBudgetSec) * 1000;
    return true;
}

void CLutUpdate::FreeLutImage() {
    lutImageSize = 0;
    lutImage.reset();
}
