#pragma once

#include <string_view>

namespace kolla {

// A text destination with print-statement semantics: a statement is a
// sequence of items with nothing inserted between them, ended by one
// endLine. The console and the report file are the two implementations.
class OutputChannel {
public:
    virtual void printText(std::string_view text) = 0;
    virtual void printNumber(float value) = 0;
    virtual void endLine() = 0;

protected:
    ~OutputChannel() = default;
};

}  // namespace kolla
