#pragma once

#include <string>

namespace quillmere::bench {

// The reference backend's catalogue for the bench: servers in 50 countries with loads spread
// over 0 to 100.
class ServerCatalogueFile {
public:
    static std::string json(int servers);
};

}  // namespace quillmere::bench
