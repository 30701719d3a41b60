// The console side of setuparc: arguments and output in UTF-8 on every
// system, terminal checks, and the archive component's user interface.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "backup/backup_ui.h"

namespace setuparc {

// The command line as UTF-8 (on Windows read as UTF-16 from the system).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// This program's own file; empty when the system cannot tell.
std::string ProgramPath();

// Makes the console show UTF-8 output as text.
void PrepareConsole();

bool StdinIsTerminal();
bool StderrIsTerminal();

// Reads one line from stdin; false at its end.
bool ReadLine(std::string& line);

// Messages go to stderr; a volume request is asked on the terminal when
// there is one, and refused otherwise.
class TConsoleUi : public backup::TBackupUi {
 public:
  void ProcessMessages() override {}
  void ShowError(const std::string& text) override;
  bool AskVolume(const std::string& text) override;
};

// A one-line progress bar on stderr, drawn only when stderr is a terminal.
class TProgressBar {
 public:
  TProgressBar();
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  void Show(int percent, const std::string& name);
  // Ends the bar's line so later output starts on a fresh one.
  void Done();

 private:
  bool enabled_;
  bool drawn_ = false;
  int last_percent_ = -1;
  std::chrono::steady_clock::time_point last_drawn_{};
};

}  // namespace setuparc
