#pragma once

#include <iterator>

#include "app/ui/icons.h"

// The views of the signed-in window, in the order the sidebar lists them and the home screen
// stacks them: an entry's index is its view's.
enum class HomeDestination {
    dashboard,   // connection panel and orb
    servers,     // the searchable server list
    statistics,  // session figures
    settings,    // the switches
};

struct HomeDestinationEntry {
    HomeDestination destination;
    char16_t icon;
    const char* label;
};

inline constexpr HomeDestinationEntry kHomeDestinations[] = {
    {HomeDestination::dashboard, Icons::home, "Home"},
    {HomeDestination::servers, Icons::dns, "Servers"},
    {HomeDestination::statistics, Icons::barChart, "Stats"},
    {HomeDestination::settings, Icons::settings, "Settings"},
};

inline constexpr int kHomeDestinationCount = static_cast<int>(std::size(kHomeDestinations));

// The destination's place in the list.
constexpr int indexOf(HomeDestination destination) {
    for (int index = 0; index < kHomeDestinationCount; ++index) {
        if (kHomeDestinations[index].destination == destination) {
            return index;
        }
    }
    return -1;
}
