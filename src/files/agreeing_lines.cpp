#include "files/agreeing_lines.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kolla {

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char endOfData = '\x1A';

// The length of the common prefix. memcmp over large blocks, then over
// small ones, finds the block with the first difference at library speed;
// the byte is then found in it.
std::size_t commonPrefix(const char* first, const char* second, std::size_t size)
{
    std::size_t offset = 0;
    for (const std::size_t block : {std::size_t{4096}, std::size_t{64}}) {
        while (offset + block <= size && std::memcmp(first + offset, second + offset, block) == 0)
            offset += block;
    }
    while (offset < size && first[offset] == second[offset])
        ++offset;
    return offset;
}

#if defined(__x86_64__)
// The same count 32 bytes at a time, for processors with AVX2.
__attribute__((target("avx2"))) std::size_t countCarriageReturnsWide(const char*& begin, const char* end)
{
    std::size_t count = 0;
    const __m256i returns = _mm256_set1_epi8(carriageReturn);
    const __m256i zero = _mm256_setzero_si256();
    while (end - begin >= 32) {
        const std::ptrdiff_t rounds = std::min<std::ptrdiff_t>((end - begin) / 32, 255);
        __m256i lanes = zero;
        for (std::ptrdiff_t round = 0; round < rounds; ++round, begin += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
            lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(bytes, returns));
        }
        const __m256i sums = _mm256_sad_epu8(lanes, zero);
        count += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
            static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
            static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
            static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
    }
    return count;
}

const bool hasWideVectors = __builtin_cpu_supports("avx2");
#endif

// Counts the carriage returns in [begin, end). This is the one pass over
// every byte of agreeing data, so it takes sixteen or thirty-two bytes at a
// time where the processor allows.
std::size_t countCarriageReturns(const char* begin, const char* end)
{
    std::size_t count = 0;
#if defined(__x86_64__)
    if (hasWideVectors)
        count += countCarriageReturnsWide(begin, end);
#endif
#if defined(__SSE2__)
    // Each match subtracts one from its byte lane; the lanes are summed
    // before any of them can overflow.
    const __m128i returns = _mm_set1_epi8(carriageReturn);
    const __m128i zero = _mm_setzero_si128();
    while (end - begin >= 16) {
        const std::ptrdiff_t rounds = std::min<std::ptrdiff_t>((end - begin) / 16, 255);
        __m128i lanes = zero;
        for (std::ptrdiff_t round = 0; round < rounds; ++round, begin += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, returns));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
            static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; begin != end; ++begin)
        count += static_cast<std::size_t>(*begin == carriageReturn);
    return count;
}

}  // namespace

AgreeingStretch findAgreeingLines(std::string_view first, std::string_view second, std::size_t maxLineLength)
{
    // Only bytes present and equal in both buffers can belong to the stretch.
    std::size_t agreed = commonPrefix(first.data(), second.data(), std::min(first.size(), second.size()));
    // 1Ah ends the data; the line that holds it, and all after, go the slow way.
    if (const void* stop = std::memchr(first.data(), endOfData, agreed); stop != nullptr)
        agreed = static_cast<std::size_t>(static_cast<const char*>(stop) - first.data());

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
    // The lines are counted a window of half the limit at a time: only the
    // first line that ends in a window can be longer than the window, so its
    // length alone is measured.
    const std::size_t window = std::max<std::size_t>(maxLineLength / 2, 1);
    AgreeingStretch stretch;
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
        stretch.lines += countCarriageReturns(firstReturn, begin + windowEnd);
        const char* lastReturn = begin + windowEnd;
        while (*--lastReturn != carriageReturn) {}
        lineStart = static_cast<std::size_t>(lastReturn - begin) + 1;
        if (lineStart < end && begin[lineStart] == lineFeed)
            ++lineStart;
        windowStart = windowEnd;
    }
    stretch.bytes = lineStart;
    return stretch;
}

}  // namespace kolla
