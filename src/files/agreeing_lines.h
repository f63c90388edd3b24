#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kolla {

// A run of lines that two input files agree on, found in their buffers
// without building any line: the lines are equal byte for byte, so the
// comparison would report none of them, and skipping them changes nothing
// that can be seen but the line counter.
struct AgreeingStretch {
    std::uint64_t lines = 0;
    // The bytes the lines take in each file, their line ends included.
    std::size_t bytes = 0;
};

// How the two buffers are scanned: with the C library's calls, which every
// processor has, or with vector code written for x86 (SSE2, and AVX2 where
// the processor has it). Both find the same stretch; the library's is what
// a processor without the vector code takes.
enum class AgreementScan { library, vectors };

// The scan that is faster on this processor.
AgreementScan fastestAgreementScan();

// first and second are the unread bytes of the two files' buffers, each
// starting at the beginning of a line. The stretch holds only lines that
// reading line by line would give alike from both: each ends with a
// carriage return inside both buffers, has the same bytes and the same line
// end (a line feed directly after the carriage return belongs to it), holds
// no 1Ah and is at most maxLineLength bytes long. After the stretch the
// first file still has a byte in its buffer that is not 1Ah, so it is not at
// its end. What the stretch leaves out is for the line-by-line path.
AgreeingStretch findAgreeingLines(std::string_view first, std::string_view second, std::size_t maxLineLength,
    AgreementScan scan = fastestAgreementScan());

}  // namespace kolla
