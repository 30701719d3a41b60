// Form1: the setup window, its controls, its handlers and the unit state
// the installation reads and changes.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/win32_handles.h"
#include "form1_layout.h"
#include "install/installation.h"
#include "release/manifest.h"
#include "ui/application.h"
#include "ui/picture.h"
#include "ui/progress_bar.h"
#include "ui/xi_button.h"

namespace setup::ui {

// The window is a thin shell over the installation: it starts it and shows
// what it reports.
class TForm1 : private install::TInstallObserver {
 public:
  explicit TForm1(TApplication& application);
  ~TForm1() override;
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
  void DrawItem(const DRAWITEMSTRUCT& item) const;
  void EraseBackground(HDC dc) const;
  // Reads the theme again and repaints the window and its controls.
  void ApplyTheme();

  // What the installation shows and asks.
  void ShowStatus(const std::string& text) override;
  void ShowFolderButton(bool visible) override;
  void ShowProgress(int percent) override;
  void HideProgress() override;
  void ProcessMessages() override;
  bool StopRequested() override;
  void ShowEngineError(const std::string& text) override;
  bool AskForVolume(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void EnterFinishedState() override;
  RECT ProgressBarArea() const;

  TApplication& app_;
  HWND handle_ = nullptr;
  int dpi_ = 96;
  bool high_contrast_ = false;
  bool activated_ = false;
  HWND focused_ = nullptr;  // the control that had the focus last
  std::array<HWND, layout::kControlCount> controls_{};
  std::array<std::unique_ptr<TXiButton>, layout::kControlCount> buttons_;
  // Fonts made for the current DPI, one per (height, bold, underline).
  struct TFontEntry {
    int height;
    bool bold;
    bool underline;
    core::TUniqueFont font;
  };
  std::vector<TFontEntry> fonts_;
  TPicture logo_;
  TPicture heading_;
  // The sums of the files beside setup.exe that a release carries, and its
  // uninstaller: both in the program's own image, out of anyone's reach.
  release::TReleaseManifest release_manifest_;
  std::string_view uninstaller_;
  bool installing_ = false;
  std::unique_ptr<TProgressBar> progress_bar_;
};

}  // namespace setup::ui
