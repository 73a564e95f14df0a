// Each operation sets up its command exactly and describes it in the trace.
#include <functional>

#include "interface_fixture.h"
#include "records/record_layout.h"

namespace {

struct CatalogueCase {
    const char* name;
    std::function<int(CScaleLinkApp&, char*)> call;
    const char* description;
    int file;       // nFile after the command (after any mapping)
    int letter;     // cCmd after the command
    int recLen;
    int layout;     // -1: none
    int first, last;
    int extra;  // after the command: a read clears it for every file but PLUs
    int selector;
    const char* szFile;  // nullptr: not checked
};

char kEmpty[] = "";

const CatalogueCase kCases[] = {
    {"car", [](CScaleLinkApp& a, char* b) { return a.Transfer(0, 'P', 31, 0, 'S', 5, 10, 12, b); },
     "CAR S 5 10 12", 0, 'P', 31, 0, 10, 12, 0, 0, "00"},
    {"plr", [](CScaleLinkApp& a, char* b) { return a.plr('S', 5, 10, 12, b, 0); },
     "PLR S 5 10 12 0", 1, 'P', 39, 1, 10, 12, 0, 0, "22"},
    {"plr selector 4", [](CScaleLinkApp& a, char* b) { return a.plr('S', 5, 12, 10, b, 4); },
     "PLR S 5 10 12 4", 1, 'P', 39, 1, 10, 12, 4, 4, "22"},
    {"plw", [](CScaleLinkApp& a, char*) { return a.Transfer(1, 'Q', 39, 1, 'S', 5, 10, 12, kEmpty); },
     "PLW S 5 10 12", 1, 'Q', 39, 1, 10, 12, 0, 0, "22"},
    {"relr", [](CScaleLinkApp& a, char* b) { return a.Transfer(20, 'P', 16, 20, 'S', 5, 0, 0, b); },
     "RELR S 5", 20, 'P', 16, 20, 0, 0, 0, 0, "20"},
    {"Displayr", [](CScaleLinkApp& a, char* b) { return a.Transfer(21, 'P', 31, 21, 's', 5, 0, 0, b); },
     "DISPLAYR S 5", 21, 'P', 31, 21, 0, 0, 0, 0, nullptr},
    {"totvnxr", [](CScaleLinkApp& a, char* b) { return a.Transfer(30, 'P', 46, 30, 'S', 5, 10, 12, b); },
     "TOTVNXR S 5 10 12", 30, 'P', 46, 30, 10, 12, 0, 0, nullptr},
    {"ivar", [](CScaleLinkApp& a, char* b) { return a.ivar('S', 5, 10, 12, b); },
     "IVAR S 5 3 10", 33, 'P', 9, 33, 3, 10, 0, 0, nullptr},
    {"ivar last 8", [](CScaleLinkApp& a, char* b) { return a.ivar('S', 5, 1, 8, b); },
     "IVAR S 5 1 3", 33, 'P', 9, 33, 1, 3, 0, 0, nullptr},
    {"lotr", [](CScaleLinkApp& a, char* b) { return a.lotr('S', 5, 3, b); },
     "LOTR S 5 0 3", 40, 'P', 43, 40, 0, 3, 0, 0, nullptr},
    {"versiobal", [](CScaleLinkApp& a, char* b) { return a.Transfer(45, 'P', 31, 45, 'T', 5, 0, 0, b); },
     "VERSIOBAL T 5 ", 45, 'P', 31, 45, 0, 0, 0, 0, "45"},
    {"prplr", [](CScaleLinkApp& a, char* b) { return a.Transfer(50, 'P', 43, 50, 'S', 5, 10, 12, b); },
     "N/A", 50, 'P', 43, 50, 10, 12, 0, 0, "50"},
    {"tlotr", [](CScaleLinkApp& a, char* b) { return a.Transfer(51, 'P', 43, 51, 'S', 5, 10, 12, b); },
     "N/A", 51, 'P', 43, 51, 10, 12, 0, 0, nullptr},
    {"bobr type 1", [](CScaleLinkApp& a, char* b) { return a.bob('P', 'S', 5, 10, 12, b, 1); },
     "CATTR S 5 10 12", 53, 'P', 31, 53, 10, 12, 0, 0, nullptr},
    {"bobr type 2", [](CScaleLinkApp& a, char* b) { return a.bob('P', 'S', 5, 10, 12, b, 2); },
     "SLAR S 5 10 12", 55, 'P', 31, 55, 10, 12, 0, 0, nullptr},
    {"bobr type 3", [](CScaleLinkApp& a, char* b) { return a.bob('P', 'S', 5, 10, 12, b, 3); },
     "DESPR S 5 10 12", 56, 'P', 31, 56, 10, 12, 0, 0, nullptr},
    {"bobw type 9", [](CScaleLinkApp& a, char*) { return a.bob('Q', 'S', 5, 10, 12, kEmpty, 9); },
     "RACW S 5 10 12", 54, 'Q', 31, 54, 10, 12, 0, 0, nullptr},
    {"FDebug", [](CScaleLinkApp& a, char* b) { return a.Transfer(57, 'P', 31, 57, 'S', 5, 0, 0, b); },
     "FDEBUG S 5 0 0", 57, 'P', 31, -1, 0, 0, 0, 0, nullptr},
    {"epromr", [](CScaleLinkApp& a, char* b) { return a.eprom('P', b); },
     "EPROMR", 200, 'P', 43, 63, 0, 0, 0, 0, "200"},
    {"epromw", [](CScaleLinkApp& a, char*) { return a.eprom('Q', kEmpty); },
     "EPROMR", 200, 'Q', 43, 63, 0, 0, 0, 0, "200"},
    {"cfg type 4", [](CScaleLinkApp& a, char* b) { return a.cfg('S', 5, 4, b); },
     "CFG S 5 4", 3, 'P', 43, 3, 0, 0, 0, 0, "03"},
    {"cfg type 9", [](CScaleLinkApp& a, char* b) { return a.cfg('S', 5, 9, b); },
     "CFG S 5 9", 11, 'P', 43, 11, 0, 0, 0, 0, "11"},
    {"cfg type 0", [](CScaleLinkApp& a, char* b) { return a.cfg('S', 5, 0, b); },
     "CFG S 5 0", 11, 'P', 43, 11, 0, 0, 0, 0, nullptr},
    {"cfg type 1", [](CScaleLinkApp& a, char* b) { return a.cfg('S', 5, 1, b); },
     "CFG S 5 1", 24, 'P', 43, 24, 0, 0, 0, 0, nullptr},
    {"cfg type 5", [](CScaleLinkApp& a, char* b) { return a.cfg('S', 5, 5, b); },
     "CFG S 5 5", 42, 'P', 43, 42, 0, 0, 0, 0, nullptr},
    {"cfgmr type 0", [](CScaleLinkApp& a, char* b) { return a.cfgmr('S', 5, 0, b); },
     "CFGMR S 5 0", 27, 'P', 26, 27, 0, 0, 0, 0, nullptr},
    {"cfgmr type 2", [](CScaleLinkApp& a, char* b) { return a.cfgmr('S', 5, 2, b); },
     "CFGMR S 5 2", 37, 'P', 17, 37, 0, 0, 0, 0, nullptr},
    {"cfgmw type 0", [](CScaleLinkApp& a, char*) { return a.cfgmw('S', 5, 0, kEmpty); },
     "CFGMW S 5 0", 27, 'Q', 42, 27, 0, 1, 0, 0, nullptr},
    {"cfgmw type 1", [](CScaleLinkApp& a, char*) { return a.cfgmw('S', 5, 1, kEmpty); },
     "CFGMW S 5 1", 26, 'Q', 12, 26, 0, 1, 1, 0, nullptr},
    {"cfgmw type 6", [](CScaleLinkApp& a, char*) { return a.cfgmw('S', 5, 6, kEmpty); },
     "CFGMW S 5 6", 27, 'Q', 26, 27, 0, 1, 6, 0, nullptr},
    {"bloq", [](CScaleLinkApp& a, char*) { return a.bloq('T', 3); },
     "BLOQ T 3", 'H', 'J', 9, -1, 0, 0, 255, 0, nullptr},
    {"clrgt", [](CScaleLinkApp& a, char*) { return a.clrgt('T', 3, 2); },
     "CLRGT T 3 2", 'j', 'j', 9, -1, 0, 0, 2, 0, nullptr},
    {"label_er", [](CScaleLinkApp& a, char*) { return a.label_er('S', 5, 7); },
     "LABEL_ER S 5 7 ", 47, 'X', 32, 38, 0, 0, 0, 7, nullptr},
};

void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.name; }

