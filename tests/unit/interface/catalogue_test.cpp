// Each operation sets up its command exactly and describes it in the trace.
#include <functional>

#include "interface_fixture.h"
#include "records/record_layout.h"
#include "vanddll.h"

namespace {

struct CatalogueCase {
    const char* name;
    int (*call)(char* buffer);  // the export, as a caller calls it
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
    {"car", [](char* b) { (void)b; return car('S', 5, 10, 12, b); }, "CAR S 5 10 12", 0, 'P', 31, 0, 10, 12, 0, 0, "00"},
    {"famr", [](char* b) { (void)b; return famr('S', 5, 10, 12, b); }, "FAMR S 5 10 12", 2, 'P', 33, 2, 10, 12, 0, 0, "02"},
    {"pldr", [](char* b) { (void)b; return pldr('S', 5, 10, 12, b); }, "PLDR S 5 10 12", 4, 'P', 9, 4, 10, 12, 0, 0, "04"},
    {"acvnr", [](char* b) { (void)b; return acvnr('S', 5, 10, 12, b); }, "ACVNR S 5 10 12", 7, 'P', 43, 7, 10, 12, 0, 0, "07"},
    {"acplr", [](char* b) { (void)b; return acplr('S', 5, 10, 12, b); }, "ACPLR S 5 10 12", 8, 'P', 23, 8, 10, 12, 0, 0, "08"},
    {"cdir", [](char* b) { (void)b; return cdir('S', 5, 10, 12, b); }, "CDIR S 5 10 12", 9, 'P', 18, 9, 10, 12, 0, 0, "09"},
    {"chor", [](char* b) { (void)b; return chor('S', 5, 10, 12, b); }, "CHOR S 5 10 12", 10, 'P', 18, 10, 10, 12, 0, 0, "10"},
    {"cbr", [](char* b) { (void)b; return cbr('S', 5, 10, 12, b); }, "CBR S 5 10 12", 28, 'P', 31, 28, 10, 12, 0, 0, "28"},
    {"totvnxr", [](char* b) { (void)b; return totvnxr('S', 5, 10, 12, b); }, "TOTVNXR S 5 10 12", 30, 'P', 46, 30, 10, 12, 0, 0, "30"},
    {"opvnxr", [](char* b) { (void)b; return opvnxr('S', 5, 10, 12, b); }, "OPVNXR S 5 10 12", 31, 'P', 25, 31, 10, 12, 0, 0, "31"},
    {"fimr", [](char* b) { (void)b; return fimr('S', 5, 10, 12, b); }, "FIMR S 5 10 12", 34, 'P', 31, 34, 10, 12, 0, 0, "34"},
    {"vnr", [](char* b) { (void)b; return vnr('S', 5, 10, 12, b); }, "VNR S 5 10 12", 35, 'P', 31, 35, 10, 12, 0, 0, "35"},
    {"tcadr", [](char* b) { (void)b; return tcadr('S', 5, 10, 12, b); }, "TCADR S 5 10 12", 36, 'P', 31, 36, 10, 12, 0, 0, "36"},
    {"cmdr", [](char* b) { (void)b; return cmdr('S', 5, 10, 12, b); }, "CMDR S 5 10 12", 46, 'P', 21, 46, 10, 12, 0, 0, "46"},
    {"mermr", [](char* b) { (void)b; return mermr('S', 5, 10, 12, b); }, "MERMR S 5 10 12", 48, 'P', 21, 48, 10, 12, 0, 0, "48"},
    {"epldr", [](char* b) { (void)b; return epldr('S', 5, 10, 12, b); }, "EPLDR S 5 10 12", 49, 'P', 11, 49, 10, 12, 0, 0, "49"},
    {"cor", [](char* b) { (void)b; return cor('S', 5, 10, 12, b); }, "COR S 5 10 12", 52, 'P', 43, 52, 10, 12, 0, 0, "52"},
    {"racr", [](char* b) { (void)b; return racr('S', 5, 10, 12, b); }, "RACR S 5 10 12", 54, 'P', 20, 54, 10, 12, 0, 0, "54"},
    {"caw", [](char* b) { (void)b; return caw('S', 5, 10, 12, kEmpty); }, "CAW S 5 10 12", 0, 'Q', 31, 0, 10, 12, 0, 0, nullptr},
    {"famw", [](char* b) { (void)b; return famw('S', 5, 10, 12, kEmpty); }, "FAMW S 5 10 12", 2, 'Q', 33, 2, 10, 12, 0, 0, nullptr},
    {"pldw", [](char* b) { (void)b; return pldw('S', 5, 10, 12, kEmpty); }, "PLDW S 5 10 12", 4, 'Q', 9, 4, 10, 12, 0, 0, nullptr},
    {"cbw", [](char* b) { (void)b; return cbw('S', 5, 10, 12, kEmpty); }, "CBW S 5 10 12", 28, 'Q', 31, 28, 10, 12, 0, 0, nullptr},
    {"ivaw", [](char* b) { (void)b; return ivaw('S', 5, 10, 12, kEmpty); }, "IVAW S 5 10 12", 33, 'Q', 9, 33, 10, 12, 0, 0, nullptr},
    {"fimw", [](char* b) { (void)b; return fimw('S', 5, 10, 12, kEmpty); }, "FIMW S 5 10 12", 34, 'Q', 31, 34, 10, 12, 0, 0, nullptr},
    {"vnw", [](char* b) { (void)b; return vnw('S', 5, 10, 12, kEmpty); }, "VNW S 5 10 12", 35, 'Q', 31, 35, 10, 12, 0, 0, nullptr},
    {"tcadw", [](char* b) { (void)b; return tcadw('S', 5, 10, 12, kEmpty); }, "TCADW S 5 10 12", 36, 'Q', 31, 36, 10, 12, 0, 0, nullptr},
    {"lotw", [](char* b) { (void)b; return lotw('S', 5, 10, 12, kEmpty); }, "LOTW S 5 10 12", 40, 'Q', 43, 40, 10, 12, 0, 0, nullptr},
    {"epldw", [](char* b) { (void)b; return epldw('S', 5, 10, 12, kEmpty); }, "EPLDW S 5 10 12", 49, 'Q', 11, 49, 10, 12, 0, 0, nullptr},
    {"cow", [](char* b) { (void)b; return cow('S', 5, 10, 12, kEmpty); }, "COW S 5 10 12", 52, 'Q', 43, 52, 10, 12, 0, 0, nullptr},
    {"racw", [](char* b) { (void)b; return racw('S', 5, 10, 12, kEmpty); }, "RACW S 5 10 12", 54, 'Q', 20, 54, 10, 12, 0, 0, nullptr},
    {"prplr", [](char* b) { (void)b; return prplr('S', 5, 10, 12, b); }, "N/A", 50, 'P', 43, 50, 10, 12, 0, 0, "50"},
    {"prplw", [](char* b) { (void)b; return prplw('S', 5, 10, 12, kEmpty); }, "N/A", 50, 'Q', 43, 50, 10, 12, 0, 0, nullptr},
    {"tlotr", [](char* b) { (void)b; return tlotr('S', 5, 10, 12, b); }, "N/A", 51, 'P', 43, 51, 10, 12, 0, 0, nullptr},
    {"tlotw", [](char* b) { (void)b; return tlotw('S', 5, 10, 12, kEmpty); }, "N/A", 51, 'Q', 43, 51, 10, 12, 0, 0, nullptr},
    {"plr", [](char* b) { (void)b; return plr('S', 5, 10, 12, b, 0); }, "PLR S 5 10 12 0", 1, 'P', 39, 1, 10, 12, 0, 0, "22"},
    {"plr selector 4", [](char* b) { (void)b; return plr('S', 5, 12, 10, b, 4); }, "PLR S 5 10 12 4", 1, 'P', 39, 1, 10, 12, 4, 0, "22"},
    {"plw", [](char* b) { (void)b; return plw('S', 5, 10, 12, kEmpty); }, "PLW S 5 10 12", 1, 'Q', 39, 1, 10, 12, 0, 0, "22"},
    {"relr", [](char* b) { (void)b; return relr('S', 5, b); }, "RELR S 5", 20, 'P', 16, 20, 0, 0, 0, 0, nullptr},
    {"relw", [](char* b) { (void)b; return relw('S', 5, kEmpty); }, "RELW S 5", 20, 'Q', 16, 20, 0, 0, 0, 0, nullptr},
    {"Displayr", [](char* b) { (void)b; return Displayr('s', 5, b); }, "DISPLAYR S 5", 21, 'P', 31, 21, 0, 0, 0, 0, nullptr},
    {"versiobal", [](char* b) { (void)b; return versiobal('T', 5, b); }, "VERSIOBAL T 5 ", 45, 'P', 31, 45, 0, 0, 0, 0, "45"},
    {"ivar", [](char* b) { (void)b; return ivar('S', 5, 10, 12, b); }, "IVAR S 5 3 10", 33, 'P', 9, 33, 3, 10, 0, 0, nullptr},
    {"ivar last 8", [](char* b) { (void)b; return ivar('S', 5, 1, 8, b); }, "IVAR S 5 1 3", 33, 'P', 9, 33, 1, 3, 0, 0, nullptr},
    {"lotr", [](char* b) { (void)b; return lotr('S', 5, 3, 9, b); }, "LOTR S 5 0 3", 40, 'P', 43, 40, 0, 3, 0, 0, nullptr},
    {"bobr type 1", [](char* b) { (void)b; return bobr('S', 5, 10, 12, b, 1); }, "CATTR S 5 10 12", 53, 'P', 31, 53, 10, 12, 0, 0, nullptr},
    {"bobr type 2", [](char* b) { (void)b; return bobr('S', 5, 10, 12, b, 2); }, "SLAR S 5 10 12", 55, 'P', 31, 55, 10, 12, 0, 0, nullptr},
    {"bobr type 3", [](char* b) { (void)b; return bobr('S', 5, 10, 12, b, 3); }, "DESPR S 5 10 12", 56, 'P', 31, 56, 10, 12, 0, 0, nullptr},
    {"bobr type 9", [](char* b) { (void)b; return bobr('S', 5, 10, 12, b, 9); }, "RACR S 5 10 12", 54, 'P', 31, 54, 10, 12, 0, 0, nullptr},
    {"bobw type 1", [](char* b) { (void)b; return bobw('S', 5, 10, 12, kEmpty, 1); }, "CATW S 5 10 12", 53, 'Q', 31, 53, 10, 12, 0, 0, nullptr},
    {"bobw type 2", [](char* b) { (void)b; return bobw('S', 5, 10, 12, kEmpty, 2); }, "SLAW S 5 10 12", 55, 'Q', 31, 55, 10, 12, 0, 0, nullptr},
    {"bobw type 3", [](char* b) { (void)b; return bobw('S', 5, 10, 12, kEmpty, 3); }, "DESPW S 5 10 12", 56, 'Q', 31, 56, 10, 12, 0, 0, nullptr},
    {"bobw type 0", [](char* b) { (void)b; return bobw('S', 5, 10, 12, kEmpty, 0); }, "RACW S 5 10 12", 54, 'Q', 31, 54, 10, 12, 0, 0, nullptr},
    {"FDebug", [](char* b) { (void)b; return FDebug('S', 5, 7, 9, b); }, "FDEBUG S 5 0 0", 57, 'P', 31, -1, 0, 0, 0, 0, nullptr},
    {"epromr", [](char* b) { (void)b; return epromr(b); }, "EPROMR", 200, 'P', 43, 63, 0, 0, 0, 0, "200"},
    {"epromw", [](char* b) { (void)b; return epromw(kEmpty); }, "EPROMR", 200, 'Q', 43, 63, 0, 0, 0, 0, "200"},
    {"cfg type 0", [](char* b) { (void)b; return cfg('S', 5, 0, b); }, "CFG S 5 0", 11, 'P', 43, 11, 0, 0, 0, 0, "11"},
    {"cfg type 1", [](char* b) { (void)b; return cfg('S', 5, 1, b); }, "CFG S 5 1", 24, 'P', 43, 24, 0, 0, 0, 0, "24"},
    {"cfg type 2", [](char* b) { (void)b; return cfg('S', 5, 2, b); }, "CFG S 5 2", 25, 'P', 43, 25, 0, 0, 0, 0, "25"},
    {"cfg type 3", [](char* b) { (void)b; return cfg('S', 5, 3, b); }, "CFG S 5 3", 26, 'P', 43, 26, 0, 0, 0, 0, "26"},
    {"cfg type 4", [](char* b) { (void)b; return cfg('S', 5, 4, b); }, "CFG S 5 4", 3, 'P', 43, 3, 0, 0, 0, 0, "03"},
    {"cfg type 5", [](char* b) { (void)b; return cfg('S', 5, 5, b); }, "CFG S 5 5", 42, 'P', 43, 42, 0, 0, 0, 0, "42"},
    {"cfg type 9", [](char* b) { (void)b; return cfg('S', 5, 9, b); }, "CFG S 5 9", 11, 'P', 43, 11, 0, 0, 0, 0, "11"},
    {"cfgmr type 0", [](char* b) { (void)b; return cfgmr('S', 5, 0, b); }, "CFGMR S 5 0", 27, 'P', 26, 27, 0, 0, 0, 0, nullptr},
    {"cfgmr type 1", [](char* b) { (void)b; return cfgmr('S', 5, 1, b); }, "CFGMR S 5 1", 26, 'P', 12, 26, 0, 0, 0, 0, nullptr},
    {"cfgmr type 2", [](char* b) { (void)b; return cfgmr('S', 5, 2, b); }, "CFGMR S 5 2", 37, 'P', 17, 37, 0, 0, 0, 0, nullptr},
    {"cfgmr type 7", [](char* b) { (void)b; return cfgmr('S', 5, 7, b); }, "CFGMR S 5 7", 27, 'P', 26, 27, 0, 0, 0, 0, nullptr},
    {"cfgmw type 0", [](char* b) { (void)b; return cfgmw('S', 5, 0, kEmpty); }, "CFGMW S 5 0", 27, 'Q', 42, 27, 0, 1, 0, 0, nullptr},
    {"cfgmw type 1", [](char* b) { (void)b; return cfgmw('S', 5, 1, kEmpty); }, "CFGMW S 5 1", 26, 'Q', 12, 26, 0, 1, 1, 0, nullptr},
    {"cfgmw type 2", [](char* b) { (void)b; return cfgmw('S', 5, 2, kEmpty); }, "CFGMW S 5 2", 37, 'Q', 17, 37, 0, 1, 2, 0, nullptr},
    {"cfgmw type 6", [](char* b) { (void)b; return cfgmw('S', 5, 6, kEmpty); }, "CFGMW S 5 6", 27, 'Q', 26, 27, 0, 1, 6, 0, nullptr},
    {"bloq", [](char* b) { (void)b; return bloq('T', 3); }, "BLOQ T 3", 'H', 'J', 9, -1, 0, 0, 255, 0, nullptr},
    {"clrgt", [](char* b) { (void)b; return clrgt('T', 3, 2); }, "CLRGT T 3 2", 'j', 'j', 9, -1, 0, 0, 2, 0, nullptr},
    {"pass", [](char* b) { (void)b; return pass('S', 5, "123456"); }, "PASS S 5 ", 'O', 'J', 32, -1, 0, 0, 0, 0, nullptr},
    {"label_er", [](char* b) { (void)b; return label_er('S', 5, 7); }, "LABEL_ER S 5 7 ", 47, 'X', 32, 38, 0, 0, 0, 7, nullptr},
};

void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.name; }

class CatalogueTest : public InterfaceTest, public ::testing::WithParamInterface<CatalogueCase> {};

TEST_P(CatalogueTest, SetsUpAndDescribesTheCommand) {
    const CatalogueCase& c = GetParam();
    OpenFakePort();
    std::vector<char> buffer(64 * 1024, '\0');
    EXPECT_EQ(c.call(buffer.data()), 0);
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
    ASSERT_EQ(plr('S', -2000000000, 65534, 65535, buffer.data(), 89), 0);
    std::vector<std::string> texts = TextsOf("ExeCmdDirect");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::string("PLR S -2000000000 65534 65535 89").substr(0, 31));
}

}  // namespace
