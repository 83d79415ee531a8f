// The qzpack commands, run as programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "compression/GameLikeData.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh fixture object, whose SetUp fills the temporary folder with a small JSON
// file, a large bundle and an empty file. Tests then drive the real program through Run and judge
// it by exit status, output streams and the files it leaves.
class QzpackCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = testsupport::BinDir() / "qzpack";
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so a build without the
    // program skips these tests instead of failing them.
    if (!fs::exists(program)) GTEST_SKIP() << "qzpack is not built at " << program;
    // The size is repeated in PackCreateListAndExtract, which expects 2500000 as the raw size;
    // change both together.
    auto data = compressiontest::GameLikeData(2500000);
    testsupport::WriteFile(dir / "in" / "ResourceList.json", "{\"list\":[]}");
    testsupport::WriteFile(dir / "in" / "ui_main.bundle", std::string(data.begin(), data.end()));
    testsupport::WriteFile(dir / "in" / "empty.bin", "");
  }
  // Runs qzpack with the arguments inside the temporary folder; returns the
  // exit status, with stdout and stderr in out and err.
  int Run(const std::string& arguments, const std::string& input = "/dev/null") {
    // The cd makes relative paths in the arguments and in input resolve inside the temporary
    // folder. Only the two paths are quoted: the shell splits arguments into words, so a file name
    // with a space would need its own quotes. Reading /dev/null by default gives a command that
    // reads standard input an immediate end of file instead of a wait.
    std::string command = "cd '" + dir.path().string() + "' && '" + program.string() + "' " + arguments + " <" + input +
                          " >stdout.txt 2>stderr.txt";
    int status = std::system(command.c_str());
    // Both files are truncated by the next Run, so out and err describe the latest command only;
    // check them before running another.
    out = testsupport::ReadFile(dir / "stdout.txt");
    err = testsupport::ReadFile(dir / "stderr.txt");
    // std::system returns a wait status, not an exit code: an exit with 2 has to be unpacked by
    // WEXITSTATUS. A shell that did not exit normally gives -1, which matches no status the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testsupport::TempDir dir;
  fs::path program;
  std::string out;
  std::string err;
};

TEST_F(QzpackCommandTest, Lz4RoundTripsThroughFilesAndStandardStreams) {
  ASSERT_EQ(Run("lz4 compress in/ui_main.bundle ui.lz4"), 0) << err;
  ASSERT_EQ(Run("lz4 decompress ui.lz4 back.bundle"), 0) << err;
  EXPECT_EQ(testsupport::ReadFile(dir / "back.bundle"), testsupport::ReadFile(dir / "in" / "ui_main.bundle"));
  // A dash takes the place of a file name: here the data comes from standard input, and in the
  // next command it goes to standard output, where it must arrive with nothing added.
  ASSERT_EQ(Run("lz4 compress - piped.lz4", "in/ResourceList.json"), 0) << err;
  ASSERT_EQ(Run("lz4 decompress piped.lz4 -"), 0) << err;
  EXPECT_EQ(out, "{\"list\":[]}");
}

TEST_F(QzpackCommandTest, PackCreateListAndExtract) {
  // SetUp makes no out folder, so create has to make the parent of its output itself.
  ASSERT_EQ(Run("pack create out/game.pack in/ResourceList.json in/ui_main.bundle in/empty.bin"), 0) << err;
  ASSERT_EQ(Run("pack list out/game.pack"), 0) << err;
  std::istringstream lines(out);
  std::string name, ui, empty;
  std::getline(lines, name);
  std::getline(lines, ui);
  std::getline(lines, empty);
  // Names are listed without their extension, and the last number is the raw size: {"list":[]} is
  // 11 bytes long.
  EXPECT_EQ(name, "ResourceList 13 11");
  // rfind with position 0 is a prefix test. The number between the name and the raw size depends
  // on how well the data compresses, so only the two ends of this line are checked.
  EXPECT_EQ(ui.rfind("ui_main ", 0), 0u) << ui;
  EXPECT_EQ(ui.substr(ui.rfind(' ')), " 2500000");
  EXPECT_EQ(empty, "empty 0 0");
  ASSERT_EQ(Run("pack list --json out/game.pack"), 0) << err;
  EXPECT_NE(out.find("\"name\": \"ResourceList\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"rawSize\": 2500000"), std::string::npos) << out;

  ASSERT_EQ(Run("pack extract out/game.pack unpacked"), 0) << err;
  // The original extensions are not restored: ResourceList comes back as .dat, the other members
  // as .unity3d.
  EXPECT_EQ(testsupport::ReadFile(dir / "unpacked" / "ResourceList.dat"), "{\"list\":[]}");
  EXPECT_EQ(testsupport::ReadFile(dir / "unpacked" / "ui_main.unity3d"),
            testsupport::ReadFile(dir / "in" / "ui_main.bundle"));
  EXPECT_EQ(fs::file_size(dir / "unpacked" / "empty.unity3d"), 0u);
}

