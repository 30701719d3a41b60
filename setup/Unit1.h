// Form1: the setup window, its controls, its handlers and the unit state
// the installation reads and changes.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "backup.h"
#include "form1_layout.h"
#include "picture.h"
#include "win32_handles.h"
#include "window_backup_ui.h"
#include "xi_button.h"

namespace setup {

class TForm1 {
 public:
  explicit TForm1(TApplication& application);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return handle_; }
  // Shows the window centred on the screen; its first activation runs the
  // start-up steps.
  void Show();

  // Handlers.
  void FormActivate();
  void kurbtnClick();
  void ibtnClick();
  void b1Click();
  void Label4Click();

  // Unit state.
  std::string InstallBase;
  bool Installed = false;
  std::string SourceDir() const;
  std::string InstallDir() const;

  // Controls the installation uses.
  HWND Control(layout::TControlIndex index) const { return controls_[index]; }
  std::string Caption(layout::TControlIndex index) const;
  void SetCaption(layout::TControlIndex index, const std::string& text);

 private:
  static void RegisterClassOnce(HINSTANCE instance);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);

  void CreateControls();
  void RestoreFocus();
  void ApplyLayout();
  void RunStartupSteps();
  HFONT FontFor(const layout::TControl& control);
  RECT Scaled(const layout::TControl& control) const;
  int Scale(int pixels) const { return MulDiv(pixels, dpi_, 96); }
  void Paint();
  void OnCommand(int id, int code);
  void DrawLabel(const DRAWITEMSTRUCT& item);

  // The installation.
  struct TArchiveShare;
  bool RunInstallation();
  bool Extract(backup::TBackupFile& backup_file, const std::string& archive,
               const std::string& dest_dir, const TArchiveShare& share);
  void EnterFinishedState();
  void ShowInstallationFailure();
  RECT ProgressBarArea() const;
  void ShowProgress(int percent);
  void HideProgress();

  TApplication& app_;
  HWND handle_ = nullptr;
  int dpi_ = 96;
  bool activated_ = false;
  HWND focused_ = nullptr;  // the control that had the focus last
  std::array<HWND, layout::kControlCount> controls_{};
  std::array<std::unique_ptr<TXiButton>, layout::kControlCount> buttons_;
  // Fonts made for the current DPI, one per (height, bold, underline).
  struct TFontEntry {
    int height;
    bool bold;
    bool underline;
    TUniqueFont font;
  };
  std::vector<TFontEntry> fonts_;
  TPicture logo_;
  TPicture heading_;
  TWindowBackupUi backup_ui_;
  bool installing_ = false;
  bool progress_visible_ = false;
  int progress_ = 0;
};

}  // namespace setup
