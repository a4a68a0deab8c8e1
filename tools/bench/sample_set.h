#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillmere::bench {

// The samples of every measure, by name, and their summary.
class SampleSet {
public:
    struct Summary {
        double median = 0;
        double min = 0;
        double max = 0;
        int count = 0;
    };

    void add(const std::string& measure, double value);
    // Nothing for a measure without samples.
    std::optional<Summary> summary(const std::string& measure) const;
    // Whether a measure not named here has samples.
    bool hasAnyBesides(const std::set<std::string>& measures) const;

    static std::optional<Summary> summarise(std::vector<double> values);
    // Samples are kept at the precision they are reported with.
    static double rounded(double value, int decimals);

private:
    std::map<std::string, std::vector<double>> _samples;
};

}  // namespace quillmere::bench
