// qzpack upload: copies a published update-server tree to the FTP server.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Usage.h"
#include "download/ClientSettings.h"
#include "download/ProjectSetting.h"
#include "engine/CommandLine.h"
#include "publish/FTP.h"

namespace {

namespace fs = std::filesystem;

// Walks a local folder tree and stores its files through one FTP object. Run checks the arguments,
// applies the settings, creates the target folder level by level and then uploads the tree below
// it. The FTP object reports failures through LastError, and TreeUpload turns each into an
// exception right after the call, so the first failure ends the run. Files stored before that stay
// on the server.
const char* const kUsage = "qzpack upload TREE --ftp-dir PATH [--encrypt] [settings options]";

// Built at call time because the settings class supplies the help for its own options, just as Run
// takes its option names from there.
std::string Help() {
  return std::string("usage: ") + kUsage +
         "\n\n"
         "Uploads every file below the folder TREE to the FTP server, below PATH in the\n"
         "area folder (FTP_PATH: \"ftp://\" + host + \"//TW//\"), creating the folders that\n"
         "are missing. With --encrypt each file is stored AES-encrypted with the cipher key\n"
         "and IV of the settings. The area folder must exist on the server.\n"
         "\n"
         "  --ftp-dir PATH         target folder below the area folder (\"\" for the area folder)\n"
         "  --encrypt              encrypt each file before storing it\n" +
         qz::ClientSettings::OptionsHelp();
}

// Names go into FTP commands and URLs as they are; refuse what would be
// read differently there (listing words are split at spaces, URLs at ? and #).
void CheckUploadableName(const std::string& name, const fs::path& where) {
  // The loop variable must be unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
  // negative, count as below 0x20 and be refused.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == ' ' || c == '?' || c == '#' || c == '%' || c == '\\') {
      throw std::runtime_error("cannot upload " + where.string() +
                               ": names with spaces, control characters or ? # % \\ are not supported");
    }
  }
}

// "//a/b/" becomes "a/b". For a path of slashes alone the first search finds nothing and erases
// the whole string; the second then yields npos + 1, which is 0, and erasing from there is valid
// on an empty string.
std::string TrimSlashes(std::string path) {
  path.erase(0, path.find_first_not_of('/'));
  path.erase(path.find_last_not_of('/') + 1);
  return path;
}

// Joins FTP path pieces with one "/".
std::string Below(const std::string& folder, const std::string& name) { return folder.empty() ? name : folder + "/" + name; }

// Keeps a reference to the FTP object, which must outlive it, and counts the files stored.
class TreeUpload {
 public:
  TreeUpload(qz::FTP& ftp, bool encrypt) : ftp_(ftp), encrypt_(encrypt) {}

  // Each level of the target folder, outermost first.
  void MakeFolders(const std::string& path) {
    // Grows by one piece per round: "a/b" creates "a" and then "a/b". An empty path makes no call,
    // since the target is then the area folder itself.
    std::string made;
    std::size_t start = 0;
    while (start < path.size()) {
      // Without another slash find returns npos, and min turns that into the end of the path.
      std::size_t end = std::min(path.find('/', start), path.size());
      made = Below(made, path.substr(start, end - start));
      ftp_.MakeDirectory(made);
      Check("cannot create folder " + made);
      start = end + 1;
    }
  }

  void UploadFolder(const fs::path& local, const std::string& remote) {
    // Directory iteration has no defined order; collecting and sorting the entries makes the
    // upload order repeatable.
    std::vector<fs::directory_entry> entries(fs::directory_iterator(local), fs::directory_iterator{});
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
      std::string name = entry.path().filename().string();
      CheckUploadableName(name, entry.path());
      // Both tests follow symbolic links, so a link is handled as what it points to. Entries that
      // are neither folder nor regular file are skipped silently.
      if (entry.is_directory()) {
        std::string folder = Below(remote, name);
        // The folder has to exist on the server before the recursion stores files in it.
        ftp_.MakeDirectory(folder);
        Check("cannot create folder " + folder);
        UploadFolder(entry.path(), folder);
      } else if (entry.is_regular_file()) {
        ftp_.Upload(local.string() + "/", name, remote.empty() ? "" : remote + "/", encrypt_);
        Check("cannot upload " + entry.path().string());
        ++files_;
      }
    }
  }

  int files() const { return files_; }

 private:
  // Has to follow each FTP call directly, because it looks only at the last error.
  void Check(const std::string& what) const {
    if (!ftp_.LastError().empty()) throw std::runtime_error(what + ": " + ftp_.LastError());
  }

  qz::FTP& ftp_;
  bool encrypt_;
  int files_ = 0;
};

int Run(const std::vector<std::string>& rawArgs) {
  std::vector<std::string> valueOptions = qz::ClientSettings::ValueOptions();
  valueOptions.push_back("ftp-dir");
  std::vector<std::string> flagOptions = qz::ClientSettings::FlagOptions();
  flagOptions.insert(flagOptions.end(), {"encrypt", "help"});
  engine::ArgParser args(rawArgs, valueOptions, flagOptions);
  if (args.Has("help")) {
    std::cout << Help();
    return 0;
  }
  qzpack::ExpectArguments(args, "upload", {"TREE"});
  // The option must be present even for the area folder itself, so that uploading there is a
  // deliberate choice.
  if (!args.Has("ftp-dir")) throw engine::UsageError("--ftp-dir PATH is required");

  fs::path tree = args.Positional().front();
  if (!fs::is_directory(tree)) throw std::runtime_error("tree " + tree.string() + " is not a folder");
  qz::ClientSettings settings = qz::ClientSettings::FromArguments(args);
  // The address test below reads ProjectSetting, so the settings have to be applied before it.
  settings.Apply();
  if (qz::ProjectSetting::Project_FTP_Address().empty()) {
    throw engine::UsageError("no FTP host: set \"ftpHost\" in the settings file or give --ftp-host");
  }

  std::string target = TrimSlashes(args.ValueOr("ftp-dir", ""));
  qz::FTP ftp;
  TreeUpload upload(ftp, args.Has("encrypt"));
  // UploadFolder creates only folders below its remote argument, so the target must be made first.
  upload.MakeFolders(target);
  upload.UploadFolder(tree, target);
  std::cout << "Uploaded " << upload.files() << " files to " << ftp.FTP_PATH() << target << "\n";
  return 0;
}

}  // namespace

int qzpack::UploadCommand(const std::vector<std::string>& args) { return Run(args); }
