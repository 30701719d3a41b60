// bench_limits: what the machine allows when restoring a data set's blocks,
// as yardsticks for the restore engine. The blocks are the archive's own:
// each file cut into 16384-byte blocks, deflated by the archive library.
// Prints one "key value..." line per figure for scripts/bench.sh.
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backup/block_codec.h"
#include "tools/cli/options.h"

namespace {

namespace fs = std::filesystem;

// The text promises that SCRATCHDIR is left empty and that each time is a median, so it has to
// change together with the Measure functions below.
constexpr const char* kIntro =
    "Cuts every file below SETDIR into 16384-byte blocks, deflates them as\n"
    "'setuparc pack --level default' does, then measures:\n"
    "  inflate_mbps CODEC THREADS MB/S  inflating every block in memory\n"
    "  ideal_loop_seconds CODEC SECONDS creating each file below SCRATCHDIR,\n"
    "                                   inflating and writing its blocks, closing it\n"
    "  write_loop_seconds SECONDS       the same with nothing inflated: each file's\n"
    "                                   content, inflated before the clock starts,\n"
    "                                   written from memory; one thread\n"
    "  default_block_bytes, zlib6_block_bytes: the blocks' sizes in all, as packed\n"
    "                                   and with zlib level 6 per block\n"
    "Each time is the median of N runs. SCRATCHDIR must be empty or missing; it is\n"
    "emptied before each run and left empty. MB is 1000000 bytes.\n";

// Every buffer handed to Restore must hold this many bytes, even for a shorter block, because both
// inflaters are told that they have this much room.
constexpr std::size_t kBlockSize = 16384;
// The level of 'setuparc pack --level default'.
constexpr backup::TDeflateLevel kDefaultLevel = backup::TDeflateLevel::Default;

// A block holds 1 to 16384 content bytes, and only the last one of a file can be short: a file of
// 40000 bytes gives blocks of 16384, 16384 and 7232.
struct TBlock {
  std::vector<std::uint8_t> Payload;  // the content itself when stored
  std::size_t Size = 0;               // of the content
  bool Stored = false;
};

// One thread fills each entry, so Zlib6Bytes is summed per file here and added up over the set
// later, without a lock. An empty file keeps an entry with no blocks, so the loops below still
// create it.
struct TSetFile {
  fs::path RelativePath;
  std::vector<TBlock> Blocks;
  std::uint64_t Zlib6Bytes = 0;
};

// Blocks points into the vectors inside Files, so neither may grow or be reordered once
// LoadDataSet has filled both. Moving the set keeps the pointers good, but a copy's pointers would
// still lead into the original.
struct TDataSet {
  std::vector<TSetFile> Files;
  std::vector<const TBlock*> Blocks;  // every block, in file order
  std::uint64_t ContentBytes = 0;
  std::uint64_t DefaultBlockBytes = 0;
  std::uint64_t Zlib6BlockBytes = 0;
};

// hardware_concurrency may return 0 when the number is unknown; that counts as one core.
unsigned AllCores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Runs work on threads threads, the calling one among them; rethrows the
// first error any of them met once all are done.
void OnThreads(unsigned threads, const std::function<void()>& work) {
  std::mutex mutex;
  std::exception_ptr error;
  // An exception that leaves a std::thread's function ends the program, so each thread catches its
  // own and the first is kept for the caller.
  auto guarded = [&] {
    try {
      work();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!error) error = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  // Counting starts at 1 because the calling thread does a share too: 4 threads means 3 helpers.
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(guarded);
  guarded();
  // The helpers use the mutex, the error and work by reference, so all must be joined before this
  // function returns or throws. After the joins, error can be read without the lock.
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

// zlib level 6 as one complete stream, or the content's size when that
// would not be smaller (the block is then stored).
std::uint64_t Zlib6Size(const std::uint8_t* content, std::size_t size) {
  // compressBound gives the worst case, so the output always fits. compress2 takes length as the
  // room available and replaces it with the bytes used.
  uLongf length = compressBound(static_cast<uLong>(size));
  std::vector<std::uint8_t> out(length);
  if (compress2(out.data(), &length, content, static_cast<uLong>(size), 6) != Z_OK) {
    throw std::runtime_error("zlib cannot compress a block");
  }
  return std::min<std::uint64_t>(length, size);
}

void CutIntoBlocks(const fs::path& root, TSetFile& file) {
  const std::vector<std::uint8_t> content = ReadWholeFile(root / file.RelativePath);
  for (std::size_t done = 0; done < content.size(); done += kBlockSize) {
    const std::uint8_t* data = content.data() + done;
    TBlock block;
    block.Size = std::min(kBlockSize, content.size() - done);
    block.Payload = backup::DeflateBlock(data, block.Size, kDefaultLevel);
    // An empty payload from DeflateBlock means that the block is to be stored, so the content
    // itself takes its place and Restore will copy it.
    if (block.Payload.empty()) {
      block.Payload.assign(data, data + block.Size);
      block.Stored = true;
    }
    file.Zlib6Bytes += Zlib6Size(data, block.Size);
    file.Blocks.push_back(std::move(block));
  }
}

TDataSet LoadDataSet(const fs::path& root) {
  TDataSet set;
  // Only files are listed, links to files among them; a folder without files leaves no trace in
  // the set and is not made by the loops below.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) set.Files.push_back({entry.path().lexically_relative(root), {}});
  }
  // Directory iteration has no set order, so sorting makes every run take the files in the same
  // sequence.
  std::sort(set.Files.begin(), set.Files.end(),
            [](const TSetFile& a, const TSetFile& b) { return a.RelativePath < b.RelativePath; });
  std::atomic<std::size_t> next{0};
  OnThreads(AllCores(), [&] {
    // next++ hands each index to one thread only. Each thread thus changes its own TSetFile, and
    // Files itself does not change size meanwhile, so no lock is needed.
    for (std::size_t i = next++; i < set.Files.size(); i = next++)
      CutIntoBlocks(root, set.Files[i]);
  });
  // Pointers are taken only now that all blocks are in place: a push_back into file.Blocks can
  // move its elements and would leave earlier pointers dangling.
  for (const TSetFile& file : set.Files) {
    set.Zlib6BlockBytes += file.Zlib6Bytes;
    for (const TBlock& block : file.Blocks) {
      set.Blocks.push_back(&block);
      set.ContentBytes += block.Size;
      set.DefaultBlockBytes += block.Payload.size();
    }
  }
  return set;
}

// Inflates one block into out (kBlockSize bytes); throws unless it gives
// exactly the block's content size.
class TZlibInflater {
 public:
  // Printed as the CODEC column. The templates below ask three things of an inflater: this name, a
  // default constructor and Inflate.
  static constexpr const char* kName = "zlib";

  TZlibInflater() {
    if (inflateInit(&stream_) != Z_OK) throw std::runtime_error("zlib inflateInit failed");
  }
  ~TZlibInflater() { inflateEnd(&stream_); }
  // A copy would share zlib's internal state, and inflateEnd would then release it twice.
  TZlibInflater(const TZlibInflater&) = delete;
  TZlibInflater& operator=(const TZlibInflater&) = delete;

  void Inflate(const TBlock& block, std::uint8_t* out) {
    // A reset keeps the window allocated: the cheapest way zlib offers.
    inflateReset(&stream_);
    // zlib only reads the input, but next_in may be declared without const, hence the cast.
    stream_.next_in = const_cast<Bytef*>(block.Payload.data());
    stream_.avail_in = static_cast<uInt>(block.Payload.size());
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(kBlockSize);
    // Z_FINISH asks for the whole stream in this one call, so anything but Z_STREAM_END is an
    // error. The bytes produced are the room minus what is left: a 7232-byte block leaves 9152 of
    // 16384.
    if (inflate(&stream_, Z_FINISH) != Z_STREAM_END ||
        kBlockSize - stream_.avail_out != block.Size) {
      throw std::runtime_error("zlib: a block does not inflate to its size");
    }
  }

 private:
  // Zeroed because inflateInit reads the allocator fields, and null ones select zlib's own
  // allocator.
  z_stream stream_{};
};

// Takes the same zlib-wrapped payloads as TZlibInflater. One decompressor serves block after block
// but must not be used by two threads at once, so each thread makes its own.
class TLibdeflateInflater {
 public:
  static constexpr const char* kName = "libdeflate";

  TLibdeflateInflater() : decompressor_(libdeflate_alloc_decompressor()) {
    if (decompressor_ == nullptr) throw std::runtime_error("libdeflate: out of memory");
  }
  ~TLibdeflateInflater() { libdeflate_free_decompressor(decompressor_); }
  TLibdeflateInflater(const TLibdeflateInflater&) = delete;
  TLibdeflateInflater& operator=(const TLibdeflateInflater&) = delete;

  void Inflate(const TBlock& block, std::uint8_t* out) {
    std::size_t produced = 0;
    // Asking for the produced size lets a block be shorter than the buffer; with a null pointer
    // there, libdeflate would demand that the output fill all the room.
    if (libdeflate_zlib_decompress(decompressor_, block.Payload.data(), block.Payload.size(), out,
                                   kBlockSize, &produced) != LIBDEFLATE_SUCCESS ||
        produced != block.Size) {
      throw std::runtime_error("libdeflate: a block does not inflate to its size");
    }
  }

 private:
  libdeflate_decompressor* decompressor_;
};

// Stored blocks are copied, as the restore engine does.
template <class Inflater>
void Restore(Inflater& inflater, const TBlock& block, std::uint8_t* out) {
  if (block.Stored) {
    std::copy(block.Payload.begin(), block.Payload.end(), out);
  } else {
    inflater.Inflate(block, out);
  }
}

// The steady clock is not shifted when the system time is adjusted. If work throws, no time is
// returned.
double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy because it sorts. There must be at least one value; with an even number the middle
// two are averaged, so 3, 1, 2, 10 gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <class Inflater>
void InflateAll(const TDataSet& set, unsigned threads) {
  constexpr std::size_t kChunk = 16;  // blocks taken at once, to keep the counter cold
  std::atomic<std::size_t> next{0};
  OnThreads(threads, [&] {
    // Each thread builds its inflater and buffer inside the timed work, so this setup and the
    // starting of threads count in the figure.
    Inflater inflater;
    std::vector<std::uint8_t> out(kBlockSize);
    // With 40 blocks the threads claim 0 to 15, 16 to 31 and 32 to 39, the last cut short by the
    // min below; the next claim starts at 48 and ends the loop.
    for (std::size_t first = next.fetch_add(kChunk); first < set.Blocks.size();
         first = next.fetch_add(kChunk)) {
      const std::size_t end = std::min(first + kChunk, set.Blocks.size());
      for (std::size_t i = first; i < end; ++i) Restore(inflater, *set.Blocks[i], out.data());
    }
  });
}

// An open file descriptor, closed when it goes.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(const fs::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    // When a constructor throws, the destructor does not run, so close is never called on a failed
    // descriptor.
    if (fd_ < 0) throw std::runtime_error("cannot create " + path.string());
  }
  ~TFileDescriptor() { ::close(fd_); }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  void WriteAll(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      // write may take fewer bytes than asked, so the loop goes on from where it stopped. A size
      // of 0 makes no call at all, which leaves an empty file.
      const ssize_t written = ::write(fd_, data, size);
      if (written <= 0) throw std::runtime_error("write failed");
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

 private:
  int fd_;
};

// The least a restore must do, on one thread: per file create, inflate and
// write each block, close; each folder made once.
template <class Inflater>
void IdealLoop(const TDataSet& set, const fs::path& destination) {
  Inflater inflater;
  std::vector<std::uint8_t> out(kBlockSize);
  std::set<fs::path> folders;
  for (const TSetFile& file : set.Files) {
    const fs::path path = destination / file.RelativePath;
    // insert reports true only for a folder not seen before, which spares a system call for every
    // further file in it.
    if (folders.insert(path.parent_path()).second) fs::create_directories(path.parent_path());
    // Lives for one turn of the loop, so each file is closed before the next is created and the
    // close falls within the measured time.
    TFileDescriptor target(path);
    for (const TBlock& block : file.Blocks) {
      Restore(inflater, block, out.data());
      // Only the block's own size is written: the buffer is reused, and past that point it holds
      // bytes from earlier blocks.
      target.WriteAll(out.data(), block.Size);
    }
  }
}

// Every file's whole content, inflated before any clock starts.
std::vector<std::vector<std::uint8_t>> InflateFiles(const TDataSet& set) {
  TLibdeflateInflater inflater;
  std::vector<std::vector<std::uint8_t>> contents;
  contents.reserve(set.Files.size());
  for (const TSetFile& file : set.Files) {
    std::vector<std::uint8_t>& content = contents.emplace_back();
    for (const TBlock& block : file.Blocks) {
      const std::size_t done = content.size();
      // Grown by a full block since the inflater may use that much, then cut back. For a
      // 40000-byte file the third block grows it from 32768 to 49152, and the cut leaves 40000.
      content.resize(done + kBlockSize);
      Restore(inflater, block, content.data() + done);
      content.resize(done + block.Size);
    }
  }
  return contents;
}

// What is left of a restore without inflating, on one thread: per file
// create, write its content, close; each folder made once.
void WriteLoop(const TDataSet& set, const std::vector<std::vector<std::uint8_t>>& contents,
               const fs::path& destination) {
  std::set<fs::path> folders;
  // contents[i] belongs to Files[i]; InflateFiles keeps that order and adds an entry for empty
  // files too.
  for (std::size_t i = 0; i < set.Files.size(); ++i) {
    const fs::path path = destination / set.Files[i].RelativePath;
    if (folders.insert(path.parent_path()).second) fs::create_directories(path.parent_path());
    TFileDescriptor target(path);
    target.WriteAll(contents[i].data(), contents[i].size());
  }
}

// Removes what a run wrote, and flushes it, so each run starts alike.
void EmptyFolder(const fs::path& folder) {
  // Only the entries go, and the folder itself stays for the next run.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    fs::remove_all(entry.path());
  }
  ::sync();
}

