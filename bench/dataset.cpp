// bench_dataset: writes the benchmark's data sets, the same bytes on every
// machine. Only integer arithmetic on a fixed seed decides the content:
// the standard library's distributions and floating point could differ
// between compilers and C libraries.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/cli/options.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kIntro =
    "Writes a text-like data set into DESTDIR (which must not exist yet); SET is\n"
    "  large  31 files, 200 MB in all (--size-mb changes the total)\n"
    "  small  20000 files of 0.5-4 KiB in 321 folders, about 46 MB\n"
    "MB here is 1000000 bytes. The bytes depend only on the arguments.\n";

constexpr std::uint64_t kSeed = 0x5a656d7269643121;  // "Zemrid1!"
constexpr std::uint64_t kMegabyte = 1000000;

// splitmix64: tiny, fast, and fully specified.
class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }

  // A number in [0, n), n > 0; the multiply keeps it unbiased enough for text.
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }

  std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
    return low + Below(high - low + 1);
  }

  bool OneIn(std::uint32_t n) { return Below(n) == 0; }

 private:
  std::uint64_t state_;
};

// Frequent Turkish words; they take the top ranks of the vocabulary.
constexpr const char* kCommonWords[] = {
    "bir",      "ve",      "bu",      "da",      "de",       "ne",      "için",    "çok",
    "ile",      "o",       "ama",     "daha",    "gibi",     "kadar",   "sonra",   "en",
    "her",      "şey",     "var",     "yok",     "ben",      "sen",     "biz",     "onlar",
    "olarak",   "olan",    "oldu",    "olduğu",  "değil",    "mi",      "mı",      "ki",
    "göre",     "şimdi",   "zaman",   "yıl",     "gün",      "iyi",     "büyük",   "yeni",
    "ilk",      "son",     "kendi",   "diye",    "bütün",    "hem",     "ya",      "veya",
    "çünkü",    "eğer",    "nasıl",   "neden",   "nerede",   "insan",   "ev",      "yol",
    "su",       "dünya",   "hayat",   "iş",      "el",       "göz",     "söz",     "kitap",
    "okul",     "şehir",   "ülke",    "devlet",  "halk",     "kadın",   "adam",    "çocuk",
    "anne",     "baba",    "saat",    "gece",    "sabah",    "akşam",   "yer",     "taraf",
    "bilgi",    "kurulum", "dosya",   "program", "klasör",   "disk",    "arşiv",   "sürüm",
    "lütfen",   "tamam",   "evet",    "hayır",   "belki",    "hiç",     "artık",   "hep",
    "yine",     "bile",    "sadece",  "önce",    "arasında", "içinde",  "üzerine", "karşı",
    "birlikte", "başka",   "aynı",    "bazı",    "birçok",   "fakat",   "ancak",   "hemen",
    "geldi",    "gitti",   "dedi",    "baktı",   "gördü",    "bildi",   "aldı",    "verdi",
    "yaptı",    "istedi",  "söyledi", "düşündü", "anladı",   "başladı", "kaldı",   "oturdu",
};

// Frequent letters appear more than once, as they would in a language.
constexpr const char* kConsonants[] = {"k", "l", "r", "n", "m", "d", "t", "s", "y", "b", "l",
                                       "r", "n", "k", "ç", "ş", "g", "z", "c", "p", "v", "h"};
constexpr const char* kVowels[] = {"a", "e", "i", "a", "e", "ı", "o", "u", "ü", "ö", "i"};
constexpr const char* kSuffixes[] = {"lar", "ler", "da", "de", "dan", "den", "ın",  "in",
                                     "ı",   "i",   "la", "le", "yor", "mış", "miş", "lık"};

// The vocabulary's size and how often a word follows one of the few words
// that usually come after the previous one: together they set how well the
// text compresses (about 3:1 with zlib level 6 in blocks of 16384 bytes).
constexpr std::size_t kVocabularySize = 1000;
constexpr std::uint32_t kFollowerCount = 3;
constexpr std::uint32_t kFollowerPercent = 80;

