#pragma once

#include <string>

namespace kolla::testing {

// The command lines that ask for a text instead of a run, and how that text
// begins on standard output.
struct InformationRequest {
    const char* word;
    std::string answerStart;
};

inline const InformationRequest informationRequests[] = {
    {"--help", "Usage: kolla FILE1 FILE2\n"},
    {"--version", "kolla " KOLLA_VERSION "\nCopyright (C) 2026 the kolla authors\n"},
#ifdef _WIN32
    {"/?", "Usage: kolla FILE1 FILE2\n"},
#endif
};

}  // namespace kolla::testing
