#include "Batch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "AtomicFile.h"
#include "CompiledRule.h"
#include "Document.h"
#include "FileMessages.h"
#include "Global.h"
#include "RuleList.h"
#include "SignalCover.h"

namespace {

// A group is made durable once it holds this many files or bytes. Each
// waiting file holds two descriptors (the file and its folder), so the
// count also keeps to the descriptor limit (groupLimit()); the bytes bound
// the disk the temporary files take and the work one flush waits for.
constexpr std::size_t groupFiles = 1024;
constexpr std::size_t groupBytes = std::size_t{64} << 20;
// Full groups waiting for the flushing thread; beyond this the workers wait
// too. With the group being flushed and the one being filled, at most
// groupsHeld groups hold descriptors at once.
constexpr std::size_t groupsQueued = 2;
constexpr std::size_t groupsHeld = groupsQueued + 2;

// One document written to its temporary file, waiting for its group's flush.
struct Waiting {
    std::unique_ptr<AtomicFile> file;
    std::string path;  // the file it replaces, for messages
    bool changed;      // its new text differs from the document's
};

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The CPUs this process may run on.
unsigned coresAvailable() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// How many files a group may hold under the descriptor limit, raised first
// to what the system allows: each waiting file holds two descriptors, and
// every worker a few more while it reads and writes.
std::size_t groupLimit(unsigned threads) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 16;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 2 * groupsHeld * groupFiles + 256 + 8 * threads);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    const rlim_t reserved = 64 + 8 * static_cast<rlim_t>(threads);
    const rlim_t room = limit.rlim_cur > reserved ? (limit.rlim_cur - reserved) / (2 * groupsHeld) : 0;
    return std::clamp<std::size_t>(static_cast<std::size_t>(room), 1, groupFiles);
}

// Whether `text` holds exactly the bytes of the file at `path`, which had
// `info` when it was read; `replaced` says whether any rule matched (if
// none did and the sizes agree, no line feed was dropped either, and the
// text is the file's as read).
bool sameAsFile(const std::string& text, const std::string& path, const struct stat& info, bool replaced) {
    if (static_cast<off_t>(text.size()) != info.st_size) return false;
    if (!replaced) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char block[1 << 16];
    std::size_t at = 0;
    bool same = true;
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            same = false;
            break;
        }
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        if (at + n > text.size() || std::memcmp(block, text.data() + at, n) != 0) {
            same = false;
            break;
        }
        at += n;
    }
    ::close(fd);
    return same && at == text.size();
}

// A name beside `name` that nothing has: `.NAME.XXXXXX`.
std::string freshName(const std::string& dir, const std::string& name) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static std::atomic<unsigned> counter{0};
        const unsigned n = counter.fetch_add(1) ^ static_cast<unsigned>(::getpid());
        for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(n >> (i * 5));
    }
    std::string made = dir + "." + name.substr(0, NAME_MAX - 8) + ".";
    for (unsigned char r : random) made.push_back(alphabet[r % (sizeof alphabet - 1)]);
    return made;
}

// The document's present text kept as `backup`: a second name for its file
// (the new text will be a new file), replacing an older backup at once;
// where no link can be made (another file system, a file system without
// them), a copy. False with errno.
bool keepOldText(const std::string& document, const std::string& backup) {
    if (::linkat(AT_FDCWD, document.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) {
        const std::size_t slash = backup.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : backup.substr(0, slash + 1);
        const std::string name = backup.substr(dir.size());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temporary = freshName(dir, name);
            if (::linkat(AT_FDCWD, document.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST) continue;
                break;
            }
            if (::rename(temporary.c_str(), backup.c_str()) == 0) return true;
            const int error = errno;
            ::unlink(temporary.c_str());
            errno = error;
            return false;
        }
    }
    if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) return false;
    std::string old;
    FileFailure failure;
    if (!Document::load(document, old, Document::LineFeeds::Kept, failure)) {
        errno = failure.error;
        return false;
    }
    AtomicFile copy(backup);
    if (copy.create() && copy.write(old) && copy.commit()) return true;
    errno = copy.error();
    return false;
}

class Run {
public:
    // `utf8`: each document must be UTF-8 (a rule is in the Unicode mode).
    Run(const BatchOptions& options, Console& console, const std::vector<std::unique_ptr<CompiledRule>>& rules,
        bool utf8)
        : options_(options), console_(console), rules_(rules), utf8_(utf8) {}

