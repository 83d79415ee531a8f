// qzpack bundle: builds and lists engine asset bundles.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "Usage.h"
#include "compression/ByteSink.h"
#include "engine/AssetBundleFile.h"
#include "engine/CommandLine.h"
#include "engine/FileError.h"
#include "engine/SafePath.h"
#include "engine/WholeFile.h"
#include "textures/formats/AtlasDescription.h"
#include "publish/AssetCheck.h"

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: qzpack bundle create [--name NAME] [--base DIR] [--dependency BUNDLE]... OUT FILE...\n"
    "       qzpack bundle list [--json] BUNDLE\n"
    "\n"
    "create  writes the asset bundle OUT holding each FILE. An asset is named by\n"
    "        its path relative to --base (default: the current folder); its kind\n"
    "        comes from its extension: .png texture, .sprite sprite (JSON), .wav\n"
    "        audio clip, .prefab scene template (JSON), .asset data asset (JSON),\n"
    "        anything else text. Atlas descriptions (.atlas, JSON) become one data\n"
    "        asset Atlas.asset for QZAtlasManager (docs/asset-bundle-format.md).\n"
    "        The bundle is named NAME (default: OUT's file\n"
    "        name without extension); each --dependency names a bundle it needs.\n"
    "list    prints the bundle's name, dependencies and assets.";

// The asset's name: its path relative to base, with forward slashes.
std::string AssetNameOf(const fs::path& file, const fs::path& base) {
  // Both paths are made canonical first, so links and ".." parts cannot make the same folder look
  // like two. With base "art", the file "art/x/../ui/a.png" is named "ui/a.png"; a file outside
  // the base gets a name starting with "..".
  const fs::path relative = fs::weakly_canonical(file).lexically_relative(fs::weakly_canonical(base));
  const std::string name = relative.generic_string();
  // Check returns the reason for a refusal, or an empty string when the name is acceptable.
  if (const std::string refused = engine::SafePath::Check(name); !refused.empty())
    throw engine::UsageError(file.string() + " is not below the base folder " + base.string() + " (" + refused + ")");
  return name;
}

// Written to a unique temporary name first, so an interrupted run leaves no
// half bundle and no file of the user's is touched.
void WriteAtomically(const fs::path& out, const std::vector<std::uint8_t>& bytes) {
  // A bare file name such as "ui.bundle" has an empty parent path, and then there is no folder to
  // make.
  if (out.has_parent_path()) fs::create_directories(out.parent_path());
  qz::FileSink sink = qz::FileSink::Unique(out);
  sink.Write(bytes);
  // The file takes its final name only here; an exception from Write leaves the function before
  // that.
  sink.Commit();
}

// Collects and checks all inputs, converts the atlas descriptions, builds the whole bundle in
// memory and writes it last. A bad input therefore stops the run before OUT is touched.
int Create(const engine::ArgParser& args) {
  qzpack::ExpectArguments(args, "bundle create", {"OUT", "FILE..."});
  const fs::path out = args.Positional().front();
  const fs::path base = args.ValueOr("base", fs::current_path().string());
  // For "out/ui.bundle" the default name is "ui".
  const std::string bundleName = args.ValueOr("name", out.stem().string());
  std::vector<engine::AssetBundleFile::Input> assets;
  // Argument 0 is OUT; the files start at 1.
  for (std::size_t i = 1; i < args.Positional().size(); ++i) {
    const fs::path file = args.Positional()[i];
    const std::string name = AssetNameOf(file, base);
    const engine::AssetKind kind = engine::AssetBundleFile::KindOfFileName(name);
    std::vector<std::uint8_t> bytes = engine::WholeFile::Read(file);
    // Checked before the next line moves the bytes away, after which this buffer must not be used.
    // The path is passed along with the kind and the content.
    qz::AssetCheck::Check(file, kind, bytes);
    assets.push_back({name, kind, std::move(bytes)});
  }
  // Changes the list in place: the .atlas inputs are merged into one Atlas.asset. The count
  // printed at the end is taken after this, so two .atlas files and one picture are reported as 2
  // assets.
  qz::AtlasDescription::ConvertBundleAssets(assets);
  const auto bytes = engine::AssetBundleFile::Write(bundleName, args.Values("dependency"), assets);
  WriteAtomically(out, bytes);
  std::cout << "Wrote bundle " << bundleName << " (" << assets.size() << " assets, " << bytes.size() << " bytes) to "
            << out.string() << "\n";
  return 0;
}

int List(const engine::ArgParser& args) {
  qzpack::ExpectArguments(args, "bundle list", {"BUNDLE"});
  const auto file = engine::AssetBundleFile::ReadFile(args.Positional().front());
  if (args.Has("json")) {
    // The ordered variant keeps the keys in the order they are set; the plain json type would sort
    // them.
    nlohmann::ordered_json json;
    json["name"] = file.bundleName;
    json["dependencies"] = file.dependencies;
    // Set explicitly so that a bundle without assets prints an empty array; a value never pushed
    // to would print as null.
    json["assets"] = nlohmann::ordered_json::array();
    for (const auto& entry : file.entries)
      json["assets"].push_back({{"name", entry.name},
                                {"kind", engine::AssetBundleFile::KindName(entry.kind)},
                                {"size", entry.size}});
    std::cout << json.dump(2) << "\n";
    return 0;
  }
  std::cout << "bundle " << file.bundleName << "\n";
  for (const auto& dependency : file.dependencies) std::cout << "needs " << dependency << "\n";
  for (const auto& entry : file.entries)
    std::cout << entry.name << "\t" << engine::AssetBundleFile::KindName(entry.kind) << "\t" << entry.size << "\n";
  return 0;
}

// The options of each action; an action's options are parsed before its
// --help is honoured, so that an unknown one is a usage error either way.
engine::ArgParser ParseAction(const std::string& action, const std::vector<std::string>& rest) {
  // The lists are, in order, the options with one value, the flags, and the options that may be
  // repeated. Create reads the last kind with Values, the others with ValueOr.
  if (action == "create") return engine::ArgParser(rest, {"name", "base"}, {"help"}, {"dependency"});
  if (action == "list") return engine::ArgParser(rest, {}, {"json", "help"});
  throw engine::UsageError("bundle: unknown action '" + action + "' (create or list)");
}

int Run(const std::vector<std::string>& rawArgs) {
  if (rawArgs.empty()) throw engine::UsageError("bundle: the action is missing (create or list)");
  // Help without an action has to be caught here, since ParseAction would refuse "--help" as an
  // unknown action.
  if (rawArgs.front() == "--help" || rawArgs.front() == "-h") {
    std::cout << kUsage << "\n";
    return 0;
  }
  const std::string action = rawArgs.front();
  const engine::ArgParser args = ParseAction(action, std::vector<std::string>(rawArgs.begin() + 1, rawArgs.end()));
  if (args.Has("help")) {
    std::cout << kUsage << "\n";
    return 0;
  }
  // ParseAction has thrown for any other word, so what is not "create" is "list".
  return action == "create" ? Create(args) : List(args);
}

}  // namespace

int qzpack::BundleCommand(const std::vector<std::string>& args) { return Run(args); }
