#pragma once
// PLACEHOLDER: the files helper replaces this file.
namespace kolla::platform {
class HostFiles {
protected:
    ~HostFiles() = default;
};
}  // namespace kolla::platform
