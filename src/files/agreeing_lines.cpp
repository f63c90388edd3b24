#include "files/agreeing_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "files/line_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kolla {

namespace {

// How far two buffers agree: the length of their common prefix, cut at the
// first 1Ah (the data ends there), and the carriage returns within it.
struct Agreement {
    std::size_t agreed = 0;
    std::size_t returns = 0;
};

#if defined(__SSE2__)
// The bytes are compared, searched for 1Ah and their carriage returns
// counted in the same pass: on long agreeing stretches this pass over data
// just copied in by the host is all the work there is, and one pass costs
// far less than three.
void scanAgreementScalar(const char* first, const char* second, std::size_t size, Agreement& agreement)
{
    std::size_t position = agreement.agreed;
    while (position < size && first[position] == second[position] && first[position] != endOfData) {
        agreement.returns += static_cast<std::size_t>(first[position] == carriageReturn);
        ++position;
    }
    agreement.agreed = position;
}

// Sixteen bytes a step. True when it stopped before the last full step,
// at a difference or a 1Ah.
bool scanAgreementNarrow(const char* first, const char* second, std::size_t size, Agreement& agreement)
{
    const __m128i returns = _mm_set1_epi8(carriageReturn);
    const __m128i ends = _mm_set1_epi8(endOfData);
    std::size_t position = agreement.agreed;
    while (size - position >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + position));
        const __m128i others = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + position));
        // Set in the lanes that agree and hold no 1Ah.
        const __m128i going = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, ends), _mm_cmpeq_epi8(bytes, others));
        const auto goingMask = static_cast<unsigned>(_mm_movemask_epi8(going));
        const auto returnMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, returns)));
        if (goingMask != 0xFFFFU) {
            const auto stop = static_cast<unsigned>(__builtin_ctz(~goingMask));
            agreement.returns += static_cast<std::size_t>(__builtin_popcount(returnMask & ((1U << stop) - 1U)));
            agreement.agreed = position + stop;
            return true;
        }
        agreement.returns += static_cast<std::size_t>(__builtin_popcount(returnMask));
        position += 16;
    }
    agreement.agreed = position;
    return false;
}
#endif

#if defined(__x86_64__)
// The sum of the 32 byte lanes of a counter.
__attribute__((target("avx2"))) std::size_t sumOfLanes(__m256i lanes)
{
    const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
        static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
        static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
        static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
}

// The agreement scan 32 bytes a step, for processors with AVX2. Each match
// subtracts one from its byte lane; the lanes are summed before any of them
// can overflow.
__attribute__((target("avx2"))) bool scanAgreementWide(const char* first, const char* second, std::size_t size,
    Agreement& agreement)
{
    const __m256i returns = _mm256_set1_epi8(carriageReturn);
    const __m256i ends = _mm256_set1_epi8(endOfData);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t position = agreement.agreed;
    // Sixty-four bytes a step while nothing stops the scan: one test for
    // both halves. A step that holds a stop is left to the loop below,
    // which finds the stop's place.
    for (bool going = true; going && size - position >= 64;) {
        const std::size_t rounds = std::min<std::size_t>((size - position) / 64, 127);
        __m256i lanes = zero;
        for (std::size_t round = 0; round < rounds; ++round) {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + position));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + position + 32));
            const __m256i otherLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + position));
            const __m256i otherHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + position + 32));
            const __m256i lowGoing =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(low, ends), _mm256_cmpeq_epi8(low, otherLow));
            const __m256i highGoing =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(high, ends), _mm256_cmpeq_epi8(high, otherHigh));
            if (static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(lowGoing, highGoing))) !=
                0xFFFFFFFFU) {
                going = false;
                break;
            }
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(low, returns));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(high, returns));
            position += 64;
        }
        agreement.returns += sumOfLanes(lanes);
    }
    while (size - position >= 32) {
        const std::size_t rounds = std::min<std::size_t>((size - position) / 32, 255);
        __m256i lanes = zero;
        bool stopped = false;
        for (std::size_t round = 0; round < rounds; ++round) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + position));
            const __m256i others = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + position));
            const __m256i going = _mm256_andnot_si256(_mm256_cmpeq_epi8(bytes, ends), _mm256_cmpeq_epi8(bytes, others));
            const __m256i isReturn = _mm256_cmpeq_epi8(bytes, returns);
            const auto goingMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(going));
            if (goingMask != 0xFFFFFFFFU) {
                const auto stop = static_cast<unsigned>(__builtin_ctz(~goingMask));
                const auto returnMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(isReturn));
                agreement.returns +=
                    static_cast<std::size_t>(__builtin_popcount(returnMask & ((std::uint32_t{1} << stop) - 1U)));
                position += stop;
                stopped = true;
                break;
            }
            lanes = _mm256_sub_epi8(lanes, isReturn);
            position += 32;
        }
        agreement.returns += sumOfLanes(lanes);
        if (stopped) {
            agreement.agreed = position;
            return true;
        }
    }
    agreement.agreed = position;
    return false;
}

