// quillmere-tunnel: drives the host's tunnel channel handler from the command line, for
// support staff and tests. One JSON method call per input line, one JSON answer per output line;
// the host's log goes to standard error.
#include <iostream>
#include <string>
#include <string_view>

#include "pipe_session.h"
#include "quillmere/contract/tunnel_channel_contract.h"

namespace {

namespace contract = quillmere::contract;

std::string Usage() {
    return std::string(
               "usage: quillmere-tunnel [--remove-orphaned]\n"
               "Reads one method call per line from standard input, for example\n"
               "  {\"method\":\"") +
           contract::kEstablishTunnel + "\",\"arguments\":{\"" + contract::keys::kPrivateKey +
           "\":\"...\",...}}\n"
           "and prints one answer per line: {\"ok\":...}, "
           "{\"error\":{\"code\":...,\"message\":...}},\n"
           "{\"notImplemented\":true} or {\"badInput\":\"...\"}. At end of input an active "
           "tunnel is\n"
           "torn down. --remove-orphaned first removes a tunnel left running by an earlier run.\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool removeOrphaned = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--remove-orphaned") {
            removeOrphaned = true;
        } else {
            std::cerr << Usage();
            return argument == "--help" || argument == "-h" ? 0 : 2;
        }
    }

    quillmere::tunnel::TunnelState state;
    quillmere::helper::PipeSession session(state);
    session.runStartupChecks(removeOrphaned);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::cout << session.handleLine(line) << '\n' << std::flush;
    }
    session.finish();
    return 0;
}
