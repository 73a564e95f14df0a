// The soak's randomness. One seed per run, fixed unless VANDDLL_SOAK_SEED
// names another; every call draws from a generator of its own, made from the
// seed, the link and the call's number, so that call n of a replay is planned
// and spoiled as it was, whatever the calls before it returned.
#pragma once

#include <cstdint>
#include <random>

namespace soak {

constexpr uint32_t kDefaultSeed = 20240612;

// VANDDLL_SOAK_SEED when it holds a number, else the fixed seed.
uint32_t RunSeed();
// A number of 0 or more from the environment, or fallback.
long EnvNumber(const char* name, long fallback);

class Dice {
public:
    Dice(uint32_t seed, uint32_t stream, uint32_t index) {
        std::seed_seq s{seed, stream, index};
        gen_.seed(s);
    }
    // Plain modulo on the generator's output: the same draws on every
    // standard library, unlike the distributions.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(gen_() % n); }
    int Between(int low, int high) { return low + static_cast<int>(Below(static_cast<uint32_t>(high - low + 1))); }
    bool PerMille(uint32_t chance) { return Below(1000) < chance; }

private:
    std::mt19937 gen_;
};

}  // namespace soak
