#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kolla {

// The text that a command line of exactly "--help" or "--version" asks
// for; nothing for every other command line, whose words are file names.
std::optional<std::string> informationAsked(std::span<const std::string> arguments);

// "kolla" and the version, as `--version` prints it.
std::string versionLine();

}  // namespace kolla
