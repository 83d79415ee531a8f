// Runs a fuzz target's entry point over its seed inputs, without libFuzzer:
// the ordinary build compiles every target and replays its seeds as a test,
// so that a target that no longer builds, or a seed that crashes, shows in
// every test run and not only when someone fuzzes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> SeedsOf(const std::filesystem::path& place) {
  std::vector<std::filesystem::path> seeds;
  if (std::filesystem::is_directory(place)) {
    for (const auto& entry : std::filesystem::directory_iterator(place))
      if (entry.is_regular_file()) seeds.push_back(entry.path());
  } else if (std::filesystem::is_regular_file(place)) {
    seeds.push_back(place);
  }
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

void Replay(const std::filesystem::path& seed) {
  std::ifstream in(seed, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerTestOneInput(nullptr, 0);
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const auto& seed : SeedsOf(argv[i])) {
      Replay(seed);
      ++replayed;
    }
  }
  std::cout << "replayed the empty input and " << replayed << " seeds\n";
  return 0;
}