class CatalogueTest : public InterfaceTest, public ::testing::WithParamInterface<CatalogueCase> {};

TEST_P(CatalogueTest, SetsUpAndDescribesTheCommand) {
    const CatalogueCase& c = GetParam();
    OpenFakePort();
    std::vector<char> buffer(64 * 1024, '\0');
    EXPECT_EQ(c.call(app(), buffer.data()), 0);
    EXPECT_EQ(TextsOf("ExeCmdDirect"), std::vector<std::string>{c.description});
    EXPECT_EQ(app().nFile, c.file);
    EXPECT_EQ(app().cCmd, c.letter);
    EXPECT_EQ(app().nRecLen, c.recLen);
    EXPECT_EQ(app().pLayout, c.layout < 0 ? nullptr : FindRecordLayout(c.layout));
    EXPECT_EQ(app().nFirst, c.first);
    EXPECT_EQ(app().nLast, c.last);
    EXPECT_EQ(app().nExtra, c.extra);
    if (c.szFile) {
        EXPECT_STREQ(app().szFile, c.szFile);
    }
    if (c.file == 47) {
        EXPECT_EQ(app().nSelector, c.selector);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, CatalogueTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CatalogueCase>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(InterfaceTest, LabelWriteDescribesItselfAgainOnceTheEraseFlagIsCleared) {
    OpenFakePort();
    ASSERT_EQ(app().label_er('S', 5, 7), 0);
    g_bLabelErase = 0;  // what a label write does first
    uint8_t record[32] = {};
    ClearTrace();
    ASSERT_EQ(app().Transfer(47, 'X', 32, 38, 'S', 5, 0, 0, reinterpret_cast<char*>(record), 7), 0);
    EXPECT_EQ(TextsOf("ExeCmdDirect"), std::vector<std::string>{"LABELW S 5 7 "});
}

TEST_F(InterfaceTest, DescriptionsStayWithinTheirArea) {
    OpenFakePort();
    std::vector<char> buffer(8 * 1024, '\0');
    ASSERT_EQ(app().Transfer(0, 'P', 31, 0, 'S', -2000000000, -2000000000, -1999999999, buffer.data()), 0);
    std::vector<std::string> texts = TextsOf("ExeCmdDirect");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::string("CAR S -2000000000 -2000000000 -1999999999").substr(0, 31));
}

}  // namespace
