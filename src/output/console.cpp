// PLACEHOLDER: the console helper replaces this file.
#include "output/console.h"

namespace kolla {

Console::Console(platform::Display& display, platform::Clock& clock, PrintChecks& checks)
    : display_(display), clock_(clock), checks_(checks)
{
}
void Console::setUp() {}
void Console::printText(std::string_view) { checks_.checkBreak(); }
void Console::printNumber(float) { checks_.checkBreak(); checks_.checkPendingError(); }
void Console::endLine() {}
void Console::writeText(std::string_view) {}
void Console::waitForTones() {}
void Console::restoreCursor() {}

}  // namespace kolla
