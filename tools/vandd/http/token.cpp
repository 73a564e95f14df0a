// SPDX-License-Identifier: MIT
#include "token.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vandd::http {
namespace {

// Keeps the API's bearer token in a file and checks a header against it. loadOrCreateToken()
// drives the file side: it tries ReadToken() first, and only when that finds no file does
// CreateToken() draw random bytes through RandomHex() and write them out. Both helpers answer 1, 0
// or -1, where 0 sends the loop on to its next step and -1 ends it with error set. bearerMatches()
// works on strings alone.
constexpr size_t kTokenBytes = 32;
// A token file is a line of text; anything longer is not one.
constexpr size_t kMaxTokenFile = 4096;

// Reads errno, so it must be called before close() or any other call that may change it.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool RandomHex(std::string& hex, std::string& error) {
    unsigned char bytes[kTokenBytes];
    size_t have = 0;
    // getrandom() may return fewer bytes than asked or be interrupted, so the loop asks for the
    // rest from offset have on.
    while (have < sizeof bytes) {
        ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::string("cannot draw a random token: ") + std::strerror(errno);
            return false;
        }
        have += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    hex.clear();
    // Two digits a byte, high half first: 0xAF becomes "af". The 32 bytes make 64 characters.
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return true;
}

// 1: read; 0: no such file; -1: error set.
int ReadToken(const std::string& path, std::string& token, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Only a missing file leads on to creation; one that exists but cannot be opened is an
        // error.
        if (errno == ENOENT) return 0;
        error = SystemError("cannot open the token file", path);
        return -1;
    }
    struct stat st {};
    const unsigned mode = ::fstat(fd, &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0600;
    std::string text;
    char buf[512];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = SystemError("cannot read the token file", path);
            ::close(fd);
            return -1;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > kMaxTokenFile) {
            ::close(fd);
            error = "the token file " + path + " is longer than a token";
            return -1;
        }
    }
    ::close(fd);
    // Only the first line counts. Blanks at its end are cut before the length is checked, so they
    // do not help to reach 16 characters.
    size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (text.size() < 16) {
        error = "the token file " + path + " holds no token (at least 16 characters on its first line)";
        return -1;
    }
    // A mode of 0640 leaves 040 after the mask and draws the warning; the token is still used.
    if ((mode & 077) != 0)
        std::fprintf(stderr, "vandd: the token file %s is open to other users (mode %04o): chmod 600 it\n",
                     path.c_str(), mode);
    token = text;
    return 1;
}

// 1: made; 0: someone else made it first; -1: error set.
int CreateToken(const std::string& path, std::string& token, std::string& error) {
    std::string hex;
    if (!RandomHex(hex, error)) return -1;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // O_EXCL makes open() fail when the path exists, so a token another instance made is not
        // overwritten; 0 has the caller read it.
        if (errno == EEXIST) return 0;
        error = SystemError("cannot create the token file", path);
        return -1;
    }
    // The mode given to open() passes through the umask; the file's must not.
    std::string line = hex + "\n";
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The token is handed out only after fsync() succeeds; on a failure the file is unlinked, so
    // that a later start does not find half a token.
    ok = ok && ::fsync(fd) == 0;
    if (!ok) error = SystemError("cannot write the token file", path);
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        return -1;
    }
    token = hex;
    return 1;
}

}  // namespace

bool loadOrCreateToken(const std::string& path, std::string& token, bool& created, std::string& error) {
    created = false;
    if (path.empty()) {
        error = "no token file is configured";
        return false;
    }
    // Twice at most: a file that a second instance creates between the two
    // calls is read on the next round.
    for (int round = 0; round < 2; ++round) {
        int read = ReadToken(path, token, error);
        if (read != 0) return read > 0;
        int made = CreateToken(path, token, error);
        if (made < 0) return false;
        if (made > 0) {
            created = true;
            return true;
        }
    }
    error = "the token file " + path + " appears and vanishes";
    return false;
}

bool bearerMatches(const std::string& header, const std::string& token) {
    static const std::string scheme = "Bearer ";
    // Without the test for an empty token, a bare "Bearer " would match. With a 64-character token
    // the header must have exactly 71 characters, which also keeps the indexes below in range.
    if (token.empty() || header.size() != scheme.size() + token.size()) return false;
    unsigned char diff = 0;
    // The scheme's name is not case-sensitive; the token is.
    for (size_t i = 0; i < scheme.size(); ++i)
        diff |= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(header[i])) ^
                                           std::tolower(static_cast<unsigned char>(scheme[i])));
    // XOR gives 0 for equal characters and OR keeps every bit once set, so one mismatch leaves
    // diff nonzero without ending the loop early.
    for (size_t i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(header[scheme.size() + i] ^ token[i]);
    return diff == 0;
}

}  // namespace vandd::http
