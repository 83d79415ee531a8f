// MD5 text of a 64 MiB file through ExtensionUtil against a bare OpenSSL EVP
// loop over the same file, measured in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "ui/ExtensionUtil.h"

namespace {

constexpr std::size_t kFileSize = 64u << 20;

std::filesystem::path WriteRandomFile(const testsupport::TempDir& dir) {
  std::string bytes(kFileSize, '\0');
  // The fixed seed gives the same file contents on every run.
  std::mt19937_64 random(1);
  // Fills eight bytes at a time. The file size is a multiple of 8, so 8388608 rounds cover it with
  // no zero bytes left over at the end.
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t value = random();
    std::memcpy(&bytes[i], &value, 8);
  }
  auto path = dir / "input.bin";
  testsupport::WriteFile(path, bytes);
  return path;
}

// Hashes the file in pieces of up to 1 MiB and returns upper-case hex, which has to match the text
// form of MD5File() because the benchmark compares the two strings.
std::string BaselineMd5(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  std::vector<unsigned char> buffer(1 << 20);
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) EVP_DigestUpdate(context, buffer.data(), got);
  unsigned char digest[16];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  std::fclose(file);
  std::string text;
  // Two digits and the terminating null.
  char hex[3];
  for (unsigned char byte : digest) {
    // The padding keeps leading zeros: a byte of 10 becomes "0A", so the text is always 32
    // characters long.
    std::snprintf(hex, sizeof hex, "%02X", byte);
    text += hex;
  }
  return text;
}

template <class Body>
double Seconds(Body body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExtensionUtilMd5File(benchmark::State& state) {
  testsupport::TempDir dir;
  // Written once before the loop, so making the file isn't timed.
  auto path = WriteRandomFile(dir);
  double ours = 0, baseline = 0;
  for (auto _ : state) {
    std::string a, b;
    // Alternate the order so neither side always runs with a warmer cache.
    if (state.iterations() % 2 == 0) {
      ours += Seconds([&] { a = qz::ExtensionUtil::MD5File(path); });
      baseline += Seconds([&] { b = BaselineMd5(path); });
    } else {
      baseline += Seconds([&] { b = BaselineMd5(path); });
      ours += Seconds([&] { a = qz::ExtensionUtil::MD5File(path); });
    }
    // Compared outside the timed calls. Differing digests mark the benchmark as failed, since its
    // speeds would then mean nothing.
    if (a != b) state.SkipWithError("digests differ");
    benchmark::DoNotOptimize(a);
  }
  // Ten iterations of 64 MiB make 640 MiB for each side.
  double megabytes = static_cast<double>(kFileSize) * static_cast<double>(state.iterations()) / (1 << 20);
  state.counters["ours_MiB_per_s"] = megabytes / ours;
  state.counters["openssl_MiB_per_s"] = megabytes / baseline;
  state.counters["ratio"] = baseline / ours;  // >= 0.95 is the goal
}

BENCHMARK(BM_ExtensionUtilMd5File)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