    // Names every result in the folder; a second document of the same name
    // fails (it would write over the first's result).
    void planOutputs() {
        if (options_.folder.empty()) return;
        outputs_.resize(options_.documents.size());
        problems_.resize(options_.documents.size());
        std::unordered_map<std::string, std::size_t> taken;
        const std::string folder = options_.folder.back() == '/' ? options_.folder : options_.folder + "/";
        for (std::size_t i = 0; i < options_.documents.size(); ++i) {
            const std::string& document = options_.documents[i];
            const std::string name = baseName(document);
            if (name.empty() || name == "." || name == "..") {
                problems_[i] = "Chyba: Dokument " + quotedPath(document) +
                               " nemá jméno souboru, pod kterým by se zapsal do složky " +
                               quotedPath(options_.folder) + ".";
                continue;
            }
            const auto [at, fresh] = taken.emplace(name, i);
            if (!fresh) {
                problems_[i] = "Chyba: Dokument " + quotedPath(document) + " má stejné jméno jako " +
                               quotedPath(options_.documents[at->second]) + "; do složky " +
                               quotedPath(options_.folder) + " by se zapsal přes něj, proto je vynechán.";
                continue;
            }
            outputs_[i] = folder + name;
        }
    }

    int start(unsigned threads) {
        limit_ = groupLimit(threads);
        // The file size limit is a failed write of that document, which is
        // reported, not the end of the run; ignored once for the whole run,
        // each write's own ignoring then changes nothing. Read before the
        // threads start: what they must not race for.
        const FileSizeSignalIgnored quiet;
        AtomicFile::beforeThreads();
        const FileCover::Session cover;

        // The workers never take a covered signal: it comes to this thread,
        // whose handler waits for every worker's held step before removing
        // the waiting files (SignalCover.h).
        sigset_t saved;
        ::pthread_sigmask(SIG_BLOCK, &coveredSignals(), &saved);
        std::vector<std::thread> workers;
        running_ = threads;
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back([this] { work(); });
        // Flushing waits on the disk, not the processor: a thread of its
        // own, so that the workers go on meanwhile.
        std::thread flusher([this] { flushQueued(); });
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        {
            std::unique_lock<std::mutex> lock(runningLock_);
            while (running_ > 0) {
                runningChanged_.wait_for(lock, std::chrono::milliseconds(100));
                lock.unlock();
                console_.tick();
                lock.lock();
            }
        }
        for (std::thread& w : workers) w.join();
        std::vector<Waiting> last;
        last.swap(group_);
        queue(std::move(last));
        {
            const std::lock_guard<std::mutex> lock(queueLock_);
            closing_ = true;
        }
        queueChanged_.notify_all();
        flusher.join();
        console_.finish(changed_.load(), unchanged_.load(), failed_.load());
        return failed_.load() == 0 ? 0 : 1;
    }

private:
    void work() {
        const CoveredSignalsBlocked blocked;  // as start() made them, said to SignalsHeld
        std::string text, scratch;
        // Each rule's automaton states, built on one document, serve this
        // thread's next ones.
        std::vector<RuleMemory> memories(rules_.size());
        // The folder written into last, open for the next document there.
        AtomicFile::Folders folders;
        for (;;) {
            const std::size_t i = next_.fetch_add(1);
            if (i >= options_.documents.size()) break;
            const std::string& document = options_.documents[i];
            try {
                one(i, text, scratch, memories, folders);
            } catch (const std::bad_alloc&) {
                text = std::string();
                scratch = std::string();
                for (RuleMemory& m : memories) m = RuleMemory();
                fail("Chyba: Na dokument " + quotedPath(document) + " nestačí paměť.");
            } catch (...) {
                fail("Chyba: Neočekávaná vnitřní chyba při zpracování dokumentu " + quotedPath(document) + ".");
            }
        }
        const std::lock_guard<std::mutex> lock(runningLock_);
        --running_;
        runningChanged_.notify_all();
    }

    void fail(const std::string& message) {
        console_.message(message);
        failed_.fetch_add(1);
    }

    // A second path to a file already taken (a link, `./a` beside `a`):
    // rewriting it again would run the rules twice on its text.
    bool firstVisit(const struct stat& info) {
        const std::lock_guard<std::mutex> lock(visitedLock_);
        return visited_.emplace(info.st_dev, info.st_ino).second;
    }