TEST_F(QzpackCommandTest, FailuresPrintOneLineExitWithOneAndLeaveNoOutput) {
  struct Case {
    std::string arguments;
    int status;
    std::string output;  // must not exist afterwards
  };
  // Status 1 is for commands that were well formed but failed at their work, 2 for wrong usage.
  // Naming the same file twice counts as usage, since both would become the member "empty". An
  // empty output means there is no file to look for.
  const Case cases[] = {
      {"lz4 decompress in/ResourceList.json out.bin", 1, "out.bin"},
      {"lz4 compress missing.bin out.lz4", 1, "out.lz4"},
      {"pack list in/ResourceList.json", 1, ""},
      {"pack extract in/empty.bin unpacked", 1, "unpacked/empty.unity3d"},
      {"pack create twice.pack in/empty.bin in/empty.bin", 2, "twice.pack"},
      {"lz4 compress onlyone", 2, ""},
      {"pack frobnicate", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Run(c.arguments), c.status);
    EXPECT_EQ(err.rfind("qzpack: ", 0), 0u) << err;
    // A failure is one line; a usage error one line and where to find the usage.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.status == 1 ? 1 : 2) << err;
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(dir / c.output));
      // An output written under a temporary name first must not leave that behind either.
      EXPECT_FALSE(fs::exists(dir / (c.output + ".tmp")));
    }
  }
}

TEST_F(QzpackCommandTest, EveryCommandHasHelp) {
  // Help is asked for both at a command and at one of its actions; it is a success, so it goes to
  // standard output with status 0.
  for (const char* command : {"lz4 --help", "pack --help", "pack create --help", "lz4 decompress --help"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command), 0);
    EXPECT_NE(out.find("usage: qzpack"), std::string::npos) << out;
  }
}

TEST_F(QzpackCommandTest, UsageErrorsNameWhatIsWrongThenWhereTheUsageIs) {
  struct Case {
    std::string arguments, line;
  };
  // Standard error is compared whole, both lines. Several cases name paths that do not exist, such
  // as content and x, and still end with 2: the arguments are judged before the files are looked
  // at.
  const Case cases[] = {
      {"lz4 compress in/empty.bin", "qzpack: lz4 compress: OUT is missing\nTry 'qzpack lz4 --help'.\n"},
      {"lz4", "qzpack: lz4: the action is missing (compress or decompress)\nTry 'qzpack lz4 --help'.\n"},
      {"lz4 compress a b c", "qzpack: lz4 compress: unexpected argument 'c'\nTry 'qzpack lz4 --help'.\n"},
      {"pack create out.pack", "qzpack: pack create: FILE is missing\nTry 'qzpack pack --help'.\n"},
      {"pack list --frobnicate x", "qzpack: unknown option --frobnicate\nTry 'qzpack pack --help'.\n"},
      {"bundle list", "qzpack: bundle list: BUNDLE is missing\nTry 'qzpack bundle --help'.\n"},
      {"publish content", "qzpack: publish: OUT is missing\nTry 'qzpack publish --help'.\n"},
      {"upload", "qzpack: upload: TREE is missing\nTry 'qzpack upload --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Run(c.arguments), 2);
    EXPECT_EQ(err, c.line);
  }
}

TEST_F(QzpackCommandTest, APackCutShortIsRefusedByListAndExtractAlike) {
  ASSERT_EQ(Run("pack create game.pack in/ResourceList.json in/ui_main.bundle"), 0) << err;
  const std::string whole = testsupport::ReadFile(dir / "game.pack");
  // The pack must be longer than 100 bytes; otherwise the subtraction wraps around and substr
  // returns the whole pack, uncut.
  testsupport::WriteFile(dir / "short.pack", whole.substr(0, whole.size() - 100));
  EXPECT_EQ(Run("pack list short.pack"), 1);
  // The comparison stops before the byte counts, which vary with the compressed size.
  EXPECT_EQ(err.rfind("qzpack: short.pack: cut short: its 2 members need ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(Run("pack extract short.pack unpacked"), 1);
  EXPECT_FALSE(fs::exists(dir / "unpacked")) << "the folder made for it goes again";

  // Into a folder that exists, a failure removes only what it wrote.
  testsupport::WriteFile(dir / "mine" / "keep.txt", "mine");
  // The header intact, the members' streams garbage.
  const std::size_t headerSize = static_cast<unsigned char>(whole[0]) | static_cast<unsigned char>(whole[1]) << 8;
  // The first two bytes hold the header's length, low byte first: 0x2C 0x01 would be 300. The file
  // keeps its full length, so it is not refused as cut short and extraction fails on the streams
  // themselves.
  testsupport::WriteFile(dir / "bad.pack", whole.substr(0, headerSize) + std::string(whole.size() - headerSize, 'x'));
  EXPECT_EQ(Run("pack extract bad.pack mine"), 1);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir / "mine")) left.push_back(entry.path().filename().string());
  // Comparing the whole listing also catches leftover temporary files, whatever their names.
  EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
}

TEST_F(QzpackCommandTest, OutputsNeverTouchAFileOfTheUser) {
  // These are the names a temporary file would most simply get, output plus .tmp, already taken by
  // the user's own files.
  for (const char* name : {"out.lz4.tmp", "out.pack.tmp", "out.bundle.tmp"}) testsupport::WriteFile(dir / name, "mine");
  ASSERT_EQ(Run("lz4 compress in/ResourceList.json out.lz4"), 0) << err;
  ASSERT_EQ(Run("pack create out.pack in/ResourceList.json"), 0) << err;
  ASSERT_EQ(Run("bundle create out.bundle in/ResourceList.json"), 0) << err;
  for (const char* name : {"out.lz4.tmp", "out.pack.tmp", "out.bundle.tmp"})
    EXPECT_EQ(testsupport::ReadFile(dir / name), "mine") << name;
  std::size_t files = 0;
  // The iterator does not descend and the in folder is no regular file, so a stray temporary file
  // beside the outputs would raise the count.
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 8u) << "three outputs, three files of the user, stdout.txt and stderr.txt";
}

