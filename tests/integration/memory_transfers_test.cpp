// SPDX-License-Identifier: MIT
// Pictures and labels between the caller's memory and the simulated scale,
// through the application object's memory forms: the records they send, the
// bytes they give back, and that these are the bytes the file forms write.
#include <cstring>

#include "interface/default_link.h"
#include "interface/scale_link_app.h"
#include "records/bitmap_file.h"
#include "records/label_file.h"
#include "session.h"
#include "support/picture_files.h"

namespace {

using testfiles::Bytes;
using testfiles::ReadFile;

// The application object under the default link's lock, as an export holds it.
template <typename F>
int32_t UnderTheLink(F&& f) {
    plat::LockGuard hold(DefaultLinkLock());
    return f(theApp());
}

TEST_F(Session, PicturesRoundTripThroughMemory) {
    OpenSerial();
    const struct {
        int32_t file;
        int rows;
        const char* read;
        const char* write;
    } kPictures[] = {{38, kLogoRows, "logor", "logow"}, {39, kFormatRows, "formr", "formw"}};
    for (const auto& p : kPictures) {
        const Bytes bitmap = testfiles::PictureBitmap(p.rows, 0x4D);
        Bytes pixels(static_cast<size_t>(kPictureRowBytes * p.rows));
        ASSERT_EQ(ParsePictureBitmap(bitmap.data(), bitmap.size(), p.rows, pixels.data()), BitmapVerdict::Fit);
        ASSERT_EQ(UnderTheLink([&](CScaleLinkApp& app) {
                      return app.WritePictureRows(p.file, p.rows, 'S', 5, pixels.data(), p.write);
                  }),
                  0);
        // The first row taken is the bottom one, the last record.
        for (int i = 0; i < p.rows; ++i)
            ASSERT_EQ(engine.record(5, static_cast<unsigned>(p.file), static_cast<unsigned>(p.rows - 1 - i)),
                      testfiles::PictureRecord(i, 0x4D))
                << p.file << " row " << i;

        Bytes image(bitmap.size() + 16, 0xEE);
        ASSERT_EQ(UnderTheLink([&](CScaleLinkApp& app) {
                      return app.ReadPictureImage(p.file, p.rows, 'S', 5, image.data(), p.read);
                  }),
                  0);
        EXPECT_EQ(Bytes(image.begin(), image.begin() + static_cast<long>(bitmap.size())), bitmap) << p.file;
        EXPECT_EQ(Bytes(image.begin() + static_cast<long>(bitmap.size()), image.end()), Bytes(16, 0xEE)) << p.file;
    }
    ASSERT_EQ(logor('S', 5, "logo.bmp"), 0);
    EXPECT_EQ(ReadFile("logo.bmp"), testfiles::PictureBitmap(kLogoRows, 0x4D));
}

TEST_F(Session, LabelsRoundTripThroughMemory) {
    OpenSerial();
    const Bytes file = testfiles::LabelFile(100, 2, 0x7D);
    uint8_t bytes[kMaxLabelBytes];
    int length = 0;
    ASSERT_EQ(ParseLabelBytes(file.data(), file.size(), bytes, &length), 0);
    ASSERT_EQ(UnderTheLink([&](CScaleLinkApp& app) { return app.WriteLabelBytes('S', 5, 7, bytes, length); }), 0);
    EXPECT_EQ(server.frameLog().size(), 4u);
    // The fourth record holds the last 4 bytes, then 0xFF.
    Bytes fourth(file.begin() + 96, file.end());
    fourth.resize(32, 0xFF);
    EXPECT_EQ(engine.record(5, 47, 3, 7), fourth);

    uint8_t back[kMaxLabelBytes + 16];
    std::memset(back, 0xEE, sizeof back);
    int backLength = -1;
    ASSERT_EQ(UnderTheLink([&](CScaleLinkApp& app) { return app.ReadLabelBytes('S', 5, 7, back, &backLength); }),
              0);
    EXPECT_EQ(backLength, 100);
    EXPECT_EQ(Bytes(back, back + 100), file);
    EXPECT_EQ(Bytes(back + 100, back + sizeof back), Bytes(sizeof back - 100, 0xEE));
    ASSERT_EQ(labelr('S', 5, 7, "label.lbl"), 0);
    EXPECT_EQ(ReadFile("label.lbl"), file);

    // Lengths no label file could give are refused before anything is sent.
    const size_t frames = server.frameLog().size();
    const struct {
        const uint8_t* bytes;
        int length;
        int32_t expected;
    } kRefused[] = {{bytes, 28, VANDDLL_E_LABEL_SHORT},  {bytes, -1, VANDDLL_E_LABEL_SHORT},
                    {bytes, 1025, VANDDLL_E_LABEL_LONG}, {nullptr, 100, VANDDLL_E_LABEL_SHORT}};
    for (const auto& r : kRefused)
        EXPECT_EQ(UnderTheLink([&](CScaleLinkApp& app) { return app.WriteLabelBytes('S', 5, 7, r.bytes, r.length); }),
                  r.expected)
            << r.length;
    EXPECT_EQ(server.frameLog().size(), frames);
}

}  // namespace
