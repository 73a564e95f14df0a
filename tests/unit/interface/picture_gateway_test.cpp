// SPDX-License-Identifier: MIT
// Pictures and labels through a scripted gateway box: the label and logo
// frames as they go out, and what the operations make of the box's lines.
#include <cstdio>
#include <string>

#include "interface_fixture.h"
#include "support/picture_files.h"
#include "support/scratch_dir.h"
#include "unit/gateway/gateway_fixture.h"
#include "vanddll.h"

namespace {

const char kAck = 0x06;

// The line a box sends for a picture or label record: header, then the
// bytes as hexadecimal digits.
std::string BoxLine(int record, const testfiles::Bytes& bytes) {
    char head[16];
    std::snprintf(head, sizeof head, "S 05 %02d ", record % 100);
    std::string line = head;
    for (uint8_t b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        line += two;
    }
    return line;
}

int RecordOfRequest(const Bytes& frame) { return std::stoi(S(frame).substr(8, 6)); }

class GatewayPictures : public InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        ASSERT_TRUE(dir_.Enter("vanddll-gw-pictures"));
        LinkSettings.deviceType = 0;
        app().SetLinks(&box, nullptr, &clock);
        OpenFakePort();
    }
    // Serves reads with lines(record) (one or more lines per record, sent
    // one frame after the other), logo and label writes with ETX, and label
    // reads with the line of the record.
    void Serve(std::function<std::vector<std::string>(int record)> lines) {
        box.respond = [this, lines](const Bytes& w, int) -> Bytes {
            if (w.size() > 2 && w[0] == 0x02 && w[1] == '2') {
                pending_ = lines(RecordOfRequest(w));
                Bytes out{static_cast<uint8_t>(kAck)};
                return Next(out);
            }
            if (w.size() == 1 && w[0] == kAck) return Next({});
            if (w.size() > 3 && w[1] == 'B' && w[2] == 'L') return B("\x03");
            if (w.size() > 3 && w[1] == 'B' && w[2] == 'K') {
                const int record = std::stoi(S(w).substr(11, 2));
                return B("\x02" + lines(record).front() + "\x03");
            }
            return {};
        };
    }
    Bytes Next(Bytes out) {
        if (!pending_.empty()) {
            const Bytes f = RecordFrame(pending_.front());
            pending_.erase(pending_.begin());
            out.insert(out.end(), f.begin(), f.end());
        } else if (!ended_) {
            const Bytes f = EotFrame();
            out.insert(out.end(), f.begin(), f.end());
            ended_ = true;
            return out;
        }
        ended_ = false;
        return out;
    }
    std::vector<Bytes> Frames(char kind) const {
        std::vector<Bytes> out;
        for (const Bytes& w : box.writes)
            if (w.size() > 3 && w[1] == 'B' && w[2] == kind) out.push_back(w);
        return out;
    }

    void TearDown() override {
        dir_.Leave();
        InterfaceTest::TearDown();
    }

    ScriptedBox box{clock};

private:
    ScratchDir dir_;
    std::vector<std::string> pending_;
    bool ended_ = false;
};

TEST_F(GatewayPictures, FormatRowsCarryTheirHundredsInTheExtraValue) {
    ASSERT_TRUE(testfiles::WriteFile("gw-format.bmp", testfiles::PictureBitmap(256, 9)));
    Serve([](int) { return std::vector<std::string>{}; });
    ASSERT_EQ(formw('S', 5, "gw-format.bmp"), 0);
    const std::vector<Bytes> frames = Frames('L');
    ASSERT_EQ(frames.size(), 256u);
    for (int record : {255, 200, 142, 100, 99, 0}) {
        const std::string f = S(frames[static_cast<size_t>(255 - record)]);
        char head[32];
        std::snprintf(head, sizeof head, "\x02" "BLS 0539%c%c%02d00", '0', '0' + record / 100, record % 100);
        EXPECT_EQ(f.substr(0, 15), head) << record;
        EXPECT_EQ(f.substr(15, 48), BoxLine(0, testfiles::PictureRecord(255 - record, 9)).substr(8)) << record;
    }
    ASSERT_TRUE(testfiles::WriteFile("gw-logo.bmp", testfiles::PictureBitmap(48, 9)));
    box.writes.clear();
    ASSERT_EQ(logow('S', 5, "gw-logo.bmp"), 0);
    EXPECT_EQ(S(Frames('L').front()).substr(0, 15), "\x02" "BLS 0538004700");
}

TEST_F(GatewayPictures, ALineWithoutItsDigitsEndsTheReadAndLeavesNoFile) {
    Serve([](int record) {
        std::string line = BoxLine(record, testfiles::Bytes(24, 0x55));
        if (record == 46) line.pop_back();
        return std::vector<std::string>{line};
    });
    EXPECT_EQ(logor('S', 5, "gw-cut.bmp"), VANDDLL_E_BAD_RECORD);
    EXPECT_FALSE(testfiles::FileExists("gw-cut.bmp"));
    size_t requests = 0;
    for (const Bytes& w : box.writes) requests += w.size() > 1 && w[1] == '2';
    EXPECT_EQ(requests, 2u);  // records 47 and 46, nothing after
}

// A box may send more record lines for one read than were asked for: a few
// are acknowledged and dropped, outside the read's area; a box that goes on
// sending them ends the read, which would otherwise last as long as it does.
TEST_F(GatewayPictures, ExtraLinesOfABoxStayOutsideTheReadArea) {
    const struct {
        int extra;
        int32_t result;
    } rows[] = {{3, VANDDLL_OK}, {40, VANDDLL_E_OTHER_REQUEST}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.extra);
        Serve([&r](int record) {
            std::vector<std::string> lines{BoxLine(record, testfiles::PictureRecord(47 - record, 1))};
            for (int i = 0; i < r.extra; ++i) lines.push_back(std::string(150, static_cast<char>('A' + i % 26)));
            return lines;
        });
        ASSERT_EQ(logor('S', 5, "gw-many.bmp"), r.result);
        if (r.result == VANDDLL_OK) {
            EXPECT_EQ(testfiles::ReadFile("gw-many.bmp"), testfiles::PictureBitmap(48, 1));
        } else {
            EXPECT_FALSE(testfiles::FileExists("gw-many.bmp"));
        }
        std::remove("gw-many.bmp");
    }
}

// The label frames name the label file whatever the command before named.
TEST_F(GatewayPictures, LabelReadFramesNameTheLabelFile) {
    const testfiles::Bytes label = testfiles::LabelFile(70);
    Serve([&label](int record) {
        testfiles::Bytes part(32, 0xFF);
        for (size_t i = 0; i < 32 && 32 * static_cast<size_t>(record) + i < label.size(); ++i)
            part[i] = label[32 * static_cast<size_t>(record) + i];
        return std::vector<std::string>{BoxLine(record, part)};
    });
    std::vector<char> lines(8192, '\0');
    ASSERT_EQ(plr('S', 5, 1, 1, lines.data(), 0), 0);
    box.writes.clear();
    ASSERT_EQ(labelr('S', 5, 0, "gw-label.lbl"), 0);
    const std::vector<Bytes> reads = Frames('K');
    ASSERT_EQ(reads.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        char head[32];
        std::snprintf(head, sizeof head, "\x02" "BKS 054700%02d00", k);
        EXPECT_EQ(S(reads[static_cast<size_t>(k)]).substr(0, 15), head) << k;
    }
    EXPECT_EQ(testfiles::ReadFile("gw-label.lbl"), label);
}

}  // namespace
