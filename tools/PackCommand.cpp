// qzpack pack: creates, lists and extracts resource packs.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "Usage.h"
#include "compression/CompressBase.h"
#include "compression/CompressError.h"
#include "compression/LZ4Compress.h"
#include "compression/PackMemberName.h"
#include "compression/ZPackHeader.h"
#include "compression/ZSourceData.h"
#include "compression/ZlibFilesPack.h"
#include "download/RMSGlobal.h"
#include "engine/CommandLine.h"
#include "engine/FileError.h"
#include "engine/WholeFile.h"

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: qzpack pack create OUT FILE...\n"
    "       qzpack pack list [--json] PACK\n"
    "       qzpack pack extract PACK DIR\n"
    "\n"
    "create   writes the resource pack OUT: each FILE becomes a member named by its\n"
    "         file name without extension, compressed as an LZ4 stream. The header\n"
    "         of member records must fit in 10240 bytes.\n"
    "list     prints one line per member, in member order: name, compressed size,\n"
    "         size after decompression (--json: a JSON array).\n"
    "extract  writes every member into DIR as the client does: \"ResourceList\"\n"
    "         as ResourceList.dat, any other member as NAME.unity3d.\n"
    "\n"
    "Output files are written under a temporary name and renamed when complete.";

// All names are checked and all files read before the pack is generated, so a bad argument leaves
// no output behind.
int Create(const engine::ArgParser& args) {
  qzpack::ExpectArguments(args, "pack create", {"OUT", "FILE..."});
  const fs::path out = args.Positional().front();
  std::vector<qz::ZSourceData> members;
  // Remembers which file gave each member its name, so that the message about a duplicate can show
  // both files.
  std::map<std::string, std::string> fileOfMember;
  for (std::size_t i = 1; i < args.Positional().size(); ++i) {
    const fs::path file = args.Positional()[i];
    // The folder and extension are dropped: "a/ui.png" and "b/ui.txt" both become "ui" and cannot
    // share a pack.
    const std::string name = file.stem().string();
    if (const std::string refused = qz::PackMemberName::Check(name); !refused.empty()) {
      throw engine::UsageError(file.string() + ": member name " + name + " " + refused);
    }
    // emplace does not overwrite, so on a duplicate "previous" still refers to the first file.
    auto [previous, inserted] = fileOfMember.emplace(name, file.string());
    if (!inserted) {
      throw engine::UsageError("member name " + name + " given twice (" + previous->second + " and " + file.string() +
                               ")");
    }
    members.push_back({name, engine::WholeFile::Read(file), {}});
  }
  if (out.has_parent_path()) fs::create_directories(out.parent_path());
  const std::int64_t length = qz::ZlibFilesPack::GeneratePack(out, members);
  std::cout << "Wrote pack " << out.string() << " (" << members.size() << " members, " << length << " bytes)\n";
  return 0;
}

// The member records of a pack, once the file is known to hold every member
// they describe: a pack cut short is refused by list as by extract.
std::vector<qz::ZFileInfo> ReadRecords(const fs::path& pack) {
  // Only the head of the file is read, which lets list work without loading the member data.
  std::vector<std::uint8_t> head = engine::WholeFile::ReadHead(pack, qz::CompressBase::HEAD_INFO_BUFFER_SIZE);
  qz::ZPackHeader header;
  auto infos = header.ReadInfos(head, 0, static_cast<int>(head.size()));
  if (!infos) throw qz::CompressError(pack.string() + ": ReadInfos Info Error (not a resource pack, or cut short)");
  // Adds up the least size the file must have: the header's infosSize plus the compressed size of
  // each member. With infosSize 100 and members of 300 and 500 bytes that is 900, so a file of 850
  // bytes is refused. A longer file passes.
  std::uint64_t needed = static_cast<std::uint64_t>(header.infosSize);
  for (const auto& info : *infos) {
    // Must come before the cast below: -1 as an unsigned 64-bit number is the largest one, and
    // adding it would wrap the sum round to a smaller total.
    if (info.cmpSize < 0 || info.rawSize < 0)
      throw qz::CompressError(pack.string() + ": member " + info.name + " has a negative size");
    needed += static_cast<std::uint64_t>(info.cmpSize);
  }
  const std::uint64_t size = fs::file_size(pack);
  if (size < needed) {
    throw qz::CompressError(pack.string() + ": cut short: its " + std::to_string(infos->size()) + " members need " +
                            std::to_string(needed) + " bytes, the file has " + std::to_string(size));
  }
  return *infos;
}

