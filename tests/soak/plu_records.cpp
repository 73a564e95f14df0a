/*
 * Formats PLU data as gateway text lines, and makes random PLU data by passing raw bytes through
 * that formatter and the simulator's parser, so that only what a line carries remains.
 */
#include "plu_records.h"

#include <stdexcept>

#include "vandsim/record_line.h"
#include "vandsim/seed.h"

namespace soak {

std::string PluLine(char mode, unsigned scale, unsigned record, const vandsim::Bytes& data) {
    vandsim::LineHeader header;
    header.mode = mode;
    header.scale = scale;
    header.record = record;
    std::string line;
    if (!vandsim::formatGatewayLine(kPluFile, header, data, line)) throw std::logic_error("no PLU line format");
    return line;
}

vandsim::Bytes RandomPlu(Dice& dice) {
    static const char kName[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -.|}~";
    vandsim::Bytes raw(32, 0);
    const int length = dice.Between(1, 24);
    // With length 3, bytes 0 to 2 are drawn and 3 to 23 are spaces; the size less one leaves out
    // kName's NUL.
    for (int i = 0; i < 24; ++i)
        raw[static_cast<size_t>(i)] = i < length ? static_cast<uint8_t>(kName[dice.Below(sizeof kName - 1)]) : ' ';
    for (size_t i = 24; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(dice.Below(256));
    // Through the line and back: what a write of the line leaves in the scale.
    vandsim::SeedRecord parsed;
    std::string error;
    // Mode, scale and record only complete the line; the parsed data alone is returned.
    if (!vandsim::parseSeedLine(kPluFile, PluLine('S', kScale, 1, raw), parsed, error))
        throw std::logic_error("a made PLU line does not parse: " + error);
    return parsed.data;
}

}  // namespace soak
