/*
 * Works out where the client keeps its data when no folder was named: a base folder from the
 * environment, joined with a name cut out of the update server's address. NameFor only handles
 * text, and Default only joins paths, so neither creates anything on disk; the caller has to make
 * the folder.
 */
#include "DataFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "engine/TextTools.h"

namespace {

// $XDG_DATA_HOME when it is an absolute path (the XDG base directory rule),
// else $HOME/.local/share.
std::filesystem::path UserDataHome() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    throw std::runtime_error("no data folder: neither XDG_DATA_HOME nor HOME is set; give --data DIR");
  }
  return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace

std::string DataFolder::NameFor(const std::string& updateServer) {
  if (updateServer.empty()) return "default";
  const auto schemeEnd = updateServer.find("://");
  const std::string scheme = engine::TextTools::LowerAscii(updateServer.substr(0, schemeEnd));
  if (schemeEnd == std::string::npos || scheme == "file") return "localhost_0";
  std::string authority = updateServer.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Drops login data before the host: "user@host:81" becomes "host:81".
  authority = authority.substr(authority.find('@') == std::string::npos ? 0 : authority.find('@') + 1);
  std::string host = authority, port = scheme == "https" ? "443" : "80";
  // The port follows the last colon, unless that colon is inside an IPv6 literal.
  if (auto colon = authority.rfind(':'); colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    // "[::1]:8080" splits into "[::1]" and "8080".
    host = authority.substr(0, colon);
    if (colon + 1 < authority.size()) port = authority.substr(colon + 1);
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return engine::TextTools::LowerAscii(host) + "_" + port;
}

std::filesystem::path DataFolder::Default(const std::string& updateServer) {
  return UserDataHome() / "qzclient" / NameFor(updateServer);
}
