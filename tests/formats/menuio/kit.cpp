/*
 * Replaces the global operator new and delete for the whole test program, so that a test can learn
 * the largest single request made between StartProbe and StopProbe. Two helpers work on zip bytes:
 * one reads an entry back through libzip, the other patches the size that the headers declare. The
 * probe's state is one pair of atomics shared by all threads, so two probes must not overlap.
 */
#include "kit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <zip.h>

namespace {

std::atomic<bool> probing{false};
std::atomic<size_t> largest{0};

}  // namespace

void* operator new(size_t n) {
  if (probing.load(std::memory_order_relaxed)) {
    size_t cur = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads cur, so the loop ends once n is stored or a larger request is
    // already on record.
    while (n > cur && !largest.compare_exchange_weak(cur, n)) {
    }
  }
  // malloc(0) may return null, which would look like exhausted memory.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace brimvex::menuio::kit {

void StartProbe() {
  largest = 0;
  probing = true;
}

size_t StopProbe() {
  probing = false;
  return largest;
}

std::string Unzip(const std::string& bytes, const std::string& name) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!z) throw std::runtime_error("unzip: open");
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), 0, &st) != 0) {
    zip_discard(z);
    throw std::runtime_error("unzip: no " + name);
  }
  std::string out(size_t(st.size), '\0');
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  zip_fread(f, out.data(), out.size());
  zip_fclose(f);
  zip_discard(z);
  return out;
}

void SetDeclaredSize(std::string& zip, const std::string& name, uint32_t size) {
  auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + size_t(i)] = char((size >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](size_t at) { return size_t(uint8_t(zip[at])) | size_t(uint8_t(zip[at + 1])) << 8; };
  // The size is declared twice, in the local header at offset 22 and in the central record at
  // offset 24. Both are patched so that they agree.
  for (size_t i = 0; i + 46 < zip.size(); ++i) {
    if (zip.compare(i, 4, "PK\x03\x04") == 0 && zip.compare(i + 30, name.size(), name) == 0 && u16(i + 26) == name.size())
      put(i + 22);
    if (zip.compare(i, 4, "PK\x01\x02") == 0 && zip.compare(i + 46, name.size(), name) == 0 && u16(i + 28) == name.size())
      put(i + 24);
  }
}

}  // namespace brimvex::menuio::kit
