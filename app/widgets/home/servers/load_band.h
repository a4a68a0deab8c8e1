#pragma once

#include <cstdint>

// How busy a server is, as the load badge colours it.
enum class LoadBand {
    low,     // below 40 %
    medium,  // 40 % to 74 %
    high,    // 75 % and above
};

constexpr LoadBand loadBandOf(std::int64_t load) {
    if (load < 40) {
        return LoadBand::low;
    }
    return load < 75 ? LoadBand::medium : LoadBand::high;
}
