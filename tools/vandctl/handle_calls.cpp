// SPDX-License-Identifier: MIT
#include "handle_calls.h"

#include <cstdio>
#include <map>

namespace {

// Runs one prepared command over an open libvand handle, choosing the library call by the export's
// name. RunOverHandle gets a function from RunOf, clears what the session holds of the previous
// command and calls the function with an Args, which finds parameters by name. Text that was read
// goes to the caller's vector, while the settings in force, the survey and the write counts stay
// in the HandleSession for later commands and for the caller. RunsOverHandle is a separate
// question about a name, and RunOverHandle does not ask it itself.
struct Args {
    const PreparedCall& call;
    std::vector<std::string> names;

    explicit Args(const PreparedCall& c) : call(c), names(ParameterNames(*c.sig)) {}

    // The number given for the parameter of that name; 0 when the export has
    // none (or it was left out).
    int number(const char* name) const {
        // The position of a name in names is also the index of its value in call.args, so
        // ParameterNames must give the names in the order of the arguments.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return call.args.number(i);
        return 0;
    }
    char mode() const {
        // A mode left out and a mode given as 0 both come back as 0 and both mean 'S'; any other
        // number is taken as a character code, so 83 is 'S' as well.
        const int m = number("mode");
        return m == 0 ? 'S' : static_cast<char>(m);
    }
    // The first text parameter of that kind: "" for a path left out, which
    // lets the library take its default.
    const char* text(char kind) const {
        const std::string kinds = call.sig->kinds;
        // The place of the letter in kinds is the index of the argument, so only the first
        // parameter of a kind can be reached this way.
        const size_t i = kinds.find(kind);
        if (i == std::string::npos) return "";
        const char* t = call.args.text(i);
        return t != nullptr ? t : "";
    }
    // plr's selector, the type of cfg, cfgmr, cfgmw, bobr and bobw.
    int extra() const { return number("selector") + number("type"); }
};

// Called by vand_read_records for each line; user is the std::string that ReadRecords passes. The
// line is taken by its length, and CR LF is added because the caller expects buffers with line
// ends.
int AddLine(void* user, size_t, const char* line, size_t length) {
    std::string* text = static_cast<std::string*>(user);
    text->append(line, length);
    text->append("\r\n");
    return 0;
}

int ReadRecords(HandleSession& s, const Args& a, std::vector<std::string>* read) {
    std::string text;
    const int code = vand_read_records(s.h, a.call.sig->name, a.mode(), a.number("scale"), a.number("first"),
                                       a.number("last"), a.extra(), &AddLine, &text);
    // The text is handed over whatever the code is, so the lines that arrived before a failure are
    // kept and the caller must look at the code as well.
    read->push_back(text);
    return code;
}

int WriteRecords(HandleSession& s, const Args& a, std::vector<std::string>*) {
    // Set before the call, so a failed write still counts as one that ran and its summary is
    // looked at.
    s.wrote = true;
    return vand_write(s.h, a.call.sig->name, a.mode(), a.number("scale"), a.number("first"), a.number("last"),
                      a.extra(), a.text('w'), &s.written, nullptr, nullptr);
}

// The survey as analin's three buffers gave it: the S entries, the kinds,
// the information lines.
int Survey(HandleSession& s, const Args&, std::vector<std::string>* read) {
    vand_survey& survey = s.survey;
    // The survey is emptied first, so entries of an earlier survey cannot remain when this one
    // ends early.
    survey = vand_survey{};
    s.surveyed = true;
    const int code = vand_survey_line(s.h, s.mScales, &survey);
    std::string entries;
    for (int d = 0; d < 10; ++d) {
        char line[32];
        const int l = survey.s_entry_line[d];
        if (l < 0)
            std::snprintf(line, sizeof line, "S%d>L?p?\r\n", d);
        else
            std::snprintf(line, sizeof line, "S%d>L%dp5\r\n", d, l);
        entries += line;
    }
    std::string info;
    for (size_t i = 0; i < survey.scale_count; ++i) info += std::string(survey.scales[i].info) + "\r\n";
    read->push_back(entries);
    // The kinds are taken by kind_count and not as a C string. The order of the three pushes is
    // the order of the export's buffers and must stay.
    read->push_back(std::string(survey.kinds, survey.kind_count));
    read->push_back(info);
    return code;
}

// settimeouts and setparams: -1 keeps a value.
int Settings(HandleSession& s, int timeout, int retries, int mScales) {
    // The library takes both values in one call, so a -1 is replaced by the value in force: with
    // 6000 ms and 3 retries, a call with -1 and 5 sends 6000 and 5.
    const int t = timeout > -1 ? timeout : s.timeoutMs;
    const int r = retries > -1 ? retries : s.retries;
    const int code = vand_set_timeouts(s.h, t, r);
    // On failure nothing in the session changes, mScales included, so it goes on holding the
    // values last accepted.
    if (code != VAND_OK) return code;
    s.timeoutMs = t;
    s.retries = r;
    if (mScales > -1) s.mScales = mScales;
    return VAND_OK;
}

// The table entries for logor and logow also serve formr and formw, so the first letter of the
// export decides: 'l' is a logo, anything else a format.
vand_picture Picture(const Args& a) { return a.call.sig->name[0] == 'l' ? VAND_LOGO : VAND_FORMAT; }

using Run = int (*)(HandleSession&, const Args&, std::vector<std::string>*);

// The table is built at the first call and then kept. Its lambdas capture nothing, which is what
// lets them convert to the plain function pointer Run; what they need must come through the
// session or the Args.
const std::map<std::string, Run>& Commands() {
    static const std::map<std::string, Run> all = {
        {"analin", &Survey},
        {"bloq", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_block(s.h, a.mode(), a.number("scale"));
         }},
        {"clrgt", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_clear_totals(s.h, a.mode(), a.number("scale"), a.number("value"));
         }},
        {"pass", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_send_password(s.h, a.mode(), a.number("scale"), a.text('w'));
         }},
        {"clrvnx", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_clear(s.h, "clrvnx", a.mode(), a.number("scale"), 0);
         }},
        {"clrmerm", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_clear(s.h, "clrmerm", a.mode(), a.number("scale"), a.number("flag"));
         }},
        {"clrcmd", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_clear(s.h, "clrcmd", a.mode(), a.number("scale"), a.number("flag"));
         }},
        {"delplu", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_delete_plus(s.h, a.mode(), a.number("scale"), a.number("first"), a.number("last"),
                                     a.number("selector"));
         }},
        {"label_er", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_erase_label(s.h, a.mode(), a.number("scale"), a.number("label"));
         }},
        {"logor", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_read_picture_file(s.h, Picture(a), a.mode(), a.number("scale"), a.text('p'));
         }},
        {"logow", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_write_picture_file(s.h, Picture(a), a.mode(), a.number("scale"), a.text('p'));
         }},
        {"labelr", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_read_label_file(s.h, a.mode(), a.number("scale"), a.number("label"), a.text('p'));
         }},
        {"labelw", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return vand_write_label_file(s.h, a.mode(), a.number("scale"), a.number("label"), a.text('p'));
         }},
        {"settimeouts", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             return Settings(s, a.number("timeout"), a.number("retries"), a.number("numM"));
         }},
        {"setparams", [](HandleSession& s, const Args& a, std::vector<std::string>*) {
             // The fourth value is read by nothing of a link.
             const int* v = a.call.args.values();
             // These are taken by position and not by name, so the call must carry at least three
             // values, in the order timeout, retries, mScales.
             return Settings(s, v[0], v[1], v[2]);
         }},
        {"ltest", [](HandleSession& s, const Args&, std::vector<std::string>* read) {
             char kinds[64];
             const int rc = vand_line_test(s.h, kinds, sizeof kinds, nullptr);
             // The kinds are added only on success, so after a failed test the caller finds no
             // buffer at all rather than an empty one.
             if (rc == VAND_OK) read->push_back(kinds);
             return rc;
         }},
        {"ifack", [](HandleSession& s, const Args&, std::vector<std::string>*) { return vand_gateway_probe(s.h); }},
        {"setdebug", [](HandleSession&, const Args& a, std::vector<std::string>*) {
             return vand_log_settings(a.number("trace"), a.number("info"), a.number("data"), a.number("errors"));
         }},
    };
    return all;
}

