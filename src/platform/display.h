#pragma once
// PLACEHOLDER: the console helper replaces this file.
namespace kolla::platform {
class Display {
protected:
    ~Display() = default;
};
}  // namespace kolla::platform
