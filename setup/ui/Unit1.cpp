#include "ui/Unit1.h"

#include <windowsx.h>

#include <stdexcept>
#include <vector>

#include "build_settings.h"
#include "core/utf8.h"
#include "install/startup.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "platform/window_text.h"
#include "release/installation_layout.h"
#include "shell/shell_open.h"
#include "texts/texts.h"
#include "ui/accessibility.h"
#include "ui/folder_dialog.h"
#include "ui/label.h"
#include "ui/link_accessible.h"
#include "ui/message_barrier.h"
#include "ui/progress_bar.h"
#include "ui/theme.h"

namespace setup::ui {
namespace {

constexpr wchar_t kClassName[] = L"TForm1";
constexpr UINT kStartupMessage = WM_APP + 1;
constexpr int kFirstControlId = 100;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

int ScreenDpi() {
  core::TWindowDc screen(nullptr);
  return GetDeviceCaps(screen.get(), LOGPIXELSY);
}

}  // namespace

TForm1::TForm1(TApplication& application) : app_(application) {
  RegisterClassOnce(app_.Instance());
  dpi_ = ScreenDpi();
  logo_ = LoadJpegResource(app_.Instance(), L"LOGO");
  heading_ = LoadJpegResource(app_.Instance(), L"KURULUM");
  release_manifest_ = release::ReadReleaseManifest(platform::ModuleResource(
      app_.Instance(), core::Widen(release::kReleaseManifestResource).c_str()));
  // A space the build did not write gives no uninstaller, and so no entry.
  uninstaller_ = release::UninstallerInSpace(
                     platform::ModuleResource(app_.Instance(),
                                              core::Widen(release::kUninstallerResource).c_str()))
                     .value_or(std::string_view());
  handle_ = CreateWindowExW(kExStyle, kClassName, core::Widen(layout::kCaption).c_str(), kStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, app_.Handle(), nullptr,
                            app_.Instance(), this);
  if (handle_ == nullptr) throw std::runtime_error("Cannot create the setup window");
  CreateControls();
  progress_bar_ = std::make_unique<TProgressBar>(app_.Instance(), handle_, ProgressBarArea());
  ApplyLayout();
  ApplyTheme();
}

TForm1::~TForm1() { DestroyOwnedWindow(handle_); }

void TForm1::RegisterClassOnce(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TForm1::WindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kClassName;
  RegisterWindowClass(wc);
}

void TForm1::CreateControls() {
  for (int i = 0; i < layout::kControlCount; ++i) {
    const layout::TControl& control = layout::kControls[i];
    const int id = kFirstControlId + i;
    const std::string text = control.Text != nullptr ? control.Text : "";
    if (control.Kind == layout::TKind::Label) {
      const std::string caption = i == layout::Label4 ? kWebHost : text;
      // Drawn by the window (DrawLabel), as the layout says.
      DWORD style = WS_CHILD | WS_VISIBLE | SS_OWNERDRAW;
      if (i == layout::Label4) style |= SS_NOTIFY;  // clicks reach the window
      controls_[i] = CreateWindowExW(0, L"Static", core::Widen(caption).c_str(), style, 0, 0, 0, 0,
                                     handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                     app_.Instance(), nullptr);
      if (i == layout::Label4) MakeAccessibleLink(controls_[i]);
    } else if (control.Kind == layout::TKind::Button) {
      buttons_[i] = std::make_unique<TXiButton>(app_.Instance(), handle_, id, text, kOrangeScheme);
      controls_[i] = buttons_[i]->Handle();
    }
  }
}

HFONT TForm1::FontFor(const layout::TControl& control) {
  const int height = control.FontHeight != 0 ? control.FontHeight : layout::kDefaultFontHeight;
  for (const TFontEntry& entry : fonts_) {
    if (entry.height == height && entry.bold == control.Bold &&
        entry.underline == control.Underline) {
      return entry.font.get();
    }
  }
  LOGFONTW font{};
  font.lfHeight = -Scale(height);
  font.lfWeight = control.Bold ? FW_BOLD : FW_NORMAL;
  font.lfUnderline = control.Underline ? TRUE : FALSE;
  font.lfCharSet = TURKISH_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  wcsncpy(font.lfFaceName, core::Widen(layout::kFontName).c_str(), LF_FACESIZE - 1);
  fonts_.push_back(
      {height, control.Bold, control.Underline, core::TUniqueFont(CreateFontIndirectW(&font))});
  return fonts_.back().font.get();
}

RECT TForm1::Scaled(const layout::TControl& control) const {
  return {Scale(control.Left), Scale(control.Top), Scale(control.Left + control.Width),
          Scale(control.Top + control.Height)};
}

// Positions, sizes and fonts for the current DPI, from the 96-DPI layout.
void TForm1::ApplyLayout() {
  fonts_.clear();
  for (int i = 0; i < layout::kControlCount; ++i) {
    if (controls_[i] == nullptr) continue;
    const layout::TControl& control = layout::kControls[i];
    const RECT r = Scaled(control);
    SetWindowPos(controls_[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(control)), TRUE);
    if (buttons_[i]) buttons_[i]->SetScale(dpi_);
  }
  const RECT bar = ProgressBarArea();
  SetWindowPos(progress_bar_->Handle(), nullptr, bar.left, bar.top, bar.right - bar.left,
               bar.bottom - bar.top, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT frame = {0, 0, Scale(layout::kClientWidth), Scale(layout::kClientHeight)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  SetWindowPos(handle_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  InvalidateRect(handle_, nullptr, TRUE);
}

void TForm1::Show() {
  RECT window;
  GetWindowRect(handle_, &window);
  // Centred on the (primary) screen, taskbar or not.
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  SetWindowPos(handle_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  ShowWindow(handle_, SW_SHOWNORMAL);
  UpdateWindow(handle_);
  SetFocus(controls_[layout::kurbtn]);
}

// A message box, the folder dialog or another program takes the focus away;
// the control that had it last (BN_SETFOCUS) gets it back when the window is
// active again, as in a dialog.
void TForm1::RestoreFocus() {
  HWND target = focused_;
  if (target == nullptr || !IsWindowVisible(target) || !IsWindowEnabled(target)) {
    // Gone meanwhile (the folder button hides while installing): the first tab stop.
    target = GetNextDlgTabItem(handle_, nullptr, FALSE);
  }
  if (target != nullptr) SetFocus(target);
}

std::string TForm1::Caption(layout::TControlIndex index) const {
  return core::Narrow(platform::WindowText(controls_[index]));
}

void TForm1::SetCaption(layout::TControlIndex index, const std::string& text) {
  SetWindowTextW(controls_[index], core::Widen(text).c_str());
  if (buttons_[index]) return;  // a button repaints and tells screen readers itself
  // The labels are drawn by the window: show the new text at once, and let a
  // screen reader say it (the status line tells the installation's progress).
  InvalidateRect(controls_[index], nullptr, TRUE);
  NotifyClient(EVENT_OBJECT_NAMECHANGE, controls_[index]);
}

std::string TForm1::SourceDir() const { return platform::ProgramFolder(); }

std::string TForm1::InstallDir() const { return InstallBase + "\\" + release::kInstallFolderName; }

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return RouteToOwner(window, message, w, l, &TForm1::handle_, &TForm1::Handle);
}

LRESULT TForm1::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SETFOCUS:
      // The window itself never keeps the focus: as in a dialog, its control does
      // (Wine gives the window the focus after activating it in some orders).
      RestoreFocus();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) return 0;
      RestoreFocus();
      // Closing a message box activates the window again: only the first
      // activation starts up, and after the messages already waiting.
      if (!activated_) {
        activated_ = true;
        PostMessageW(handle_, kStartupMessage, 0, 0);
      }
      // Not DefWindowProc: it would give the focus to the window itself.
      return 0;
    case kStartupMessage:
      FormActivate();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(w), HIWORD(w));
      return 0;
    case WM_DRAWITEM:
      DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
      return TRUE;
    case WM_ERASEBKGND:
      // The class's white brush, unless a high-contrast theme is on.
      if (!high_contrast_) break;
      EraseBackground(reinterpret_cast<HDC>(w));
      return 1;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
      ApplyTheme();
      break;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(w) == controls_[layout::Label4]) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(w);
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(handle_, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
      ApplyLayout();
      return 0;
    }
    case WM_CLOSE:
      app_.Terminate();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(handle_, message, w, l);
}

