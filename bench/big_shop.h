#pragma once
// A shop of about 1 GB (two years of the demo café's bills, lines, payments, shifts and audit rows)
// kept in a cache folder, and the time the real program takes from its spawn to its first answer.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "bench_support.h"
#include "features/setup/demo.h"
#include "history.h"

extern char** environ;

namespace brimvex::bench {

// Bump when the rows the builder writes change; an old cache is then built again.
constexpr int kBigShopFormat = 1;
constexpr int64_t kBigShopBytes = int64_t(1) << 30;

// The data folder of the big shop, built when the cache has none (several minutes, once).
inline std::filesystem::path BigShop() {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / "brimvex-bench-cache";
  fs::path dir = root / ("shop-1gb-v" + std::to_string(kBigShopFormat));
  if (fs::exists(dir / "brimvex.db")) return dir;
  fs::path building = root / ("building-v" + std::to_string(kBigShopFormat));
  fs::remove_all(building);
  fs::create_directories(building);
  std::string path = (building / "brimvex.db").string();
  std::fprintf(stderr, "bench: building the 1 GB shop in %s (once; it is kept for later runs)\n", dir.c_str());
  {
    auto store = db::Store::Open(path);
    setup::SeedDemo(*store);
  }
  sqlite3* db = SqliteOpen(path);
  try {
    SqliteExec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; PRAGMA foreign_keys=OFF;");
    HistoryWriter history(db);
    base::Time today = *base::ParseShopDate(base::ShopDate(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())));
    // Two years up to yesterday; the bills of a day are set after each day so the file ends near 1 GB.
    constexpr int kDays = 730;
    int perDay = 400;
    int64_t bills = 0;
    for (int back = kDays; back >= 1; --back) {
      SqliteExec(db, "BEGIN");
      history.day(today - std::chrono::days(back), perDay, 2);
      SqliteExec(db, "COMMIT");
      bills += perDay;
      auto size = int64_t(std::filesystem::file_size(path));
      if (back > 1) perDay = int(std::clamp<int64_t>((kBigShopBytes - size) / (back - 1) / (size / bills + 1), 50, 9000));
    }
    SqliteExec(db, "PRAGMA journal_mode=WAL;");
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
  fs::rename(building, dir);
  return dir;
}

// A port nobody listens on now (the kernel's pick, released again).
inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Drops the database files' pages from the page cache (no root needed: clean pages of one file).
inline void DropFromPageCache(const std::filesystem::path& dir) {
  for (const char* name : {"brimvex.db", "brimvex.db-wal", "brimvex.db-shm"}) {
    int fd = open((dir / name).c_str(), O_RDONLY);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

// Seconds from spawning the program on the data folder until GET /api/health answers 200; the
// program is stopped again (SIGTERM) before this returns. Nullopt when it did not answer in 120 s.
inline std::optional<double> TimeStart(const std::string& program, const std::filesystem::path& dir) {
  int port = FreePort();
  std::string portText = std::to_string(port), data = dir.string(), log = (dir / "bench-start.log").string();
  std::vector<std::string> args = {program, "-data", data, "-port", portText, "-bind", "127.0.0.1", "-update-url", "off"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  setenv("BRIMVEX_INTERNET_CHECK_URL", "", 1);
  auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    std::fprintf(stderr, "bench: cannot start %s (error %d)\n", program.c_str(), rc);
    return std::nullopt;
  }
  std::optional<double> took;
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(120)) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "bench: %s exited before answering; see %s\n", program.c_str(), log.c_str());
      return std::nullopt;
    }
    Client c(port);
    std::string body;
    if (c.ok() && c.call("GET", "/api/health", "", "", body) == 200) {
      took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return took;
}

}  // namespace brimvex::bench
