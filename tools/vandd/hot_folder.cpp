// SPDX-License-Identifier: MIT
#include "hot_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>

#include "daemon.h"
#include "log.h"
#include "vand.h"
#include "view_json.h"

namespace vandd {
namespace {

using nlohmann::json;

// Turns files that appear in incoming/ into jobs and puts them away when those jobs end. One
// thread waits for inotify or the rescan timeout and runs scan(), which passes ready names to
// take(); that checks and reads the file, moves it to work/ and submits the job. finish() later
// moves it on to done/ or failed/ under a lock of its own. looks_ and events_ have no lock:
// start() touches events_ only before the thread exists, and from then on both belong to the
// thread.
bool Temporary(const std::string& name) {
    return name.empty() || name[0] == '.' || (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0);
}

// Only s is lowered, so tail must be given in lower case: "PRICES.CSV" ends with ".csv".
bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

// lstat does not follow links, so a dangling link also counts as taken.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// dir/name, or dir/name.1, .2, ... when that is taken.
std::string Free(const std::string& dir, const std::string& name) {
    std::string path = dir + "/" + name;
    // A name also counts as taken when only its report is left, so with a.txt.report.json present
    // a.txt becomes a.txt.1 and the old report is kept.
    for (int n = 1; Exists(path) || Exists(path + ".report.json"); ++n) path = dir + "/" + name + "." + std::to_string(n);
    return path;
}

void WriteWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    {
        // The block closes the stream, and so flushes it, before the rename gives the text its
        // final name.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    (void)std::rename(temporary.c_str(), path.c_str());
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of bytes that must follow c, and 9 marks a byte that cannot lead. For C3
        // A9, C3 >> 5 is 6, so n is 1; A9 & C0 is 80, and i moves on by 2.
        const size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        if (n == 9) return false;
        for (size_t k = 1; k <= n; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

// The file as UTF-8 text, or why it is none.
bool AsText(std::string& bytes, std::string& why) {
    // Tab, CR and LF are the only control bytes a price file may hold; a zero byte ends the check
    // at once, so binary files never reach the conversion.
    for (unsigned char c : bytes)
        if (c == 0 || (c < 0x20 && c != '\t' && c != '\r' && c != '\n')) {
            why = "not a text file (a control byte " + std::to_string(c) + ")";
            return false;
        }
    if (ValidUtf8(bytes)) return true;
    // The scales' own Windows-1252, as older systems write it.
    size_t needed = 0;
    (void)vand_cp1252_to_utf8(bytes.data(), bytes.size(), nullptr, 0, &needed);
    std::string utf8(needed, '\0');
    if (vand_cp1252_to_utf8(bytes.data(), bytes.size(), &utf8[0], utf8.size(), &needed) != VAND_OK) {
        why = "not a text file";
        return false;
    }
    // needed counts a closing zero byte, which the text must not keep.
    utf8.resize(needed - 1);
    bytes = utf8;
    return true;
}

// The tail also loses a CR, so "deli\r" from a file with CR LF lines gives "deli".
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The header lines ("# key: value") at the top of the file.
bool Header(const std::string& text, JobRequest& r, std::string& why) {
    size_t at = 0;
    // The header ends at the first line that does not start with '#'. A last line without a
    // newline sets at past the end of the text, which ends the loop as well.
    while (at < text.size() && text[at] == '#') {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at + 1, end - at - 1);
        at = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;   // a comment
        const std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
        if (key == "group" || key == "groups" || key == "targets" || key == "scales") {
            // A targets line replaces the defaults set by take(), and a later one replaces an
            // earlier one. Empty parts are skipped: "deli, ,bakery" gives two targets.
            r.targets.clear();
            size_t from = 0;
            while (from <= value.size()) {
                size_t comma = value.find(',', from);
                if (comma == std::string::npos) comma = value.size();
                const std::string one = Trim(value.substr(from, comma - from));
                if (!one.empty()) r.targets.push_back(one);
                from = comma + 1;
            }
        } else if (key == "kind") {
            if (value != "write" && value != "verify") {
                why = "header: kind \"" + value + "\": write or verify";
                return false;
            }
            r.kind = value;
        } else if (key == "start") {
            // start, deadline and op are passed on as written; only kind is checked here.
            r.start = value;
        } else if (key == "deadline") {
            r.deadline = value;
        } else if (key == "op") {
            r.op = value;
        }
    }
    return true;
}

}  // namespace

HotFolder::HotFolder(const Config& config, Daemon& daemon)
    : config_(config),
      daemon_(daemon),
      incoming_(config.dataDir + "/incoming"),
      work_(config.dataDir + "/work"),
      done_(config.dataDir + "/done"),
      failed_(config.dataDir + "/failed") {}

HotFolder::~HotFolder() { stop(); }

void HotFolder::start() {
    // Files are looked at, opened and moved relative to this descriptor, so these steps stay with
    // the same directory even if its path is later renamed.
    dirFd_ = open(incoming_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd_ < 0) {
        Log("hot folder " + incoming_ + " cannot be opened: " + std::strerror(errno));
        return;
    }
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0 && inotify_add_watch(inotify_, incoming_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        // Without a watch the folder still works: loop() then polls only wakeFd_, and the rescan
        // timeout finds the files.
        close(inotify_);
        inotify_ = -1;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Must run before the thread starts, since it fills events_, which the thread's first scan
    // reads and clears.
    resumeWork();
    thread_ = std::thread([this] { loop(); });
}

void HotFolder::stop() {
    // Set before the write to wakeFd_, so that the loop, once woken, sees it and leaves.
    stop_.store(true);
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
    }
    // The thread uses these descriptors, so it is joined before they are closed. Setting them to
    // -1 lets the destructor call stop() again without closing anything twice.
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&dirFd_, &inotify_, &wakeFd_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

void HotFolder::loop() {
    scan(false);
    while (!stop_.load()) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotify_, POLLIN, 0}};
        // A timeout leads to a scan too, which is how files without an event get their second
        // look.
        const int n = poll(fds, inotify_ >= 0 ? 2 : 1, config_.rescanS * 1000);
        if (stop_.load()) break;
        bool events = false;
        if (n > 0 && inotify_ >= 0 && (fds[1].revents & POLLIN) != 0) {
            alignas(inotify_event) char buf[4096];
            ssize_t got;
            // The descriptor is non-blocking, so the read fails once the queue is empty and the
            // loop ends.
            while ((got = read(inotify_, buf, sizeof buf)) > 0) {
                for (char* p = buf; p < buf + got;) {
                    const inotify_event* e = reinterpret_cast<const inotify_event*>(p);
                    // A record without a name, such as a queue overflow, announces nothing; the
                    // scan that follows lists the whole folder anyway.
                    if (e->len > 0) events_[e->name] = true;
                    // Records vary in length: len counts the name with its padding.
                    p += sizeof(inotify_event) + e->len;
                }
            }
            events = true;
        }
        try {
            scan(events);
        } catch (const std::exception& e) {
            Log(std::string("hot folder: ") + e.what());
        }
    }
}

