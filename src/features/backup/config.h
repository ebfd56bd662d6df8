#pragma once
// The backup manager's configuration, kept with the record of the last backup in backup.json in
// the data folder.
#include <mutex>
#include <string>
#include <string_view>

namespace brimvex::db {
class Store;
}

namespace brimvex::backup {

// The nightly time used when none is set.
inline constexpr const char* kDefaultTime = "23:30";
// Name of the configuration and state file in the data folder.
inline constexpr const char* kConfigFile = "backup.json";

struct Config {
  std::string time;       // "HH:MM" shop time of the nightly backup
  std::string extra_dir;  // absolute folder that receives a copy of each ordinary backup; "" for none
  bool encrypt = false;
  std::string passphrase;  // plain in memory only; sealed in the file, never shown in an answer
};

// The configuration in backup.json of the folder, without the default time; a missing or
// unreadable file gives an empty configuration. For callers that run without a manager.
Config LoadConfig(const std::string& dataDir);

class Manager {
 public:
  // Dir is the folder of the store's database; loads backup.json.
  explicit Manager(db::Store& store);
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  const std::string& Dir() const { return dir_; }

  // A copy of the current configuration.
  backup::Config Config() const;

  // Validates, keeps and saves a new configuration; throws base::UserError (ErrInvalid) with the
  // Vietnamese message at the first failing check. An empty passphrase keeps the stored one
  // unless clear_passphrase is set. When saving fails the new configuration stays in effect and
  // the file error is thrown.
  backup::Config SetConfig(std::string_view time, std::string_view extra_dir, bool encrypt,
                           std::string_view passphrase, bool clear_passphrase);

 private:
  void load();  // under fmu_
  void save();  // under fmu_; throws the write error

  db::Store* store_;
  std::string dir_;
  mutable std::mutex fmu_;
  backup::Config config_;
  std::string state_;  // the "state" member as read (JSON text), written back unchanged
};

}  // namespace brimvex::backup
