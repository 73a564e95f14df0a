// SPDX-License-Identifier: MIT
#include "chain_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chain_broker.h"
#include "chain_job.h"
#include "chain_publish.h"
#include "chain_status.h"
#include "command_rules.h"
#include "exit_status.h"
#include "json_output.h"
#include "locale_text.h"

namespace {

const char kChainFooter[] =
    "The broker is HOST, HOST:PORT or [IPv6]:PORT (port 1883, or 8883 with --ca-file). The password is the first\n"
    "line of --password-file, never on the command line. Topics and payloads: docs/vandd-chain.md.";
// The statuses named in these two texts are what scripts rely on; they have to stay in step with
// the kExit values that the code below returns.
const char kPublishFooter[] =
    "Publishes one job with QoS 1, on each store's job topic (--stores) or the chain's (--all), and returns\n"
    "once the broker has acknowledged every one; a store that is offline gets it when it comes back. The\n"
    "job's id (--id, or one made of the time) goes to standard output. Publishing the same id again is\n"
    "safe: a store runs a job once however often it arrives. The job is checked as the stores check it\n"
    "before it is sent.\n"
    "Exit status: 0 acknowledged; 2 a usage error (nothing sent); 3 the broker cannot be reached or the\n"
    "link dropped; 4 the broker did not answer within --timeout; 5 the broker refused the login or the\n"
    "job (its access list); 1 otherwise.";
const char kStatusFooter[] =
    "Reads the report each store keeps on the broker for the job (retained) and, with --all, which stores\n"
    "there are (each store's scales topic). A store is done when all its target scales have the job,\n"
    "waiting while it is at it (a scale offline is tried again), failed when the job failed or was\n"
    "refused, silent when it has not reported on the job. The reports are in once the broker has been\n"
    "quiet for half a second (at most --timeout); --wait keeps listening until no store is waiting or\n"
    "silent, at most that many seconds.\n"
    "Exit status: 0 every store done; 7 no store failed, but some are waiting or silent (or no store is\n"
    "known); 8 a store failed or refused the job; 2 a usage error; 3 the broker cannot be reached or the\n"
    "link dropped; 4 no answer within --timeout; 5 the broker refused the login or a subscription.";

// How long the broker may be silent before what it holds is taken as all
// there is: it sends the retained reports right after the subscription.
constexpr auto kQuiet = std::chrono::milliseconds(500);
// A report or scales list larger is no store's.
constexpr size_t kMaxReport = 1 << 20;

// One set of fields for both subcommands. CLI11 writes into them by reference during the parse, so
// the object must outlive it; an option not given keeps the default set here.
struct ChainOptions {
    std::string broker, chain, caFile, certFile, keyFile, username, passwordFile;
    int timeoutS = 10;
    bool quiet = false;
    // publish
    std::string file, csv, id, kind = "write", deadline, start;
    std::vector<std::string> targets;
    // both
    std::vector<std::string> stores;
    bool all = false;
    // status
    std::string job;
    int waitS = 0;
    bool json = false;
};

// Called once for each subcommand with the same o, so both bind the same fields. Only one
// subcommand is parsed in a run, so they do not overwrite each other.
void AddBrokerOptions(CLI::App* app, ChainOptions& o) {
    app->add_option("--broker", o.broker, "the chain's MQTT broker: HOST[:PORT]")->required();
    app->add_option("--chain", o.chain, "the chain's id, as the stores' configuration names it")->required();
    app->add_option("--ca-file", o.caFile, "TLS to the broker, trusting this CA's certificates (PEM)");
    app->add_option("--cert-file", o.certFile, "TLS: log in with this client certificate (PEM), with --key-file");
    app->add_option("--key-file", o.keyFile, "TLS: the client certificate's key (PEM)");
    app->add_option("--username", o.username, "log in to the broker as this user");
    app->add_option("--password-file", o.passwordFile, "the broker password is the first line of this file");
    app->add_option("--timeout", o.timeoutS, "seconds each answer of the broker may take, 1 to 600 (default 10)")
        ->check(CLI::Range(1, 600));
    app->add_option("--stores", o.stores, "these stores, by id: S1,S2,...")->delimiter(',');
    app->add_flag("--all", o.all, "every store of the chain");
}

// Checks what both subcommands share and throws UsageError before anything touches the network.
// The port may come out as 0, which BrokerSession replaces by 1883 or 8883.
BrokerOptions BrokerOf(const ChainOptions& o) {
    BrokerOptions b;
    if (!ParseBrokerAddress(o.broker, &b.host, &b.port))
        throw UsageError("--broker: '" + o.broker + "' is not HOST, HOST:PORT or [IPv6]:PORT");
    if (!ValidChainName(o.chain)) throw UsageError("--chain: '" + o.chain + "' must be 1-64 letters, digits, - _ .");
    // Refused when exactly one of the two is empty; both or neither is fine.
    if (o.certFile.empty() != o.keyFile.empty()) throw UsageError("--cert-file and --key-file go together");
    if (!o.certFile.empty() && o.caFile.empty())
        throw UsageError("--cert-file is for TLS: name the broker's CA with --ca-file");
    if (!o.passwordFile.empty() && o.username.empty()) throw UsageError("--password-file goes with --username");
    // Store names become a level of an MQTT topic, where a "/" or a wildcard would make it another
    // topic or a filter for many.
    for (const std::string& s : o.stores)
        if (!ValidChainName(s)) throw UsageError("--stores: '" + s + "' must be 1-64 letters, digits, - _ .");
    if (o.all && !o.stores.empty()) throw UsageError("give --stores or --all, not both");
    // A store named twice would be sent the job twice by ChainPublish and counted twice in its
    // "sent of total" message.
    std::set<std::string> named;
    for (const std::string& s : o.stores)
        if (!named.insert(s).second) throw UsageError("--stores: '" + s + "' is named twice");
    b.username = o.username;
    b.caFile = o.caFile;
    b.certFile = o.certFile;
    b.keyFile = o.keyFile;
    b.timeoutS = o.timeoutS;
    // Only the first line is read, without its line end. The file is opened as binary, so a CR LF
    // ending leaves a CR that would otherwise become part of the password. An empty first line
    // gives an empty password, and the session then logs in with the user name alone.
    if (!o.passwordFile.empty()) {
        std::ifstream f(o.passwordFile, std::ios::binary);
        if (!f || !std::getline(f, b.password))
            throw UsageError("cannot read the password from '" + o.passwordFile + "': " + std::strerror(errno));
        if (!b.password.empty() && b.password.back() == '\r') b.password.pop_back();
    }
    return b;
}

// The NUL check looks at the text as read, before any conversion, so that a binary file is refused
// with a usage error and not sent as a job.
std::string JobText(const std::string& path) {
    const std::string text = ReadTextFile(path);
    if (text.find('\0') != std::string::npos) throw UsageError(path + ": a NUL byte: no text of lines");
    // JSON carries UTF-8: a file of another character set is taken as Windows-1252.
    return ValidUtf8(TextAsUtf8(text, SystemTextForms().text));
}

// All checks and the building of the payload come before the session is opened, so a usage error
// leaves with nothing sent. The one payload, with the one id, then goes to every topic in turn.
int ChainPublish(const ChainOptions& o, const BrokerOptions& b) {
    ChainJobOrder order;
    order.id = o.id.empty() ? NewChainJobId() : o.id;
    if (!vandd::chain::validJobId(order.id))
        throw UsageError("--id: '" + order.id + "' must be 1-128 letters, digits, - _ . :");
    // Publishing has no default audience: without --stores or --all it stops here, while
    // ChainStatus takes a missing --stores as the whole chain.
    if (!o.all && o.stores.empty()) throw UsageError("give --stores S1,S2,... or --all");
    if (!o.file.empty() && !o.csv.empty()) throw UsageError("give --file or --csv, not both");
    order.kind = o.kind;
    order.targets = o.targets;
    if (!o.file.empty()) order.text = JobText(o.file);
    if (!o.csv.empty()) order.csv = JobText(o.csv);
    order.deadline = o.deadline;
    order.start = o.start;
    const std::string payload = ChainJobPayload(order);

    std::vector<std::string> topics;
    // Only the chain-wide topic is used of this set; the "-" merely fills the place of a store's
    // name.
    if (o.all) topics.push_back(vandd::chain::topicsFor(o.chain, "-").all);
    for (const std::string& s : o.stores) topics.push_back(vandd::chain::topicsFor(o.chain, s).mine);
    // Counts acknowledged topics only, as publish returns after the broker's answer. The first
    // failure ends the loop: with S1,S2,S3 and the link lost at S2, sent is 1, the message says 1
    // of 3, and S3 is not tried.
    size_t sent = 0;
    try {
        BrokerSession session(b);
        for (const std::string& topic : topics) {
            session.publish(topic, payload);
            ++sent;
        }
    } catch (const BrokerError& e) {
        std::fprintf(stderr, "vandctl chain publish: %s\n", e.what());
        // Some stores may already have the job, so the message gives the id to repeat; a run
        // without --id would make a new one, which the stores would take for another job.
        if (sent > 0)
            std::fprintf(stderr,
                         "vandctl chain publish: job %s reached %zu of %zu stores' topics; publish it again with "
                         "--id %s (a store runs it once)\n",
                         order.id.c_str(), sent, topics.size(), order.id.c_str());
        return e.status;
    }
    // The id is printed to standard output only when every topic was acknowledged, and alone
    // there, so a script can capture it. The notes go to standard error.
    std::printf("%s\n", order.id.c_str());
    std::fflush(stdout);
    if (!o.quiet) {
        const std::string whom = o.all ? "every store of " + o.chain
                                       : std::to_string(o.stores.size()) + (o.stores.size() == 1 ? " store" : " stores");
        std::fprintf(stderr, "vandctl chain publish: job %s for %s, acknowledged by the broker\n", order.id.c_str(),
                     whom.c_str());
    }
    return kExitDone;
}

// The store a topic under vandd/v1/CHAIN/stores/ is of, and what follows it.
bool StoreOfTopic(const std::string& base, const std::string& topic, std::string* store, std::string* rest) {
    // With base "vandd/v1/C/stores/", the topic "vandd/v1/C/stores/S1/jobs/J/status" gives store
    // "S1" and rest "/jobs/J/status", the slash kept. A topic that ends with the store's name is
    // refused. The outputs hold only when the result is true.
    if (topic.compare(0, base.size(), base) != 0) return false;
    const size_t slash = topic.find('/', base.size());
    if (slash == std::string::npos) return false;
    *store = topic.substr(base.size(), slash - base.size());
    *rest = topic.substr(slash);
    return ValidChainName(*store);
}

// Works in two phases on one subscription. First it gathers the retained reports until the broker
// falls quiet; then, with --wait, it goes on listening for changes until the stores are finished
// or the time is up. The table and the exit status come from the last report of each store.
int ChainStatus(const ChainOptions& o, const BrokerOptions& b) {
    if (!vandd::chain::validJobId(o.job)) throw UsageError("JOB: '" + o.job + "' is no job id (1-128 letters, digits, - _ . :)");
    const bool all = o.stores.empty();
    // "+" is MQTT's wildcard for one level, so these topics serve as filters that match every
    // store of the chain.
    const vandd::chain::Topics any = vandd::chain::topicsFor(o.chain, "+");
    // The prefix ends in "+/": cutting those two characters leaves the base, and starting one
    // character before its end keeps the slash that StoreOfTopic leaves in rest.
    const std::string base = any.prefix.substr(0, any.prefix.size() - 2);   // vandd/v1/CHAIN/stores/
    const std::string statusRest = any.jobStatus(o.job).substr(any.prefix.size() - 1);   // /jobs/JOB/status
    std::vector<std::string> topics;
    if (all) {
        // The scales topics make known the stores that have not reported on this job; with the
        // job's reports alone they would be absent from the table.
        topics = {any.jobStatus(o.job), any.scales};
    } else {
        for (const std::string& s : o.stores) topics.push_back(vandd::chain::topicsFor(o.chain, s).jobStatus(o.job));
    }
    // Named stores are known from the start, so one that never reports still gets its row. For the
    // whole chain the set starts empty and grows as topics arrive.
    std::set<std::string> known(o.stores.begin(), o.stores.end());
    std::map<std::string, std::string> reports, states;
    // Whether every store has reported; finished: and none is at it still.
    auto settled = [&](bool finished) {
        // With S1 "done" and S2 "waiting", settled(false) is true and settled(true) is false. A
        // known store without a report makes both false.
        for (const std::string& s : known) {
            const auto r = states.find(s);
            if (r == states.end() || (finished && r->second == "waiting")) return false;
        }
        // With no store known yet the loop proves nothing, so an empty set is not settled and
        // --wait keeps listening.
        return !known.empty();
    };
    try {
        BrokerSession session(b);
        session.subscribe(topics);
        using Clock = BrokerSession::Clock;
        const Clock::time_point begun = Clock::now();
        const Clock::time_point latest = begun + std::chrono::seconds(o.timeoutS);
        // Counted from the subscription, so the time spent on the retained reports is part of
        // --wait, not added to it.
        const Clock::time_point waitEnd = begun + std::chrono::seconds(o.waitS);
        Clock::time_point heard = begun;
        bool retained = false;   // every retained report is in
        for (;;) {
            // For named stores the quiet time can be skipped once each has reported. For the whole
            // chain it cannot: after the first report every known store has reported, though more
            // may be on their way.
            if (!retained && !all && settled(false)) retained = true;
            if (retained && (o.waitS == 0 || settled(true) || Clock::now() >= waitEnd)) break;
            // Each message moves the quiet limit on, but never past latest. With a time-out of 10
            // s and messages at 0.1 s and 0.4 s, the first phase ends at 0.9 s; a steady stream of
            // messages ends it at 10 s.
            const Clock::time_point until = retained ? waitEnd : std::min(heard + kQuiet, latest);
            BrokerSession::Message m;
            if (!session.next(&m, until)) {
                // Silence in the second phase means --wait has run out. In the first it means the
                // retained reports are in, and the top of the loop decides whether to go on
                // listening.
                if (retained) break;
                retained = true;
                continue;
            }
            // Set before the message is judged: one that is skipped below still shows that the
            // broker is sending.
            heard = Clock::now();
            std::string store, rest;
            if (m.payload.size() > kMaxReport || !StoreOfTopic(base, m.topic, &store, &rest)) continue;
            // Any accepted topic makes its store known, the scales list included, whose payload is
            // not looked at.
            if (all) known.insert(store);
            // A later report replaces the earlier one, so a store that goes from waiting to done
            // during --wait is counted by its latest word.
            if (rest == statusRest && known.count(store) != 0) {
                reports[store] = m.payload;
                states[store] = ClassifyStore(store, &m.payload).state;
            }
        }
    } catch (const BrokerError& e) {
        // When the link fails, what was gathered so far is dropped and no table is printed, so a
        // partial result cannot pass for a whole one.
        std::fprintf(stderr, "vandctl chain status: %s\n", e.what());
        return e.status;
    }
    std::vector<StoreStatus> stores;
    // The set is sorted, so rows come in order of store id, not in the order of --stores or of
    // arrival. A null report tells ClassifyStore that nothing was heard from the store.
    for (const std::string& s : known) {
        const auto r = reports.find(s);
        stores.push_back(ClassifyStore(s, r == reports.end() ? nullptr : &r->second));
    }
    if (o.json) {
        std::printf("%s\n", ChainStatusJson(o.chain, o.job, stores).dump(2).c_str());
    } else {
        // The note goes to standard error and only in table form; with --json standard output
        // holds the document and nothing else.
        if (stores.empty()) std::fprintf(stderr, "vandctl chain status: no store of %s is known to the broker\n", o.chain.c_str());
        std::fputs(ChainStatusTable(o.job, stores).c_str(), stdout);
    }
    std::fflush(stdout);
    return ChainStatusExit(stores);
}

}  // namespace