void HotFolder::scan(bool) {
    if (dirFd_ < 0) return;
    // closedir() closes the descriptor it was given, so it gets a duplicate and dirFd_ stays open.
    // Both share one read position, hence the rewinddir() below.
    const int dup = fcntl(dirFd_, F_DUPFD_CLOEXEC, 0);
    DIR* dir = dup >= 0 ? fdopendir(dup) : nullptr;
    if (dir == nullptr) {
        if (dup >= 0) close(dup);
        return;
    }
    rewinddir(dir);
    // The names are collected first because take() moves files out of the directory.
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::set<std::string> present(names.begin(), names.end());
    // Looks at files that are gone are dropped, so a new file of the same name starts afresh.
    for (auto it = looks_.begin(); it != looks_.end();) it = present.count(it->first) ? std::next(it) : looks_.erase(it);
    for (const std::string& name : names) {
        if (Temporary(name)) continue;
        struct stat st;
        if (fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const Look now{static_cast<long long>(st.st_size),
                       static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
        const bool announced = events_.erase(name) != 0;
        // A first look compares with size -1, which no file has, so it is only stored. If the next
        // look finds the same size and time, the file is taken.
        const Look before = looks_.count(name) ? looks_[name] : Look{};
        if (announced || (before.size == now.size && before.mtimeNs == now.mtimeNs)) {
            looks_.erase(name);
            take(name);
        } else {
            looks_[name] = now;
        }
    }
    events_.clear();
}

// Takes over fd and closes it; -1 means there is none. Reports are written only after the move
// succeeds; otherwise the file stays in incoming/ and a later scan meets it again.
void HotFolder::refuse(const std::string& name, int fd, const std::string& why) {
    if (fd >= 0) close(fd);
    const std::string to = Free(failed_, name);
    const std::string from = incoming_ + "/" + name;
    if (renameat(dirFd_, name.c_str(), AT_FDCWD, to.c_str()) != 0) {
        Log("hot folder: " + from + " cannot be moved to " + failed_ + ": " + std::strerror(errno));
        return;
    }
    const json report{{"file", name}, {"state", "refused"}, {"reason", why}};
    WriteWhole(to + ".report.json", report.dump(2) + "\n");
    WriteWhole(to + ".report.txt", name + ": refused: " + why + "\n");
    Log("hot folder: " + name + " refused: " + why);
}

void HotFolder::take(const std::string& name) {
    bool printable = name.find("..") == std::string::npos && name.find('\\') == std::string::npos;
    for (unsigned char c : name) printable = printable && c >= 0x20 && c != 0x7F;
    if (!printable) return refuse(name, -1, "a name that is not a plain file name");
    // O_NONBLOCK keeps a FIFO without a writer from blocking the thread here, and O_NOFOLLOW makes
    // a symbolic link fail with ELOOP.
    const int fd = openat(dirFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) return refuse(name, -1, "a symbolic link (links are not followed)");
        // Gone since the scan listed it, so there is nothing to refuse.
        if (errno == ENOENT) return;
        return refuse(name, -1, std::string("cannot be opened: ") + std::strerror(errno));
    }
    struct stat st;
    // fstat checks the very file that is read below, whatever the name points to by now.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(name, fd, "not a regular file");
    if (static_cast<size_t>(st.st_size) > config_.maxFileSize)
        return refuse(name, fd, "larger than " + std::to_string(config_.maxFileSize) + " bytes");
    std::string bytes;
    char buf[65536];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0) {
        bytes.append(buf, static_cast<size_t>(got));
        // Checked again while reading, since the file can grow after fstat.
        if (bytes.size() > config_.maxFileSize)
            return refuse(name, fd, "larger than " + std::to_string(config_.maxFileSize) + " bytes");
    }
    close(fd);
    std::string why;
    if (!AsText(bytes, why)) return refuse(name, -1, why);
    JobRequest r;
    r.kind = "write";
    r.source = "incoming/" + name;
    // Defaults come first, because Header() may replace them.
    if (!config_.defaultGroup.empty()) r.targets = {config_.defaultGroup};
    else
        for (const ScaleConfig& s : config_.scales) r.targets.push_back(s.name);
    if (!Header(bytes, r, why)) return refuse(name, -1, why);
    if (EndsWith(name, ".csv")) r.csv = bytes;
    else r.text = bytes;
    // In work/ before the job exists: a restart finds it there and takes it again.
    const std::string work = Free(work_, name);
    if (renameat(dirFd_, name.c_str(), AT_FDCWD, work.c_str()) != 0) {
        Log("hot folder: " + name + " cannot be moved to " + work_ + ": " + std::strerror(errno));
        return;
    }
    // The name in work/ can differ from the file's own, as prices.csv.1 does from prices.csv. The
    // job keeps both: finish() finds the file by the first and names the result after the second.
    const std::string workName = work.substr(work_.size() + 1);
    const Outcome<int64_t> o = daemon_.submitWith(r, json{{"work", workName}, {"file", name}});
    if (!o) {
        const std::string to = Free(failed_, name);
        (void)std::rename(work.c_str(), to.c_str());
        const json report{{"file", name}, {"state", "refused"}, {"reason", o.failure.message}, {"code", o.failure.code}};
        WriteWhole(to + ".report.json", report.dump(2) + "\n");
        WriteWhole(to + ".report.txt", name + ": refused: " + o.failure.message + "\n");
        Log("hot folder: " + name + " refused: " + o.failure.message);
        return;
    }
    Log("hot folder: " + name + " is job " + std::to_string(*o.value));
}

