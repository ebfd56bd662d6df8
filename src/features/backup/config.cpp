/*
 * Reads and writes backup.json and keeps the live configuration in memory behind one mutex.
 * LoadConfig and the Manager both read through readFile; the Manager alone adds the default time
 * and carries the state text along. Writing goes through save, which rebuilds the whole file from
 * memory, so load has to run first or the stored state would be replaced by the default one. The
 * constructor does that load, and SetConfig checks a complete new configuration before it replaces
 * the shared one.
 */
#include "features/backup/config.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "features/backup/seal.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/fold.h"
#include "base/log.h"
#include "db/store.h"

namespace brimvex::backup {
namespace {

using ojson = nlohmann::ordered_json;

std::string configPath(const std::string& dir) { return (std::filesystem::path(dir) / kConfigFile).string(); }

// What backup.json holds, before any defaults.
struct FileData {
  backup::Config config;
  bool legacyPlain = false;  // a clear "passphrase" key was present
  std::string state;         // "" when absent
};

std::string text(const ojson& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// nullopt when the file is missing, unreadable or not a JSON object.
std::optional<FileData> readFile(const std::string& dir) {
  std::string raw;
  std::string path = configPath(dir);
  try {
    raw = base::ReadFile(path);
  } catch (const std::exception& e) {
    // No file yet is the usual first start; any other failure is worth a line.
    if (std::filesystem::exists(path)) base::Log("backup: read {}: {}", path, e.what());
    return std::nullopt;
  }
  // The false argument turns a parse error into a discarded value, which is not an object, so
  // broken JSON leaves at the next line instead of throwing.
  ojson j = ojson::parse(raw, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  FileData d;
  auto cfg = j.find("config");
  if (cfg != j.end() && cfg->is_object()) {
    d.config.time = text(*cfg, "time");
    d.config.extra_dir = text(*cfg, "extra_dir");
    auto enc = cfg->find("encrypt");
    // The type test comes first because get<bool> throws on another type; a quoted "true"
    // therefore reads as false.
    d.config.encrypt = enc != cfg->end() && enc->is_boolean() && enc->get<bool>();
    std::string sealed = text(*cfg, "passphrase_protected");
    std::string plain = text(*cfg, "passphrase");
    // Tests for the key, not its text, so an empty or non-string value also makes load rewrite the
    // file without it.
    d.legacyPlain = cfg->contains("passphrase");
    if (!sealed.empty()) {
      // A value sealed on another machine counts as no passphrase.
      d.config.passphrase = OpenPassphrase(dir, sealed).value_or("");
    } else {
      d.config.passphrase = plain;
    }
  }
  auto st = j.find("state");
  // Kept as text in its original member order, so save can put back members this code knows
  // nothing about.
  if (st != j.end() && st->is_object()) d.state = st->dump(-1, ' ', false, ojson::error_handler_t::replace);
  return d;
}

ojson defaultState() {
  return ojson{{"last_at", "0001-01-01T00:00:00Z"}, {"last_ok", false}, {"last_nightly", "0001-01-01T00:00:00Z"}};
}

// Accepts 00:00 to 23:59 in exactly five characters; the size test stands first because the others
// index up to t[4]. "23:59" gives h = 2 * 10 + 3 = 23 and passes, "24:00" fails on the hour and
// "9:30" on the size.
bool validTime(std::string_view t) {
  auto d = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  if (t.size() != 5 || t[2] != ':' || !d(0) || !d(1) || !d(3) || !d(4)) return false;
  int h = (t[0] - '0') * 10 + (t[1] - '0');
  return h <= 23 && t[3] <= '5';
}

// The folder must name one place whatever the working folder is.
bool absoluteFolder(std::string_view p) { return !p.empty() && p.front() == '/'; }

}  // namespace

// Never rewrites the file: a clear passphrase stays in it until a Manager loads the folder.
Config LoadConfig(const std::string& dataDir) {
  auto d = readFile(dataDir);
  return d ? d->config : backup::Config{};
}

Manager::Manager(db::Store& store) : store_(&store), dir_(store.DataDir()) {
  // load may call save, and neither takes the mutex itself, since a std::mutex must not be locked
  // twice by one thread.
  std::lock_guard lock(fmu_);
  load();
}

void Manager::load() {
  config_ = backup::Config{};
  config_.time = kDefaultTime;
  state_.clear();
  auto d = readFile(dir_);
  if (!d) return;
  config_ = d->config;
  if (config_.time.empty()) config_.time = kDefaultTime;
  state_ = d->state;
  if (d->legacyPlain) {
    // An older file kept the passphrase in the clear: write it again sealed at once.
    try {
      save();
      base::Log("backup: passphrase in {} resealed", kConfigFile);
    } catch (const std::exception& e) {
      // Logged and not thrown, so construction still succeeds and the configuration just read
      // stays in effect in memory.
      base::Log("backup: could not reseal the passphrase: {}", e.what());
    }
  }
}

void Manager::save() {
  ojson cfg{{"time", config_.time}, {"extra_dir", config_.extra_dir}, {"encrypt", config_.encrypt}};
  // Sealing can throw, and does so before the file is touched. With no passphrase the key is left
  // out, which reads back as empty.
  if (!config_.passphrase.empty()) cfg["passphrase_protected"] = SealPassphrase(dir_, config_.passphrase);
  ojson state = defaultState();
  if (!state_.empty()) {
    ojson parsed = ojson::parse(state_, nullptr, false);
    if (parsed.is_object()) state = std::move(parsed);
  }
  ojson file{{"config", std::move(cfg)}, {"state", std::move(state)}};
  // A folder name may hold bytes that are not UTF-8, on which dump throws by default; replace
  // writes a substitute character instead.
  base::WriteFileAtomic(configPath(dir_), file.dump(2, ' ', false, ojson::error_handler_t::replace) + "\n");
}

backup::Config Manager::Config() const {
  std::lock_guard lock(fmu_);
  return config_;
}

backup::Config Manager::SetConfig(std::string_view time, std::string_view extra_dir, bool encrypt,
                                  std::string_view passphrase, bool clear_passphrase) {
  std::lock_guard lock(fmu_);
  backup::Config next;
  next.time = std::string(base::TrimSpace(time));
  if (!validTime(next.time)) throw base::UserError(base::ErrInvalid, "giờ sao lưu phải dạng HH:MM");
  next.extra_dir = std::string(base::TrimSpace(extra_dir));
  if (!next.extra_dir.empty() && !absoluteFolder(next.extra_dir))
    throw base::UserError(base::ErrInvalid, "thư mục sao lưu thêm phải là đường dẫn đầy đủ (VD: E:\\SaoLuu)");
  if (!passphrase.empty()) {
    // Counts characters, not bytes, and measures only a newly given passphrase; a kept one is not
    // checked again.
    if (base::RuneCount(passphrase) < 8) throw base::UserError(base::ErrInvalid, "mật khẩu mã hoá cần ít nhất 8 ký tự");
    next.passphrase = std::string(passphrase);
  } else if (!clear_passphrase) {
    // clear_passphrase matters only when no new passphrase was given; together with encrypt it
    // ends in the error below.
    next.passphrase = config_.passphrase;
  }
  next.encrypt = encrypt;
  if (next.encrypt && next.passphrase.empty())
    throw base::UserError(base::ErrInvalid, "nhập mật khẩu để mã hoá bản sao lưu");
  // Assigned after the last check, so a refused change leaves the old configuration alone, and
  // before save, which writes from config_.
  config_ = next;
  save();
  return next;
}

}  // namespace brimvex::backup
