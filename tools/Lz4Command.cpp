// qzpack lz4: compresses and decompresses the client's chunked LZ4 streams.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "Usage.h"
#include "compression/ByteSink.h"
#include "compression/ByteSource.h"
#include "compression/CompressBase.h"
#include "compression/LZ4StreamReader.h"
#include "compression/LZ4StreamWriter.h"
#include "engine/CommandLine.h"

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: qzpack lz4 compress IN OUT\n"
    "       qzpack lz4 decompress IN OUT\n"
    "\n"
    "compress    writes the LZ4 stream of IN to OUT: chunks of 1048576 bytes, each\n"
    "            encoded with the high-compression encoder, stored raw when that\n"
    "            does not make it smaller.\n"
    "decompress  writes the bytes of the LZ4 stream IN to OUT.\n"
    "\n"
    "'-' stands for standard input (IN) or standard output (OUT). OUT is written\n"
    "under a temporary name and renamed when complete, so a failure leaves no\n"
    "partial file.";

// A missing input fails here, before the callers create any output, because both open the source
// first.
std::unique_ptr<qz::ByteSource> OpenInput(const std::string& name) {
  if (name == "-") return qz::FileSource::StandardInput();
  return std::make_unique<qz::FileSource>(name);
}

qz::FileSink CreateOutput(const std::string& name) {
  if (name == "-") return qz::FileSink::StandardOutput();
  return qz::FileSink::Unique(name);
}

// Copies piece by piece, so memory use does not grow with the input. By the chunk size in the
// usage text, 1500000 input bytes make one chunk of 1048576 and a last one of 451424.
int Compress(const std::string& in, const std::string& out) {
  auto source = OpenInput(in);
  qz::FileSink sink = CreateOutput(out);
  qz::LZ4StreamWriter writer(sink);
  std::vector<std::uint8_t> buffer(qz::CompressBase::BUFFER_SIZE);
  for (;;) {
    auto piece = source->ReadView(buffer.size(), buffer);
    // An empty piece marks the end of the input.
    if (piece.empty()) break;
    writer.Write(piece);
  }
  // The last, partly filled chunk may still be in the writer; it has to reach the sink before
  // Commit completes the file.
  writer.Flush();
  sink.Commit();
  // The report goes to standard error and is left out altogether when the data itself went to
  // standard output.
  if (out != "-") std::cerr << "Compressed " << source->offset() << " bytes into " << sink.length() << "\n";
  return 0;
}

// The mirror of Compress: the reader pulls from the source and returns 0 at the end of the stream.
// There is nothing to flush, so Commit follows the loop directly. In the report the source offset
// counts compressed bytes and the sink length decompressed ones.
int Decompress(const std::string& in, const std::string& out) {
  auto source = OpenInput(in);
  qz::FileSink sink = CreateOutput(out);
  qz::LZ4StreamReader reader(*source);
  std::vector<std::uint8_t> buffer(qz::CompressBase::BUFFER_SIZE);
  while (std::size_t count = reader.Read(buffer)) sink.Write(std::span(buffer).first(count));
  sink.Commit();
  if (out != "-") std::cerr << "Decompressed " << source->offset() << " bytes into " << sink.length() << "\n";
  return 0;
}

int Run(const std::vector<std::string>& rawArgs) {
  if (rawArgs.empty()) throw engine::UsageError("lz4: the action is missing (compress or decompress)");
  if (rawArgs.front() == "--help" || rawArgs.front() == "-h") {
    std::cout << kUsage << "\n";
    return 0;
  }
  const std::string action = rawArgs.front();
  // The action is checked before the options, so a mistyped action is reported as such and not as
  // a problem with what follows it.
  if (action != "compress" && action != "decompress") {
    throw engine::UsageError("lz4: unknown action '" + action + "' (compress or decompress)");
  }
  engine::ArgParser args(std::vector<std::string>(rawArgs.begin() + 1, rawArgs.end()), {}, {"help"});
  if (args.Has("help")) {
    std::cout << kUsage << "\n";
    return 0;
  }
  qzpack::ExpectArguments(args, "lz4 " + action, {"IN", "OUT"});
  const std::string& in = args.Positional()[0];
  const std::string& out = args.Positional()[1];
  // Compares the files and not the spelling, so "a.bin" and "./a.bin" are caught; otherwise the
  // result would take the place of its own input. "-" is no path, and an OUT that does not exist
  // yet cannot be the same file, so both are ruled out first.
  if (in != "-" && out != "-" && fs::exists(out) && fs::equivalent(in, out)) {
    throw engine::UsageError("IN and OUT are the same file: " + out);
  }
  return action == "compress" ? Compress(in, out) : Decompress(in, out);
}

}  // namespace

int qzpack::Lz4Command(const std::vector<std::string>& args) { return Run(args); }
