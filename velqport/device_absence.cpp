/*
 * Words the failure from the selection and index alone, looking up no device: a chosen printer
 * decides the text first, and only without one are the caller's phrases used.
 */
#include "velqport/device_absence.h"

#include <string>

#include "platform/text/printer_identifier.h"

namespace velqport {

Failure NoDeviceAt(const DeviceSelection& selection, std::uint32_t index, std::string_view printers,
                   std::string_view whereAttached) {
    if (const auto& chosen = selection.Chosen()) {
        // A chosen printer is the only one counted, as index 0.
        if (index == 0) {
            return Failed(VELQPORT_REASON_NOT_SELECTED,
                          "the chosen printer " + Identifier(*chosen) + " is not attached");
        }
        return Failed(VELQPORT_REASON_NO_DEVICE,
                      "only the chosen printer " + Identifier(*chosen) + " is counted");
    }
    const std::string model = "no " + std::string(printers) + " of the model";
    if (index == 0) {
        // Appended with no separator, so whereAttached must bring its own leading space.
        return Failed(VELQPORT_REASON_NO_DEVICE,
                      model + " is attached" + std::string(whereAttached));
    }
    // With "USB printer" and index 2: "no USB printer of the model at index 2".
    return Failed(VELQPORT_REASON_NO_DEVICE, model + " at index " + std::to_string(index));
}

}  // namespace velqport