// The file the client makes of a member.
std::string OutputNameOf(const qz::ZFileInfo& info) {
  // Has to agree with the names the codec writes, because ExtractionUndo uses it to find the files
  // to remove.
  return info.name == qz::RMSGlobal::RESOURCES_LIST_FILENAME ? info.name + qz::RMSGlobal::DAT_FORMAT
                                                             : info.name + qz::RMSGlobal::RESOURCES_EXTENSION;
}

int List(const engine::ArgParser& args) {
  qzpack::ExpectArguments(args, "pack list", {"PACK"});
  const std::vector<qz::ZFileInfo> infos = ReadRecords(args.Positional().front());
  if (args.Has("json")) {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const auto& info : infos) {
      json.push_back({{"name", info.name}, {"cmpSize", info.cmpSize}, {"rawSize", info.rawSize}});
    }
    // The replace handler puts the Unicode replacement character where a member name is not valid
    // UTF-8; the default handler would throw and print no list at all.
    std::cout << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
  }
  for (const auto& info : infos) std::cout << info.name << " " << info.cmpSize << " " << info.rawSize << "\n";
  return 0;
}

// Undoes a failed extraction: the folder when it was made for it, else the
// member files that were not there before.
class ExtractionUndo {
 public:
  // Records the state of the disk before extraction, so it must be constructed before the folder
  // or any member is created.
  ExtractionUndo(fs::path folder, const std::vector<qz::ZFileInfo>& infos) : folder_(std::move(folder)) {
    madeFolder_ = !fs::exists(folder_);
    for (const auto& info : infos)
      if (!fs::exists(folder_ / OutputNameOf(info))) newFiles_.push_back(folder_ / OutputNameOf(info));
  }
  // Runs on every way out of the scope, including an exception. The error_code overloads keep a
  // failed removal from throwing, which during unwinding would end the program and hide the first
  // error.
  ~ExtractionUndo() {
    if (done_) return;
    std::error_code ignored;
    // Removing the whole folder is right only because it did not exist before; an existing one may
    // hold other files and loses just the listed ones.
    if (madeFolder_) fs::remove_all(folder_, ignored);
    else for (const auto& file : newFiles_) fs::remove(file, ignored);
  }
  void Done() { done_ = true; }

 private:
  fs::path folder_;
  bool madeFolder_ = false;
  // Stays false until Done is called, so leaving early in any way means undo.
  bool done_ = false;
  std::vector<fs::path> newFiles_;
};

// Validates the pack, notes what is on disk, extracts, and finally cancels the undo.
int Extract(const engine::ArgParser& args) {
  qzpack::ExpectArguments(args, "pack extract", {"PACK", "DIR"});
  const fs::path pack = args.Positional()[0];
  const fs::path folder = args.Positional()[1];
  if (fs::exists(folder) && !fs::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder");
  // Comes before the undo and the folder, so a pack that is cut short is refused without touching
  // the disk.
  const std::vector<qz::ZFileInfo> infos = ReadRecords(pack);
  const std::vector<std::uint8_t> bytes = engine::WholeFile::Read(pack);
  // Has to precede create_directories; afterwards the folder would always exist and would not be
  // recognised as made for this run.
  ExtractionUndo undo(folder, infos);
  fs::create_directories(folder);
  qz::LZ4Compress codec;
  try {
    codec.DataReadAndDeCompressTest(bytes, folder.string());
  } catch (const qz::CompressError& failure) {
    throw qz::CompressError(pack.string() + ": " + failure.what());
  }
  // From here the extracted files stay, even if printing the report should fail.
  undo.Done();
  std::cout << "Extracted " << codec.fileInfos()->size() << " members of " << pack.string() << " into "
            << folder.string() << "\n";
  return 0;
}

// The options of each action; an action's options are parsed before its
// --help is honoured, so that an unknown one is a usage error either way.
engine::ArgParser ParseAction(const std::string& action, const std::vector<std::string>& rest) {
  // These two actions take no option but --help, so "--json" with them is a usage error.
  if (action == "create" || action == "extract") return engine::ArgParser(rest, {}, {"help"});
  if (action == "list") return engine::ArgParser(rest, {}, {"json", "help"});
  throw engine::UsageError("pack: unknown action '" + action + "' (create, list or extract)");
}

int Run(const std::vector<std::string>& rawArgs) {
  if (rawArgs.empty()) throw engine::UsageError("pack: the action is missing (create, list or extract)");
  // Handles help given in place of an action; "pack list --help" is handled after parsing, further
  // down.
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
  if (action == "create") return Create(args);
  if (action == "list") return List(args);
  // ParseAction has refused all other words, so only "extract" is left.
  return Extract(args);
}

}  // namespace

int qzpack::PackCommand(const std::vector<std::string>& args) { return Run(args); }
