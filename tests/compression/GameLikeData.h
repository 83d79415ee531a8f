#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace compressiontest {

// Bytes that look like the game's resources: script-like text, indexed
// pictures (runs and repeated rows of palette indices) and random bytes
// (already compressed content), in blocks of a few KiB, mixed.
inline std::vector<std::uint8_t> GameLikeData(std::size_t size, std::uint32_t seed = 7) {
  static const char* const kWords[] = {"local", "function", "end", "return", "self", "if", "then", "else",
                                       "Game.Update", "UIResource", "ResourceList", "nil", "true", "false",
                                       "for", "in", "pairs", "=", "(", ")", "\n", "  ", "--", "DataBuffer"};
  std::mt19937 random(seed);
  std::vector<std::uint8_t> data;
  data.reserve(size);
  while (data.size() < size) {
    std::size_t block = 1024 + random() % 8192;
    switch (random() % 3) {
      case 0:  // text
        for (std::size_t start = data.size(); data.size() - start < block;) {
          std::string word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
          data.insert(data.end(), word.begin(), word.end());
          data.push_back(' ');
        }
        break;
      case 1: {  // an indexed picture: rows of runs, rows often repeated
        std::size_t width = 64 + random() % 192;
        std::vector<std::uint8_t> row(width);
        for (std::size_t start = data.size(); data.size() - start < block;) {
          if (random() % 4 != 0) {
            for (std::size_t x = 0; x < width;) {
              std::size_t run = 1 + random() % 12;
              auto index = static_cast<std::uint8_t>(random() % 16);
              for (; run > 0 && x < width; --run) row[x++] = index;
            }
          }
          data.insert(data.end(), row.begin(), row.end());
        }
        break;
      }
      default:  // random bytes
        for (std::size_t i = 0; i < block; ++i) data.push_back(static_cast<std::uint8_t>(random()));
    }
  }
  data.resize(size);
  return data;
}

inline std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed = 11) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> data(size);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
  return data;
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace compressiontest
