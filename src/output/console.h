#pragma once

// PLACEHOLDER: the console helper replaces this file. Public API is fixed.

#include <string_view>

#include "output/output_channel.h"
#include "output/print_checks.h"

namespace kolla {

namespace platform {
class Display;
class Clock;
}  // namespace platform

class Console final : public OutputChannel {
public:
    Console(platform::Display& display, platform::Clock& clock, PrintChecks& checks);

    // Takes over the display's size and cursor; clears nothing; hides the cursor.
    void setUp();

    void printText(std::string_view text) override;
    void printNumber(float value) override;
    void endLine() override;
    // Writes bytes at the cursor without the break check and the fit test.
    void writeText(std::string_view text);

    // Waits until every queued beep has sounded.
    void waitForTones();
    // Gives the display's cursor back its start-up shape at the console's cursor.
    void restoreCursor();

private:
    platform::Display& display_;
    platform::Clock& clock_;
    PrintChecks& checks_;
};

}  // namespace kolla