// The exports that are no command of an open handle, and what to use instead.
const std::map<std::string, const char*>& NotOverHandle() {
    static const std::map<std::string, const char*> all = {
        {"iniport", "the link is the one --device, --com or --udp opens"},
        {"openport", "the link is the one --device, --com or --udp opens, with --baud, --framing and --device-type"},
        {"opensocket", "the link is the one --udp opens"},
        {"closeport", "vandctl closes the link at the end of the session"},
        {"closesockets", "vandctl closes the link at the end of the session"},
        {"Clau", "libvand does not offer it"},
    };
    return all;
}

Run RunOf(const Signature& sig) {
    // The table goes before the kinds, so an export with its own entry keeps it even if its
    // signature has a read or write buffer.
    const auto found = Commands().find(sig.name);
    if (found != Commands().end()) return found->second;
    // formr and formw share the picture functions of logor and logow.
    const std::string name = sig.name;
    if (name == "formr") return Commands().at("logor");
    if (name == "formw") return Commands().at("logow");
    const std::string kinds = sig.kinds;
    // A signature with both kinds is run as a read, as 'r' is looked for first.
    if (kinds.find('r') != std::string::npos) return &ReadRecords;
    if (kinds.find('w') != std::string::npos) return &WriteRecords;
    return nullptr;
}

}  // namespace

// why is written only when the answer is false.
bool RunsOverHandle(const std::string& name, std::string* why) {
    const auto found = NotOverHandle().find(name);
    if (found == NotOverHandle().end()) return true;
    *why = found->second;
    return false;
}

int RunOverHandle(HandleSession& session, const PreparedCall& call, std::vector<std::string>* read) {
    const Run run = RunOf(*call.sig);
    // An export with neither a table entry nor a read or write buffer ends here, before the
    // library is called.
    if (run == nullptr) return VAND_E_OPERATION;
    session.surveyed = session.wrote = false;
    session.written = vand_write_summary{};
    // The Args keeps a reference to call and lasts until run returns, so a command must not store
    // it. read is added to and never cleared here.
    return run(session, Args(call), read);
}