template <std::size_t N>
const char* Pick(TRandom& random, const char* const (&table)[N]) {
  return table[random.Below(static_cast<std::uint32_t>(N))];
}

// A made-up word of one to four Turkish-looking syllables.
std::string SyntheticWord(TRandom& random) {
  std::string word;
  const std::uint32_t syllables = random.Between(1, 3);
  for (std::uint32_t i = 0; i < syllables; ++i) {
    word += Pick(random, kConsonants);
    word += Pick(random, kVowels);
    if (random.OneIn(3)) word += Pick(random, kConsonants);
  }
  if (random.OneIn(3)) word += Pick(random, kSuffixes);
  return word;
}

// Words with Zipf-like weights (weight of rank r: K / (r + 2)), drawn by a
// binary search over the running totals. Each word has a few followers, so
// word pairs repeat as they do in prose.
class TVocabulary {
 public:
  explicit TVocabulary(TRandom& random) {
    for (const char* word : kCommonWords) words_.push_back(word);
    while (words_.size() < kVocabularySize) words_.push_back(SyntheticWord(random));
    std::uint64_t total = 0;
    for (std::size_t rank = 0; rank < words_.size(); ++rank) {
      total += 100000000 / (rank + 2);
      running_totals_.push_back(total);
    }
    for (std::size_t i = 0; i < words_.size(); ++i) {
      std::vector<std::size_t> followers;
      for (std::uint32_t k = 0; k < kFollowerCount; ++k) followers.push_back(Draw(random));
      followers_.push_back(followers);
    }
  }

  // The index of a word to come after the word at index previous.
  std::size_t Next(TRandom& random, std::size_t previous) const {
    if (random.Below(100) < kFollowerPercent) {
      return followers_[previous][random.Below(kFollowerCount)];
    }
    return Draw(random);
  }

  const std::string& Word(std::size_t index) const { return words_[index]; }

 private:
  std::size_t Draw(TRandom& random) const {
    const std::uint64_t point = random.Next() % running_totals_.back();
    const auto found = std::upper_bound(running_totals_.begin(), running_totals_.end(), point);
    return static_cast<std::size_t>(found - running_totals_.begin());
  }

  std::vector<std::string> words_;
  std::vector<std::uint64_t> running_totals_;
  std::vector<std::vector<std::size_t>> followers_;
};

// Prose: sentences of words with commas, a few numbers, capitals after a full
// stop, lines of at most 76 bytes, paragraphs apart by an empty line.
class TProseWriter {
 public:
  TProseWriter(const TVocabulary& vocabulary, std::uint64_t seed)
      : vocabulary_(vocabulary), random_(seed) {}

  std::string Text(std::size_t size) {
    std::string text;
    text.reserve(size + 256);
    std::size_t line_start = 0;
    while (text.size() < size) {
      const std::uint32_t sentences = random_.Between(2, 7);
      for (std::uint32_t s = 0; s < sentences; ++s) {
        const std::uint32_t words = random_.Between(4, 18);
        for (std::uint32_t w = 0; w < words; ++w) {
          std::string word = NextWord();
          if (w == 0) Capitalise(word);
          if (w + 1 == words) {
            word += Ending();
          } else if (random_.OneIn(9)) {
            word += ',';
          }
          const bool line_starts = text.size() == line_start;
          if (!line_starts && text.size() - line_start + 1 + word.size() > 76) {
            text += '\n';
            line_start = text.size();
          } else if (!line_starts) {
            text += ' ';
          }
          text += word;
        }
      }
      text += "\n\n";
      line_start = text.size();
    }
    text.resize(size);
    return text;
  }

 private:
  std::string NextWord() {
    if (random_.OneIn(60)) return std::to_string(random_.Between(1, 2024));
    previous_ = vocabulary_.Next(random_, previous_);
    return vocabulary_.Word(previous_);
  }

  char Ending() {
    const std::uint32_t n = random_.Below(20);
    return n == 0 ? '!' : n <= 2 ? '?' : '.';
  }

