// Result codes the interface layer adds to those of the flows and links.
#pragma once

#include <cstdint>

constexpr int32_t kResultNoLink = 1;
constexpr int32_t kResultGatewayOnSocket = 11113;
constexpr int32_t kResultSerialOnly = 11114;
// A buffer or pointer the operation needs was not given.
constexpr int32_t kResultNullArgument = 11115;
// The operation is not available in this build.
constexpr int32_t kResultNotBuilt = 11120;

// The meaning of a result code in words, for tools and logs.
const char* DescribeResult(int32_t code);
