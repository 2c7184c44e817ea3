/*
 * Finds, prunes and compresses the timestamped backups of a rotated log. A pass opens the log's
 * folder and takes an exclusive flock on it, so passes in different processes run one at a time.
 * It lists backups and leftover temporaries through that descriptor, then plans removals by count
 * and age, and compression. CleanUpWorker runs passes on a detached thread that shares a Queue
 * with it through a shared_ptr, so the thread can outlive the worker. A process-wide list of
 * started queues lets WaitForAll wait for every worker.
 */
#include "common/runtime/logger/log_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "common/runtime/logger/file_ops.h"
#include "common/runtime/logger/gzip_file.h"
#include "common/runtime/util/unique_fd.h"

namespace logger {

namespace {

constexpr std::string_view kGz = ".gz";

// Accepts stem, '-', a timestamp ParseBackupTimestamp accepts, then suffix; since head is stem
// size plus one, the size check keeps the index at stem size in range.
std::optional<Backup> parseWithSuffix(std::string_view entry, const LogFileName& file, std::string_view suffix,
                                      bool compressed) {
  std::size_t head = file.stem.size() + 1;
  if (entry.size() < head + suffix.size()) return std::nullopt;
  if (!entry.starts_with(file.stem) || entry[file.stem.size()] != '-' || !entry.ends_with(suffix)) {
    return std::nullopt;
  }
  auto time = ParseBackupTimestamp(entry.substr(head, entry.size() - head - suffix.size()));
  if (!time) return std::nullopt;
  return Backup{std::string(entry), *time, compressed};
}

bool isDirectory(int dirFd, const dirent& entry) {
  // On file systems that report DT_UNKNOWN, fstatat decides without following links, so a link to
  // a folder is not treated as a folder.
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat st;
  return ::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// A temporary .gz left behind by a pass that the end of its process cut short.
bool isStaleTemp(std::string_view entry, const LogFileName& file) {
  if (!entry.ends_with(kGzipTempSuffix)) return false;
  // Only a temporary whose remaining name is a compressed backup counts, matching the dst + .tmp
  // name GzipFile writes.
  auto backup = ParseBackupName(entry.substr(0, entry.size() - kGzipTempSuffix.size()), file);
  return backup && backup->compressed;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::optional<Backup> ParseBackupName(std::string_view entry, const LogFileName& file) {
  std::string compressedSuffix = file.ext + std::string(kGz);
  if (auto backup = parseWithSuffix(entry, file, compressedSuffix, true)) return backup;
  return parseWithSuffix(entry, file, file.ext, false);
}

CleanUpPlan PlanCleanUp(std::vector<Backup> backups, const CleanUpPolicy& policy, Clock::time_point now) {
  // Newest first, with ties broken by name descending, so the plan does not depend on listing
  // order.
  std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
    return a.time != b.time ? a.time > b.time : a.name > b.name;
  });
  CleanUpPlan plan;
  if (policy.maxBackups > 0 && static_cast<std::size_t>(policy.maxBackups) < backups.size()) {
    // Names are counted with .gz stripped, so a plain and a compressed copy count once; e.g.
    // maxBackups 2 over T3, T2.gz, T2, T1 keeps three and removes T1.
    std::set<std::string_view> counted;
    std::vector<Backup> kept;
    for (auto& backup : backups) {
      std::string_view name = backup.name;
      if (backup.compressed) name.remove_suffix(kGz.size());
      counted.insert(name);
      if (counted.size() > static_cast<std::size_t>(policy.maxBackups)) {
        plan.remove.push_back(backup.name);
      } else {
        kept.push_back(backup);
      }
    }
    backups = std::move(kept);
  }
  if (policy.maxAgeDays > 0) {
    // Age is measured in whole 24-hour days from now; a backup exactly at the cutoff stays.
    auto cutoff = now - std::chrono::hours(24) * policy.maxAgeDays;
    std::erase_if(backups, [&](const Backup& backup) {
      if (backup.time >= cutoff) return false;
      plan.remove.push_back(backup.name);
      return true;
    });
  }
  if (policy.compress) {
    for (const auto& backup : backups) {
      if (!backup.compressed) plan.compress.push_back(backup.name);
    }
  }
  return plan;
}

namespace {

struct Listing {
  std::vector<Backup> backups;
  std::vector<std::string> staleTemps;
};

// Lists the backups of `file` through `dirFd` itself (a duplicate of it, which
// closedir may close), so the entries are those of the folder the caller
// opened and locked even if its path has been replaced since.
std::optional<Listing> listBackups(int dirFd, const LogFileName& file) {
  int listFd = ::dup(dirFd);
  if (listFd < 0) return std::nullopt;
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listFd));
  if (!dir) {
    ::close(listFd);
    return std::nullopt;
  }
  Listing listing;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || isDirectory(dirFd, *entry)) continue;
    if (isStaleTemp(name, file)) {
      listing.staleTemps.emplace_back(name);
    } else if (auto backup = ParseBackupName(name, file)) {
      listing.backups.push_back(std::move(*backup));
    }
  }
  return listing;
}

bool hasWork(const CleanUpPolicy& policy) {
  return policy.maxBackups > 0 || policy.maxAgeDays > 0 || policy.compress;
}

}  // namespace

