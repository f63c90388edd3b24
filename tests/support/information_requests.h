#pragma once

#include <string>
#include <vector>

namespace kolla::testing {

// Command lines that ask for a text instead of a run, and how that text
// begins on standard output. The first word asks, whatever follows.
struct InformationRequest {
    std::vector<std::string> words;
    std::string answerStart;
};

inline const std::string helpStart = "Usage: kolla FILE1 FILE2\n";
inline const std::string versionStart = "kolla " KOLLA_VERSION "\nCopyright (C) 2026 the kolla authors\n";

inline const InformationRequest informationRequests[] = {
    {{"--help"}, helpStart},
    {{"--version"}, versionStart},
    {{"--help", "--version"}, helpStart},
    {{"--version", "a.txt", "b.txt"}, versionStart},
};

}  // namespace kolla::testing
