#pragma once

#include <cstddef>
#include <string_view>

#include "strings/strings.h"

namespace kolla {

// The name as every open hands it on: the letters a to z upper-cased, every
// other byte unchanged. Raises 64 for an empty name, a name holding "*" or
// "?", and a name longer than longestPath, the host's limit.
String prepareFileName(const String& name, std::size_t longestPath);

// What the first five bytes of a prepared name reserve, colon included.
enum class ReservedDevice { none, keyboard, outputOnly, printer, serialPort };

ReservedDevice reservedDeviceOf(std::string_view preparedName);

}  // namespace kolla