void RunCleanUpPass(const CleanUpPolicy& policy, Clock::time_point now) {
  if (!hasWork(policy)) return;
  LogFileName file = SplitLogFileName(policy.activePath);
  util::UniqueFd dirFd(::open(file.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd.valid()) return;
  // The lock waits for any other pass on this folder, in this process or another; if the file
  // system refuses locks, the pass runs anyway.
  FileLock turn(dirFd.get(), LOCK_EX);

  auto listing = listBackups(dirFd.get(), file);
  if (!listing) return;
  // Under the lock no other pass is compressing: a temporary is a leftover.
  for (const auto& name : listing->staleTemps) ::unlinkat(dirFd.get(), name.c_str(), 0);

  CleanUpPlan plan = PlanCleanUp(std::move(listing->backups), policy, now);
  for (const auto& name : plan.remove) ::unlinkat(dirFd.get(), name.c_str(), 0);
  for (const auto& name : plan.compress) {
    // GzipFile takes paths, so the folder prefix is joined to the entry name; the plain backup is
    // removed only after its .gz has been renamed into place.
    std::string source = file.prefix + name;
    if (GzipFile(source, source + std::string(kGz))) ::unlinkat(dirFd.get(), name.c_str(), 0);
  }
}

// Lists and plans like a pass, but without the lock and without changing anything, so its answer
// may be stale by the time a pass runs.
bool CleanUpDue(const CleanUpPolicy& policy, Clock::time_point now) {
  if (!hasWork(policy)) return false;
  LogFileName file = SplitLogFileName(policy.activePath);
  util::UniqueFd dirFd(::open(file.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd.valid()) return false;
  auto listing = listBackups(dirFd.get(), file);
  if (!listing) return false;
  if (!listing->staleTemps.empty()) return true;
  CleanUpPlan plan = PlanCleanUp(std::move(listing->backups), policy, now);
  return !plan.remove.empty() || !plan.compress.empty();
}

struct CleanUpWorker::Queue {
  Queue(CleanUpPolicy p, std::function<Clock::time_point()> c) : policy(std::move(p)), clock(std::move(c)) {}

  const CleanUpPolicy policy;
  const std::function<Clock::time_point()> clock;
  std::mutex mu;
  std::condition_variable changed;
  bool started = false;
  bool pending = false;
  bool running = false;
  bool stopping = false;

  static void Loop(const std::shared_ptr<Queue>& q) {
    std::unique_lock lock(q->mu);
    for (;;) {
      // Wakes for a request or for stop; a request still pending at stop is served first, because
      // the loop returns only when nothing is pending.
      q->changed.wait(lock, [&] { return q->pending || q->stopping; });
      if (!q->pending) return;
      q->pending = false;
      q->running = true;
      // The pass runs without mu, so Post and PostIfDue never block behind file work; a Post
      // during the pass sets pending again and causes one more pass.
      lock.unlock();
      try {
        RunCleanUpPass(q->policy, q->clock ? q->clock() : Clock::now());
      } catch (...) {
        // Out of memory in a pass: the next pass tries again.
      }
      lock.lock();
      q->running = false;
      q->changed.notify_all();
    }
  }
};

namespace {

// Every worker whose thread has started, for WaitForAll.
struct StartedWorkers {
  std::mutex mu;
  std::vector<std::weak_ptr<CleanUpWorker::Queue>> queues;
};

StartedWorkers& startedWorkers() {
  static auto* workers = new StartedWorkers;  // never destroyed: threads may outlive exit
  return *workers;
}

}  // namespace

CleanUpWorker::CleanUpWorker(CleanUpPolicy policy, std::function<Clock::time_point()> clock)
    : queue_(std::make_shared<Queue>(std::move(policy), std::move(clock))) {}

CleanUpWorker::~CleanUpWorker() {
  // Sets stopping only; the detached thread finishes any pending pass, then exits and drops its
  // share of the Queue.
  std::lock_guard lock(queue_->mu);
  queue_->stopping = true;
  queue_->changed.notify_all();
}

void CleanUpWorker::Post() {
  std::lock_guard lock(queue_->mu);
  if (!queue_->started) {
    try {
      // The thread holds its own shared_ptr to the Queue, so the Queue lives until the loop
      // returns.
      std::thread(Queue::Loop, queue_).detach();
    } catch (const std::system_error&) {
      return;  // no thread, no clean-up: logging goes on
    }
    queue_->started = true;
    StartedWorkers& workers = startedWorkers();
    std::lock_guard registered(workers.mu);
    std::erase_if(workers.queues, [](const auto& q) { return q.expired(); });
    workers.queues.push_back(queue_);
  }
  if (queue_->pending) return;
  queue_->pending = true;
  queue_->changed.notify_all();
}

void CleanUpWorker::PostIfDue() {
  {
    std::lock_guard lock(queue_->mu);
    // The check skips the folder scan when a pass is already queued; mu is released before
    // CleanUpDue, so scanning never holds it.
    if (queue_->pending) return;
  }
  if (CleanUpDue(queue_->policy, queue_->clock ? queue_->clock() : Clock::now())) Post();
}

void CleanUpWorker::WaitIdle() {
  std::unique_lock lock(queue_->mu);
  queue_->changed.wait(lock, [&] { return !queue_->pending && !queue_->running; });
}

bool CleanUpWorker::WaitForAll(std::chrono::steady_clock::duration limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<std::shared_ptr<Queue>> queues;
  {
    StartedWorkers& workers = startedWorkers();
    std::lock_guard lock(workers.mu);
    for (const auto& weak : workers.queues) {
      if (auto q = weak.lock()) queues.push_back(std::move(q));
    }
  }
  bool idle = true;
  for (const auto& q : queues) {
    std::unique_lock lock(q->mu);
    // All waits share one deadline, so the whole call is bounded by limit; queues after a timeout
    // are still checked once.
    idle = q->changed.wait_until(lock, deadline, [&] { return !q->pending && !q->running; }) && idle;
  }
  return idle;
}

}  // namespace logger