template <class Inflater>
void MeasureInMemory(const TDataSet& set, unsigned runs) {
  std::vector<unsigned> thread_counts = {1};
  // On a single core the second figure would only repeat the first.
  if (AllCores() > 1) thread_counts.push_back(AllCores());
  for (unsigned threads : thread_counts) {
    std::vector<double> times;
    for (unsigned run = 0; run < runs; ++run) {
      times.push_back(Seconds([&] { InflateAll<Inflater>(set, threads); }));
    }
    // The rate counts content bytes, not the smaller payloads: 40000000 bytes in a median of 0.2
    // seconds print as 200.0.
    std::printf("inflate_mbps %s %u %.1f\n", Inflater::kName, threads,
                static_cast<double>(set.ContentBytes) / 1e6 / Median(times));
  }
}

template <class Inflater>
void MeasureIdealLoop(const TDataSet& set, const fs::path& scratch, unsigned runs) {
  std::vector<double> times;
  for (unsigned run = 0; run < runs; ++run) {
    // Emptying and flushing happen outside Seconds, so they are not timed.
    EmptyFolder(scratch);
    times.push_back(Seconds([&] { IdealLoop<Inflater>(set, scratch); }));
  }
  EmptyFolder(scratch);
  std::printf("ideal_loop_seconds %s %.4f\n", Inflater::kName, Median(times));
}

