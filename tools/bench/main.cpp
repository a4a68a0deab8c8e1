// Measures the client as a user runs it and prints one table; scripts/bench.sh prepares the
// machine and calls it.
#include <iostream>
#include <string>
#include <vector>

#include "bench_options.h"
#include "bench_run.h"

int main(int argc, char** argv) {
    using quillmere::bench::BenchOptions;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args.front() == "--help" || args.front() == "-h")) {
        std::cout << BenchOptions::usage();
        return 0;
    }
    std::string error;
    const auto options = BenchOptions::parse(args, error);
    if (!options) {
        std::cerr << "quillmere-bench: " << error << "\n" << BenchOptions::usage();
        return 2;
    }
    return quillmere::bench::BenchRun(*options).run();
}
