// SPDX-License-Identifier: MIT
// Seed files of the raw files: the logo and format bitmaps and label files in
// the forms the library writes them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/picture_files.h"
#include "vandsim/engine.h"
#include "vandsim/seed.h"

namespace {

using testfiles::Bytes;

// Each test works in its own directory, named after the process id. The mkdir in SetUp fails if
// that directory already exists, so a TearDown that left it behind would make the next test of the
// same process fail.
class VandsimPictureSeeds : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "sim_pictures_" + std::to_string(getpid());
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload reports a failure without throwing, and removal is recursive, so
        // a test may write any file name without listing it here.
        std::filesystem::remove_all(dir, ignored);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(VandsimPictureSeeds, BitmapsAndLabelsFillTheirRecordsOnEveryScale) {
    ASSERT_TRUE(testfiles::WriteFile(at("38.bmp"), testfiles::PictureBitmap(48, 4)));
    ASSERT_TRUE(testfiles::WriteFile(at("39.bmp"), testfiles::PictureBitmap(256, 5)));
    const Bytes label = testfiles::LabelFile(40);
    ASSERT_TRUE(testfiles::WriteFile(at("47-12.bin"), label));
    ASSERT_TRUE(testfiles::WriteFile(at("47-x.bin"), label));  // no label number: not a seed
    vandsim::Engine engine({3, 4});
    std::string error;
    unsigned loaded = 0;
    ASSERT_TRUE(vandsim::loadSeedDirectory(engine, dir, error, &loaded)) << error;
    // The 40-byte label fills two records of 32 bytes. The total counts each record once although
    // two scales receive it, and 47-x.bin adds nothing.
    EXPECT_EQ(loaded, 48u + 256u + 2u);
    for (unsigned scale : {3u, 4u}) {
        // Records run opposite to the picture's index: of 48, record 47 holds index 0 and record 0
        // holds index 47.
        EXPECT_EQ(engine.record(scale, 38, 47), testfiles::PictureRecord(0, 4));
        EXPECT_EQ(engine.record(scale, 38, 0), testfiles::PictureRecord(47, 4));
        EXPECT_EQ(engine.record(scale, 39, 255), testfiles::PictureRecord(0, 5));
        EXPECT_EQ(engine.record(scale, 47, 0, 12), Bytes(label.begin(), label.begin() + 32));
        Bytes second(label.begin() + 32, label.end());
        // Only 8 label bytes are left for the second record; the other 24 read as 0xFF.
        second.resize(32, 0xFF);
        EXPECT_EQ(engine.record(scale, 47, 1, 12), second);
        // The 12 in the file name became the selector, so selector 0 still reads as zeros.
        EXPECT_EQ(engine.record(scale, 47, 0, 0), Bytes(32, 0));
    }
}

Bytes LastByteCut(Bytes b) {
    b.pop_back();
    return b;
}

TEST_F(VandsimPictureSeeds, AFileOfAnotherShapeStopsTheSeeding) {
    const struct {
        const char* name;
        Bytes bytes;
    } kBad[] = {
        {"38.bmp", testfiles::PictureBitmap(256, 1)},
        {"39.bmp", LastByteCut(testfiles::PictureBitmap(256, 1))},
        {"38.bmp", Bytes{'B', 'M'}},
        {"47-3.bin", Bytes(1025, 1)},
        {"47-300.bin", Bytes(40, 1)},
    };
    for (const auto& c : kBad) {
        ASSERT_TRUE(testfiles::WriteFile(at(c.name), c.bytes));
        vandsim::Engine engine({3});
        std::string error;
        EXPECT_FALSE(vandsim::loadSeedDirectory(engine, dir, error)) << c.name;
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        // A bad file left here could stop the next load first, and the error would then name the
        // wrong file.
        std::remove(at(c.name).c_str());
    }
}

}  // namespace
