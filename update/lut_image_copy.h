// The copy of the embedded LUT image that one press sends: taken before the printer is
// opened, released as soon as the data frames are out.
#pragma once

#include <memory>

#include "platform/system/types.h"

class CLutImageCopy {
  public:
    // Copies the embedded image. False when there is none, or when it is shorter than
    // kLutImageSize: such a copy is refused, but held with its true size until Free.
    bool Load();
    // Releases the copy; nothing happens when none is held.
    void Free();

    const BYTE* Data() const { return bytes.get(); }
    DWORD Size() const { return size; }

  private:
    std::unique_ptr<BYTE[]> bytes;
    DWORD size = 0;
};

// Copies the embedded binary resource into a new buffer that the caller owns. False, with
// size 0 and the buffer untouched, when there is none or it is empty.
bool LoadResourceData(WORD id, std::unique_ptr<BYTE[]>& buffer, DWORD& size);
