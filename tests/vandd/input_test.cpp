// SPDX-License-Identifier: MIT
// What the service takes from outside before anything is sent: the
// configuration, links, CSV price lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config.h"
#include "link_url.h"
#include "price_csv.h"

namespace {

// Feeds text to the configuration loader, the link parser and the CSV converter, and checks either
// the result or the wording of the refusal. The tables run in one loop each, with SCOPED_TRACE
// naming the input that failed. Written puts configuration and password text into files under
// VANDD_SCRATCH, because the loaders work from files. A second call with the same name overwrites
// the first, so a text is loaded before its name is used again.
std::string Written(const std::string& name, const std::string& text) {
    const std::string path = std::string(VANDD_SCRATCH) + "/input-" + name;
    (void)std::system(("mkdir -p '" + std::string(VANDD_SCRATCH) + "'").c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
}

// A small valid scale table. The cases append it after their own text, so the faulty line keeps
// the number that the expected error gives.
const char kScale[] = "[[scale]]\nname = \"deli-1\"\nlink = \"udp://127.0.0.1\"\nnumber = 1\n";

TEST(Config, BadConfigurationIsRefusedWithFileLineAndReason) {
    struct Case {
        std::string text;
        std::string error;   // after "PATH:"
    };
    const Case cases[] = {
        {"[service]\npassword = \"123456\"\n" + std::string(kScale), "2: the password is not kept in the configuration"},
        {"[service]\nlisten = 8411\n" + std::string(kScale), "2: service.listen must be a string"},
        {"[service]\ndata_dri = \"/x\"\n" + std::string(kScale), "2: unknown setting service.data_dri"},
        {"[[scale]]\nname = \"a\"\nlink = \"tcp://x\"\n", "1: scale a: link: unknown link kind \"tcp\""},
        {"[[scale]]\nname = \"a\"\nlink = \"udp://h:70000\"\n", "1: scale a: link: port \"70000\" is not 1-65535"},
        {"[[scale]]\nname = \"a\"\nlink = \"udp://h\"\nmode = \"X\"\n", "1: scale a: mode must be \"S\" or \"T\""},
        {"[[scale]]\nname = \"a\"\nlink = \"udp://h\"\nnumber = 300\n", "4: scale.number must be 0 to 255"},
        {"[verify]\ndaily = \"25:00\"\n" + std::string(kScale), "1: verify.daily must be a time \"HH:MM\""},
        {"[jobs]\nretry_min = 10\nretry_max = 5\n" + std::string(kScale), "1: jobs.retry_max is below jobs.retry_min"},
        {"[service]\nlisten = \"x\"\n", " no scales"},
        {"[service\n", "1: "},
        {"[chain]\nhost = \"b\"\nchain = \"c\"\nstore = \"s\"\npassword = \"x\"\n" + std::string(kScale),
         "5: the broker password is not kept in the configuration"},
        {"[chain]\nhost = \"b\"\nstore = \"s\"\n" + std::string(kScale), "1: chain.chain \"\" must be"},
        {"[chain]\nhost = \"b\"\nchain = \"c\"\nstore = \"s/+\"\n" + std::string(kScale), "1: chain.store \"s/+\" must"},
        {"[chain]\nhost = \"b\"\nchain = \"c\"\nstore = \"s\"\nport = 0\n" + std::string(kScale),
         "5: chain.port must be 1 to 65535"},
        {"[chain]\nhost = \"b\"\nchain = \"c\"\nstore = \"s\"\ncert_file = \"c.pem\"\n" + std::string(kScale),
         "1: chain.cert_file and chain.key_file go together"},
        {"[chain]\nhost = \"b\"\nchain = \"c\"\nstore = \"s\"\npassword_file = \"p\"\n" + std::string(kScale),
         "1: chain.password_file goes with chain.username"},
        {"[chain]\nchain = \"c\"\nstore = \"s\"\n" + std::string(kScale), "1: chain.host names the broker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = Written("bad.toml", c.text);
        vandd::Config config;
        std::string error;
        EXPECT_FALSE(vandd::LoadConfig(path, config, error));
        EXPECT_EQ(error.rfind(path + ":" + c.error, 0), 0u) << error;
    }
}

TEST(Config, AChainStoreNamesItsBrokerAndIsNamedInTheClientId) {
    vandd::Config config;
    std::string error;
    ASSERT_TRUE(vandd::LoadConfig(Written("chain.toml", "[chain]\nhost = \"hq.example\"\nchain = \"north\"\n"
                                                        "store = \"s17\"\n" + std::string(kScale)),
                                  config, error)) << error;
    EXPECT_TRUE(config.chain.enabled());
    // The text sets neither port nor client id, so both are derived: the port is the default, and
    // the id joins "vandd", the chain "north" and the store "s17" with hyphens.
    EXPECT_EQ(config.chain.port, 1883);
    EXPECT_EQ(config.chain.clientId, "vandd-north-s17");
    // Loads into the same Config that just held a chain, so this also shows that a second load
    // does not keep the first one's broker.
    ASSERT_TRUE(vandd::LoadConfig(Written("plain.toml", kScale), config, error)) << error;
    EXPECT_FALSE(config.chain.enabled());
}

TEST(Config, ThePasswordComesFromAFileOrTheEnvironment) {
    // The line end is part of the file but must not become part of the password, which is compared
    // below without it.
    const std::string file = Written("password", "654321\n");
    vandd::Config config;
    std::string error, password;
    ASSERT_TRUE(vandd::LoadConfig(Written("good.toml", "[service]\npassword_file = \"" + file + "\"\n" + kScale), config, error)) << error;
    ASSERT_TRUE(vandd::LoadPassword(config, password, error)) << error;
    EXPECT_EQ(password, "654321");
    ASSERT_TRUE(vandd::LoadConfig(Written("env.toml", "[service]\npassword_env = \"VANDD_TEST_PW\"\n" + std::string(kScale)), config, error));
    // Five digits, one short of the six required. The variable is set after LoadConfig, since it
    // is LoadPassword that has to look at its value.
    setenv("VANDD_TEST_PW", "12345", 1);
    EXPECT_FALSE(vandd::LoadPassword(config, password, error));
    EXPECT_EQ(error, "$VANDD_TEST_PW: the scale password must be six decimal digits");
    // The message may name the variable but not repeat its value: a mistyped password is close to
    // the real one and would end up in a log.
    EXPECT_EQ(error.find("12345"), std::string::npos);
}

TEST(LinkUrl, TheThreeFormsAndTheirKeys) {
    struct Case {
        const char* text;
        bool ok;
        // What key() must return for an accepted link; not looked at when ok is false.
        const char* key;
    };
    // The key is the link without its query, with port 4001 filled in for udp when none is given.
    // The refused ones are a gateway line of 5, a line number on a plain serial link, a serial
    // device without an absolute path, a udp link with no host and one with a path after the host.
    const Case cases[] = {
        {"udp://10.0.0.5", true, "udp://10.0.0.5:4001"},
        {"udp://scale-7:4100", true, "udp://scale-7:4100"},
        {"serial:///dev/ttyUSB0?baud=9600&framing=8N1", true, "serial:///dev/ttyUSB0"},
        {"gateway:///dev/ttyS0?line=2", true, "gateway:///dev/ttyS0"},
        {"gateway:///dev/ttyS0?line=5", false, ""},
        {"serial:///dev/ttyUSB0?line=2", false, ""},
        {"serial://ttyUSB0", false, ""},
        {"udp://:4001", false, ""},
        {"udp://h/x", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        vandd::LinkUrl url;
        std::string why;
        EXPECT_EQ(vandd::ParseLinkUrl(c.text, url, why), c.ok) << why;
        if (c.ok) {
            EXPECT_EQ(url.key(), c.key);
        }
    }
}

TEST(PriceCsv, RowsBecomeLinesAndARowThatDoesNotFitIsRefusedWithRowAndColumn) {
    struct Case {
        const char* csv;
        const char* lines;   // or the error
        bool ok;
    };
    // Fields without a column are filled with zeros or blanks: price 301 becomes 000301, a missing
    // scale becomes 00 and the name is padded to 24 characters. A comma inside quotes stays in its
    // field, and semicolons separate as commas do. Rows and columns count from 1 with the header
    // as row 1, so the second data row is row 3. A value too wide for its field, such as 1234567
    // in six digits, is refused rather than cut.
    const Case cases[] = {
        {"record,name,price\n201,Bread,301\n202,\"Cheese, old\",1234\n",
         "S 00 000201 0 0 Bread                    000301 00 00000000 0 0 0 0\r\n"
         "S 00 000202 0 0 Cheese, old              001234 00 00000000 0 0 0 0\r\n",
         true},
        {"mode;scale;record;code\nS;5;7;205\n", "S 05 000007 0 0                          000000 00 00000205 0 0 0 0\r\n", true},
        {"record,code\n7,ab\n", "row 2, column 2 (code): \"ab\" is not decimal digits", false},
        {"record,name\n1,A name far longer than its field\n", "row 2, column 2 (name): longer than its 24 characters", false},
        {"record,price\n1,12x\n", "row 2, column 2 (price): \"12x\" is not decimal digits", false},
        {"record,price\n1,1\n2,1234567\n", "row 3, column 2 (price): \"1234567\" is wider than its 6 digits", false},
        {"record,colour\n1,red\n", "row 1, column 2: unknown field \"colour\"", false},
        {"name\nx\n", "row 1: the header names no \"record\" column", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        std::string text, error;
        const bool ok = vandd::CsvToLines(c.csv, "plw", text, error);
        if (c.ok) {
            // ASSERT leaves the whole test here, so the cases after a failed conversion are not
            // run.
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(text, c.lines);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.lines);
        }
    }
}

}  // namespace
