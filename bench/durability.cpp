// What it costs to make a group of new small files durable before they are
// renamed into place, the way prepis-davka commits a group of documents:
//
//   none        no flush at all (the floor: writing and renaming alone)
//   fsync       one fsync per file, in turn (as a process per document does)
//   fdatasync   fdatasync of every file, from T threads at once
//   syncfs      one syncfs for the whole group
//
//   durability [--dir DIR] [--files N] [--size BYTES] [--threads T] [--repeat R]
//
// DIR (default: the current folder) should be on the file system of the
// documents. Each round writes N files of BYTES bytes into a fresh folder
// there, makes them durable one way, and renames each over a file of its
// own (as replacing documents does); the best and the median of R rounds
// are printed per way, as milliseconds for the group and per file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::string dir = ".";
    int files = 1000;
    std::size_t size = 2000;
    int threads = 2;
    int repeat = 5;
};

enum class Way { None, Fsync, Fdatasync, Syncfs };
const char* name(Way w) {
    switch (w) {
        case Way::None: return "none";
        case Way::Fsync: return "fsync";
        case Way::Fdatasync: return "fdatasync";
        case Way::Syncfs: return "syncfs";
    }
    return "?";
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::exit(1);
    }
}

double round(const Options& o, Way way, int index) {
    const std::string folder = o.dir + "/durability-" + std::to_string(::getpid()) + "-" + std::to_string(index);
    check(::mkdir(folder.c_str(), 0700) == 0, "mkdir");
    const std::string text(o.size, 'x');
    // The documents to be replaced, already on disk.
    for (int i = 0; i < o.files; ++i) {
        const std::string doc = folder + "/d" + std::to_string(i);
        const int fd = ::open(doc.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        check(fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()), "write");
        ::close(fd);
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ::syncfs(dirFd);

    const auto t0 = std::chrono::steady_clock::now();
    std::vector<int> fds(static_cast<std::size_t>(o.files));
    for (int i = 0; i < o.files; ++i) {
        const std::string temp = folder + "/.d" + std::to_string(i) + ".new";
        fds[i] = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        check(fds[i] >= 0 && ::write(fds[i], text.data(), text.size()) == static_cast<ssize_t>(text.size()), "write");
        if (way == Way::Fsync) check(::fsync(fds[i]) == 0, "fsync");
    }
    if (way == Way::Fdatasync) {
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < o.threads; ++t) {
            workers.emplace_back([&] {
                for (int i; (i = next.fetch_add(1)) < o.files;) check(::fdatasync(fds[i]) == 0, "fdatasync");
            });
        }
        for (std::thread& w : workers) w.join();
    }
    if (way == Way::Syncfs) check(::syncfs(dirFd) == 0, "syncfs");
    for (int i = 0; i < o.files; ++i) {
        const std::string temp = folder + "/.d" + std::to_string(i) + ".new";
        const std::string doc = folder + "/d" + std::to_string(i);
        check(::rename(temp.c_str(), doc.c_str()) == 0, "rename");
        ::close(fds[i]);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    for (int i = 0; i < o.files; ++i) ::unlink((folder + "/d" + std::to_string(i)).c_str());
    ::close(dirFd);
    ::rmdir(folder.c_str());
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--dir") o.dir = argv[i + 1];
        else if (a == "--files") o.files = std::atoi(argv[i + 1]);
        else if (a == "--size") o.size = static_cast<std::size_t>(std::atoll(argv[i + 1]));
        else if (a == "--threads") o.threads = std::atoi(argv[i + 1]);
        else if (a == "--repeat") o.repeat = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    std::printf("%d files of %zu bytes in %s, %d threads for fdatasync, %d rounds\n\n", o.files, o.size,
                o.dir.c_str(), o.threads, o.repeat);
    std::printf("| way | best (ms) | median (ms) | median per file (us) |\n|---|---|---|---|\n");
    int index = 0;
    for (Way way : {Way::None, Way::Fsync, Way::Fdatasync, Way::Syncfs}) {
        std::vector<double> times;
        for (int r = 0; r < o.repeat; ++r) times.push_back(round(o, way, index++));
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("| %s | %.1f | %.1f | %.1f |\n", name(way), times.front(), median, median * 1000 / o.files);
        std::fflush(stdout);
    }
}
