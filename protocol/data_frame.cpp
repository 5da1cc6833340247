#include "protocol/data_frame.h"

#include <cstdint>
#include <memory>

#include "protocol/frame_codec.h"
#include "usb/printer_port.h"

bool SendDataFrame(CPrinterPort& port, BYTE code, const BYTE* data, DWORD length) {
    // A frame must fit one transfer's 32-bit count; a longer one would wrap the length.
    if (length > UINT32_MAX - frames::kDataHeaderLength) {
        return false;
    }
    const DWORD frameLength = static_cast<DWORD>(DataFrameLength(length));
    // One fresh buffer per frame, freed on every way out.
    const auto frame = std::make_unique<BYTE[]>(frameLength);
    const std::span<const BYTE> segment =
        length == 0 ? std::span<const BYTE>{} : std::span<const BYTE>{data, length};
    EncodeDataFrame({frame.get(), frameLength}, code, segment);
    return port.Write(frame.get(), frameLength) == frameLength;
}
