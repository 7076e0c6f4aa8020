#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ProductCheck.h"

namespace nimbrel {

// How politely, and for how long, the catalogue is checked. A host gets one
// connection until it has answered once, then up to ConnectionsPerHost; a
// host whose first connection gets no answer (none in time, refused, no
// name, no route) is not asked again: its other products share that answer.
struct CheckLimits {
    int ConnectSeconds = 15;  // to connect, and then for each wait on the server
    int RequestSeconds = 30;  // the whole request, redirects included
    int CheckSeconds = 55;    // the whole check: what is left then is not asked
    int MaxRedirects = 10;
    std::size_t ConnectionsPerHost = 2;
    std::size_t ConnectionsAtOnce = 24;
};

// What the check is doing, for the progress line.
struct CheckProgress {
    std::size_t Done = 0;
    std::size_t Total = 0;
    std::vector<std::string> WaitingFor = {};  // hosts that have kept a request a second or more, longest first
};

// Asks for every product with libsoup on the thread's default main context
// and answers in the products' order. `progress` hears after each answer,
// and once a second while the check waits.
std::vector<CheckResult> CheckProducts(const std::vector<ProductToCheck>& products, const CheckLimits& limits,
                                       const std::function<void(const CheckProgress&)>& progress);

struct ProductCheckOptions {
    bool Tsv = false;
    bool Suggest = false;
};

// `nimbrel --check-products`: the settings are read as the window reads
// them (their problems go to `err`), every product is checked and the answer
// written to `out`. Returns the exit status; output that cannot be written
// is said on `err`.
int RunProductCheck(const ProductCheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace nimbrel
