// SPDX-License-Identifier: MIT
#include "log_render.h"

#include <cstdio>

using tracelog::Attempt;
using tracelog::Exchange;
using tracelog::Frame;
using tracelog::kNoCode;
using tracelog::Reply;
using tracelog::Request;
using tracelog::TimeText;

namespace {

// Turns one decoded exchange into an entry for people or into a JSON object. ExchangeText writes a
// headline and a result line, then walks down from requests to sends to replies, with RequestWhat,
// SendWhat and ReplyWhat supplying the words, and ends with records and errors. ExchangeJson walks
// the same tree but nests it as arrays and keeps the figures as stored. Both get link bytes as hex
// from FrameHex, except that the text entry spells out a gateway's frames with GatewayText.
// Nothing is shared between calls: the functions build their result from the exchange and the view
// alone.
std::string Number(long long v) { return std::to_string(v); }

// Only exactly 1 takes the singular, so 0 gives "0 retries" and 1 gives "1 retry".
std::string Plural(long long n, const char* one, const char* many) {
    return Number(n) + " " + (n == 1 ? one : many);
}

// The link decides which table applies, as a gateway uses other letters for the same operations.
// Case matters: 'J' and 'j' are different requests. An unknown letter gives nullptr, and
// RequestWhat then shows the letter without words.
const char* LetterWords(char letter, bool gateway) {
    if (gateway) {
        switch (letter) {
            case '2': return "read";
            case '3': return "write";
            case 'B': return "special command";
            case 'E': return "line command";
            default: return nullptr;
        }
    }
    switch (letter) {
        case 'P': return "read";
        case 'Q': return "write";
        case 'J': return "special command";
        case 'O': return "password";
        case 'j': return "confirmation, no answer awaited";
        default: return nullptr;
    }
}

// "P read file 1 record 2 selector 3", from what the request carries.
std::string RequestWhat(const Request& r, bool gateway) {
    std::string s;
    // Only a printable letter is shown. Otherwise the header's first bytes name the request: a
    // lone 0x06 is "ACK", while 0x02 0x04 is "end" and has to be tested before the general 0x02
    // case, which would call it a frame.
    if (r.letter >= 0x20 && r.letter < 0x7F) {
        s = std::string(1, r.letter);
        if (const char* words = LetterWords(r.letter, gateway)) s += std::string(" (") + words + ")";
    } else if (r.header.size() == 1 && r.header.bytes[0] == 0x06) s = "ACK";
    else if (r.header.size() == 1 && r.header.bytes[0] == 0x15) s = "NAK";
    else if (r.header.size() == 1 && r.header.bytes[0] == 0x05) s = "ENQ";
    else if (r.header.size() > 1 && r.header.bytes[0] == 0x02 && r.header.bytes[1] == 0x04) s = "end";
    else if (r.header.size() > 1 && r.header.bytes[0] == 0x02)
        s = r.header.bytes.find("\r\n") != std::string::npos ? "record" : "frame";
    else s = "?";
    // File and record 0 are real numbers, so only negative values are left out; a selector of 0 is
    // left out too. File 1, record 0, selector 0 gives " file 1 record 0".
    if (r.file >= 0) s += " file " + Number(r.file);
    if (r.record >= 0) s += " record " + Number(r.record);
    if (r.selector > 0) s += " selector " + Number(r.selector);
    return s;
}

std::string ReplyWhat(const Reply& r) {
    std::string s = r.verdict.empty() ? std::string("reply") : r.verdict;
    return s + " after " + Number(r.delayMs) + " ms";
}

// Joins the replies, then the time-out, then the notes with commas; the test for an empty s keeps
// a comma from leading. A reply without a verdict after 40 ms, followed by a time-out, reads
// "reply after 40 ms, time-out".
std::string SendWhat(const Attempt& a) {
    std::string s;
    for (const Reply& r : a.replies) s += (s.empty() ? "" : ", ") + ReplyWhat(r);
    if (a.timedOut) s += std::string(s.empty() ? "" : ", ") + "time-out";
    for (const std::string& n : a.notes) s += (s.empty() ? "" : ", ") + n;
    return s.empty() ? std::string("sent, no reply logged") : s;
}

// Leaves out whatever is negative and may return an empty string, on which ExchangeText drops the
// colon too. First and last both 5 give "record 5"; 5 and 9 give "records 5-9".
std::string Range(const Exchange& e) {
    std::string s;
    if (e.scale >= 0) s += "scale " + Number(e.scale);
    if (e.file >= 0) s += std::string(s.empty() ? "" : ", ") + "file " + Number(e.file);
    if (e.first >= 0 && e.last >= 0)
        s += std::string(s.empty() ? "" : ", ") + (e.first == e.last ? "record " + Number(e.first)
                                                                      : "records " + Number(e.first) + "-" + Number(e.last));
    return s;
}

// A gateway frame as text, its control bytes named as the simulator's frame
// log names them.
std::string GatewayText(const Frame& frame) {
    // Indexed by the byte's value, so the order must stay that of the codes 0x00 to 0x1F.
    static const char* const kNames[32] = {"<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
                                           "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
                                           "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
                                           "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};
    std::string s;
    for (size_t i = 0; i < frame.size(); ++i) {
        // Where char is signed, a byte from 0x80 on would be negative, pass the test below 0x20
        // and index before the table; the cast prevents that.
        const unsigned char b = static_cast<unsigned char>(frame.bytes[i]);
        // The mask is tested first, so a hidden byte's value never reaches the text.
        if (frame.hidden[i]) s += '*';
        else if (b < 0x20) s += kNames[b];
        else s += static_cast<char>(b);
    }
    if (frame.cut) s += "...";
    return s;
}

}  // namespace

// The mask in hidden is read at the same index as bytes, so it needs an entry for each byte.
std::string FrameHex(const Frame& frame) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    // Two digits and a space for each byte; a cut mark may still make the string grow.
    s.reserve(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); ++i) {
        if (i > 0) s += ' ';
        if (frame.hidden[i]) {
            s += "**";
            continue;
        }
        // Unsigned, so that the shift gives an index from 0 to 15: 0x1b becomes "1b".
        const unsigned char b = static_cast<unsigned char>(frame.bytes[i]);
        s += kHex[b >> 4];
        s += kHex[b & 0x0F];
    }
    // The mark for a cut frame is set off by a space unless no byte stands before it.
    if (frame.cut) s += s.empty() ? "..." : " ...";
    return s;
}

