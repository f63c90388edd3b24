#pragma once

// Every run-time code that a service or a host error can end the run with:
// its number, its name in the code and the reason that the line on standard
// error gives. One row for each code, so that a code and its reason cannot
// drift apart; ROW is called as ROW(number, name, reason).
#define KOLLA_RUN_TIME_CODES(ROW)                                           \
    ROW(5, illegalFunctionCall, "illegal function call")                    \
    ROW(6, overflow, "overflow")                                            \
    ROW(7, outOfMemory, "out of memory")                                    \
    ROW(11, divisionByZero, "division by zero")                             \
    ROW(14, outOfStringSpace, "out of string space")                        \
    ROW(15, stringTooLong, "string too long")                               \
    ROW(27, outOfPaper, "out of paper")                                     \
    ROW(51, internalError, "internal error")                                \
    ROW(52, badFileNumber, "bad file number")                               \
    ROW(53, fileNotFound, "file not found")                                 \
    ROW(54, badFileMode, "bad file mode")                                   \
    ROW(55, fileAlreadyOpen, "file already open")                           \
    ROW(57, deviceIoError, "device I/O error")                              \
    ROW(61, diskFull, "disk full")                                          \
    ROW(62, inputPastEnd, "input past end of file")                         \
    ROW(64, badFileName, "bad file name")                                   \
    ROW(67, tooManyFiles, "too many files")                                 \
    ROW(68, deviceUnavailable, "device unavailable")                        \
    ROW(70, writeProtectedOrLocked, "write-protected or locked")            \
    ROW(71, deviceNotReady, "device not ready")                             \
    ROW(72, diskMediaError, "disk media error")                             \
    ROW(74, notTheSameDevice, "not the same device")                        \
    ROW(75, accessDenied, "access denied")                                  \
    ROW(76, pathNotFound, "path not found")                                 \
    ROW(241, memoryDamaged, "internal error: memory damaged")               \
    ROW(242, fileListDamaged, "internal error: list of open files damaged") \
    ROW(244, featureUnavailable, "feature unavailable")

namespace kolla::errors {

#define KOLLA_RUN_TIME_CODE_NAME(number, name, reason) inline constexpr int name = (number);
KOLLA_RUN_TIME_CODES(KOLLA_RUN_TIME_CODE_NAME)
#undef KOLLA_RUN_TIME_CODE_NAME

}  // namespace kolla::errors