void MeasureWriteLoop(const TDataSet& set, const fs::path& scratch, unsigned runs) {
  // The whole content stays in memory beside the packed blocks until the runs are over.
  const std::vector<std::vector<std::uint8_t>> contents = InflateFiles(set);
  std::vector<double> times;
  for (unsigned run = 0; run < runs; ++run) {
    EmptyFolder(scratch);
    times.push_back(Seconds([&] { WriteLoop(set, contents, scratch); }));
  }
  EmptyFolder(scratch);
  std::printf("write_loop_seconds %.4f\n", Median(times));
}

int Measure(const fs::path& set_folder, const fs::path& scratch, unsigned runs) {
  if (!fs::is_directory(set_folder)) throw std::runtime_error("no folder " + set_folder.string());
  fs::create_directories(scratch);
  // EmptyFolder deletes everything in this folder, so one that already holds something is refused
  // before any work. The folder is created first because is_empty fails on a missing path.
  if (!fs::is_empty(scratch)) throw std::runtime_error(scratch.string() + " is not empty");
  const TDataSet set = LoadDataSet(set_folder);
  std::printf("files %zu\ncontent_bytes %llu\nblocks %zu\n", set.Files.size(),
              static_cast<unsigned long long>(set.ContentBytes), set.Blocks.size());
  std::printf("default_block_bytes %llu\nzlib6_block_bytes %llu\n",
              static_cast<unsigned long long>(set.DefaultBlockBytes),
              static_cast<unsigned long long>(set.Zlib6BlockBytes));
  // Shows these figures before the long measurements begin, even when the output goes to a pipe.
  std::fflush(stdout);
  MeasureInMemory<TZlibInflater>(set, runs);
  MeasureInMemory<TLibdeflateInflater>(set, runs);
  MeasureIdealLoop<TZlibInflater>(set, scratch, runs);
  MeasureIdealLoop<TLibdeflateInflater>(set, scratch, runs);
  MeasureWriteLoop(set, scratch, runs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned runs = 5;
  const cli::TCommand command{
      "bench_limits",
      "",
      "SETDIR SCRATCHDIR",
      kIntro,
      {cli::NumberOption("--runs", "N", runs, 1, 999999, "", "runs per time (default 5)")}};
  std::vector<std::string> operands;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A value from Parse ends the program with that exit status; otherwise the run goes on with the
  // two operands.
  if (const std::optional<int> done = cli::Parse(command, args, operands)) return *done;
  try {
    return Measure(fs::path(operands[0]), fs::path(operands[1]), runs);
  } catch (const std::exception& e) {
    // Errors from worker threads arrive here as well, since OnThreads rethrows them on the calling
    // thread.
    cli::PrintError(command.Program, e.what());
    return 1;
  }
}