void HotFolder::resumeWork() {
    std::set<std::string> owned;
    // Files named by a recorded job stay in work/, whatever that job's state.
    for (const JobRow& j : daemon_.store().jobs())
        if (j.params.contains("work")) owned.insert(j.params["work"].get<std::string>());
    DIR* dir = opendir(work_.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> orphans;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && owned.count(name) == 0) orphans.push_back(name);
    }
    closedir(dir);
    // Taken, but the job was never recorded: back in line.
    for (const std::string& name : orphans) {
        const std::string to = Free(incoming_, name);
        (void)std::rename((work_ + "/" + name).c_str(), to.c_str());
        // Free() may have changed the name, so it is cut from the new path. Marked as announced,
        // the file is taken by the first scan without a second look.
        events_[to.substr(incoming_.size() + 1)] = true;
    }
}

void HotFolder::finish(const JobView& job, const json& params) {
    // Two jobs ending together could otherwise pick the same free name.
    std::lock_guard<std::mutex> hold(finishLock_);
    const std::string work = work_ + "/" + params.value("work", "");
    const std::string file = params.value("file", params.value("work", ""));
    const std::string to = Free(job.state == "done" ? done_ : failed_, file);
    json report = JobJson(job);
    report["file"] = file;
    if (job.kind == "verify") {
        bool clean = true;
        // One scale that is not done, or has no list of differences, is enough to make the result
        // not clean.
        for (const TargetView& t : job.scales) clean = clean && t.state == "done" && t.differences.is_array() && t.differences.empty();
        report["clean"] = clean;
    }
    WriteWhole(to + ".report.json", report.dump(2) + "\n");
    WriteWhole(to + ".report.txt", file + ": " + JobText(job));
    (void)std::rename(work.c_str(), to.c_str());
    Log("hot folder: " + file + " to " + to + " (" + job.state + ")");
}

}  // namespace vandd
