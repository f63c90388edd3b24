#pragma once

#include <cstdint>

namespace kolla::dos {

// The error numbers that DOS's file services give, in which every host's
// errors are told to the file table. Unscoped, so that a number from a host
// (Windows kept them) converts by a cast and compares as the number it is.
enum Error : std::uint16_t {
    noError = 0,
    invalidFunction = 1,
    fileNotFound = 2,
    pathNotFound = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidHandle = 6,
    memoryControlBlocksDestroyed = 7,
    insufficientMemory = 8,
    invalidMemoryBlockAddress = 9,
    invalidEnvironment = 10,
    invalidFormat = 11,
    invalidAccessCode = 12,
    invalidData = 13,
    reserved = 14,
    invalidDrive = 15,
    removalOfCurrentDirectory = 16,
    notSameDevice = 17,
    noMoreFiles = 18,
    writeProtected = 19,
    unknownUnit = 20,
    driveNotReady = 21,
    unknownCommand = 22,
    dataError = 23,
    badRequestLength = 24,
    seekError = 25,
    unknownMediaType = 26,
    sectorNotFound = 27,
    printerOutOfPaper = 28,
    writeFault = 29,
    readFault = 30,
    generalFailure = 31,
    sharingViolation = 32,
    lockViolation = 33,
    fileExists = 80,
};

}  // namespace kolla::dos
