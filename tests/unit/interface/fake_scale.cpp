// SPDX-License-Identifier: MIT
#include "fake_scale.h"

namespace {

// Skips the two lead bytes and the closing byte, then undoes the escapes: 0x7E 0x01 becomes 0x01 |
// 0x7C = 0x7D. A 0x7E with no body byte after it is kept as it is.
std::vector<uint8_t> Unstuff(const uint8_t* data, int n) {
    std::vector<uint8_t> out;
    for (int i = 2; i < n - 1; ++i) {
        if (data[i] == 0x7E && i + 1 < n - 1)
            out.push_back(static_cast<uint8_t>(data[++i] | 0x7C));
        else
            out.push_back(data[i]);
    }
    return out;
}

// Inverse of Unstuff: 0x7D goes out as 0x7E 0x01, so frame marks cannot appear inside a body.
void PutStuffed(std::deque<uint8_t>& out, uint8_t b) {
    if (b >= 0x7C && b <= 0x7F) {
        out.push_back(0x7E);
        out.push_back(static_cast<uint8_t>(b & 3));
    } else {
        out.push_back(b);
    }
}

}  // namespace

bool FakeScale::write(const uint8_t* data, int n) {
    if (n < 4) return true;
    // Recorded before the length and letter checks, so tests also count requests that get no
    // reply.
    SentRequest req{Unstuff(data, n)};
    requests.push_back(req);
    const std::vector<uint8_t>& r = req.bytes;
    if (r.size() < 5) return true;
    uint8_t letter = r[2];
    if (letter == 'j') return true;  // a frame that awaits no answer

    // Header: destination PC, origin scale, reply code, file, record, selector.
    std::vector<uint8_t> body = {0, static_cast<uint8_t>(r[0] & 0x7F),
                                 static_cast<uint8_t>(letter | 0x20),
                                 r.size() > 3 ? r[3] : uint8_t(0),
                                 r.size() > 4 ? r[4] : uint8_t(0),
                                 r.size() > 5 ? r[5] : uint8_t(0),
                                 r.size() > 6 ? r[6] : uint8_t(0)};
    if (letter == 'P') body.insert(body.end(), 36, 0x20);
    unsigned sum = 0;
    for (uint8_t b : body) sum += b;
    // Makes the unescaped body sum to zero modulo 256. It is computed before stuffing, and is
    // itself escaped when it falls between 0x7C and 0x7F.
    body.push_back(static_cast<uint8_t>(-sum));
    pending_.push_back(0x7C);
    pending_.push_back(0x7C);
    for (uint8_t b : body) PutStuffed(pending_, b);
    pending_.push_back(0x7D);
    return true;
}
