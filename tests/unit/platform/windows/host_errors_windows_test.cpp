// The Windows error codes as the DOS error numbers the logic speaks.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "platform/windows/host_errors_windows.h"

namespace kolla::platform {
namespace {

TEST(WindowsErrors, CodesBecomeDosErrors)
{
    struct Case {
        // The expected number depends on the direction too: a full disk is 29 when writing but 5
        // when reading, and a device fault is 29 or 30.
        DWORD code;
        std::uint16_t whenReading;
        std::uint16_t whenWriting;
    };
    // The last two rows pin the fallback: a code without an entry of its own, such as 12345,
    // becomes 31 in both directions, and so does ERROR_SUCCESS.
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, 2, 2},
        {ERROR_PATH_NOT_FOUND, 3, 3},
        {ERROR_ACCESS_DENIED, 5, 5},
        {ERROR_WRITE_PROTECT, 19, 19},
        {ERROR_SHARING_VIOLATION, 32, 32},
        {ERROR_LOCK_VIOLATION, 33, 33},
        {ERROR_FILE_EXISTS, dos::fileExists, dos::fileExists},
        {ERROR_ALREADY_EXISTS, dos::fileExists, dos::fileExists},
        {ERROR_DISK_FULL, 5, 29},
        {diskQuotaExceeded, 5, 29},
        {ERROR_INVALID_NAME, 2, 2},
        {ERROR_FILENAME_EXCED_RANGE, 3, 3},
        {ERROR_IO_DEVICE, 30, 29},
        {ERROR_BROKEN_PIPE, 31, 31},
        {ERROR_SUCCESS, 31, 31},
        {12345, 31, 31},
    };
    for (const Case& entry : cases) {
        // Names the Windows code in a failure message, since all rows share the same expectations.
        SCOPED_TRACE(entry.code);
        const SystemError reading = windowsError("CreateFileW", Transfer::reading, entry.code);
        EXPECT_EQ(reading.dosError, entry.whenReading);
        // The untranslated code must survive beside the DOS number, because several codes share
        // one number.
        EXPECT_EQ(reading.hostError, static_cast<int>(entry.code));
        EXPECT_EQ(reading.call, "CreateFileW");
        EXPECT_EQ(windowsError("WriteFile", Transfer::writing, entry.code).dosError, entry.whenWriting);
    }
}

}  // namespace
}  // namespace kolla::platform
