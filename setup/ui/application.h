// The application object: its title, its hidden window (the taskbar entry),
// the message loop, and the message boxes every handler shows.
#pragma once

#include <windows.h>

#include <chrono>
#include <exception>
#include <string>

#include "ui/message_pace.h"

namespace setup::ui {

class TApplication {
 public:
  explicit TApplication(HINSTANCE instance);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  HINSTANCE Instance() const { return instance_; }
  // The hidden application window: owner of the main window, taskbar entry.
  HWND Handle() const { return handle_; }

  // Caption of the taskbar entry and of every message box.
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  void SetMainWindow(HWND window) { main_window_ = window; }
  HWND MainWindow() const { return main_window_; }

  // Runs the message loop until the quit request arrives. Returns the exit code.
  int Run();
  // Handles the messages waiting now: repaints and clicks during long work.
  // True when there was any.
  bool ProcessMessages();
  // The same, for work that asks after every small piece: only when the last
  // look is an interval ago, so a click still gets its answer within a frame
  // but the pieces do not pay for a look each; right after a look that found
  // messages, at once, for the rest of a burst.
  void ProcessMessagesWhenDue();
  // Requests the end of the program; takes effect in the message loop.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // The simple box: the text, one "OK", no icon, the title as caption.
  void ShowMessage(const std::string& text) const;
  // The error box for an exception that ended the start of the program: stop
  // icon, "OK". Window messages have their own (ui/message_barrier.h).
  void ShowException(const std::exception& error) const;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  // Tab and Shift+Tab move the focus between the main window's buttons.
  bool HandleTabKey(const MSG& msg) const;
  void Dispatch(MSG& msg);

  HINSTANCE instance_;
  HWND handle_ = nullptr;
  HWND main_window_ = nullptr;
  std::string title_;
  bool terminated_ = false;
  TMessagePace pace_{std::chrono::milliseconds(10)};
};

}  // namespace setup::ui
