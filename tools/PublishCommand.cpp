// qzpack publish: turns a content folder into the update server's tree.
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Usage.h"
#include "publish/ContentPublisher.h"
#include "engine/CommandLine.h"

namespace {

// Turns the publish command line into the options of a ContentPublisher, runs it and prints what
// changed. The arguments are checked in full before the publisher is constructed, so a usage error
// touches no file. Publish returns a summary of warnings and of added, changed and removed paths,
// which PrintSummary writes out. Failures leave as exceptions; main's table wraps the command so
// that usage errors also get a help hint.
const char* const kUsage =
    "qzpack publish CONTENT OUT --resource-version V [--app-version 1.7] [--download-url PLATFORM=URL]...";

// Printed directly behind kUsage, which has no line end of its own; the two leading newlines make
// the blank line between them.
const char* const kHelp =
    "\n\n"
    "Writes the update server's files for the content folder CONTENT below OUT/vud/:\n"
    "ResourcePath_ANDROID.dat (the app version's entry set to V, other entries kept),\n"
    "APP_DownloadPath.dat (the given platforms' addresses set, others kept), and below\n"
    "V/ the script list LuaScripts/LuaScripts.dat with the scripts, the data and\n"
    "picture lists in ResourcesPacked/ with their files, and the asset bundles and\n"
    "packages in Android/ with their lists. Content layout (docs/content-layout.md):\n"
    "\n"
    "  CONTENT/Lua/...             scripts (listed as \"Lua/...\")\n"
    "  CONTENT/data/LIST/...       the files of the data list LIST.dat\n"
    "  CONTENT/pictures/LIST/...   the files of the picture list LIST.dat (stored as .lz4)\n"
    "  CONTENT/picpacks/LIST/ETCJmg/PACK/, .../ETCPmg/PACK/  PNG and JPEG pictures built into\n"
    "                              the picture pack ETCJmg/PACK.jmg or ETCPmg/PACK.pmg of\n"
    "                              LIST.dat (PACK.json beside it: {\"format\": F})\n"
    "  CONTENT/bundles/NAME/...    the assets of the bundle NAME (NAME.unity3d, listed in\n"
    "                              ResourceList.dat; NAME.json: dependencies, late;\n"
    "                              *.atlas descriptions become the asset Atlas.asset)\n"
    "  CONTENT/packages/PACK/NAME/... a bundle carried by the package PACK.zfp (listed in\n"
    "                              BasePackageList.dat and PatchDataList.dat)\n"
    "\n"
    "Publishing is atomic: the whole content is checked before anything is written,\n"
    "the new V/ is built beside the old one and swapped in with one rename, and the\n"
    "listings are written last, so a failure leaves OUT as it was. Files that would\n"
    "not change are not rewritten; files of V/ that the content no longer has are\n"
    "removed. Any top-level folder of CONTENT but those above is refused; a missing\n"
    "Lua/Logic/Game.lua or Lua/Logic/Network.lua is a warning. Prints what was added,\n"
    "changed and removed.\n"
    "\n"
    "  --resource-version V        resource version, the server folder name (required)\n"
    "  --app-version VERSION       application version key (default 1.7)\n"
    "  --download-url PLATFORM=URL address of a new build for a platform (repeatable)\n";

// Splits at the first "=", so the address may hold more of them: "P=a?b=c" gives "P" and "a?b=c".
std::pair<std::string, std::string> PlatformAndUrl(const std::string& text) {
  auto equals = text.find('=');
  // Refuses three forms: no "=" at all, an empty platform as in "=a" (position 0), and an empty
  // address as in "P=" (position 1, size 2).
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
    throw engine::UsageError("--download-url wants PLATFORM=URL, got " + text);
  }
  return {text.substr(0, equals), text.substr(equals + 1)};
}

// Warnings go to the error stream, so standard output holds just the change list and the closing
// totals and can be piped. The marks are + for added, ~ for changed and - for removed.
void PrintSummary(const qz::ContentPublisher::Summary& summary, const std::string& out) {
  for (const auto& warning : summary.warnings) std::cerr << "qzpack: warning: " << warning << "\n";
  for (const auto& path : summary.added) std::cout << "+ " << path << "\n";
  for (const auto& path : summary.changed) std::cout << "~ " << path << "\n";
  for (const auto& path : summary.removed) std::cout << "- " << path << "\n";
  std::cout << "Published to " << out << ": " << summary.added.size() << " added, " << summary.changed.size()
            << " changed, " << summary.removed.size() << " removed\n";
}

int Run(const std::vector<std::string>& rawArgs) {
  // The lists are, in order, options with one value, flags, and options that may be repeated;
  // --download-url must stay in the last one for Values to return several.
  engine::ArgParser args(rawArgs, {"resource-version", "app-version"}, {"help"}, {"download-url"});
  // Comes before the argument check, so that --help works without CONTENT and OUT.
  if (args.Has("help")) {
    std::cout << "usage: " << kUsage << kHelp;
    return 0;
  }
  qzpack::ExpectArguments(args, "publish", {"CONTENT", "OUT"});
  auto version = args.Value("resource-version");
  // An empty value is refused like a missing one, because the version is the name of the server
  // folder.
  if (!version || version->empty()) throw engine::UsageError("publish: --resource-version V is missing");

  qz::ContentPublisher::Options options;
  options.content = args.Positional()[0];
  options.out = args.Positional()[1];
  options.resourceVersion = *version;
  options.appVersion = args.ValueOr("app-version", "");
  // A malformed pair throws here, before the publisher exists.
  for (const auto& text : args.Values("download-url")) options.downloadUrls.push_back(PlatformAndUrl(text));

  // The options are moved away here, which is why the next statement reads OUT from args again.
  qz::ContentPublisher publisher(std::move(options));
  // Publish runs while the arguments of PrintSummary are evaluated, so nothing is printed if it
  // throws. The path shown is the tree itself: OUT "site" gives "site/vud".
  PrintSummary(publisher.Publish(), (std::filesystem::path(args.Positional()[1]) / "vud").string());
  return 0;
}

}  // namespace

int qzpack::PublishCommand(const std::vector<std::string>& args) { return Run(args); }
