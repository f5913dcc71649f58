#pragma once

#include <cstddef>

// The entry at `index` of a fixed table of names, "?" for any index outside it (negative ones
// included). [any thread]
template <std::size_t N>
const char* nameAt (const char* const (&table)[N], int index) noexcept
{
    return static_cast<unsigned> (index) < N ? table[index] : "?";
}
