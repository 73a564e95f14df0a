// SPDX-License-Identifier: MIT
// Record transfers of a handle: reads into a sized buffer or line by line,
// and writes with a report on every line.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/line_report.h"
#include "core/line_splitter.h"
#include "core/read_area.h"
#include "gateway/gateway_exchanges.h"
#include "records/cp1252.h"
#include "records/translation.h"
#include "vand/handle.h"
#include "vand/record_ops.h"
#include "vand/write_text.h"

namespace {

// A gateway box's answer text lands in the area whole, so the area starts
// with room for the longest.
constexpr size_t kFirstRoom = kMaxVandAnswerText + 1;

// Runs a read into an area of the library's own that grows as the records
// come: a read of a wide range from a scale that holds few records takes
// little memory. The text ends at the first NUL. A line lost for want of
// memory fails the read, whatever the flow made of it.
int ReadText(vand_t& h, const RecordOp& op, int mode, int scale, int first, int last, int extra, ReadArea& area) {
    if (!area.Reserve(0, kFirstRoom)) return VAND_E_INTERNAL;
    RecordCall call{mode, scale, first, last, extra, area.Data()};
    CScaleLinkApp& app = h.app();
    app.readArea = &area;
    int32_t result;
    try {
        result = op.run(app, call);
    } catch (...) {
        app.readArea = nullptr;
        throw;
    }
    app.readArea = nullptr;
    area.Data()[area.Capacity() - 1] = '\0';
    return area.Exhausted() ? VAND_E_INTERNAL : result;
}

// The text of a read as the caller takes it: the area's own, or in UTF-8.
const char* CallerText(const vand_t& h, const ReadArea& area, std::string& utf8) {
    const char* text = area.Data() != nullptr ? area.Data() : "";
    if (h.textEncoding != VAND_TEXT_UTF8) return text;
    cp1252::AppendUtf8(text, std::strlen(text), utf8);
    return utf8.c_str();
}

const RecordOp* Find(const char* name, bool write) {
    const RecordOp* op = FindRecordOp(name);
    return op != nullptr && op->write == write ? op : nullptr;
}

// Takes the flows' word on each line and turns it into the caller's report.
// The flows name every line they take up, in order, as they cut them (a
// gateway box's write cuts a lone CR or LF as a line end too); what follows
// the last one was not tried and is cut as the Direct write would. The flows
// may have been given the text converted (utf8): their places are turned
// into places of the caller's text.
class WriteReport final : public LineObserver {
public:
    WriteReport(const char* text, const char* flowsText, const Utf8WriteText* utf8)
        : text_(text), flowsText_(flowsText), utf8_(utf8) {}

    void OnLine(const char* line, size_t length, LineOutcome outcome, int32_t code) override {
        size_t at = static_cast<size_t>(line - flowsText_);
        size_t end = at + length;
        if (utf8_ != nullptr) at = utf8_->Original(at), end = utf8_->Original(end);
        Add(at, end - at, Public(outcome), code, 0);
    }

    // Everything before at was named by the flows, and none of it stopped the write.
    bool ReachedCleanly(size_t at) const { return taken_ == at && firstProblem_ == VAND_OK; }

    // A line of the caller's text refused before the flows saw it.
    void Refuse(size_t at, size_t length, int code, size_t column) { Add(at, length, VAND_LINE_REFUSED, code, column); }

    // The code of the first line refused or failed, for a write whose flow
    // itself ended well.
    int FirstProblem() const { return firstProblem_; }

    void Deliver(vand_write_summary* summary, vand_line_fn fn, void* user) {
        LineSplitter rest;
        for (const char* t = text_ + taken_; *t != '\0';) {
            const size_t length = rest.Length(t);
            lines_.push_back(Line{static_cast<size_t>(t - text_), length, VAND_LINE_NOT_TRIED, VAND_OK, 0});
            t += length;
        }
        vand_write_summary s{};
        s.lines = lines_.size();
        for (size_t i = 0; i < lines_.size(); ++i) {
            const Line& l = lines_[i];
            switch (l.outcome) {
                case VAND_LINE_SENT: ++s.sent; break;
                case VAND_LINE_SKIPPED: ++s.skipped; break;
                case VAND_LINE_REFUSED: ++s.refused; break;
                case VAND_LINE_UNCONFIRMED: ++s.failed; break;
                case VAND_LINE_NOT_TRIED: ++s.not_tried; break;
            }
            if (fn != nullptr) {
                const vand_line_report r{i, l.outcome, l.code, l.column};
                fn(user, &r, text_ + l.at, l.length);
            }
        }
        if (summary != nullptr) *summary = s;
    }

private:
    struct Line {
        size_t at;
        size_t length;
        vand_line_outcome outcome;
        int code;
        size_t column;
    };
    void Add(size_t at, size_t length, vand_line_outcome outcome, int code, size_t column) {
        if (at < taken_) return;  // never reported twice
        lines_.push_back(Line{at, length, outcome, code, column});
        taken_ = at + length;
        if (firstProblem_ == VAND_OK && (outcome == VAND_LINE_REFUSED || outcome == VAND_LINE_FAILED)) {
            firstProblem_ = code;
        }
    }
    static vand_line_outcome Public(LineOutcome o) {
        switch (o) {
            case LineOutcome::Sent: return VAND_LINE_SENT;
            case LineOutcome::Skipped: return VAND_LINE_SKIPPED;
            case LineOutcome::Refused: return VAND_LINE_REFUSED;
            case LineOutcome::Failed: return VAND_LINE_UNCONFIRMED;
        }
        return VAND_LINE_UNCONFIRMED;
    }
    const char* text_;
    const char* flowsText_;
    const Utf8WriteText* utf8_;
    std::vector<Line> lines_;
    size_t taken_ = 0;  // the text up to here was named by the flows
    int firstProblem_ = VAND_OK;
};

}  // namespace

