/*
 * Converts a single bundle entry to and from JSON. FromJson checks that the value is an object,
 * reads each member through a helper for its type and hands the results to the constructor. A
 * missing or null member becomes an empty string, 0, false or an empty list, while a value of the
 * wrong type ends in WrongType, which throws.
 */
#include "download/BundleInfo.h"

#include <limits>
#include <stdexcept>

namespace qz {

namespace {

[[noreturn]] void WrongType(const char* member, const char* expected) {
  throw std::runtime_error(std::string("Bundle entry member \"") + member + "\" is not " + expected);
}

std::string ReadString(const nlohmann::json& json, const char* member) {
  auto found = json.find(member);
  if (found == json.end() || found->is_null()) return {};
  if (!found->is_string()) WrongType(member, "a string");
  return found->get<std::string>();
}

std::int64_t ReadInteger(const nlohmann::json& json, const char* member) {
  auto found = json.find(member);
  if (found == json.end() || found->is_null()) return 0;
  // The parser stores non-negative numbers as unsigned, so the upper bound is tested before the
  // conversion: 9223372036854775807 passes, while 9223372036854775808 would turn negative and is
  // refused.
  if (found->is_number_unsigned()) {
    if (found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      WrongType(member, "a signed 64-bit integer");
    return found->get<std::int64_t>();
  }
  // Floating-point values are refused even when whole, so 1.0 is an error; negative integers pass.
  if (!found->is_number_integer()) WrongType(member, "an integer");
  return found->get<std::int64_t>();
}

bool ReadBool(const nlohmann::json& json, const char* member) {
  auto found = json.find(member);
  if (found == json.end() || found->is_null()) return false;
  if (!found->is_boolean()) WrongType(member, "true or false");
  return found->get<bool>();
}

std::vector<std::string> ReadStrings(const nlohmann::json& json, const char* member) {
  auto found = json.find(member);
  if (found == json.end() || found->is_null()) return {};
  if (!found->is_array()) WrongType(member, "an array of strings");
  std::vector<std::string> values;
  values.reserve(found->size());
  for (const auto& value : *found) {
    // One element of another type, null included, refuses the whole list.
    if (!value.is_string()) WrongType(member, "an array of strings");
    values.push_back(value.get<std::string>());
  }
  return values;
}

}  // namespace

BundleInfo::BundleInfo(std::string name, std::string path, std::int64_t crc, std::int64_t size, bool late,
                       std::vector<std::string> assets, std::vector<std::string> dependencies)
    : name(std::move(name)),
      path(std::move(path)),
      crc(crc),
      size(size),
      late(late),
      assets(std::move(assets)),
      dependencies(std::move(dependencies)) {}

nlohmann::ordered_json BundleInfo::ToJson() const {
  nlohmann::ordered_json json;
  json["name"] = name;
  json["path"] = path;
  json["crc"] = crc;
  json["size"] = size;
  json["late"] = late;
  json["assets"] = assets;
  json["dependencies"] = dependencies;
  return json;
}

BundleInfo BundleInfo::FromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::runtime_error("Bundle entry is not a JSON object");
  // Arguments are evaluated in no fixed order, so with two bad members either may be the one named
  // in the error.
  return BundleInfo(ReadString(json, "name"), ReadString(json, "path"), ReadInteger(json, "crc"),
                    ReadInteger(json, "size"), ReadBool(json, "late"), ReadStrings(json, "assets"),
                    ReadStrings(json, "dependencies"));
}

}  // namespace qz
