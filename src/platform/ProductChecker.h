#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

#include "ProductCheck.h"

namespace nimbrel {

// How politely the catalogue is checked.
struct CheckLimits {
    int ConnectSeconds = 15;
    int RequestSeconds = 30;     // the whole request, redirects included
    int MaxRedirects = 10;
    std::size_t MaxBodyBytes = 64 * 1024;
    std::size_t HostsAtOnce = 6;  // and one request at a time for each
};

// Asks for every product with libsoup on a main loop of its own and answers
// in the products' order. `progress` hears after each answer how many are done.
std::vector<CheckResult> CheckProducts(const std::vector<ProductToCheck>& products, const CheckLimits& limits,
                                       const std::function<void(std::size_t done, std::size_t total)>& progress);

struct ProductCheckOptions {
    bool Tsv = false;
    bool Suggest = false;
};

// `nimbrel --check-products`: the settings are read as the window reads
// them (their problems go to `err`), every product is checked and the answer
// written to `out`. Returns the exit status.
int RunProductCheck(const ProductCheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace nimbrel