void TForm1::OnCommand(int id, int code) {
  const int index = id - kFirstControlId;
  if (index == layout::Label4 && code == STN_CLICKED) {
    Label4Click();
  } else if (code == BN_SETFOCUS && index >= 0 && index < layout::kControlCount) {
    focused_ = controls_[index];
  } else if (code == BN_CLICKED) {
    // An exception leaving a click ends at the window's barrier, as any other.
    if (index == layout::kurbtn) kurbtnClick();
    if (index == layout::ibtn) ibtnClick();
    if (index == layout::b1) b1Click();
  }
}

void TForm1::DrawItem(const DRAWITEMSTRUCT& item) const {
  const int index = static_cast<int>(item.CtlID) - kFirstControlId;
  if (index < 0 || index >= layout::kControlCount) return;
  DrawLabel(item, layout::kControls[index], index == layout::Label4, high_contrast_);
}

void TForm1::EraseBackground(HDC dc) const {
  RECT client;
  GetClientRect(handle_, &client);
  const core::TUniqueBrush brush(CreateSolidBrush(WindowColor(high_contrast_)));
  FillRect(dc, &client, brush.get());
}

void TForm1::ApplyTheme() {
  high_contrast_ = HighContrastOn();
  for (const std::unique_ptr<TXiButton>& button : buttons_) {
    if (button) button->SetHighContrast(high_contrast_);
  }
  progress_bar_->SetHighContrast(high_contrast_);
  RedrawWindow(handle_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TForm1::Paint() {
  core::TPaint paint(handle_);
  DrawPicture(paint.dc(), logo_, Scaled(layout::kControls[layout::Image1]));
  DrawPicture(paint.dc(), heading_, Scaled(layout::kControls[layout::Image2]));
  // The bevel is one lowered line along its bottom edge.
  const RECT bevel = Scaled(layout::kControls[layout::Bevel1]);
  RECT shadow = {bevel.left, bevel.bottom - 2, bevel.right, bevel.bottom - 1};
  RECT highlight = {bevel.left, bevel.bottom - 1, bevel.right, bevel.bottom};
  FillRect(paint.dc(), &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
  FillRect(paint.dc(), &highlight, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
}

void TForm1::FormActivate() { RunStartupSteps(); }

void TForm1::RunStartupSteps() {
  const install::TStartup startup = install::ReadStartup(SourceDir(), release_manifest_);
  if (startup.Failure) {
    app_.ShowMessage(*startup.Failure);
    app_.Terminate();
    return;
  }
  SetCaption(layout::pakname, startup.PackageName);
  SetCaption(layout::paktanim, startup.PackageDescription);
  InstallBase = startup.InstallBase;
  SetCaption(layout::kurklasor, InstallDir());
}

void TForm1::kurbtnClick() {
  // Clicks reach the window between the archive's blocks: no installation
  // inside an installation.
  if (installing_) return;
  if (Installed) {
    shell::ShellOpen(InstallDir() + "\\" + release::kReadMeFileName);
    app_.Terminate();
    return;
  }
  installing_ = true;
  install::RunInstallation(
      {SourceDir(), InstallDir(), release::WebSiteUrl(), uninstaller_, release_manifest_}, *this);
  installing_ = false;
}

void TForm1::ShowStatus(const std::string& text) { SetCaption(layout::kurklasor, text); }

void TForm1::ShowFolderButton(bool visible) {
  ShowWindow(controls_[layout::b1], visible ? SW_SHOW : SW_HIDE);
}

// The engine asks after every 16 KB block; under Wine each look at the queue is
// a round trip to the wine server, so the window looks by time.
void TForm1::ProcessMessages() { app_.ProcessMessagesWhenDue(); }

// "Çıkış" during the extraction: the program ends, there is nothing to report.
bool TForm1::StopRequested() { return app_.Terminated(); }

void TForm1::ShowEngineError(const std::string& text) {
  MessageBoxW(handle_, core::Widen(text).c_str(), core::Widen(texts::kEngineErrorCaption).c_str(),
              MB_OK | MB_ICONERROR);
}

bool TForm1::AskForVolume(const std::string& text) {
  return MessageBoxW(handle_, core::Widen(text).c_str(), core::Widen(texts::kVolumeCaption).c_str(),
                     MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

void TForm1::ShowMessage(const std::string& text) { app_.ShowMessage(text); }

void TForm1::EnterFinishedState() {
  EnableWindow(controls_[layout::ibtn], FALSE);
  SetCaption(layout::kurbtn, texts::kFinishButton);
  Installed = true;
}

RECT TForm1::ProgressBarArea() const {
  const RECT& bar = layout::kProgressBar;
  return {Scale(bar.left), Scale(bar.top), Scale(bar.right), Scale(bar.bottom)};
}

void TForm1::ShowProgress(int percent) { progress_bar_->Show(percent); }

void TForm1::HideProgress() { progress_bar_->Hide(); }

void TForm1::ibtnClick() { app_.Terminate(); }

void TForm1::b1Click() {
  const std::optional<std::string> chosen = SelectDirectory(handle_, InstallBase);
  if (!chosen) return;
  InstallBase = *chosen;
  SetCaption(layout::kurklasor, InstallDir());
}

void TForm1::Label4Click() { shell::ShellOpen("http://" + Caption(layout::Label4)); }

}  // namespace setup::ui