// Parses, checks the shared options, then runs the chosen subcommand and returns its exit status.
// CLI11 skips argv[0] as the program's name, so the subcommand is expected from argv[1] on.
int RunChainCommand(int argc, char** argv) {
    ChainOptions o;
    CLI::App app{"vandctl chain: a chain's head office, on the chain's MQTT broker", "vandctl chain"};
    app.footer(kChainFooter);
    app.require_subcommand(1);
    CLI::App* publish = app.add_subcommand("publish", "publish a job for the chain's stores");
    publish->footer(kPublishFooter);
    AddBrokerOptions(publish, o);
    publish->add_option("--file", o.file, "the job's text: price lines (a write's), in the locale's text");
    publish->add_option("--csv", o.csv, "the job's text as CSV with a header row of field names, instead");
    publish->add_option("--targets", o.targets, "the scales or groups of each store: NAME,... (named alike in every store)")
        ->delimiter(',')
        ->required();
    publish->add_option("--kind", o.kind, "write (the default), verify, clear_totals, block, read, picture or label");
    publish->add_option("--deadline", o.deadline, "RFC 3339: a scale not done by then gives up (expired)");
    publish->add_option("--start", o.start, "RFC 3339: the job begins no sooner");
    publish->add_option("--id", o.id, "the job's id, 1-128 letters, digits, - _ . : (default: one made of the time)");
    publish->add_flag("-q,--quiet", o.quiet, "only the job's id, and the errors");
    CLI::App* status = app.add_subcommand("status", "gather the stores' reports on a job into one table");
    status->footer(kStatusFooter);
    AddBrokerOptions(status, o);
    status->add_option("JOB", o.job, "the job's id, as publish gave it")->required();
    status->add_option("--wait", o.waitS, "listen until no store is waiting or silent, at most SECONDS (0 to 86400)")
        ->check(CLI::Range(0, 86400));
    status->add_flag("--json", o.json, "one JSON document on standard output instead of the table");
    // Names the command in error messages. It stays "chain" when the parse itself fails, as the
    // subcommand is looked up only after that.
    const char* command = "chain";
    try {
        app.parse(argc, argv);
        command = publish->parsed() ? "chain publish" : "chain status";
        const BrokerOptions b = BrokerOf(o);
        return publish->parsed() ? ChainPublish(o, b) : ChainStatus(o, b);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help as an exception with exit code 0, and app.exit prints the text.
        // Real parse errors get kExitUsage in place of CLI11's own codes, so they look the same to
        // a script as a UsageError.
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        std::fprintf(stderr, "vandctl %s: %s\nRun vandctl %s --help for the options.\n", command, e.what(), command);
        return kExitUsage;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vandctl %s: %s\n", command, e.what());
        return kExitUsage;
    }
}
