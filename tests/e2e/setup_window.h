// setup.exe as its user sees it: captions, texts and the places of its
// controls, shared by the end-to-end tests and the demo's walkthrough.
#pragma once

#include <windows.h>

#include <string>

#include "release/installation_layout.h"
#include "texts/texts.h"
#include "window_tree.h"

namespace e2e {

// What the user sees of setup.exe: the program's own texts, and the classes
// of its window and controls.
namespace texts = setup::texts;
inline constexpr char kWindowClass[] = "TForm1";
inline constexpr char kButtonClass[] = "TXiButton";
inline constexpr char kLabelClass[] = "Static";
inline constexpr const char* kWindowCaption = texts::kWindowCaption;
inline constexpr const char* kMessageCaption = texts::kApplicationTitle;
inline constexpr const char* kInstallButton = texts::kInstallButton;
inline constexpr const char* kExitButton = texts::kExitButton;
inline constexpr const char* kFolderButton = texts::kFolderButton;
inline constexpr const char* kFolderDialogCaption = texts::kFolderDialogCaption;
inline constexpr const char* kFinishedButton = texts::kFinishButton;
// What the folder label shows while installing and once the installation is done.
inline constexpr const char* kInstallingText = texts::kInstalling;
inline constexpr const char* kFinishedText = texts::kInstallFinished;
// The one message of a failed installation.
inline constexpr const char* kInstallFailedText = texts::kInstallFailed;
// The notice of a computer without Flash Player.
inline constexpr const char* kFlashNotice = texts::kFlashNotice;
// The application's folder below the base folder.
inline const std::string kAppFolder = std::string("\\") + release::kInstallFolderName;
// The Desktop of the runs that install (see MoveDesktopTo).
inline constexpr char kDesktopFolder[] = "C:\\users\\Public\\Masaüstü";

// A control's place in the window's client area at 96 DPI.
struct ControlPlace {
  const char* name;
  int left, top, width, height;
};
inline constexpr ControlPlace kPackageName{"pakname", 392, 80, 201, 16};
inline constexpr ControlPlace kPackageDescription{"paktanim", 56, 280, 497, 49};
inline constexpr ControlPlace kFolderLabel{"kurklasor", 8, 213, 305, 16};
inline constexpr ControlPlace kFolderCaptionLabel{"Label2", 144, 171, 289, 16};
inline constexpr ControlPlace kWebLink{"Label4", 24, 368, 120, 16};
inline constexpr ControlPlace kInstallButtonPlace{"kurbtn", 448, 360, 75, 25};
inline constexpr ControlPlace kExitButtonPlace{"ibtn", 528, 360, 75, 25};
inline constexpr ControlPlace kFolderButtonPlace{"b1", 328, 208, 121, 25};
// Drawn by the window itself (no child windows): the two pictures and the bevel.
inline constexpr ControlPlace kLogo{"Image1", 8, 8, 300, 103};
inline constexpr ControlPlace kHeading{"Image2", 432, 32, 111, 34};
inline constexpr ControlPlace kBevel{"Bevel1", 8, 184, 601, 17};
// The progress bar, drawn by the window while it installs: a 1-pixel border,
// the done part filled from the left.
inline constexpr ControlPlace kProgressBar{"progress", 8, 236, 305, 12};
// The client area at 96 DPI.
inline constexpr int kClientWidth = 615;
inline constexpr int kClientHeight = 399;

// The child window at a control's place (scaled from 96 DPI to `dpi`, 1 pixel
// of rounding allowed); throws DriverError listing the children when none is.
WindowInfo ControlAt(HWND window, const ControlPlace& place, DWORD dpi);

}  // namespace e2e