const bool hasWideVectors = __builtin_cpu_supports("avx2");
#endif

std::size_t countCarriageReturns(const char* begin, const char* end)
{
    std::size_t count = 0;
    while (const void* found = std::memchr(begin, carriageReturn, static_cast<std::size_t>(end - begin))) {
        ++count;
        begin = static_cast<const char*>(found) + 1;
    }
    return count;
}

Agreement scanAgreementWithLibrary(const char* first, const char* second, std::size_t size)
{
    // Whole steps go to memcmp; the step that holds the first difference is
    // walked byte by byte.
    constexpr std::size_t step = 256;
    std::size_t agreed = 0;
    while (size - agreed >= step && std::memcmp(first + agreed, second + agreed, step) == 0)
        agreed += step;
    while (agreed < size && first[agreed] == second[agreed])
        ++agreed;
    if (const void* end = std::memchr(first, endOfData, agreed); end != nullptr)
        agreed = static_cast<std::size_t>(static_cast<const char*>(end) - first);
    return {agreed, countCarriageReturns(first, first + agreed)};
}

#if defined(__SSE2__)
Agreement scanAgreementWithVectors(const char* first, const char* second, std::size_t size)
{
    Agreement agreement;
#if defined(__x86_64__)
    if (hasWideVectors && scanAgreementWide(first, second, size, agreement))
        return agreement;
#endif
    if (scanAgreementNarrow(first, second, size, agreement))
        return agreement;
    scanAgreementScalar(first, second, size, agreement);
    return agreement;
}
#endif

Agreement scanAgreement(const char* first, const char* second, std::size_t size, [[maybe_unused]] AgreementScan scan)
{
#if defined(__SSE2__)
    if (scan == AgreementScan::vectors)
        return scanAgreementWithVectors(first, second, size);
#endif
    return scanAgreementWithLibrary(first, second, size);
}

}  // namespace

AgreementScan fastestAgreementScan()
{
#if defined(__SSE2__)
    return AgreementScan::vectors;
#else
    return AgreementScan::library;
#endif
}

AgreeingStretch findAgreeingLines(std::string_view first, std::string_view second, std::size_t maxLineLength,
    AgreementScan scan)
{
    // Only bytes present and equal in both buffers can belong to the stretch;
    // 1Ah ends the data, so the line that holds it, and all after, go the
    // slow way.
    const Agreement agreement = scanAgreement(first.data(), second.data(), std::min(first.size(), second.size()), scan);
    const std::size_t agreed = agreement.agreed;
    if (agreement.returns == 0)
        return {};  // not one line end: no whole line agrees

    // The stretch ends after a carriage return whose following byte is
    // agreed too (so both files treat a line feed alike), and a byte of
    // file 1 must follow the line end within the agreed bytes.
    const char* const begin = first.data();
    std::size_t end = 0;
    for (std::size_t index = agreed; index-- > 0;) {
        if (begin[index] != carriageReturn)
            continue;
        const std::size_t lineEnd = index + 1 + ((index + 1 < agreed && begin[index + 1] == lineFeed) ? 1 : 0);
        if (index + 1 < agreed && lineEnd < agreed) {
            end = lineEnd;
            break;
        }
    }
    if (end == 0)
        return {};

    // Lines longer than the limit must fail as they do when read one by one.
    // The stretch is walked a window of half the limit at a time: only the
    // first line that ends in a window can be longer than the window, so its
    // length alone is measured.
    const std::size_t window = std::max<std::size_t>(maxLineLength / 2, 1);
    std::size_t lineStart = 0;
    for (std::size_t windowStart = 0; windowStart < end;) {
        const std::size_t windowEnd = std::min(windowStart + window, end);
        const void* found = std::memchr(begin + windowStart, carriageReturn, windowEnd - windowStart);
        if (found == nullptr) {
            if (windowEnd - lineStart > maxLineLength)
                break;
            windowStart = windowEnd;
            continue;
        }
        const char* firstReturn = static_cast<const char*>(found);
        if (static_cast<std::size_t>(firstReturn - begin) - lineStart > maxLineLength)
            break;
        const char* lastReturn = begin + windowEnd;
        while (*--lastReturn != carriageReturn) {}
        lineStart = static_cast<std::size_t>(lastReturn - begin) + 1;
        if (lineStart < end && begin[lineStart] == lineFeed)
            ++lineStart;
        windowStart = windowEnd;
    }
    // The scan counted every carriage return of the agreed bytes; those
    // after the stretch, at most a line's worth unless a line was too long,
    // are taken off again.
    AgreeingStretch stretch;
    stretch.bytes = lineStart;
    stretch.lines = agreement.returns - countCarriageReturns(begin + lineStart, begin + agreed);
    return stretch;
}

}  // namespace kolla
