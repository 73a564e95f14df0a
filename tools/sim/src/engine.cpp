// SPDX-License-Identifier: MIT
#include "vandsim/engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "vandsim/scale_files.h"

namespace vandsim {
namespace {

// Turns raw request bytes into the delayed replies of one or more simulated scales and keeps the
// records those requests read and write. Serial bytes pass through a collector that persists
// between calls, while a datagram gets a collector of its own; both paths then log and count the
// request, remove its escapes, check it, gather its faults, execute or refuse it, and spoil and
// frame the reply. The public entry points take the lock and the private steps rely on it being
// held. Records, status and counters are shared by all the scales served, with records keyed by
// scale, file, selector and record number.
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kRefusedFile = 0xEE;

// Offsets of the request, checksum included, once the escapes are removed.
constexpr size_t kAddress = 0;
constexpr size_t kCommand = 2;
constexpr size_t kFile = 3;
constexpr size_t kRecordLo = 4;
constexpr size_t kRecordHi = 5;
constexpr size_t kSelector = 6;
// Also the index of the first data byte of a 'Q' request, just behind the selector at 6.
constexpr size_t kRecordHeader = 7;

// The reply header: destination, origin, reply code, then the request's bytes
// from the file number on.
constexpr size_t kReplyOrigin = 1;
constexpr size_t kReplyCode = 2;
constexpr size_t kReplyFile = 3;
constexpr size_t kReplyRecordLo = 4;
constexpr size_t kReplyRecordHi = 5;

// A refusal: destination, origin, NAK and the refused-file code; for a record
// command also the record number and selector of the request.
constexpr size_t kRefusalHeader = 4;
// 6 + 1 - 4 = 3 bytes: record low, record high and selector, so a refusal that names its record
// has 7 bytes before its checksum.
constexpr size_t kRecordEcho = kSelector + 1 - kRecordLo;

// Junk ahead of a spoiled reply: a lone '|' that a collector must not take for
// a frame start, and bytes that are no frame at all.
const Bytes kGarbage = {0x00, 0x55, 0x7C, 0x41, 0xFF};

// Lengths count the checksum but no escapes: a 'P' is the 7 header bytes plus the checksum, 8 in
// all. The 0 means that the length is not fixed, not that the request is empty.
size_t expectedLength(uint8_t command) {
    switch (command) {
    case 'P':
    case 'J':
        return 8;
    case 'O':
        return 7;
    case 'j':
        return 5;
    default:
        return 0;  // 'Q' carries data; unknown commands are refused
    }
}

char nibbleChar(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

}  // namespace

Engine::Engine(std::vector<unsigned> scales) : scales_(std::move(scales)) {
    // An empty list becomes scale 1, so scales_.front() in findTarget always has an element.
    // Numbers are cut to one byte because an address on the wire has no more room: 261 is served
    // as 5.
    if (scales_.empty()) scales_.push_back(1);
    for (unsigned& s : scales_) s &= 0xFF;
    for (unsigned s : scales_) status_[s];
}

Engine::~Engine() = default;

bool Engine::serves(unsigned scale) const {
    return std::find(scales_.begin(), scales_.end(), scale) != scales_.end();
}

// A frame may be split over several calls, since collector_ keeps the unfinished part. Each
// completed frame counts as one request, and its replies are copied out before the next byte is
// pushed, because frame refers to the collector's own buffer.
std::vector<Reply> Engine::feed(const uint8_t* data, size_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Reply> replies;
    for (size_t i = 0; i < n; ++i) {
        if (!collector_.push(data[i])) continue;
        const Bytes& frame = collector_.frame();
        std::vector<Reply> more = answerFrame(frame, receive(frame.data(), frame.size()));
        replies.insert(replies.end(), more.begin(), more.end());
    }
    return replies;
}

std::vector<Reply> Engine::handleFrame(const Bytes& frame) {
    std::lock_guard<std::mutex> guard(lock_);
    return answerFrame(frame, receive(frame.data(), frame.size()));
}

std::vector<Reply> Engine::handleDatagram(const uint8_t* data, size_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    // The whole datagram is one request, logged and counted even when it holds no frame. Several
    // frames inside it share this one set of faults, unlike the frames of a serial stream.
    const std::vector<FaultRule> faults = receive(data, n);
    std::vector<Reply> replies;
    FrameCollector collector;
    for (size_t i = 0; i < n; ++i) {
        if (!collector.push(data[i])) continue;
        std::vector<Reply> more = answerFrame(collector.frame(), faults);
        replies.insert(replies.end(), more.begin(), more.end());
    }
    return replies;
}

// Logs and counts one request and picks its faults, all before the request
// is looked at, so that the faults of a seed depend only on the count.
std::vector<FaultRule> Engine::receive(const uint8_t* data, size_t n) {
    const std::string line = hexLine(data, n);
    logLocked(line, hexLineHidingPassword(data, n), line);
    return faults_.select(++counters_.requests);
}

std::vector<Reply> Engine::answerFrame(const Bytes& frame, const std::vector<FaultRule>& faults) {
    Bytes request;
    // Skips the two opening bars and leaves out the closing brace, 3 bytes in all. The size test
    // comes first because the subtraction would wrap around on a shorter frame.
    if (frame.size() < 3 || !unstuffBody(frame.data() + 2, frame.size() - 3, request)) {
        ++counters_.malformed;
        return {};
    }
    return answer(request, faults);
}

// Scale 5 is found under address 5 and under 0x85, but the origin in the reply is 5 either way.
// The served scales are tried before the special case of address 0.
bool Engine::findTarget(uint8_t address, Target& target) const {
    for (unsigned s : scales_) {
        if (address == s || address == ((s + 0x80) & 0xFF)) {
            target = {s, static_cast<uint8_t>(s)};
            return true;
        }
    }
    // Whatever scale is connected answers the EPROM requests, which go to
    // scale 0 in mode 'T'; the reply then names scale 0 as its origin.
    if (address == 0) {
        target = {scales_.front(), 0};
        return true;
    }
    return false;
}

// Faults come by value because a magic record number may add one more. An empty result means that
// the scale stays silent; the checks run from length to checksum to address, and each rejected
// request raises just one counter.
std::vector<Reply> Engine::answer(const Bytes& request, std::vector<FaultRule> faults) {
    if (request.size() < 4) {
        ++counters_.malformed;
        return {};
    }
    // The sum covers the request's own checksum byte, which brings an undamaged request to 0.
    if (checksum(request) != 0) {
        ++counters_.badChecksums;
        return {};
    }
    Target target{};
    if (!findTarget(request[kAddress], target)) {
        ++counters_.notAddressed;
        return {};
    }
    const uint8_t command = request[kCommand];
    const size_t expected = expectedLength(command);
    // A 'Q' needs its 7 header bytes and a checksum, so 8 bytes with no data at all still pass.
    // The later indexing by command relies on these lengths.
    if ((expected != 0 && request.size() != expected) || (command == 'Q' && request.size() < kRecordHeader + 1)) {
        ++counters_.malformed;
        return {};
    }
    // This command is recorded but gets no reply, so the faults picked for it have no effect,
    // though it did use up a request number.
    if (command == 'j') {
        ScaleStatus& st = status_[target.scale];
        ++st.confirmCount;
        st.lastConfirmValue = request[3];
        return {};
    }

    bool magic = false;
    if (command == 'P' || command == 'Q') {
        FaultKind kind;
        const uint32_t record = request[kRecordLo] | (request[kRecordHi] << 8);
        if (magicFault(record, kind)) {
            magic = true;
            FaultRule rule;
            rule.kind = kind;
            rule.value = defaultFaultValue(kind);
            faults.push_back(rule);
        }
    }

    bool silence = false, nack = false, badSum = false, otherScale = false, garbage = false;
    bool truncated = false, duplicate = false, otherPort = false;
    uint32_t delay = 0, recordShift = 0;
    // Rules combine: flags add up, record shifts are summed, and of several delays the longest
    // counts, so 200 and 500 ms give 500.
    for (const FaultRule& f : faults) {
        switch (f.kind) {
        case FaultKind::Silence: silence = true; break;
        case FaultKind::BadChecksum: badSum = true; break;
        case FaultKind::Nack: nack = true; break;
        case FaultKind::OtherScale: otherScale = true; break;
        case FaultKind::OtherRecord: recordShift += f.value; break;
        case FaultKind::Garbage: garbage = true; break;
        case FaultKind::Truncated: truncated = true; break;
        case FaultKind::Delay: delay = std::max(delay, f.value); break;
        case FaultKind::Duplicate: duplicate = true; break;
        case FaultKind::OtherPort: otherPort = true; break;
        case FaultKind::Endless:
        case FaultKind::NoCrLf:
        case FaultKind::DoubleAck:
        case FaultKind::AckStorm:
        case FaultKind::Late:
        case FaultKind::PastRange:
        case FaultKind::ShortLine: break;  // faults of the gateway box
        }
    }
    // Leaves before execute, so a silenced write or password changes nothing in the scale. The
    // same holds for a nack, whereas the other faults spoil the answer to a command that was
    // carried out.
    if (silence) return {};

    Bytes body = nack ? refusal(request, target.origin) : execute(request, target, magic);
    if (otherScale) body[kReplyOrigin] = static_cast<uint8_t>(body[kReplyOrigin] + 1);
    // Works on refusals that name a record too, as they hold the number at the same offsets;
    // shorter bodies are left alone. With the default shift of 257, record 10 (0x000A) becomes 267
    // (0x010B), and sums past 65535 wrap around.
    if (recordShift != 0 && (command == 'P' || command == 'Q') && body.size() > kReplyRecordHi) {
        const uint32_t record = (body[kReplyRecordLo] | (body[kReplyRecordHi] << 8)) + recordShift;
        body[kReplyRecordLo] = static_cast<uint8_t>(record);
        body[kReplyRecordHi] = static_cast<uint8_t>(record >> 8);
    }
    // Computed after the origin and record were altered, so those replies still carry a matching
    // checksum and only their content is wrong. It is added before stuffing because the checksum
    // byte may need an escape itself.
    uint8_t sum = checksum(body);
    if (badSum) ++sum;
    body.push_back(sum);

    Reply reply;
    if (garbage) reply.bytes = kGarbage;
    const Bytes frame = stuffFrame(body);
    // Truncated drops only the closing brace, so a collector is left waiting for the end of the
    // frame.
    reply.bytes.insert(reply.bytes.end(), frame.begin(), truncated ? frame.end() - 1 : frame.end());
    reply.delayMs = delay;
    reply.otherPort = otherPort;
    std::vector<Reply> replies{reply};
    if (duplicate) replies.push_back(reply);
    return replies;
}

Bytes Engine::refusal(const Bytes& request, uint8_t origin) {
    ++counters_.refusals;
    // A refused record command names the record: its number and selector
    // follow the refusal code. The body is sized once and filled by index:
    // growing it behind the header moved an empty tail out of the old block,
    // which g++ 12 reported as a read past that block.
    const uint8_t command = request[kCommand];
    const bool namesRecord = (command == 'P' || command == 'Q') && request.size() > kSelector;
    Bytes body(namesRecord ? kRefusalHeader + kRecordEcho : kRefusalHeader);
    body[kReplyOrigin] = origin;
    body[kReplyCode] = kNak;
    body[kReplyFile] = kRefusedFile;
    if (namesRecord) {
        for (size_t i = 0; i < kRecordEcho; ++i) body[kRefusalHeader + i] = request[kRecordLo + i];
    }
    return body;
}

// Builds the reply body without its checksum. Setting bit 0x20 turns the command letter into
// lowercase, 'P' (0x50) into 'p' (0x70). Magic requests skip the range check and never touch
// records_: they read zeros, and their writes are acknowledged but not stored.
Bytes Engine::execute(const Bytes& request, const Target& target, bool magic) {
    const uint8_t command = request[kCommand];
    Bytes body = {0x00, target.origin, static_cast<uint8_t>(command | 0x20)};
    switch (command) {
    case 'P':
    case 'Q': {
        const unsigned file = request[kFile];
        const unsigned record = request[kRecordLo] | (request[kRecordHi] << 8);
        const unsigned selector = request[kSelector];
        const FileInfo* info = findFile(file);
        if (info == nullptr || (!magic && record >= info->capacity)) return refusal(request, target.origin);
        body.insert(body.end(), request.begin() + kFile, request.begin() + kRecordHeader);
        const Key key{target.scale, file, selector, record};
        if (command == 'P') {
            Bytes data(info->dataSize, 0);
            auto it = records_.find(key);
            if (!magic && it != records_.end()) data = it->second;
            body.insert(body.end(), data.begin(), data.end());
            return body;
        }
        // The checksum is the request's last byte; everything between the
        // header and it is record data.
        const size_t dataSize = request.size() - kRecordHeader - 1;
        if (dataSize > info->dataSize) return refusal(request, target.origin);
        if (!magic) {
            Bytes& stored = records_[key];
            // A new record starts as zeros at the file's full size. A write shorter than that
            // replaces only the leading bytes, and the rest keep what they held.
            stored.resize(info->dataSize, 0);
            std::copy(request.begin() + kRecordHeader, request.end() - 1, stored.begin());
        }
        return body;
    }
    case 'J': {
        ScaleStatus& st = status_[target.scale];
        // The last byte before the checksum decides: 255 counts as a block, any other value as a
        // clear and is remembered.
        if (request[6] == 255) {
            st.blocked = true;
            ++st.blockCount;
        } else {
            ++st.clearCount;
            st.lastClearValue = request[6];
        }
        body.insert(body.end(), request.begin() + 3, request.end() - 1);
        return body;
    }
    case 'O': {
        ScaleStatus& st = status_[target.scale];
        st.password.clear();
        // Three bytes give six characters, high nibble first: 0x12 0x34 0x56 becomes "123456".
        for (size_t i = 3; i < 6; ++i) {
            st.password.push_back(nibbleChar(request[i] >> 4));
            st.password.push_back(nibbleChar(request[i] & 0x0F));
        }
        body.insert(body.end(), request.begin() + 3, request.end() - 1);
        return body;
    }
    default:
        return refusal(request, target.origin);
    }
}

// Stores a record directly, past requests and faults. Unlike a short 'Q' write it clears the whole
// record first, so missing data bytes end up as zeros. Selectors above 0xFF are refused because a
// request carries one byte for them.
bool Engine::putRecord(unsigned scale, unsigned file, unsigned record, const Bytes& data, unsigned selector) {
    std::lock_guard<std::mutex> guard(lock_);
    const FileInfo* info = findFile(file);
    if (!serves(scale) || info == nullptr || record >= info->capacity || data.size() > info->dataSize ||
        selector > 0xFF)
        return false;
    Bytes& stored = records_[Key{scale, file, selector, record}];
    stored.assign(info->dataSize, 0);
    std::copy(data.begin(), data.end(), stored.begin());
    return true;
}

Bytes Engine::record(unsigned scale, unsigned file, unsigned record, unsigned selector) const {
    std::lock_guard<std::mutex> guard(lock_);
    const FileInfo* info = findFile(file);
    // Empty means that no such record exists; a record that exists but was never written comes
    // back as zeros of full length.
    if (!serves(scale) || info == nullptr || record >= info->capacity) return {};
    auto it = records_.find(Key{scale, file, selector, record});
    return it != records_.end() ? it->second : Bytes(info->dataSize, 0);
}

ScaleStatus Engine::status(unsigned scale) const {
    std::lock_guard<std::mutex> guard(lock_);
    // Looks the scale up without adding it, so asking for an unknown one yields a default status
    // and leaves the map unchanged.
    auto it = status_.find(scale);
    return it != status_.end() ? it->second : ScaleStatus{};
}

EngineCounters Engine::counters() const {
    std::lock_guard<std::mutex> guard(lock_);
    return counters_;
}

}  // namespace vandsim
