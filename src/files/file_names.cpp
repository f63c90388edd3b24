/*
 * Checks and normalises a name before an open, and tells which device its first bytes reserve. The
 * device lookup compares bytes exactly, so it relies on the upper-casing done first: lpt1: matches
 * once it has become LPT1:.
 */
#include "files/file_names.h"

#include <array>

#include "errors/run_time_error.h"

namespace kolla {

namespace {

struct DeviceName {
    std::string_view name;
    ReservedDevice device;
};

constexpr std::array<DeviceName, 11> deviceNames{{
    {"NULL:", ReservedDevice::outputOnly},
    {"KYBD:", ReservedDevice::keyboard},
    {"SCRN:", ReservedDevice::outputOnly},
    {"CONS:", ReservedDevice::outputOnly},
    {"LPT1:", ReservedDevice::printer},
    {"LPT2:", ReservedDevice::printer},
    {"LPT3:", ReservedDevice::printer},
    {"COM1:", ReservedDevice::serialPort},
    {"COM2:", ReservedDevice::serialPort},
    {"COM3:", ReservedDevice::serialPort},
    {"COM4:", ReservedDevice::serialPort},
}};

}  // namespace

String prepareFileName(const String& name, std::size_t longestPath)
{
    // A longer name is refused rather than cut, which could name another,
    // existing file.
    if (name.empty() || name.size() > longestPath || name.find_first_of("*?") != String::npos)
        raiseError(errors::badFileName);

    String prepared = name;
    for (char& byte : prepared) {
        // Clearing bit 20h takes 'a' (61h) to 'A' (41h); bytes above 7Fh fall outside the range
        // whether char is signed or not.
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<char>(byte & ~0x20);
    }
    return prepared;
}

ReservedDevice reservedDeviceOf(std::string_view preparedName)
{
    // A name under five bytes matches no entry, and what follows the colon is ignored: LPT1:X is
    // still the printer.
    const std::string_view head = preparedName.substr(0, 5);
    for (const DeviceName& entry : deviceNames) {
        if (head == entry.name)
            return entry.device;
    }
    return ReservedDevice::none;
}

}  // namespace kolla
