// SPDX-License-Identifier: MIT
#include "config.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <toml++/toml.h>

namespace vandd {
namespace {

// Loads the TOML configuration and stops at the first mistake, with the place it was found.
// LoadConfig() parses the text and hands the root to Read(), which gives each section to a Reader:
// known keys are taken one by one, then finish() refuses whatever is left. Checks that span keys
// follow, and those on scale and group names wait until every scale is read. Mistakes travel as
// thrown Bad values and become the error text in LoadConfig(). LoadPassword() works from a loaded
// configuration and reads the scale password from where it points.
struct Bad {
    std::string where;   // "FILE:LINE"
    std::string why;
};

std::string Where(const std::string& path, const toml::node& node) {
    const auto& s = node.source();
    return s.begin.line > 0 ? path + ":" + std::to_string(s.begin.line) : path;
}

// Reads one section. A key that is missing leaves its output as it was, so the defaults in Config
// stand. It refers to the path and the table without copying them, so both must outlive it.
class Reader {
public:
    Reader(const std::string& path, const toml::table& table, std::string section)
        : path_(path), table_(table), section_(std::move(section)) {}

    void text(const char* key, std::string& out) {
        const toml::node* n = take(key);
        if (n == nullptr) return;
        if (!n->is_string()) throw Bad{Where(path_, *n), name(key) + " must be a string"};
        out = n->as_string()->get();
    }
    // Both ends of the range are allowed. The value is compared as 64 bits before it is narrowed,
    // so the limits a caller passes must fit an int.
    void number(const char* key, int& out, long low, long high) {
        const toml::node* n = take(key);
        if (n == nullptr) return;
        if (!n->is_integer()) throw Bad{Where(path_, *n), name(key) + " must be a whole number"};
        const int64_t v = n->as_integer()->get();
        if (v < low || v > high)
            throw Bad{Where(path_, *n),
                      name(key) + " must be " + std::to_string(low) + " to " + std::to_string(high)};
        out = static_cast<int>(v);
    }
    // Goes through an int, so the default already in out and the upper limit must both fit one; 1L
    // << 30 does.
    void size(const char* key, size_t& out, long low, long high) {
        int v = static_cast<int>(out);
        number(key, v, low, high);
        out = static_cast<size_t>(v);
    }
    void texts(const char* key, std::vector<std::string>& out) {
        const toml::node* n = take(key);
        if (n == nullptr) return;
        if (!n->is_array()) throw Bad{Where(path_, *n), name(key) + " must be a list of strings"};
        // A list in the file replaces the default rather than adding to it, and an empty list
        // clears it.
        out.clear();
        for (const toml::node& item : *n->as_array()) {
            if (!item.is_string()) throw Bad{Where(path_, item), name(key) + " must be a list of strings"};
            out.push_back(item.as_string()->get());
        }
    }
    const toml::node* take(const char* key) {
        // Noted even when the key is absent. A setting that is read without take() would be
        // refused by finish() as unknown.
        taken_.insert(key);
        return table_.get(key);
    }
    // Every key not taken is a mistake.
    void finish() {
        for (const auto& [key, node] : table_) {
            const std::string k(key.str());
            if (taken_.count(k) != 0) continue;
            // Gets its own message, since a user who writes the password here needs to hear where
            // it goes instead.
            if (k == "password")
                throw Bad{Where(path_, node), section_ == "chain"
                                                  ? "the broker password is not kept in the configuration: name "
                                                    "a file (password_file)"
                                                  : "the password is not kept in the configuration: name a file "
                                                    "(password_file) or an environment variable (password_env)"};
            throw Bad{Where(path_, node), "unknown setting " + name(k.c_str())};
        }
    }

private:
    std::string name(const char* key) const { return section_.empty() ? key : section_ + "." + key; }
    const std::string& path_;
    const toml::table& table_;
    std::string section_;
    std::set<std::string> taken_;
};

// These names also become parts of topic names and of the default client id, so the set of
// characters is narrow: 64 of them pass, 65 do not.
bool ValidName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

// The length is tested first, so the indexing stays in range. "07:30" passes; "7:30" and "24:00"
// do not. NextLocalTime() cuts the text at fixed places and relies on this form.
bool ValidTime(const std::string& s) {
    return s.size() == 5 && std::isdigit(static_cast<unsigned char>(s[0])) &&
           std::isdigit(static_cast<unsigned char>(s[1])) && s[2] == ':' &&
           std::isdigit(static_cast<unsigned char>(s[3])) && std::isdigit(static_cast<unsigned char>(s[4])) &&
           std::atoi(s.substr(0, 2).c_str()) < 24 && std::atoi(s.substr(3).c_str()) < 60;
}

const toml::table* Section(const std::string& path, const toml::table& root, const char* name) {
    const toml::node* n = root.get(name);
    // A section may be left out; its defaults then apply.
    if (n == nullptr) return nullptr;
    if (!n->is_table()) throw Bad{Where(path, *n), std::string("[") + name + "] must be a table"};
    return n->as_table();
}

void ReadScale(const std::string& path, const toml::node& node, Config& c) {
    if (!node.is_table()) throw Bad{Where(path, node), "[[scale]] must be a table"};
    Reader r(path, *node.as_table(), "scale");
    ScaleConfig s;
    // Read as a whole string, so that "ST" is refused below rather than cut to its first letter.
    std::string mode = "S";
    r.text("name", s.name);
    r.text("link", s.link);
    r.number("number", s.number, 0, 255);
    r.text("mode", mode);
    r.texts("groups", s.groups);
    r.finish();
    // The checks below concern the scale as a whole, so they point at its table and not at one
    // key.
    const std::string at = Where(path, node);
    // Catches a missing name as well, which is still empty here.
    if (!ValidName(s.name)) throw Bad{at, "scale name \"" + s.name + "\" must be 1-64 letters, digits, - _ ."};
    // c holds just the scales read before this one, so the second of two equal names is the one
    // reported.
    if (c.scale(s.name) != nullptr) throw Bad{at, "scale \"" + s.name + "\" is named twice"};
    if (mode != "S" && mode != "T") throw Bad{at, "scale " + s.name + ": mode must be \"S\" or \"T\""};
    s.mode = mode[0];
    std::string why;
    if (!ParseLinkUrl(s.link, s.url, why)) throw Bad{at, "scale " + s.name + ": link: " + why};
    // Narrows the 0-255 accepted above, which depends on link and mode: 200 passes in mode T
    // without a gateway, 110 passes in mode S without one, and neither passes behind a gateway.
    if (s.url.kind == LinkUrl::Kind::Gateway && s.number > 99)
        throw Bad{at, "scale " + s.name + ": a scale behind a gateway box is numbered 0-99"};
    if (s.mode == 'S' && s.number > 127) throw Bad{at, "scale " + s.name + ": in mode S a scale is numbered 0-127"};
    for (const std::string& g : s.groups)
        if (!ValidName(g)) throw Bad{at, "scale " + s.name + ": group \"" + g + "\" must be letters, digits, - _ ."};
    c.scales.push_back(s);
}

// Called only when the file has a [chain] table, so the broker, chain and store names are required
// here, while a file without the table is valid.
void ReadChain(const std::string& path, const toml::table& t, ChainConfig& c) {
    Reader r(path, t, "chain");
    r.text("host", c.host);
    r.number("port", c.port, 1, 65535);
    r.text("ca_file", c.caFile);
    r.text("cert_file", c.certFile);
    r.text("key_file", c.keyFile);
    r.text("username", c.username);
    r.text("password_file", c.passwordFile);
    r.text("chain", c.chain);
    r.text("store", c.store);
    r.text("client_id", c.clientId);
    r.number("keepalive", c.keepaliveS, 5, 3600);
    r.finish();
    const std::string at = Where(path, t);
    if (c.host.empty()) throw Bad{at, "chain.host names the broker"};
    // Ids stand in topic names: no level separator and no wildcard.
    if (!ValidName(c.chain)) throw Bad{at, "chain.chain \"" + c.chain + "\" must be 1-64 letters, digits, - _ ."};
    if (!ValidName(c.store)) throw Bad{at, "chain.store \"" + c.store + "\" must be 1-64 letters, digits, - _ ."};
    // True when just one of the two is given.
    if (c.certFile.empty() != c.keyFile.empty()) throw Bad{at, "chain.cert_file and chain.key_file go together"};
    if (!c.certFile.empty() && c.caFile.empty())
        throw Bad{at, "chain.cert_file is for TLS: name the broker's CA in chain.ca_file"};
    // The MQTT client sets a password only along with a username, so one without the other would
    // have no effect.
    if (!c.passwordFile.empty() && c.username.empty())
        throw Bad{at, "chain.password_file goes with chain.username"};
    // Chain "north" and store "12" give "vandd-north-12". It is the same after each restart, which
    // lets the broker find the store's session again.
    if (c.clientId.empty()) c.clientId = "vandd-" + c.chain + "-" + c.store;
    // The limit is 184. A derived id is at most 6 + 64 + 1 + 64 = 135 long, so only an id given in
    // the file can fail.
    if (c.clientId.size() > 23 * 8) throw Bad{at, "chain.client_id is too long"};
}

void Read(const std::string& path, const toml::table& root, Config& c) {
    // Comes first, because a misspelt section would otherwise be skipped and its settings silently
    // left at their defaults.
    for (const auto& [key, node] : root) {
        const std::string k(key.str());
        if (k != "service" && k != "jobs" && k != "status" && k != "verify" && k != "hot_folder" && k != "totals" &&
            k != "scale" && k != "chain")
            throw Bad{Where(path, node), "unknown section [" + k + "]"};
    }
    if (const toml::table* t = Section(path, root, "service")) {
        Reader r(path, *t, "service");
        r.text("listen", c.listen);
        r.text("data_dir", c.dataDir);
        r.text("token_file", c.tokenFile);
        r.text("password_file", c.passwordFile);
        r.text("password_env", c.passwordEnv);
        r.text("tls_cert", c.tlsCert);
        r.text("tls_key", c.tlsKey);
        r.size("max_body", c.maxBody, 1024, 1L << 30);
        r.finish();
        // Two sources would leave it open which one counts.
        if (!c.passwordFile.empty() && !c.passwordEnv.empty())
            throw Bad{Where(path, *t), "name password_file or password_env, not both"};
        if (c.tlsCert.empty() != c.tlsKey.empty())
            throw Bad{Where(path, *t), "tls_cert and tls_key go together"};
    }
    if (const toml::table* t = Section(path, root, "jobs")) {
        Reader r(path, *t, "jobs");
        r.number("retry_min", c.retryMinS, 1, 86400);
        r.number("retry_max", c.retryMaxS, 1, 86400);
        r.number("deadline", c.deadlineS, 1, 366 * 86400);
        r.number("timeout_ms", c.timeoutMs, 100, 600000);
        r.number("retries", c.retries, 0, 100);
        r.finish();
        // Compares the final values, defaults included: raising retry_min alone above the default
        // retry_max is refused. The chain link uses the same pair for its reconnects.
        if (c.retryMaxS < c.retryMinS) throw Bad{Where(path, *t), "jobs.retry_max is below jobs.retry_min"};
    }
    if (const toml::table* t = Section(path, root, "status")) {
        Reader r(path, *t, "status");
        r.number("probe_interval", c.probeIntervalS, 1, 86400);
        r.finish();
    }
    if (const toml::table* t = Section(path, root, "verify")) {
        Reader r(path, *t, "verify");
        r.text("daily", c.verifyAt);
        r.texts("targets", c.verifyTargets);
        r.number("first", c.verifyFirst, 0, 65535);
        r.number("last", c.verifyLast, 0, 65535);
        r.finish();
        // An empty time is let through and stays empty; any other must have the form ValidTime()
        // wants.
        if (!c.verifyAt.empty() && !ValidTime(c.verifyAt))
            throw Bad{Where(path, *t), "verify.daily must be a time \"HH:MM\", not \"" + c.verifyAt + "\""};
        if (c.verifyLast < c.verifyFirst) throw Bad{Where(path, *t), "verify.last is below verify.first"};
    }
    if (const toml::table* t = Section(path, root, "hot_folder")) {
        Reader r(path, *t, "hot_folder");
        r.text("default_group", c.defaultGroup);
        r.size("max_file_size", c.maxFileSize, 1, 1L << 30);
        r.number("rescan", c.rescanS, 1, 3600);
        r.finish();
    }
    if (const toml::table* t = Section(path, root, "totals")) {
        Reader r(path, *t, "totals");
        r.number("first", c.totalsFirst, 0, 65535);
        r.number("last", c.totalsLast, 0, 65535);
        r.finish();
        if (c.totalsLast < c.totalsFirst) throw Bad{Where(path, *t), "totals.last is below totals.first"};
    }
    if (const toml::table* t = Section(path, root, "chain")) ReadChain(path, *t, c.chain);
    if (const toml::node* n = root.get("scale")) {
        if (!n->is_array_of_tables()) throw Bad{Where(path, *n), "scale must be given as [[scale]] tables"};
        for (const toml::node& item : *n->as_array()) ReadScale(path, item, c);
    }
    // Covers a missing scale key and an empty list alike.
    if (c.scales.empty()) throw Bad{path, "no scales: add a [[scale]] table for each"};
    std::set<std::string> groups;
    for (const ScaleConfig& s : c.scales) groups.insert(s.groups.begin(), s.groups.end());
    // Settings that name a target take a scale or a group by the same name space, so one name must
    // not mean both.
    for (const std::string& g : groups)
        if (c.scale(g) != nullptr) throw Bad{path, "\"" + g + "\" names both a scale and a group"};
    // Usable only now: a scale further down the file may be the one that introduces a group.
    auto known = [&](const std::string& name) { return c.scale(name) != nullptr || groups.count(name) != 0; };
    if (!c.defaultGroup.empty() && !known(c.defaultGroup))
        throw Bad{path, "hot_folder.default_group \"" + c.defaultGroup + "\" is no scale or group"};
    for (const std::string& t : c.verifyTargets)
        if (!known(t)) throw Bad{path, "verify.targets: \"" + t + "\" is no scale or group"};
    // Needs the final data_dir: "/srv/vandd" gives "/srv/vandd/token".
    if (c.tokenFile.empty()) c.tokenFile = c.dataDir + "/token";
}

}  // namespace

// The pointer leads into the scales vector and is void once a scale is added.
const ScaleConfig* Config::scale(const std::string& name) const {
    for (const ScaleConfig& s : scales)
        if (s.name == name) return &s;
    return nullptr;
}

bool LoadConfig(const std::string& path, Config& config, std::string& error) {
    // Starts from the defaults, so nothing of an earlier load remains. After a failure config may
    // be partly filled and should not be used.
    config = Config{};
    config.path = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        const toml::table root = toml::parse(text.str(), path);
        Read(path, root, config);
        return true;
    } catch (const toml::parse_error& e) {
        error = path + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
    } catch (const Bad& b) {
        error = b.where + ": " + b.why;
    } catch (const std::exception& e) {
        error = path + ": " + e.what();
    }
    return false;
}

