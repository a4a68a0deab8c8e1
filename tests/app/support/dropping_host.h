#pragma once

#include <string>

// An address that swallows connection attempts: a network namespace of our own behind a veth
// pair, whose firewall drops every TCP SYN. Connecting to it neither succeeds nor fails until
// the caller gives up. Needs root, iproute2 and nftables; removed again on destruction.
class DroppingHost {
public:
    DroppingHost();
    ~DroppingHost();
    DroppingHost(const DroppingHost&) = delete;
    DroppingHost& operator=(const DroppingHost&) = delete;

    bool ready() const { return _ready; }
    // What went wrong while setting it up.
    const std::string& problem() const { return _problem; }
    // The address inside the namespace, e.g. "198.19.12.2".
    const std::string& address() const { return _address; }

private:
    bool _run(const std::string& command);

    std::string _namespace;
    std::string _link;
    std::string _address;
    std::string _problem;
    bool _ready = false;
};