std::string ExchangeText(const Exchange& e, const LogView& view) {
    std::string out = TimeText(e.startMs) + "  " + tracelog::LinkName(e.link);
    if (!e.address.empty()) out += " " + e.address;
    out += "  " + (e.description.empty() ? std::string("(no command line)") : e.description) + "\n";
    const std::string range = Range(e);
    out += "  ";
    if (!range.empty()) out += range + ": ";
    // Without a code, complete tells an exchange that ended without one from a log that stops in
    // the middle.
    if (e.result == kNoCode) out += e.complete ? "no code" : "no result logged (the log ends or breaks off here)";
    else out += "code " + Number(e.result) + ", " + tracelog::ResultText(e.result);
    out += ", " + Number(e.endMs - e.startMs) + " ms";
    if (e.retries > 0) out += ", " + Plural(e.retries, "retry", "retries");
    if (e.timeouts > 0) out += ", " + Plural(e.timeouts, "time-out", "time-outs");
    out += "\n";
    const bool gateway = e.link == tracelog::Link::Gateway;
    // Gateway frames are readable text and are converted for the console like the records; frames
    // of other links are shown as hex.
    auto shown = [&](const Frame& f) { return gateway ? FromScaleText(GatewayText(f), view.console) : FrameHex(f); };
    for (const Request& r : e.requests) {
        out += "  " + RequestWhat(r, gateway);
        if (view.frames && !r.header.empty()) out += "  [" + shown(r.header) + "]";
        // The one-line form needs exactly one send in all. With one send kept and two dropped, the
        // long form below is used and says "3 sends"; a request without sends also goes there, as
        // "0 sends".
        if (r.attempts.size() == 1 && r.droppedAttempts == 0 && !view.frames) {
            out += ": " + SendWhat(r.attempts[0]) + "\n";
            continue;
        }
        out += ": " + Plural(static_cast<long long>(r.attempts.size() + r.droppedAttempts), "send", "sends") + "\n";
        for (size_t i = 0; i < r.attempts.size(); ++i) {
            const Attempt& a = r.attempts[i];
            // Sends are counted from 1 among those kept.
            out += "    send " + Number(static_cast<long long>(i + 1)) + " at " + TimeText(a.timeMs) + ": " + SendWhat(a) + "\n";
            if (!view.frames) continue;
            if (!a.frame.empty()) out += "      -> " + shown(a.frame) + "\n";
            for (const Reply& rep : a.replies) out += "      <- " + shown(rep.frame) + "\n";
        }
        // Accounts for the difference between the total given above and the sends listed.
        if (r.droppedAttempts > 0) out += "    (" + Plural(static_cast<long long>(r.droppedAttempts), "more send", "more sends") + " not kept)\n";
    }
    if (e.droppedRequests > 0) out += "  (" + Plural(static_cast<long long>(e.droppedRequests), "more request", "more requests") + " not kept)\n";
    // One flag gives the direction for all records of the exchange.
    const char* how = e.written ? "  sent " : "  read ";
    for (const std::string& line : e.records) out += how + FromScaleText(line, view.console) + "\n";
    if (e.droppedRecords > 0) out += "  (" + Plural(static_cast<long long>(e.droppedRecords), "more record", "more records") + " not kept)\n";
    for (const std::string& line : e.errors) out += "  error: " + FromScaleText(line, view.console) + "\n";
    return out;
}