  // ASCII letters only, and the Turkish dotted capital for i.
  static void Capitalise(std::string& word) {
    if (word.empty()) return;
    if (word[0] == 'i') {
      word.replace(0, 1, "\xC4\xB0");
    } else if (word[0] >= 'a' && word[0] <= 'z') {
      word[0] = static_cast<char>(word[0] - 'a' + 'A');
    }
  }

  const TVocabulary& vocabulary_;
  TRandom random_;
  std::size_t previous_ = 0;
};

struct TPlannedFile {
  fs::path RelativePath;
  std::size_t Size;
};

std::string Numbered(const char* prefix, std::size_t n, int width, const char* suffix) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%0*zu%s", prefix, width, n, suffix);
  return text;
}

// 31 files whose sizes run from 1 to 31 parts of the total, in a shuffled order.
std::vector<TPlannedFile> PlanLargeSet(std::uint64_t total_bytes) {
  constexpr std::size_t kFiles = 31;
  constexpr std::uint64_t kParts = kFiles * (kFiles + 1) / 2;
  std::vector<TPlannedFile> files;
  std::uint64_t planned = 0;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::uint64_t parts = 1 + (i * 17) % kFiles;
    const std::uint64_t size =
        i + 1 == kFiles ? total_bytes - planned : total_bytes * parts / kParts;
    planned += size;
    files.push_back({Numbered("kitap-", i + 1, 2, ".txt"), static_cast<std::size_t>(size)});
  }
  return files;
}

// 20 folders of 15 folders each, and the set's own folder: 321 folders that
// take the 20000 files in turn.
std::vector<TPlannedFile> PlanSmallSet(TRandom& random) {
  std::vector<fs::path> folders = {fs::path()};
  for (std::size_t top = 1; top <= 20; ++top) {
    const fs::path parent = Numbered("bolum-", top, 2, "");
    folders.push_back(parent);
    for (std::size_t sub = 1; sub <= 15; ++sub) {
      folders.push_back(parent / Numbered("kisim-", sub, 2, ""));
    }
  }
  std::vector<TPlannedFile> files;
  for (std::size_t i = 0; i < 20000; ++i) {
    const fs::path& folder = folders[i % folders.size()];
    files.push_back({folder / Numbered("not-", i + 1, 5, ".txt"), random.Between(512, 4096)});
  }
  return files;
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int Generate(const std::string& set, const fs::path& destination, std::uint64_t size_mb) {
  if (fs::exists(destination)) {
    std::cerr << "bench_dataset: " << destination.string() << " exists already\n";
    return 1;
  }
  TRandom random(kSeed);
  const TVocabulary vocabulary(random);
  const std::vector<TPlannedFile> files =
      set == "large" ? PlanLargeSet(size_mb * kMegabyte) : PlanSmallSet(random);
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path path = destination / files[i].RelativePath;
    fs::create_directories(path.parent_path());
    // Each file its own stream, so a file's bytes do not depend on the others.
    TProseWriter writer(vocabulary, kSeed ^ ((i + 1) * 0x9e3779b97f4a7c15));
    WriteFile(path, writer.Text(files[i].Size));
    bytes += files[i].Size;
  }
  std::cout << set << ": " << files.size() << " files, " << bytes << " bytes in "
            << destination.string() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t size_mb = 0;  // 0: not given
  const cli::TCommand command{"bench_dataset",
                              "",
                              "SET DESTDIR",
                              kIntro,
                              {cli::NumberOption("--size-mb", "N", size_mb, 1, 999999, "",
                                                 "the large set's total in MB (default 200)")}};
  std::vector<std::string> operands;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::optional<int> done = cli::Parse(command, args, operands)) return *done;
  const std::string& set = operands[0];
  if (set != "large" && set != "small") {
    return cli::UsageError(command, "SET is large or small, not '" + set + "'");
  }
  if (size_mb != 0 && set != "large") {
    return cli::UsageError(command, "--size-mb is for the large set");
  }
  if (size_mb == 0) size_mb = 200;
  try {
    return Generate(set, fs::path(operands[1]), size_mb);
  } catch (const std::exception& e) {
    cli::PrintError(command.Program, e.what());
    return 1;
  }
}
