// Disk faults for the program tests, preloaded into the real program (LD_PRELOAD). Only files
// under BRIMVEX_FAULT_DIR see them:
//   BRIMVEX_FAULT_FULL=<flag file>   while the flag file exists, every write fails with ENOSPC
//                                    (removing the flag is freeing space);
//   BRIMVEX_FAULT_KILL_SYNC=<n>      the process dies by SIGKILL right after the n-th sync of the
//                                    write-ahead log, so the commit is on disk and nothing after it;
//   BRIMVEX_FAULT_KILL_WRITE=<n>     the n-th write to the write-ahead log goes half out, then the
//                                    process dies by SIGKILL (a commit torn on disk).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long counter(const char* name) {
  const char* v = getenv(name);
  return v ? atol(v) : 0;
}

// 1 when the descriptor is a file under the fault folder; *wal is set for the write-ahead log.
static int faulty(int fd, int* wal) {
  const char* dir = getenv("BRIMVEX_FAULT_DIR");
  if (!dir || !*dir) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  int saved = errno;
  ssize_t n = readlink(link, path, sizeof path - 1);
  errno = saved;
  if (n <= 0) return 0;
  path[n] = 0;
  size_t len = strlen(dir);
  if (strncmp(path, dir, len) != 0 || path[len] != '/') return 0;
  if (wal) *wal = n > 4 && strcmp(path + n - 4, "-wal") == 0;
  return 1;
}

static int full(void) {
  const char* flag = getenv("BRIMVEX_FAULT_FULL");
  struct stat st;
  int saved = errno;
  int on = flag && *flag && stat(flag, &st) == 0;
  errno = saved;
  return on;
}

static long walWrites, walSyncs;

// Decides the fate of a write of n bytes: 0 goes on; -1 fails it with ENOSPC; otherwise the bytes
// to write before dying.
static long writeFault(int fd, size_t n) {
  int wal = 0;
  if (!faulty(fd, &wal)) return 0;
  if (full()) return -1;
  if (wal) {
    long at = counter("BRIMVEX_FAULT_KILL_WRITE");
    if (at > 0 && __atomic_add_fetch(&walWrites, 1, __ATOMIC_SEQ_CST) == at) return n > 1 ? (long)(n / 2) : 1;
  }
  return 0;
}

static void die(void) {
  raise(SIGKILL);
  _exit(137);
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buf, size_t n) {
  long f = writeFault(fd, n);
  if (f < 0) return errno = ENOSPC, -1;
  if (f > 0) {
    REAL(write)(fd, buf, (size_t)f);
    die();
  }
  return REAL(write)(fd, buf, n);
}

#define PWRITE(name, off_type)                                       \
  ssize_t name(int fd, const void* buf, size_t n, off_type off) {    \
    long f = writeFault(fd, n);                                      \
    if (f < 0) return errno = ENOSPC, -1;                            \
    if (f > 0) {                                                     \
      REAL(name)(fd, buf, (size_t)f, off);                           \
      die();                                                         \
    }                                                                \
    return REAL(name)(fd, buf, n, off);                              \
  }
PWRITE(pwrite, off_t)
PWRITE(pwrite64, off64_t)

ssize_t writev(int fd, const struct iovec* iov, int count) {
  if (faulty(fd, NULL) && full()) return errno = ENOSPC, -1;
  return REAL(writev)(fd, iov, count);
}

// Growing a file takes room; shrinking it does not.
#define FTRUNCATE(name, off_type)                                                    \
  int name(int fd, off_type len) {                                                   \
    struct stat st;                                                                  \
    if (faulty(fd, NULL) && full() && fstat(fd, &st) == 0 && len > st.st_size) {     \
      errno = ENOSPC;                                                                \
      return -1;                                                                     \
    }                                                                                \
    return REAL(name)(fd, len);                                                      \
  }
FTRUNCATE(ftruncate, off_t)
FTRUNCATE(ftruncate64, off64_t)

static int syncFault(int fd, int rc) {
  int wal = 0;
  if (rc == 0 && faulty(fd, &wal) && wal) {
    long at = counter("BRIMVEX_FAULT_KILL_SYNC");
    if (at > 0 && __atomic_add_fetch(&walSyncs, 1, __ATOMIC_SEQ_CST) == at) die();
  }
  return rc;
}

int fsync(int fd) { return syncFault(fd, REAL(fsync)(fd)); }
int fdatasync(int fd) { return syncFault(fd, REAL(fdatasync)(fd)); }
