#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace kolla::testing {

// A byte string that a failing assertion shows readably: compare report or
// file bytes as Bytes{actual} == Bytes{expected}. Printable ASCII stands as
// it is, every other byte as an escape (\r, \n, \t, \xNN), one output line
// per line of the bytes and at most 64 bytes per output line, so that a
// difference can be found by eye; a long text shows its start and its end.
class Bytes {
public:
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

    const std::string& bytes() const { return bytes_; }

    friend bool operator==(const Bytes&, const Bytes&) = default;
    friend void PrintTo(const Bytes& bytes, std::ostream* stream);

private:
    std::string bytes_;
};

// The bytes as PrintTo writes them for Bytes.
std::string printableBytes(std::string_view bytes);
// A short byte string on one line, in double quotes, escaped the same way.
std::string quotedBytes(std::string_view bytes);

}  // namespace kolla::testing
