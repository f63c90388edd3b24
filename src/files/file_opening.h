#pragma once

#include <string>

#include "platform/code_set.h"
#include "platform/host_files.h"
#include "strings/strings.h"

namespace kolla {

// Closes a freshly opened handle when the open fails after all.
class HandleGuard {
public:
    HandleGuard(platform::HostFiles& host, platform::FileHandle handle) : host_(host), handle_(handle) {}
    ~HandleGuard()
    {
        if (armed_)
            (void)host_.close(handle_);
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;

    void release() { armed_ = false; }

private:
    platform::HostFiles& host_;
    platform::FileHandle handle_;
    bool armed_ = true;
};

// The path the host opens for a prepared name. The host sees the name up to
// its first zero byte, as a DOS call would, and finds it without regard to
// letter case, the spelling given first preferred to the prepared one, both
// read in the host's character set.
std::string hostPath(platform::HostFiles& host, const platform::CodeSet& codeSet, const String& preferred,
    const String& prepared);

}  // namespace kolla
