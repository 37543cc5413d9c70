/*
 * Keeps a service's access token in a file, finding the default place for it, creating it once and
 * reading it back under strict checks. LoadOrMakeToken creates the file only when nothing is at
 * the path, then reads it the same way ReadToken does, so a fresh token passes the same checks as
 * an old one. Errors travel as text in `error`, built from errno right after the call that failed.
 */
#include "tools/http/token_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/http/access_token.h"

namespace orvane::tools::live {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Reads errno, so it has to run before another call can overwrite it.
std::string Reason() {
    return std::strerror(errno);
}

// The folders above `path`, made where missing with mode 0700 (existing ones kept as they
// are: the file's own mode is what guards the token).
bool MakeFolders(const std::string& path, std::string* error) {
    // The search starts at 1 to skip the root slash, and the last name is left out: "/a/b/token"
    // makes "/a", then "/a/b".
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot make the folder " + folder + " for the token: " + Reason();
            return false;
        }
    }
    return true;
}

// Writes a new token under a name of its own, then links it to `path` only if nothing is
// there yet: two services started at once on one file end up with the same token, and a
// reader never sees a file half written.
bool MakeTokenFile(const std::string& path, std::string* error) {
    if (!MakeFolders(path, error)) return false;
    // mkstemp replaces the X's in place. The name lies beside `path` because a hard link cannot
    // cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // mode 0600
    if (fd < 0) {
        *error = "cannot make the token file " + path + ": " + Reason();
        return false;
    }
    const std::string text = GenerateToken() + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Flushed before the link, so that the final name does not appear ahead of the contents on
    // disk.
    const bool synced = written && ::fsync(fd) == 0;
    ::close(fd);
    // link, unlike rename, does not replace an existing file. EEXIST counts as success: another
    // process was first, and its token is the one read afterwards.
    const bool linked = synced && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    // Taken before unlink, which may change errno.
    const std::string why = Reason();
    ::unlink(temporary.c_str());
    if (!linked) {
        *error = "cannot make the token file " + path + ": " + why;
        return false;
    }
    return true;
}

bool ReadTokenFile(const std::string& path, std::string* token, std::string* error) {
    // O_NOFOLLOW makes the open fail when `path` itself is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read the token file " + path + ": " + Reason();
        return false;
    }
    struct stat info {};
    std::string problem;
    // The checks look at the open descriptor, not the path, so they hold for the very file that is
    // read below.
    if (::fstat(fd, &info) != 0) {
        problem = Reason();
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a plain file";
    } else if (info.st_uid != ::geteuid()) {
        problem = "it belongs to another user";
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        problem = "others may read or change it (chmod 600 it)";
    }
    char text[256];
    ssize_t got = 0;
    if (problem.empty()) {
        got = ::read(fd, text, sizeof text);
        if (got < 0) problem = Reason();
    }
    ::close(fd);
    if (problem.empty()) {
        std::string read(text, static_cast<size_t>(got));
        // Drops the line end that MakeTokenFile writes, or one left by an editor, before the token
        // is judged.
        while (!read.empty() && (read.back() == '\n' || read.back() == '\r' || read.back() == ' '))
            read.pop_back();
        problem = TokenProblem(read);
        if (problem.empty()) *token = read;
    }
    if (!problem.empty()) *error = "the token file " + path + ": " + problem;
    return problem.empty();
}

}  // namespace

std::string DefaultTokenFile() {
    const std::string state = Variable("STATE_DIRECTORY");
    // The variable may list several folders separated by colons; "/x/a:/x/b" gives "/x/a/token".
    if (!state.empty()) return state.substr(0, state.find(':')) + "/token";
    const std::string xdg = Variable("XDG_STATE_HOME");
    // A relative value is passed over and the next variable is tried.
    if (!xdg.empty() && xdg[0] == '/') return xdg + "/orvane-log/token";
    const std::string home = Variable("HOME");
    if (!home.empty() && home[0] == '/') return home + "/.local/state/orvane-log/token";
    return "";
}

bool LoadOrMakeToken(const std::string& path, std::string* token, std::string* error) {
    struct stat info {};
    // lstat also sees a dangling symbolic link as present, so no token is made behind it and the
    // read then refuses it.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            *error = "cannot read the token file " + path + ": " + Reason();
            return false;
        }
        if (!MakeTokenFile(path, error)) return false;
    }
    return ReadTokenFile(path, token, error);
}

bool ReadToken(const std::string& path, std::string* token, std::string* error) {
    return ReadTokenFile(path, token, error);
}

}  // namespace orvane::tools::live