// Of the view only raw matters here: the frames are put in whatever view.frames says, and console
// is not used.
Json ExchangeJson(const Exchange& e, const LogView& view) {
    // The log's texts are bytes, but JSON strings are Unicode. With raw each byte becomes the code
    // point of its value; otherwise the text is converted to UTF-8.
    auto text = [&](const std::string& s) { return view.raw ? BytesAsCodePoints(s) : ValidUtf8(TextAsUtf8(s, TextForm::Bytes)); };
    Json j = Json::object();
    j["start"] = TimeText(e.startMs);
    j["end"] = TimeText(e.endMs);
    j["first_message"] = e.firstMessage;
    j["last_message"] = e.lastMessage;
    j["link"] = tracelog::LinkName(e.link);
    j["address"] = text(e.address);
    j["description"] = text(e.description);
    j["operation"] = e.operation;
    // A mode of 0 becomes an empty string; without the test it would be a string holding one NUL.
    j["mode"] = e.mode != 0 ? std::string(1, e.mode) : std::string();
    // These numbers go out as stored, so a negative value that Range leaves out of the text entry
    // is visible here.
    j["scale"] = e.scale;
    j["file"] = e.file;
    j["first"] = e.first;
    j["last"] = e.last;
    j["extra"] = e.extra;
    // Null keeps the kNoCode marker from being taken for a result code.
    if (e.result == kNoCode) j["code"] = nullptr;
    else j["code"] = e.result;
    j["meaning"] = tracelog::ResultText(e.result);
    j["complete"] = e.complete;
    j["duration_ms"] = e.endMs - e.startMs;
    j["retries"] = e.retries;
    j["timeouts"] = e.timeouts;
    j["nacks"] = e.nacks;
    j["bad_checksums"] = e.badChecksums;
    Json requests = Json::array();
    for (const Request& r : e.requests) {
        Json jr = Json::object();
        jr["time"] = TimeText(r.timeMs);
        // Empty where the letter is not printable. Names such as "ACK" are not given here, so a
        // reader has to look at the header in "bytes".
        jr["letter"] = r.letter >= 0x20 && r.letter < 0x7F ? std::string(1, r.letter) : std::string();
        jr["file"] = r.file;
        jr["record"] = r.record;
        jr["selector"] = r.selector;
        jr["bytes"] = FrameHex(r.header);
        if (r.result == kNoCode) jr["code"] = nullptr;
        else jr["code"] = r.result;
        Json sends = Json::array();
        for (const Attempt& a : r.attempts) {
            Json ja = Json::object();
            ja["time"] = TimeText(a.timeMs);
            ja["frame"] = FrameHex(a.frame);
            ja["timed_out"] = a.timedOut;
            Json replies = Json::array();
            for (const Reply& rep : a.replies) {
                Json jp = Json::object();
                jp["time"] = TimeText(rep.timeMs);
                jp["delay_ms"] = rep.delayMs;
                jp["frame"] = FrameHex(rep.frame);
                jp["verdict"] = rep.verdict;
                // The key is missing when the reply carried no record, so readers must not count
                // on it.
                if (!rep.record.empty()) jp["record"] = text(rep.record);
                // Each object is complete before it moves into its parent's array: reply into
                // send, send into request, request into exchange. After the move it must not be
                // filled further.
                replies.push_back(std::move(jp));
            }
            ja["replies"] = std::move(replies);
            Json notes = Json::array();
            for (const std::string& n : a.notes) notes.push_back(text(n));
            ja["notes"] = std::move(notes);
            sends.push_back(std::move(ja));
        }
        jr["sends"] = std::move(sends);
        // Added to the length of "sends", this gives the true number of sends.
        jr["sends_not_kept"] = r.droppedAttempts;
        requests.push_back(std::move(jr));
    }
    j["requests"] = std::move(requests);
    j["requests_not_kept"] = e.droppedRequests;
    // Tells whether the records below were sent to the scale or read from it.
    j["written"] = e.written;
    Json records = Json::array();
    for (const std::string& line : e.records) records.push_back(text(line));
    j["records"] = std::move(records);
    j["records_not_kept"] = e.droppedRecords;
    Json errors = Json::array();
    for (const std::string& line : e.errors) errors.push_back(text(line));
    j["errors"] = std::move(errors);
    return j;
}