TEST_F(QzpackCommandTest, BundleCreateRefusesAssetsItsKindsCannotRead) {
  testsupport::WriteFile(dir / "bad" / "panel.prefab", "{not json");
  testsupport::WriteFile(dir / "bad" / "logo.png", "not a png");
  testsupport::WriteFile(dir / "bad" / "click.wav", "RIFF....WAVEnothing");
  // This one is valid JSON but an array, so parsing alone is not enough to accept an asset.
  testsupport::WriteFile(dir / "bad" / "item.asset", "[1, 2]");
  for (const char* file : {"panel.prefab", "logo.png", "click.wav", "item.asset"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Run(std::string("bundle create --base bad out.bundle bad/") + file), 1);
    // The message repeats the path as it was given, with bad/, even though --base names that
    // folder.
    EXPECT_EQ(err.rfind(std::string("qzpack: bad/") + file + " is not a valid ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(dir / "out.bundle"));
  }
}

TEST_F(QzpackCommandTest, PublishSaysWhatIsNotAFolderAndWarnsAboutMissingEntryScripts) {
  // Game.lua is there but Network.lua is not, which is what brings the warning further down.
  testsupport::WriteFile(dir / "content" / "Lua" / "Logic" / "Game.lua", "Game = {}");
  EXPECT_EQ(Run("publish in/empty.bin tree --resource-version 1"), 1);
  EXPECT_EQ(err, "qzpack: content in/empty.bin is not a folder\n");
  EXPECT_EQ(Run("publish content in/empty.bin --resource-version 1"), 1);
  EXPECT_EQ(err, "qzpack: output in/empty.bin is not a folder\n");
  // A missing entry script only warns: the status stays 0 and the warning is all of standard
  // error.
  ASSERT_EQ(Run("publish content tree --resource-version 1"), 0) << err;
  EXPECT_EQ(err, "qzpack: warning: content folder content has no Lua/Logic/Network.lua, which the client runs at "
                 "start-up\n");
  // Where file names are case-sensitive, this makes a second folder beside Lua; the differently
  // cased name is refused, not merged.
  testsupport::WriteFile(dir / "content" / "lua" / "x.lua", "x");
  EXPECT_EQ(Run("publish content tree --resource-version 1"), 1);
  EXPECT_NE(err.find("unknown top-level folders lua/"), std::string::npos) << err;
}

}  // namespace
