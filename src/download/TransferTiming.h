#pragma once

#include <vector>

// How long an HTTP transfer waits before each retry (one entry per retry), and how long a
// transfer or a size probe may go without receiving anything before it counts as broken.
struct TransferTiming {
    std::vector<int> retryWaitsMs{1000, 2000, 4000, 8000, 16000};
    int stallMs = 60000;
};
