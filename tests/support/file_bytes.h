#pragma once

#include <filesystem>
#include <string>

namespace kolla::testing {

// Every byte of a file, or none where it cannot be read.
std::string fileBytes(const std::filesystem::path& path);

}  // namespace kolla::testing
