#include "files/byte_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolla {

namespace {

bool isLineStop(char byte)
{
    return byte == carriageReturn || byte == endOfData;
}

}  // namespace

std::size_t findLineStop(std::string_view bytes)
{
    const char* const begin = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t position = 0;
#if defined(__SSE2__)
    // Lines are some dozens of bytes long: sixteen bytes a step find the end
    // of a typical one in a few steps, without the cost of a library call.
    const __m128i returns = _mm_set1_epi8(carriageReturn);
    const __m128i ends = _mm_set1_epi8(endOfData);
    for (; size - position >= 16; position += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + position));
        const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(chunk, returns), _mm_cmpeq_epi8(chunk, ends));
        if (const int mask = _mm_movemask_epi8(stops); mask != 0)
            return position + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (position < size && !isLineStop(begin[position]))
        ++position;
    return position;
}

}  // namespace kolla
