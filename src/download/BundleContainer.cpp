/*
 * Keeps a bundle list as a version and a name-sorted map, and moves it between memory, JSON text
 * and a file. Load reads a file and passes its text to FromJsonText, while Save writes out what
 * ToJsonText builds; BundleInfo converts the single entries both ways. Adding reports trouble to
 * the log, whereas loading, parsing and saving throw.
 */
#include "download/BundleContainer.h"

#include <stdexcept>

#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/WholeFile.h"

namespace qz {

void BundleContainer::AddAssetsInfo(const std::string& key, const BundleInfo& data) {
  try {
    if (!bundles.try_emplace(key, data).second) engine::Debug::LogError("Repeat to add : " + data.path + " : " + key);
  } catch (const std::exception&) {
    engine::Debug::LogError("Add Data Error : " + key);
  }
}

void BundleContainer::Clear() {
  bundles.clear();
  version.clear();
}

// The assignment happens after parsing has succeeded, so a failed Load leaves the current list as
// it was.
void BundleContainer::Load(const std::filesystem::path& filePath) {
  std::error_code error;
  auto text = engine::WholeFile::TryReadText(filePath, engine::WholeFile::kNoLimit, error);
  if (!text) throw std::runtime_error("Cannot read bundle list " + engine::FileError::Describe(error.value(), filePath));
  *this = FromJsonText(*text, filePath.string());
}

void BundleContainer::Save(const std::filesystem::path& directoryPath, const std::string& fileName,
                           bool /*isCrypt*/) const {
  std::filesystem::create_directories(directoryPath);
  const auto path = directoryPath.string() + "/" + fileName + ".dat";
  // Built before the file is written, so a failed conversion, such as a string that is not valid
  // UTF-8, leaves an existing file alone.
  const std::string text = ToJsonText();
  try {
    engine::WholeFile::Write(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& failure) {
    throw std::runtime_error("Cannot write bundle list " + path + ": " + failure.what());
  }
}

std::string BundleContainer::ToJsonText() const {
  nlohmann::ordered_json list;
  list["version"] = version;
  // The reference points into list, whose members sit in a vector; adding another member to list
  // after this could leave it dangling.
  auto& entries = list["bundles"] = nlohmann::ordered_json::object();
  for (const auto& [name, info] : bundles) entries[name] = info.ToJson();
  return list.dump(2);
}

BundleContainer BundleContainer::FromJsonText(std::string_view text, std::string_view origin) {
  const auto fail = [&](const std::string& why) {
    return std::runtime_error("Bad bundle list " + std::string(origin) + ": " + why);
  };
  // With exceptions switched off, malformed text yields a discarded value, which the next check
  // turns into an error naming the origin.
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) throw fail("not JSON");
  if (!json.is_object()) throw fail("not a JSON object");
  BundleContainer container;
  if (auto version = json.find("version"); version != json.end() && !version->is_null()) {
    if (!version->is_string()) throw fail("\"version\" is not a string");
    container.version = version->get<std::string>();
  }
  if (auto entries = json.find("bundles"); entries != json.end() && !entries->is_null()) {
    if (!entries->is_object()) throw fail("\"bundles\" is not an object");
    for (const auto& [name, entry] : entries->items()) {
      try {
        container.bundles.emplace(name, BundleInfo::FromJson(entry));
      } catch (const std::exception& failure) {
        throw fail("bundle \"" + name + "\": " + failure.what());
      }
    }
  }
  return container;
}

// The pointer refers into the map: it survives further adds, but not Clear or a successful Load.
const BundleInfo* BundleContainer::Find(const std::string& name) const {
  auto found = bundles.find(name);
  return found == bundles.end() ? nullptr : &found->second;
}

}  // namespace qz
