// SPDX-License-Identifier: MIT
// The API's token: made once, in a file only its owner reads whatever the
// umask, kept across starts; compared whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "http_fixture.h"
#include "token.h"

namespace {

using vandd::http::bearerMatches;
using vandd::http::loadOrCreateToken;

// Runs loadOrCreateToken on files in a temporary directory and bearerMatches on header strings,
// with no server involved. The first call on a path draws a token and writes it; later calls read
// the file's first line, and created tells the two apart. A failure returns false with an empty
// token and a message.
TEST(VanddHttpToken, MadeWithMode0600WhateverTheUmaskAndKept) {
    TempDir dir;
    const std::string path = dir.path() + "/token";
    // With a umask of 0 the system takes no permission bits away, so the mode seen below is the
    // one the code asked for. The umask belongs to the whole process and is put back before the
    // first assertion, which could otherwise leave the test with it still 0.
    const mode_t previous = umask(0);
    std::string token, error;
    bool created = false;
    const bool made = loadOrCreateToken(path, token, created, error);
    umask(previous);
    ASSERT_TRUE(made) << error;
    EXPECT_TRUE(created);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 07777 drops the file type but keeps the setuid, setgid and sticky bits, so those must be
    // clear too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_EQ(ReadAll(path), token + "\n");

    std::string again;
    ASSERT_TRUE(loadOrCreateToken(path, again, created, error)) << error;
    // created is still true from the first call, so this also shows that the call resets it.
    EXPECT_FALSE(created);
    EXPECT_EQ(again, token);

    // Another file, another token: drawn, not fixed.
    std::string other;
    ASSERT_TRUE(loadOrCreateToken(dir.path() + "/other", other, created, error)) << error;
    EXPECT_NE(other, token);
}

TEST(VanddHttpToken, AnAdministratorsTokenIsTakenAsWritten) {
    TempDir dir;
    const std::string path = dir.path() + "/token";
    // The unnamed stream is destroyed at the end of this statement, so the text is on file before
    // the load.
    std::ofstream(path) << "  chosen-by-the-shop-0123456789 \r\nsecond line\n";
    std::string token, error;
    bool created = true;
    ASSERT_TRUE(loadOrCreateToken(path, token, created, error)) << error;
    EXPECT_FALSE(created);
    // Leading spaces stay; the trailing space, the CR and the second line go.
    EXPECT_EQ(token, "  chosen-by-the-shop-0123456789");
}

TEST(VanddHttpToken, UnusableFilesAreRefusedWithTheirPath) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string path;
        const char* content;   // nullptr: not written
    } cases[] = {
        {"empty", dir.path() + "/empty", ""},
        {"too short", dir.path() + "/short", "abc\n"},
        {"no folder", dir.path() + "/missing/token", nullptr},
        {"a folder", dir.path(), nullptr},
        {"not configured", "", nullptr},
    };
    for (const Case& c : cases) {
        // An empty string is not a null pointer: the "empty" case does create its file, while the
        // nullptr cases leave the path alone.
        if (c.content) std::ofstream(c.path) << c.content;
        std::string token, error;
        bool created = false;
        EXPECT_FALSE(loadOrCreateToken(c.path, token, created, error)) << c.name;
        EXPECT_FALSE(created) << c.name;
        EXPECT_TRUE(token.empty()) << c.name;
        // Searching for an empty path would succeed in any message, so that case looks for "token
        // file" instead.
        EXPECT_NE(error.find(c.path.empty() ? "token file" : c.path), std::string::npos) << c.name << ": " << error;
    }
}

TEST(VanddHttpToken, OnlyTheWholeTokenAfterBearerMatches) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    // The token ends in f, so its first 31 characters plus "0" differ from it in the last place
    // only. The scheme's case is ignored, but exactly one space must follow it.
    struct Case {
        std::string header;
        bool matches;
    } cases[] = {
        {"Bearer " + token, true},
        {"bearer " + token, true},
        {"Bearer " + token.substr(0, 31) + "0", false},
        {"Bearer " + token.substr(0, 31), false},
        {"Bearer " + token + "0", false},
        {"Bearer  " + token, false},
        {"Basic " + token, false},
        {token, false},
        {"Bearer ", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(bearerMatches(c.header, token), c.matches) << c.header;
    // Compared plainly, the nothing after "Bearer " would equal an empty token; an empty token
    // must match no header.
    EXPECT_FALSE(bearerMatches("Bearer ", ""));
}

}  // namespace
