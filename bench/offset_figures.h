// How a timing benchmark prints a set of measured offsets: the signed median
// (which way they lean) and the magnitudes' median, p95 and maximum.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

inline void printOffsets(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("  %-34s no starts measured\n", what);
        return;
    }
    std::vector<double> magnitude(ms.size());
    std::transform(ms.begin(), ms.end(), magnitude.begin(), [](double v) { return std::abs(v); });
    std::sort(ms.begin(), ms.end());
    std::sort(magnitude.begin(), magnitude.end());
    std::printf("  %-34s n %3zu  median %+7.3f ms  |median| %7.3f ms  |p95| %7.3f ms  |max| %7.3f ms"
                "  (range %+.3f .. %+.3f)\n",
                what, ms.size(), ms[ms.size() / 2], magnitude[magnitude.size() / 2],
                magnitude[magnitude.size() * 95 / 100], magnitude.back(), ms.front(), ms.back());
}