    void one(std::size_t i, std::string& text, std::string& scratch, std::vector<RuleMemory>& memories,
             AtomicFile::Folders& folders) {
        const std::string& document = options_.documents[i];
        if (!problems_.empty() && !problems_[i].empty()) {
            fail(problems_[i]);
            return;
        }
        const bool inPlace = options_.folder.empty();
        // Only regular files: a pipe would hold the worker until a writer
        // came, a device could be read for ever.
        struct stat info;
        if (::stat(document.c_str(), &info) != 0) {
            console_.countProcessed(0);
            fail(explainedFailure(FileStep::Open, document, errno));
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            console_.countProcessed(0);
            fail(S_ISDIR(info.st_mode) ? explainedFailure(FileStep::Read, document, EISDIR)
                                       : "Chyba: Dokument " + quotedPath(document) +
                                             " není obyčejný soubor; prepis-davka přepisuje jen obyčejné soubory.");
            return;
        }
        FileFailure failure;
        // The UTF-8 check reads the document as it is, its line feeds kept,
        // so that the place it names is the file's (and a character split
        // by a line feed is broken, joined or not).
        const bool joinHere = options_.join && !utf8_;
        const auto lineFeeds = joinHere ? Document::LineFeeds::Dropped : Document::LineFeeds::Kept;
        std::string& read = options_.join && utf8_ ? scratch : text;
        if (!Document::load(document, read, lineFeeds, failure, &info)) {
            console_.countProcessed(0);
            fail(explainedFailure(failure.step, document, failure.error));
            return;
        }
        console_.countProcessed(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
        if (!S_ISREG(info.st_mode)) {  // replaced meanwhile
            fail("Chyba: Dokument " + quotedPath(document) +
                 " není obyčejný soubor; prepis-davka přepisuje jen obyčejné soubory.");
            return;
        }
        if (utf8_) {
            const std::string problem = invalidUtf8Document(document, read);
            if (!problem.empty()) {
                fail(problem);
                return;
            }
            if (options_.join) {
                text.clear();
                Document::appendJoined(text, read);
            }
        }
        if (inPlace && !firstVisit(info)) {
            unchanged_.fetch_add(1);
            return;
        }
        bool replaced = false;
        for (std::size_t r = 0; r < rules_.size(); ++r) replaced = rules_[r]->apply(text, scratch, nullptr, &memories[r]) || replaced;
        const bool changed = !sameAsFile(text, document, info, replaced);
        if (inPlace && !changed) {
            unchanged_.fetch_add(1);
            return;
        }

        const std::string& target = inPlace ? document : outputs_[i];
        auto file = std::make_unique<AtomicFile>(target, &folders);
        if (!(file->create() && file->write(text) && file->finish(AtomicFile::Flush::ByCaller))) {
            reportWrite(*file, target);
            return;
        }
        if (inPlace && !options_.backupSuffix.empty()) {
            const std::string backup = document + options_.backupSuffix;
            if (!keepOldText(document, backup)) {
                fail("Chyba: Zálohu " + quotedPath(backup) + " nelze vytvořit: " + czechReason(errno, FileStep::Create) +
                     "; dokument " + quotedPath(document) + " zůstal, jak byl.");
                return;
            }
        }
        if (!file->callerFlushes()) {
            // Written in place, or not a regular file: done by its own commit.
            if (file->commit()) {
                (changed ? changed_ : unchanged_).fetch_add(1);
            } else {
                reportWrite(*file, target);
            }
            return;
        }
        std::vector<Waiting> full;
        {
            const std::lock_guard<std::mutex> lock(groupLock_);
            group_.push_back({std::move(file), target, changed});
            groupBytes_ += text.size();
            if (group_.size() >= limit_ || groupBytes_ >= groupBytes) {
                full.swap(group_);
                groupBytes_ = 0;
            }
        }
        if (!full.empty()) queue(std::move(full));
    }

    // Hands a full group to the flushing thread, waiting while it is
    // behind by groupsQueued.
    void queue(std::vector<Waiting> group) {
        if (group.empty()) return;
        std::unique_lock<std::mutex> lock(queueLock_);
        queueChanged_.wait(lock, [this] { return queued_.size() < groupsQueued; });
        queued_.push_back(std::move(group));
        queueChanged_.notify_all();
    }

    void flushQueued() {
        const CoveredSignalsBlocked blocked;
        for (;;) {
            std::vector<Waiting> group;
            {
                std::unique_lock<std::mutex> lock(queueLock_);
                queueChanged_.wait(lock, [this] { return !queued_.empty() || closing_; });
                if (queued_.empty()) return;
                group = std::move(queued_.front());
                queued_.pop_front();
            }
            queueChanged_.notify_all();
            flush(group);
        }
    }

    void reportWrite(const AtomicFile& file, const std::string& target) {
        const std::string note =
            file.keptCopy().empty() ? std::string() : "; původní text je v souboru " + quotedPath(file.keptCopy());
        fail(explainedFailure(file.failedStep(), target, file.error(), note));
    }

    // Makes every file of the group durable, one syncfs per file system
    // (where that is refused, each file's own fdatasync), and only then
    // puts each in its document's place.
    void flush(std::vector<Waiting>& group) {
        if (group.empty()) return;
        std::map<dev_t, int> errors;  // file system -> errno of its flush, 0 when done
        std::vector<std::optional<dev_t>> devices(group.size());  // each file's, where known
        for (std::size_t i = 0; i < group.size(); ++i) {
            const int fd = group[i].file->descriptor();
            devices[i] = group[i].file->fileSystem();
            struct stat info;
            if (!devices[i] && ::fstat(fd, &info) == 0) devices[i] = info.st_dev;
            if (!devices[i] || errors.count(*devices[i]) != 0) continue;
            errors[*devices[i]] = ::syncfs(fd) == 0 ? 0 : errno;
        }
        for (std::size_t i = 0; i < group.size(); ++i) {
            Waiting& w = group[i];
            const int fd = w.file->descriptor();
            const auto done = devices[i] ? errors.find(*devices[i]) : errors.end();
            int error = done == errors.end() ? -1 : done->second;
            if (error == -1 || error == ENOSYS || error == EINVAL) error = ::fdatasync(fd) == 0 ? 0 : errno;
            if (error != 0) {
                fail(explainedFailure(FileStep::Flush, w.path, error));
                w.file.reset();
                continue;
            }
            if (w.file->commit()) {
                (w.changed ? changed_ : unchanged_).fetch_add(1);
            } else {
                reportWrite(*w.file, w.path);
            }
            w.file.reset();
        }
        group.clear();
    }

    const BatchOptions& options_;
    Console& console_;
    const std::vector<std::unique_ptr<CompiledRule>>& rules_;
    const bool utf8_;
    std::vector<std::string> outputs_;   // --do: each document's result, by index
    std::vector<std::string> problems_;  // --do: a document's message, when it cannot have one
    std::size_t limit_ = 1;

    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> changed_{0};
    std::atomic<std::size_t> unchanged_{0};
    std::atomic<std::size_t> failed_{0};

    std::mutex runningLock_;
    std::condition_variable runningChanged_;
    unsigned running_ = 0;

    std::mutex groupLock_;
    std::vector<Waiting> group_;
    std::size_t groupBytes_ = 0;

    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<std::vector<Waiting>> queued_;
    bool closing_ = false;

    std::mutex visitedLock_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

int Batch::run(const BatchOptions& options, Console& console) {
    // Every rule read and compiled before any document is opened.
    std::vector<std::unique_ptr<CompiledRule>> rules;
    bool utf8 = false;
    const std::string* inHand = nullptr;
    try {
        std::vector<ListedRule> listed;
        if (!readRuleFiles(options.rules, options.modes, "prepis-davka", listed, inHand)) return 1;
        if (!replacementsAreUtf8(listed)) return 1;
        utf8 = anyUnicode(listed);
        for (const ListedRule& r : listed) {
            inHand = r.replacementsPath;
            std::string reason;
            // A rule's mode (Rule::unicode) reaches the compiler with it.
            std::unique_ptr<CompiledRule> compiled = CompiledRule::tryCompile(r.rule, reason);
            if (!compiled) {
                CompiledRule::reportInvalid(r.rule, *r.replacementsPath, reason);
                return 1;
            }
            rules.push_back(std::move(compiled));
        }
    } catch (const std::bad_alloc&) {
        Global::err(1) << "Nedostatek paměti při zpracování souboru " << (inHand ? *inHand : std::string("-"))
                       << std::endl;
        return 1;
    }

    if (!options.folder.empty()) {
        struct stat info;
        const int error = ::stat(options.folder.c_str(), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
        if (error != 0) {
            console.message("Chyba: Do složky " + quotedPath(options.folder) +
                            " nelze zapisovat: " + (error == ENOENT ? std::string("neexistuje")
                                                    : error == ENOTDIR ? std::string("není to složka")
                                                                       : czechReason(error, FileStep::Create)) +
                            ".");
            return 1;
        }
    }

    Run run(options, console, rules, utf8);
    run.planOutputs();
    console.setTotal(options.documents.size());
    unsigned threads = options.threads != 0 ? options.threads : coresAvailable();
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, options.documents.size())));
    return run.start(threads);
}
