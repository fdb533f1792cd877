// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallyvane {

// The CRs among some bytes, and those of them an LF follows.
struct LineEnds {
    std::size_t Crs = 0;
    std::size_t CrLfs = 0;
};

// Counts the line ends of the `length` bytes at `data`. When
// `nextByteReadable`, data[length] may be read to see whether an LF follows a
// CR in the last place; otherwise such a CR stands alone. This pass over the
// entry lines is most of what reading a long log costs, so it goes sixteen
// bytes at a time where the processor allows it.
inline LineEnds CountLineEnds(const char* data, std::size_t length, bool nextByteReadable) {
    LineEnds ends;
    const std::size_t readable = length + (nextByteReadable ? 1 : 0);
    std::size_t pos = 0;
#if defined(__SSE2__)
    // Each byte compared with CR, and the byte behind it with LF; the 8-bit
    // counters are summed before they can overflow (255 rounds).
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (pos + 16 < readable) {
        __m128i crs = zero;
        __m128i crLfs = zero;
        for (int round = 0; round < 255 && pos + 16 < readable; ++round, pos += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + 1));
            const __m128i isCr = _mm_cmpeq_epi8(here, cr);
            crs = _mm_sub_epi8(crs, isCr);
            crLfs = _mm_sub_epi8(crLfs, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf)));
        }
        const __m128i crSums = _mm_sad_epu8(crs, zero);
        const __m128i crLfSums = _mm_sad_epu8(crLfs, zero);
        ends.Crs += static_cast<std::size_t>(_mm_cvtsi128_si32(crSums)) +
                    static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(crSums, 8)));
        ends.CrLfs += static_cast<std::size_t>(_mm_cvtsi128_si32(crLfSums)) +
                      static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(crLfSums, 8)));
    }
#else
    // Eight bytes at a time in a word: the high bit of each byte that matches.
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
    const auto equal = [](std::uint64_t word, unsigned char byte) {
        const std::uint64_t t = word ^ (Ones * byte);
        return ~(((t & Low7) + Low7) | t | Low7);
    };
    const auto count = [](std::uint64_t mask) {
        return static_cast<std::size_t>(((mask >> 7) * Ones) >> 56);
    };
    for (; pos + 8 < readable; pos += 8) {
        std::uint64_t here;
        std::uint64_t next;
        std::memcpy(&here, data + pos, sizeof here);
        std::memcpy(&next, data + pos + 1, sizeof next);
        const std::uint64_t isCr = equal(here, '\r');
        ends.Crs += count(isCr);
        ends.CrLfs += count(isCr & equal(next, '\n'));
    }
#endif
    for (; pos < length; ++pos) {
        if (data[pos] != '\r')
            continue;
        ++ends.Crs;
        if (pos + 1 < readable && data[pos + 1] == '\n')
            ++ends.CrLfs;
    }
    return ends;
}

} // namespace tallyvane
