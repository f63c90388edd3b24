/*
 * Reads a file in binary mode through stream iterators, so that CR LF pairs reach the assertions
 * unchanged.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <iterator>

namespace kolla::testing {

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace kolla::testing
