/*
 * Turns environment variables into the soak's numbers, with a default for unset or malformed ones.
 */
#include "soak_random.h"

#include <cstdlib>

namespace soak {

long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Text left over after the digits, as in "12x", gives the fallback, and so does "-5".
    return (*end == '\0' && value >= 0) ? value : fallback;
}

uint32_t RunSeed() {
    const char* text = std::getenv("VANDDLL_SOAK_SEED");
    if (text == nullptr || *text == '\0') return kDefaultSeed;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // The cast keeps the low 32 bits: where unsigned long has 64, 4294967297 becomes seed 1.
    return *end == '\0' ? static_cast<uint32_t>(value) : kDefaultSeed;
}

}  // namespace soak
