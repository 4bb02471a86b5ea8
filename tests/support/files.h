// Test helpers: a temporary directory that cleans up after itself, reading
// and writing whole files as bytes, and running the built program.
#ifndef PREPIS_TEST_FILES_H
#define PREPIS_TEST_FILES_H

#include <map>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so a run under an address-space limit cannot even start there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool addressSanitizer = true;
#else
inline constexpr bool addressSanitizer = false;
#endif
#else
inline constexpr bool addressSanitizer = false;
#endif

// Removed with everything in it, even directories the test made read-only.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes `bytes` to file(name) and returns that path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

bool exists(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Everything under `dir`, by path relative to it: a file's permission bits
// and bytes, a link's text, a directory's bits. Two equal snapshots mean
// nothing was made, removed, renamed or changed there.
std::map<std::string, std::string> snapshot(const std::string& dir);

struct RunResult {
    int status = -1;      // exit status, or -1 when killed by a signal
    int signal = 0;       // the signal that ended it, if any
    std::string out;      // standard output
    std::string err;      // standard error
};

struct RunLimits {
    long long addressSpace = 0;  // bytes; 0 = unlimited
    long long stack = 0;         // bytes; 0 = as inherited
    long long fileSize = 0;      // bytes; 0 = as inherited
    int timeoutSeconds = 120;
    // SIGXFSZ ignored, as some callers have it; otherwise at its default,
    // which ends a process that writes past the file size limit.
    bool fileSizeSignalIgnored = false;
    // As root, run as nobody, whom permissions bind; anyone else runs as
    // themselves.
    bool unprivileged = false;
};

// Runs `program` with `args` (argv[1..]), standard input from /dev/null.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunLimits& limits = {});
// The same with `input` on standard input.
RunResult runWithInput(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input, const RunLimits& limits = {});

// What this process writes to descriptor `fd` (standard output or error)
// while the object lives goes to a file of its own; text() reads it so far.
class CapturedDescriptor {
public:
    explicit CapturedDescriptor(int fd);
    ~CapturedDescriptor();
    CapturedDescriptor(const CapturedDescriptor&) = delete;
    CapturedDescriptor& operator=(const CapturedDescriptor&) = delete;
    std::string text() const;

private:
    int fd_;
    int saved_;
    int file_;
};

// The built programs.
std::string prepisBinary();
std::string radkyBinary();
std::string kontrolaBinary();
std::string davkaBinary();

// Starts `program DOC DOC RULES` (the document rewritten in place) with
// nothing but TMPDIR=`tmpdir` in its environment, its standard streams on
// /dev/null, no core file, and as the unprivileged user where the test runs
// as root; returns its pid (the child exits 124 where it cannot drop root).
// What `work` returns, computed in a child process that is killed after
// `timeoutMs` (a matcher that may take exponential time, or overflow its
// stack); nothing where it took too long or did not end with status 0
// (an exception escaping `work` ends it with status 3).
std::optional<std::string> outputOfChild(const std::function<std::string()>& work, int timeoutMs);

pid_t startInPlace(const std::string& program, const std::string& doc, const std::string& rules,
                   const std::string& tmpdir);

}  // namespace testing_support

#endif
