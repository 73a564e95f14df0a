// The PLU records that the soak reads and writes: made at random, written as
// the library's text lines, and what the simulated scale must hold for each.
// The simulator's own line format and parser are the yardstick, not the
// library's translation.
#pragma once

#include <string>

#include "soak_random.h"
#include "vandsim/wire.h"

namespace soak {

constexpr unsigned kScale = 5;
constexpr unsigned kPluFile = 1;
constexpr unsigned kFirstRecord = 1;
constexpr unsigned kLastRecord = 60;
// A PLU line without its CR LF; the room a read needs per record is this and
// the line end.
constexpr size_t kPluLineLength = 67;

// The data bytes of a PLU as a scale keeps them once its line was written:
// every bit that the line does not carry is clear. The name draws on the
// characters that travel escaped in a Direct frame as well.
vandsim::Bytes RandomPlu(Dice& dice);
// The line the library reads for the record, without CR LF.
std::string PluLine(char mode, unsigned scale, unsigned record, const vandsim::Bytes& data);

}  // namespace soak