// With neither source named it returns true and an empty password; callers have to tell that from
// a password that was read.
bool LoadPassword(const Config& config, std::string& password, std::string& error) {
    password.clear();
    std::string source;
    if (!config.passwordFile.empty()) {
        std::ifstream in(config.passwordFile, std::ios::binary);
        if (!in) {
            error = config.passwordFile + ": the password file cannot be read";
            return false;
        }
        std::getline(in, password);
        source = config.passwordFile;
    } else if (!config.passwordEnv.empty()) {
        const char* v = std::getenv(config.passwordEnv.c_str());
        // Unset is reported as such; a variable that is set but empty fails the digit check
        // instead.
        if (v == nullptr) {
            error = "the environment variable " + config.passwordEnv + " is not set";
            return false;
        }
        password = v;
        source = "$" + config.passwordEnv;
    } else {
        return true;
    }
    while (!password.empty() && (password.back() == '\r' || password.back() == ' ')) password.pop_back();
    // Kept as text, so leading zeros count: "012345" passes and "12345" does not.
    bool digits = password.size() == 6;
    for (char c : password) digits = digits && c >= '0' && c <= '9';
    if (!digits) {
        // A caller that overlooks the false return does not get a malformed password.
        password.clear();
        error = source + ": the scale password must be six decimal digits";
        return false;
    }
    return true;
}

}  // namespace vandd
