// SPDX-License-Identifier: MIT
// vand-sim: one or more simulated scales answering the Direct protocol on a
// pty, a serial device and/or UDP, or (--gateway) a gateway box serving lines
// of scales on a pty or a serial device. With --count, many sets of Direct
// scales, each on its own UDP port. See tools/sim/README.md.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "vandsim/engine.h"
#include "vandsim/fleet.h"
#include "vandsim/gateway_box.h"
#include "vandsim/seed.h"
#include "vandsim/server.h"
#include "replay_service.h"

namespace {

// Turns the command line into one of three services and runs it until a signal ends it: a replay
// of trace logs, a fleet of several instances, or a single engine, with a gateway box on top if
// asked, behind a server for each way of serving. main first collects the options, then checks
// each value, then the combinations, and only after that opens devices or starts servers. The
// three ways share blockEndSignals, which must come before a server starts, and serveUntilSignal,
// which waits and cleans up. Usage errors found here exit with 2, failures to start with 1.
const char kUsage[] =
    "usage: vand-sim [options]\n"
    "  --scale N          a scale that answers (0-255; repeatable; default 1)\n"
    "  --gateway          play a gateway box (serial only) instead of Direct scales\n"
    "  --line N:S[,S...]  gateway: put scales S (1-99) on line N (1-4); repeatable.\n"
    "                     Scales given only with --scale stand on line 1\n"
    "  --analysis TEXT    gateway: line analysis text, lines separated by '|'\n"
    "                     (default: made from the lines)\n"
    "  --pty              serve on a new pty (the default without --device and --udp)\n"
    "  --device PATH      serve on a serial device\n"
    "  --baud N           line speed for --device (default: leave it as it is)\n"
    "  --udp ADDR:PORT    serve UDP on an IPv4 address; port 0 picks a free one\n"
    "  --count N          with --udp: N sets of the scales (1-256), each with its own\n"
    "                     files on its own port (PORT, PORT+1, ...; 0: free ones)\n"
    "  --data DIR         seed the files from DIR/<file>.txt text lines\n"
    "  --fault RULE       spoil replies: KIND[=VALUE][@N|@N-M|@*|:p=P] (repeatable)\n"
    "                     kinds: silence checksum nack other-scale other-record garbage\n"
    "                            truncated delay=MS duplicate other-port\n"
    "                     gateway also: endless=N no-crlf double-ack=MS ack-storm=N\n"
    "                            late past-range=N short-line=N\n"
    "  --fault-scale S:RULE  gateway: a fault for the requests of scale S only (repeatable)\n"
    "  --fault-on K:RULE  a fault for instance K (1 to the count) only (repeatable)\n"
    "  --reply-delay MS   send every reply MS milliseconds late (0-60000)\n"
    "  --seed N           seed of the probabilistic faults (default 1)\n"
    "  --frame-log FILE   write every frame received as a line of hex (gateway: as text);\n"
    "                     with --count, instance K writes to FILE.K\n"
    "  --show-secrets     the frame log file shows the password bytes too\n"
    "  --pid-file FILE    write the process id to FILE (removed at exit)\n"
    "  --replay FILE      serve what a trace log (DezavOdod.log) recorded: each request\n"
    "                     gets the logged reply to it; one not in the log gets silence\n"
    "                     and is reported. Serial, gateway and UDP sessions. Repeat it\n"
    "                     to read a rotated log: DezavOdod.old, then DezavOdod.log\n"
    "  --speed X          with --replay: divide the logged delays by X (default 1)\n"
    "  --quiet            no messages on stderr besides errors\n"
    "  --version          the version\n"
    "  --help             this text\n";

// Takes plain decimal digits only. strtoul alone would also accept leading blanks and a sign, and
// would turn "-1" into a huge number. "007" passes as 7; "", "+5" and "0x10" are refused.
bool parseUnsigned(const char* text, unsigned long max, unsigned long& value) {
    if (text == nullptr || *text == '\0') return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    // strtoul reports an overflow through errno but does not clear it on success, so an error left
    // by an earlier call would refuse a good number.
    errno = 0;
    value = std::strtoul(text, nullptr, 10);
    // A number above max has already been stored in value by now, so callers must not use value
    // after a false.
    return errno == 0 && value <= max;
}

// "N:S[,S...]": a line of the gateway box and the scales on it.
bool parseLine(const std::string& text, unsigned& line, std::vector<unsigned>& scales) {
    const size_t colon = text.find(':');
    unsigned long value = 0;
    if (colon == std::string::npos || !parseUnsigned(text.substr(0, colon).c_str(), 4, value) || value < 1)
        return false;
    line = static_cast<unsigned>(value);
    scales.clear();
    size_t at = colon + 1;
    for (;;) {
        const size_t comma = text.find(',', at);
        // A start equal to the length gives an empty string, not an exception, so "1:" and "1:3,"
        // both end up in parseUnsigned as an empty item and are refused.
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!parseUnsigned(item.c_str(), vandsim::GatewayBox::kMaxScale, value) || value < 1) return false;
        scales.push_back(static_cast<unsigned>(value));
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

// 0 stands for a speed that is not supported. main refuses such a speed while it reads the
// options, so openDevice gets either 0 for "leave it" or a speed from this list.
speed_t baudConstant(unsigned long baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

// Returns an open descriptor that the caller must close, or -1 after the reason has been printed.
int openDevice(const std::string& path, unsigned long baud) {
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal of the process,
    // which would let events on the line send it signals.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "vand-sim: %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    termios tio{};
    // A path that is no terminal fails here and is served without any line settings.
    if (tcgetattr(fd, &tio) == 0) {
        // Raw mode stops the terminal driver from echoing, editing lines or translating carriage
        // returns and line feeds, which would change the bytes of a frame on their way.
        cfmakeraw(&tio);
        // CLOCAL ignores the modem control lines, so a cable without a carrier signal works; CREAD
        // turns the receiver on.
        tio.c_cflag |= CLOCAL | CREAD;
        if (baud != 0) {
            cfsetispeed(&tio, baudConstant(baud));
            cfsetospeed(&tio, baudConstant(baud));
        }
        if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            // The message comes before the close, which could overwrite errno.
            std::fprintf(stderr, "vand-sim: %s: %s\n", path.c_str(), std::strerror(errno));
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

// True only if opening, writing and closing all worked. The number goes through a buffer, so a
// full disk may not show before fclose.
bool writePidFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    bool ok = f != nullptr && std::fprintf(f, "%ld\n", static_cast<long>(getpid())) > 0;
    // Kept at once, since the calls that follow may change errno before the message is printed.
    int why = errno;
    // fclose stands before the test of ok so that an open file is closed even after a failed
    // write, while the reason reported stays that of the first failure.
    if (f != nullptr && std::fclose(f) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (!ok) {
        std::fprintf(stderr, "vand-sim: %s: %s\n", path.c_str(), std::strerror(why));
        // Removes a half-written file, but only if it could be opened: after a failed fopen,
        // whatever stands at the path is left alone.
        if (f != nullptr) std::remove(path.c_str());
    }
    return ok;
}

// "K:RULE": a fault for instance K only.
bool parseFaultOn(const std::string& text, unsigned long& instance, vandsim::FaultRule& rule, std::string& error) {
    // The first colon splits the text, because a rule may hold a colon itself: "2:silence:p=0.5"
    // is instance 2 with the rule "silence:p=0.5".
    const size_t colon = text.find(':');
    // Only the largest possible count is checked here. Whether instance K exists is checked in
    // main once all options are read, since the count may not be known yet.
    if (colon == std::string::npos ||
        !parseUnsigned(text.substr(0, colon).c_str(), vandsim::Fleet::kMaxCount, instance) || instance < 1) {
        error = "--fault-on wants K:RULE (K from 1 to the count), not \"" + text + "\"";
        return false;
    }
    return vandsim::parseFaultRule(text.substr(colon + 1), rule, error);
}

// The signals that end the simulator, blocked in every thread from here on:
// the servers' threads inherit the mask, so the signals reach sigwait and
// nothing else; a server that fails raises SIGUSR1.
sigset_t blockEndSignals() {
    // An inherited "ignore" would discard SIGTERM before sigwait could see it.
    signal(SIGTERM, SIG_DFL);
    signal(SIGUSR1, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    // This sets the mask of the calling thread, and threads started later inherit it, so each
    // caller comes here before it starts its servers.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// Handed to the servers as their failure callback. The signal goes to the whole process, so the
// main thread's sigwait can take it whichever thread calls this. As it is blocked, it stays
// pending if the failure comes before the main thread waits.
void reportFailure(const std::string& why) {
    std::fprintf(stderr, "vand-sim: %s\n", why.c_str());
    kill(getpid(), SIGUSR1);
}

// Serves until a signal ends the simulator, then ends the service before the
// pid file goes; the status to exit with.
int serveUntilSignal(const sigset_t& signals, const std::string& pidFile, const std::function<void()>& endService) {
    // Whoever waits for the pid file would wait for ever: no file, no service.
    if (!pidFile.empty() && !writePidFile(pidFile)) {
        // The servers are already running at this point, so they are ended here too before the
        // failure status is returned.
        endService();
        return 1;
    }
    int received = 0;
    // A signal that arrived after blockEndSignals is still pending and makes this return at once.
    sigwait(&signals, &received);
    endService();
    if (!pidFile.empty()) std::remove(pidFile.c_str());
    // SIGUSR1 is what reportFailure sends, so it gives status 1; SIGINT and SIGTERM are a normal
    // end with status 0.
    return received == SIGUSR1 ? 1 : 0;
}

// --count: the sets of scales on their ports, one engine and server each.
int serveFleet(const vandsim::FleetConfig& config, const std::string& address, uint16_t firstPort,
               const std::string& frameLog, bool showSecrets, bool quiet, const std::string& pidFile) {
    // A pointer, so that the fleet can be built inside the try block and still live until the
    // function returns.
    std::unique_ptr<vandsim::Fleet> fleet;
    try {
        fleet = std::make_unique<vandsim::Fleet>(config);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vand-sim: %s\n", e.what());
        return 1;
    }
    std::string error;
    if (!frameLog.empty() && !fleet->openFrameLogs(frameLog, showSecrets, error)) {
        std::fprintf(stderr, "vand-sim: %s\n", error.c_str());
        return 1;
    }
    if (!quiet && !config.dataDir.empty())
        std::fprintf(stderr, "vand-sim: %u records from %s in each of %u instances\n", fleet->seeded(),
                     config.dataDir.c_str(), fleet->size());

    // The threads of the fleet inherit the mask, so this stands before start.
    const sigset_t signals = blockEndSignals();
    // Set before start, so that a server failing right away already has someone to tell.
    fleet->setOnFailure(reportFailure);
    if (!quiet) fleet->setEcho(stderr);
    try {
        // Prints the ports that start returns, not those asked for: with first port 0 this is the
        // only place where the chosen ones can be learnt.
        for (uint16_t port : fleet->start(address, firstPort)) std::printf("udp: %s:%u\n", address.c_str(), port);
        // Output to a pipe is buffered, and the process is about to sit in sigwait, so a script
        // waiting for the ports would otherwise see nothing.
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vand-sim: %s\n", e.what());
        return 1;
    }
    return serveUntilSignal(signals, pidFile, [&fleet] { fleet->stop(); });
}

}  // namespace

int main(int argc, char** argv) {
    enum {
        OptScale = 1,
        OptPty,
        OptDevice,
        OptBaud,
        OptUdp,
        OptData,
        OptFault,
        OptSeed,
        OptLog,
        OptPid,
        OptQuiet,
        OptGateway,
        OptLine,
        OptAnalysis,
        OptShowSecrets,
        OptCount,
        OptFaultOn,
        OptReplyDelay,
        OptFaultScale,
        OptReplay,
        OptSpeed
    };
    // One row of the option table; takesValue decides whether the parser expects a value after the
    // name. A new option needs a number in the enum, a row here, a case in the switch below, a
    // line in kUsage and, if a replay cannot use it, a place in the second switch.
    struct Named {
        const char* name;
        int opt;
        bool takesValue;
    };
    static const Named options[] = {
        {"--scale", OptScale, true},         {"--pty", OptPty, false},
        {"--device", OptDevice, true},       {"--baud", OptBaud, true},
        {"--udp", OptUdp, true},             {"--data", OptData, true},
        {"--fault", OptFault, true},         {"--seed", OptSeed, true},
        {"--frame-log", OptLog, true},       {"--pid-file", OptPid, true},
        {"--quiet", OptQuiet, false},        {"--gateway", OptGateway, false},
        {"--line", OptLine, true},           {"--analysis", OptAnalysis, true},
        {"--show-secrets", OptShowSecrets, false},
        {"--count", OptCount, true},         {"--fault-on", OptFaultOn, true},
        {"--reply-delay", OptReplyDelay, true},
        {"--fault-scale", OptFaultScale, true},
        {"--replay", OptReplay, true},       {"--speed", OptSpeed, true},
    };

    std::vector<unsigned> scales;
    std::vector<vandsim::FaultRule> faults;
    std::string device, udp, dataDir, frameLog, pidFile, analysis;
    bool pty = false, quiet = false, gateway = false, analysisSet = false, showSecrets = false;
    auto optionName = [](int opt) -> std::string {
        for (const Named& n : options)
            if (n.opt == opt) return n.name;
        return std::string();
    };
    std::vector<std::pair<unsigned, unsigned>> placements;  // line, scale
    // These are the defaults. A baud of 0 means that none was given, which works because the
    // option itself refuses 0.
    unsigned long baud = 0, seed = 1, value = 0, count = 1, replyDelay = 0;
    // Tells "--count 1" from no --count at all, so that the option without --udp is refused even
    // when its value is the default.
    bool countSet = false;
    std::vector<std::pair<unsigned long, vandsim::FaultRule>> instanceFaults;  // instance from 1, rule
    std::vector<vandsim::FaultRule> scaleFaults;  // gateway: for one scale each
    std::vector<std::string> replayLogs;
    double speed = 1.0;
    bool speedSet = false;
    // Options that make scales of their own, which a replay has no use for.
    std::vector<std::string> scaleOptions;

    // The command line as given, option by option: each is taken in its
    // turn below, so the first unusable one is the one reported.
    std::vector<std::pair<int, std::string>> given;
    CLI::App app{"vand-sim: simulated scales", "vand-sim"};
    // Without arguments this removes the library's own help option, so that -h and --help can be
    // plain flags which print kUsage.
    app.set_help_flag();
    // Unknown arguments are collected instead of raising an error, so the loop over remaining()
    // can report them in this program's own words, after --help and --version have had their turn.
    app.allow_extras();
    bool help = false, version = false;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    for (const Named& n : options) {
        // The callbacks below outlive this loop step, so they capture a copy of the number and not
        // the loop variable.
        const int opt = n.opt;
        if (n.takesValue) {
            // Parsing only collects pairs of option and value; nothing is judged here. TakeAll
            // allows an option to be repeated, and each use takes exactly one value, so in
            // "--scale 1 2" the 2 is left over and refused as an unexpected argument.
            app.add_option_function<std::vector<std::string>>(
                   n.name, [](const std::vector<std::string>&) {})
                ->each([&given, opt](const std::string& v) { given.emplace_back(opt, v); })
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->allow_extra_args(false);
        } else {
            app.add_flag_callback(n.name, [&given, opt] { given.emplace_back(opt, std::string()); });
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vand-sim: %s\n%s", e.what(), kUsage);
        return 2;
    }
    // Stands before the values are checked, so "--help --scale 999" prints the help and not an
    // error about the scale.
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (version) {
        std::printf("vand-sim %s\n", VANDSIM_VERSION);
        return 0;
    }
    for (const std::string& extra : app.remaining()) {
        // A single "-" counts as an argument and not as an option, hence the length test.
        if (extra.size() > 1 && extra[0] == '-') {
            std::fprintf(stderr, "vand-sim: unknown option \"%s\"\n%s", extra.c_str(), kUsage);
        } else {
            std::fprintf(stderr, "vand-sim: unexpected argument \"%s\"\n%s", extra.c_str(), kUsage);
        }
        return 2;
    }

    // The first bad value ends the program with 2. For an option that holds one value, such as
    // --device, a later use replaces the earlier one, while scales, faults, lines and replay logs
    // add up.
    for (const auto& item : given) {
        const int opt = item.first;
        const char* optarg = item.second.c_str();
        switch (opt) {
        case OptScale:
            if (!parseUnsigned(optarg, 255, value)) {
                std::fprintf(stderr, "vand-sim: bad scale number \"%s\" (0 to 255)\n", optarg);
                return 2;
            }
            scales.push_back(static_cast<unsigned>(value));
            break;
        case OptPty: pty = true; break;
        case OptDevice: device = optarg; break;
        case OptBaud:
            // The limit alone is not enough: 14400 is below it but has no constant in baudConstant
            // and is refused, as is 0.
            if (!parseUnsigned(optarg, 115200, baud) || baudConstant(baud) == 0) {
                std::fprintf(stderr, "vand-sim: unsupported baud rate \"%s\"\n", optarg);
                return 2;
            }
            break;
        case OptUdp: udp = optarg; break;
        case OptData: dataDir = optarg; break;
        case OptFault: {
            vandsim::FaultRule rule;
            std::string error;
            if (!vandsim::parseFaultRule(optarg, rule, error)) {
                std::fprintf(stderr, "vand-sim: %s\n", error.c_str());
                return 2;
            }
            faults.push_back(rule);
            break;
        }
        case OptSeed:
            // Bounded to 32 bits because the seed is later cast to uint32_t, which would silently
            // cut a larger one.
            if (!parseUnsigned(optarg, 0xFFFFFFFFul, seed)) {
                std::fprintf(stderr, "vand-sim: bad seed \"%s\"\n", optarg);
                return 2;
            }
            break;
        case OptLog: frameLog = optarg; break;
        case OptPid: pidFile = optarg; break;
        case OptQuiet: quiet = true; break;
        case OptGateway: gateway = true; break;
        case OptLine: {
            unsigned line = 0;
            std::vector<unsigned> onLine;
            if (!parseLine(optarg, line, onLine)) {
                std::fprintf(stderr, "vand-sim: --line wants N:SCALE[,SCALE...] (line 1-4, scales 1-99), not \"%s\"\n",
                             optarg);
                return 2;
            }
            // "2:5,7" adds the pairs (2, 5) and (2, 7).
            for (unsigned scale : onLine) placements.emplace_back(line, scale);
            break;
        }
        case OptAnalysis:
            analysis = optarg;
            // A flag of its own, because an empty text is a valid analysis and differs from none
            // given.
            analysisSet = true;
            break;
        case OptShowSecrets: showSecrets = true; break;
        case OptCount:
            if (!parseUnsigned(optarg, vandsim::Fleet::kMaxCount, count) || count < 1) {
                std::fprintf(stderr, "vand-sim: bad count \"%s\" (1 to %u)\n", optarg, vandsim::Fleet::kMaxCount);
                return 2;
            }
            countSet = true;
            break;
        case OptFaultOn: {
            unsigned long instance = 0;
            vandsim::FaultRule rule;
            std::string error;
            if (!parseFaultOn(optarg, instance, rule, error)) {
                std::fprintf(stderr, "vand-sim: %s\n", error.c_str());
                return 2;
            }
            instanceFaults.emplace_back(instance, rule);
            break;
        }
        case OptFaultScale: {
            const std::string text = optarg;
            const size_t colon = text.find(':');
            unsigned long scale = 0;
            vandsim::FaultRule rule;
            std::string error;
            // Scale 0 is accepted here, unlike in parseLine, where scales start at 1.
            if (colon == std::string::npos ||
                !parseUnsigned(text.substr(0, colon).c_str(), vandsim::GatewayBox::kMaxScale, scale)) {
                std::fprintf(stderr, "vand-sim: --fault-scale wants S:RULE (scale 0-99), not \"%s\"\n", optarg);
                return 2;
            }
            if (!vandsim::parseFaultRule(text.substr(colon + 1), rule, error)) {
                std::fprintf(stderr, "vand-sim: %s\n", error.c_str());
                return 2;
            }
            // The scale is stored in the rule itself. These rules stay in a list of their own so
            // that the check below can refuse them without --gateway.
            rule.scale = static_cast<int>(scale);
            scaleFaults.push_back(rule);
            break;
        }
        case OptReplyDelay:
            if (!parseUnsigned(optarg, vandsim::Fleet::kMaxReplyDelayMs, replyDelay)) {
                std::fprintf(stderr, "vand-sim: bad reply delay \"%s\" (0 to %u ms)\n", optarg,
                             static_cast<unsigned>(vandsim::Fleet::kMaxReplyDelayMs));
                return 2;
            }
            break;
        case OptReplay: replayLogs.push_back(optarg); break;
        case OptSpeed: {
            char* end = nullptr;
            errno = 0;
            speed = std::strtod(optarg, &end);
            // The whole text must be a number, so "2x" fails on the rest after the 2, and errno
            // catches values out of range for a double. The range test is written as a negation so
            // that "nan" fails too, since its comparisons are false.
            if (*optarg == '\0' || end == nullptr || *end != '\0' || errno != 0 ||
                !(speed >= vandsim::Replay::kMinSpeed && speed <= vandsim::Replay::kMaxSpeed)) {
                std::fprintf(stderr, "vand-sim: bad speed \"%s\" (%g to %g)\n", optarg, vandsim::Replay::kMinSpeed,
                             vandsim::Replay::kMaxSpeed);
                return 2;
            }
            speedSet = true;
            break;
        }
        default: break;
        }
        // Notes the options that a replay cannot honour; the first one noted is named in the
        // error. Those for serving and logging, such as --pty, --udp or --frame-log, are absent
        // because a replay uses them as well.
        switch (opt) {
        case OptScale: case OptData: case OptFault: case OptSeed: case OptGateway: case OptLine: case OptAnalysis:
        case OptCount: case OptFaultOn: case OptReplyDelay: case OptFaultScale:
            scaleOptions.push_back(optionName(opt));
            break;
        default: break;
        }
    }
    std::string udpAddress;
    unsigned long udpPort = 0;
    if (!udp.empty()) {
        // Splits at the last colon. If nothing follows it, parseUnsigned gets an empty text and
        // refuses it. The limit of 65535 lets the port be cast to uint16_t later without loss.
        const size_t colon = udp.rfind(':');
        if (colon == std::string::npos || !parseUnsigned(udp.c_str() + colon + 1, 65535, udpPort)) {
            std::fprintf(stderr, "vand-sim: --udp wants ADDR:PORT, not \"%s\"\n", udp.c_str());
            return 2;
        }
        udpAddress = udp.substr(0, colon);
    }
    // Combinations are checked only after all options are read, so their order does not matter:
    // --line may stand before --gateway.
    if (!gateway && (!placements.empty() || analysisSet || !scaleFaults.empty())) {
        std::fprintf(stderr, "vand-sim: --line, --analysis and --fault-scale need --gateway\n");
        return 2;
    }
    if (speedSet && replayLogs.empty()) {
        std::fprintf(stderr, "vand-sim: --speed needs --replay\n");
        return 2;
    }
    if (!replayLogs.empty() && !scaleOptions.empty()) {
        std::fprintf(stderr, "vand-sim: --replay serves the log's replies: %s does not go with it\n",
                     scaleOptions.front().c_str());
        return 2;
    }
    if (gateway && !udp.empty()) {
        std::fprintf(stderr, "vand-sim: the gateway box serves a serial line only (no --udp)\n");
        return 2;
    }
    if (baud != 0 && device.empty()) {
        std::fprintf(stderr, "vand-sim: --baud needs --device\n");
        return 2;
    }
    if (showSecrets && frameLog.empty()) {
        std::fprintf(stderr, "vand-sim: --show-secrets needs --frame-log\n");
        return 2;
    }
    if (countSet && udp.empty()) {
        std::fprintf(stderr, "vand-sim: --count needs --udp\n");
        return 2;
    }
    // Looks at the number and not at countSet, so "--count 1" takes the single-instance path and
    // may go together with --pty or --device.
    if (count > 1 && (pty || !device.empty())) {
        std::fprintf(stderr, "vand-sim: --count serves UDP only (no --pty or --device)\n");
        return 2;
    }
    // The last port used is udpPort + count - 1: from 65500, 36 instances end at 65535 and fit, 37
    // do not. Port 0 is exempt because free ports are picked.
    if (count > 1 && udpPort != 0 && udpPort + count - 1 > 65535) {
        std::fprintf(stderr, "vand-sim: %lu instances from port %lu run past port 65535\n", count, udpPort);
        return 2;
    }
    // The count is 1 by default, so "--fault-on 2:..." without --count is refused here.
    for (const auto& placed : instanceFaults) {
        if (placed.first > count) {
            std::fprintf(stderr, "vand-sim: --fault-on %lu: there are %lu instances\n", placed.first, count);
            return 2;
        }
    }
    // A replay returns from inside this block and never reaches the code that makes scales and
    // engines below.
    if (!replayLogs.empty()) {
        vandsim::ReplayOptions options;
        options.logPaths = replayLogs;
        options.speed = speed;
        options.pty = pty;
        options.devicePath = device;
        options.udp = !udp.empty();
        options.udpAddress = udpAddress;
        options.udpPort = static_cast<uint16_t>(udpPort);
        options.frameLog = frameLog;
        options.showSecrets = showSecrets;
        options.quiet = quiet;
        if (!device.empty()) {
            options.deviceFd = openDevice(device, baud);
            if (options.deviceFd < 0) return 1;
        }
        // startReplay may start threads, so the signals are blocked first.
        const sigset_t signals = blockEndSignals();
        vandsim::ReplayService service;
        const int status = vandsim::startReplay(options, service, reportFailure);
        const int deviceFd = options.deviceFd;
        // Used after a failed start as well as at the normal end. The service stops before the
        // descriptor is closed, so nothing still works on a number that the system may hand out
        // again.
        auto end = [&service, deviceFd] {
            service.stop();
            if (deviceFd >= 0) ::close(deviceFd);
        };
        if (status != 0) {
            end();
            return status;
        }
        return serveUntilSignal(signals, pidFile, end);
    }
    // Comes after the replay block, which gets the --pty option just as it was given.
    if (device.empty() && udp.empty()) pty = true;
    // A scale put on a line need not be named with --scale as well; one named both ways is not
    // added again.
    for (const auto& placed : placements)
        if (std::find(scales.begin(), scales.end(), placed.second) == scales.end()) scales.push_back(placed.second);
    if (scales.empty()) scales.push_back(1);

    if (count > 1) {
        vandsim::FleetConfig config;
        config.count = static_cast<unsigned>(count);
        config.scales = scales;
        config.dataDir = dataDir;
        config.faults = faults;
        // Instances count from 1 on the command line and from 0 in the configuration, so
        // "--fault-on 1:..." goes to index 0. The check against count above keeps the index in
        // range.
        for (const auto& placed : instanceFaults)
            config.instanceFaults.emplace_back(static_cast<unsigned>(placed.first - 1), placed.second);
        config.replyDelayMs = static_cast<uint32_t>(replyDelay);
        config.faultSeed = static_cast<uint32_t>(seed);
        return serveFleet(config, udpAddress, static_cast<uint16_t>(udpPort), frameLog, showSecrets, quiet, pidFile);
    }
    // One instance: every fault is its own, and the reply delay is a delay
    // fault on every request, as the fleet has it.
    for (const auto& placed : instanceFaults) faults.push_back(placed.second);
    if (replyDelay != 0) {
        vandsim::FaultRule delay;
        delay.kind = vandsim::FaultKind::Delay;
        delay.value = static_cast<uint32_t>(replyDelay);
        faults.push_back(delay);
    }

    // Declared before the box and the servers, which are built on it, so that it is destroyed
    // after them on each way out of main.
    vandsim::Engine engine(scales);
    std::unique_ptr<vandsim::GatewayBox> box;
    if (gateway) {
        box = std::make_unique<vandsim::GatewayBox>(engine);
        for (const auto& placed : placements) box->placeScale(placed.first, placed.second);
        if (analysisSet) {
            std::string text;
            // Each '|' becomes a line end and one more closes the text, so "a|b" is sent on as two
            // complete lines, and an empty text as one empty line.
            for (char c : analysis) text += c == '|' ? std::string("\r\n") : std::string(1, c);
            box->setAnalysisText(text + "\r\n");
        }
        // With a gateway box the seed and the rules go to the box and not to the engine beneath
        // it; the rules for single scales follow the general ones.
        box->seedFaults(static_cast<uint32_t>(seed));
        for (const vandsim::FaultRule& rule : faults) box->addFault(rule);
        for (const vandsim::FaultRule& rule : scaleFaults) box->addFault(rule);
    } else {
        engine.seedFaults(static_cast<uint32_t>(seed));
        for (const vandsim::FaultRule& rule : faults) engine.addFault(rule);
    }
    std::string error;
    // Set before the log is opened, so that the choice holds from its first line on. As with the
    // faults, the box keeps the log if there is one, otherwise the engine does.
    if (box) box->showSecretsInFile(showSecrets);
    else engine.showSecretsInFile(showSecrets);
    if (!frameLog.empty() && !(box ? box->openFrameLog(frameLog, error) : engine.openFrameLog(frameLog, error))) {
        std::fprintf(stderr, "vand-sim: %s\n", error.c_str());
        return 1;
    }
    // The records are loaded before any server runs, so the first request already finds them and
    // no server thread uses the engine during the load.
    if (!dataDir.empty()) {
        unsigned loaded = 0;
        if (!vandsim::loadSeedDirectory(engine, dataDir, error, &loaded)) {
            std::fprintf(stderr, "vand-sim: %s\n", error.c_str());
            return 1;
        }
        if (!quiet) std::fprintf(stderr, "vand-sim: %u records from %s\n", loaded, dataDir.c_str());
    }

    // Blocked only now, after the loading, so that until here SIGTERM still ends the process
    // directly and does not wait for a sigwait that has yet to come.
    const sigset_t signals = blockEndSignals();

    // The servers share the one engine or box, so a pty, a device and a UDP port given together
    // all serve the same scales and files.
    std::vector<std::unique_ptr<vandsim::SimServer>> servers;
    int deviceFd = -1;
    try {
        if (pty) {
            servers.push_back(box ? std::make_unique<vandsim::SimServer>(*box)
                                  : std::make_unique<vandsim::SimServer>(engine));
            // The callback and the echo are set before the start, since the server may need them
            // as soon as it runs.
            servers.back()->setOnFailure(reportFailure);
            if (!quiet) servers.back()->setEcho(stderr);
            const std::string path = servers.back()->startPty();
            std::printf("pty: %s\n", path.c_str());
            // Flushed at once, so that a program reading the output through a pipe learns the path
            // while the simulator is running.
            std::fflush(stdout);
        }
        if (!device.empty()) {
            deviceFd = openDevice(device, baud);
            // openDevice has already printed the reason. Returning destroys a pty server started
            // above, and then the engine.
            if (deviceFd < 0) return 1;
            servers.push_back(box ? std::make_unique<vandsim::SimServer>(*box)
                                  : std::make_unique<vandsim::SimServer>(engine));
            servers.back()->setOnFailure(reportFailure);
            if (!quiet) servers.back()->setEcho(stderr);
            servers.back()->startFd(deviceFd);
            std::printf("device: %s\n", device.c_str());
            std::fflush(stdout);
        }
        if (!udp.empty()) {
            // Always built on the engine, because --gateway together with --udp has been refused
            // above.
            servers.push_back(std::make_unique<vandsim::SimServer>(engine));
            servers.back()->setOnFailure(reportFailure);
            if (!quiet) servers.back()->setEcho(stderr);
            // The returned port is the one to print: with port 0 it is the free one that was
            // picked.
            const uint16_t port = servers.back()->startUdp(udpAddress, static_cast<uint16_t>(udpPort));
            std::printf("udp: %s:%u\n", udpAddress.c_str(), port);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vand-sim: %s\n", e.what());
        // The servers go before the descriptor, as one of them may still be using it.
        servers.clear();
        if (deviceFd >= 0) ::close(deviceFd);
        return 1;
    }

    // The same order as after a failure: clearing the list ends the servers, then the device is
    // closed. deviceFd is still -1 if no device was given, and nothing is closed then.
    return serveUntilSignal(signals, pidFile, [&servers, deviceFd] {
        servers.clear();
        if (deviceFd >= 0) ::close(deviceFd);
    });
}
