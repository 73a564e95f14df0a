// SPDX-License-Identifier: MIT
// The log hides the password and the bytes that would give it away: in a
// Direct reply to the password command the three password bytes and the
// checksum, at the gateway box the whole answer. What the scale sends there
// follows from the request and the bytes shown, so the replay rebuilds it;
// where it does not follow, the reply is not made up.
#include <string>

#include "vandsim/gateway_wire.h"
#include "vandsim/replay.h"

namespace vandsim {
namespace {

constexpr uint8_t kPasswordReply = 'o';
constexpr uint8_t kRefusal = 0x15;

// The body of the Direct frame that starts at from ("||"), unstuffed as far
// as the bytes are shown; end is set past its '}'. shownWhole tells whether
// no byte of it was hidden.
bool readDirectFrame(const LoggedBytes& reply, size_t from, Bytes& known, size_t& end, bool& shownWhole) {
    known.clear();
    shownWhole = true;
    bool knownEnds = false;  // a hidden byte came: what follows is not known
    size_t i = from + 2;
    while (i < reply.bytes.size() && !reply.isHidden(i) && reply.bytes[i] == kFrameStart) ++i;
    for (; i < reply.bytes.size(); ++i) {
        const bool hidden = reply.isHidden(i);
        const uint8_t b = reply.bytes[i];
        if (!hidden && b == kFrameEnd) {
            end = i + 1;
            return true;
        }
        if (hidden) {
            shownWhole = false;
            knownEnds = true;
            continue;
        }
        if (knownEnds) continue;
        if (b == kEscape) {
            if (i + 1 >= reply.bytes.size() || reply.isHidden(i + 1)) {
                knownEnds = true;
                continue;
            }
            known.push_back(static_cast<uint8_t>(reply.bytes[++i] | kFrameStart));
            continue;
        }
        known.push_back(b);
    }
    return false;
}

bool rebuildDirect(const LoggedBytes& reply, const Bytes& request, bool badChecksum, Bytes& out,
                   std::string& why) {
    Bytes requestBody;
    const bool requestRead = request.size() >= 3 && request[0] == kFrameStart &&
                             unstuffBody(request.data() + 2, request.size() - 3, requestBody);
    out.clear();
    size_t i = 0;
    while (i < reply.bytes.size()) {
        const bool frameStarts = i + 1 < reply.bytes.size() && !reply.isHidden(i) && !reply.isHidden(i + 1) &&
                                 reply.bytes[i] == kFrameStart && reply.bytes[i + 1] == kFrameStart;
        if (!frameStarts) {
            if (reply.isHidden(i)) {
                why = "a hidden byte stands outside a frame";
                return false;
            }
            out.push_back(reply.bytes[i++]);
            continue;
        }
        Bytes known;
        size_t end = 0;
        bool shownWhole = false;
        if (!readDirectFrame(reply, i, known, end, shownWhole)) {
            why = "its frame is cut inside the hidden bytes";
            return false;
        }
        if (shownWhole) {
            out.insert(out.end(), reply.bytes.begin() + long(i), reply.bytes.begin() + long(end));
            i = end;
            continue;
        }
        Bytes body;
        if (known.size() >= 3 && known[2] == kPasswordReply) {
            if (!requestRead || requestBody.size() < 7) {
                why = "the request does not carry the password bytes";
                return false;
            }
            body.assign(known.begin(), known.begin() + 3);
            body.insert(body.end(), requestBody.begin() + 3, requestBody.begin() + 6);
        } else if (known.size() >= 4 && known[2] == kRefusal) {
            body.assign(known.begin(), known.begin() + 4);
        } else {
            why = "its shown bytes are not those of a password reply or a refusal";
            return false;
        }
        body.push_back(static_cast<uint8_t>(checksum(body) + (badChecksum ? 1 : 0)));
        const Bytes frame = stuffFrame(body);
        out.insert(out.end(), frame.begin(), frame.end());
        i = end;
    }
    return true;
}

// The box answers the password frame "BOS nn" + six characters + check
// digits with STX "bO" nn, its check digits and ETX: eight bytes.
bool rebuildGateway(const LoggedBytes& reply, const Bytes& request, Bytes& out, std::string& why) {
    const size_t kAnswer = 8;
    const bool passwordFrame = request.size() >= 9 && request[0] == gateway::kStx && request[1] == 'B' &&
                               request[2] == 'O' && request[3] == 'S' && request[4] == ' ';
    if (!passwordFrame) {
        why = "the request is not the password frame";
        return false;
    }
    if (reply.bytes.size() != kAnswer) {
        why = "its length is not that of the box's password answer";
        return false;
    }
    std::string text = "bO";
    text += static_cast<char>(request[5]);
    text += static_cast<char>(request[6]);
    out.assign(1, gateway::kStx);
    out.insert(out.end(), text.begin(), text.end());
    const std::string check = gateway::checkDigits(text);
    out.insert(out.end(), check.begin(), check.end());
    out.push_back(gateway::kEtx);
    return true;
}

}  // namespace

bool rebuildHiddenReply(ReplayLink link, const LoggedBytes& reply, const Bytes& request, bool badChecksum,
                        Bytes& out, std::string& why) {
    if (link == ReplayLink::Gateway) return rebuildGateway(reply, request, out, why);
    return rebuildDirect(reply, request, badChecksum, out, why);
}

}  // namespace vandsim