extern "C" {

int vand_read(vand_t* h, const char* op, char mode, int scale, int first, int last, int extra, char* buf,
              size_t size, size_t* needed) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        const RecordOp* read = Find(op, false);
        if (read == nullptr) return VAND_E_OPERATION;
        if (buf == nullptr && size != 0) return VAND_E_ARGUMENT;
        ReadArea area;
        const int result = ReadText(self, *read, m, scale, first, last, extra, area);
        std::string utf8;
        const char* text = CallerText(self, area, utf8);
        const size_t length = std::strlen(text);
        if (needed != nullptr) *needed = length + 1;
        // A failed read says why it failed, not that its part did not fit.
        if (length + 1 > size) return result != VAND_OK ? result : VAND_E_BUFFER;
        std::memcpy(buf, text, length + 1);
        return result;
    });
}

int vand_read_records(vand_t* h, const char* op, char mode, int scale, int first, int last, int extra,
                      vand_record_fn fn, void* user) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (fn == nullptr) return VAND_E_ARGUMENT;
        const RecordOp* read = Find(op, false);
        if (read == nullptr) return VAND_E_OPERATION;
        ReadArea area;
        const int result = ReadText(self, *read, m, scale, first, last, extra, area);
        std::string utf8;
        const char* t = CallerText(self, area, utf8);
        for (size_t index = 0; *t != '\0'; ++index) {
            const char* end = std::strstr(t, "\r\n");
            const size_t length = end != nullptr ? static_cast<size_t>(end - t) : std::strlen(t);
            if (fn(user, index, t, length) != 0) return VAND_E_CALLBACK;
            t += length + (end != nullptr ? 2 : 0);
        }
        return result;
    });
}

int vand_write(vand_t* h, const char* op, char mode, int scale, int first, int last, int extra,
               const char* text, vand_write_summary* summary, vand_line_fn fn, void* user) {
    return vandapi::CallWithMode(h, mode, [&](vand_t& self, int m) -> int {
        if (text == nullptr) return VAND_E_ARGUMENT;
        const RecordOp* write = Find(op, true);
        if (write == nullptr) return VAND_E_OPERATION;
        // In UTF-8 the flows see the lines in the code page, so that a
        // character of several bytes takes one column of the record's.
        std::unique_ptr<Utf8WriteText> utf8;
        if (self.textEncoding == VAND_TEXT_UTF8) utf8 = std::make_unique<Utf8WriteText>(text);
        const char* flowsText = utf8 != nullptr ? utf8->converted() : text;
        WriteReport report(text, flowsText, utf8.get());
        int32_t result = VAND_OK;
        // A text whose first line cannot be converted has nothing to send.
        if (utf8 == nullptr || !utf8->stopped() || *flowsText != '\0') {
            CScaleLinkApp& app = self.app();
            app.lineObserver = &report;
            const RecordCall call{m, scale, first, last, extra, const_cast<char*>(flowsText)};
            try {
                result = write->run(app, call);
            } catch (...) {
                app.lineObserver = nullptr;
                throw;
            }
            app.lineObserver = nullptr;
        }
        // The line that could not be converted ends the write, unless the
        // write ended before it.
        if (utf8 != nullptr && utf8->stopped() && result == VAND_OK && report.ReachedCleanly(utf8->stopAt()))
            report.Refuse(utf8->stopAt(), utf8->stopLength(), VAND_E_ENCODING, utf8->stopColumn());
        report.Deliver(summary, fn, user);
        return result != VAND_OK ? result : report.FirstProblem();
    });
}

}  // extern "C"
