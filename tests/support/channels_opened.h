// What the device library opens when asked for every channel of several device indexes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/system/files.h"
#include "usb/usb_library.h"

// Asks the bound library for the control channel and both pipes of each index below
// indexes, closing whatever opens: only index 0, the one printer of the model, may open, and
// all three of its channels must, whatever else is attached.
inline void ExpectOnlyTheFirstIndexOpens(std::uint32_t indexes = 3) {
    for (std::uint32_t index = 0; index < indexes; ++index) {
        for (HANDLE handle :
             {usbLibrary.usbOpenCont(index, 0), usbLibrary.usbOpenBulk("PIPE00", index),
              usbLibrary.usbOpenBulk("PIPE01", index)}) {
            EXPECT_EQ(handle != INVALID_HANDLE_VALUE, index == 0) << "index " << index;
            if (handle != INVALID_HANDLE_VALUE) {
                CloseHandle(handle);
            }
        }
    }
}
