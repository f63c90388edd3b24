#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kolla {

// Whom the texts speak to: the users of one system or the other know their
// own manuals and their own ways of testing an exit status.
enum class Audience { linuxUsers, windowsUsers };

#ifdef _WIN32
inline constexpr Audience thisAudience = Audience::windowsUsers;
#else
inline constexpr Audience thisAudience = Audience::linuxUsers;
#endif

// The text that a command line of exactly "--help" or "--version" asks
// for, or on Windows "/?" (the help); nothing for every other command line,
// whose words are file names.
std::optional<std::string> informationAsked(std::span<const std::string> arguments, Audience audience = thisAudience);

// Where the user reads how to convert a file to the DOS line rules.
std::string_view conversionHelp(Audience audience = thisAudience);

}  // namespace kolla
