#pragma once

#include <filesystem>
#include <string>

// The client's persistent data folder when --data does not name one: the
// per-user data folder, one per update server,
//   $XDG_DATA_HOME/qzclient/<host>_<port>/   (else ~/.local/share/qzclient/...)
// where the port is the address's own or its scheme's (443, 80). A file
// address uses "localhost_0"; no address at all uses "default".
class DataFolder {
 public:
  static std::filesystem::path Default(const std::string& updateServer);
  // "<host>_<port>" of an update server address.
  static std::string NameFor(const std::string& updateServer);
};
