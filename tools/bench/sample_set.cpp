/*
 * Collects measured values by name and reduces them to median, extremes and count.
 */
#include "sample_set.h"

#include <algorithm>
#include <cmath>

namespace quillmere::bench {

void SampleSet::add(const std::string& measure, double value) {
    _samples[measure].push_back(value);
}

std::optional<SampleSet::Summary> SampleSet::summary(const std::string& measure) const {
    const auto found = _samples.find(measure);
    if (found == _samples.end()) {
        return std::nullopt;
    }
    return summarise(found->second);
}

bool SampleSet::hasAnyBesides(const std::set<std::string>& measures) const {
    return std::any_of(_samples.begin(), _samples.end(), [&](const auto& entry) {
        return !entry.second.empty() && measures.count(entry.first) == 0;
    });
}

// Takes the values by copy, so sorting leaves the stored samples in the order they were added.
std::optional<SampleSet::Summary> SampleSet::summarise(std::vector<double> values) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the middle two: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    const double median = n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return Summary{median, values.front(), values.back(), static_cast<int>(n)};
}

double SampleSet::rounded(double value, int decimals) {
    // With 2 decimals 2.346 becomes 234.6, then 235, then 2.35.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

}  // namespace quillmere::bench
