// setup.exe as its user sees it: captions, texts and the places of its
// controls, shared by the end-to-end tests and the demo's walkthrough.
#pragma once

#include <windows.h>

#include "window_tree.h"

namespace e2e {

// What the user sees of setup.exe.
inline constexpr char kWindowClass[] = "TForm1";
inline constexpr char kWindowCaption[] = "Zemrid-1 Kurulum Programı";
inline constexpr char kMessageCaption[] = "Zemrid-1 Kur";
inline constexpr char kButtonClass[] = "TXiButton";
inline constexpr char kLabelClass[] = "Static";
inline constexpr char kInstallButton[] = "Kur";
inline constexpr char kExitButton[] = "Çıkış";
inline constexpr char kFolderButton[] = "Klasör değiştir";
inline constexpr char kFolderDialogCaption[] = "Select Directory";
inline constexpr char kFinishedButton[] = "TAMAM";
// What the folder label shows while installing and once the installation is done.
inline constexpr char kInstallingText[] = "Kurulum sürüyor, lütfen bekleyin...";
inline constexpr char kFinishedText[] = "Kurulum başarıyla tamamlandı.";
// The one message of a failed installation.
inline constexpr char kInstallFailedText[] =
    "Kurulumda hata oluştu. Kurulum için gerekli setup.0 ve setup.1 dosyalarının setup.exe ile "
    "aynı yerde olduğundan ve kurulum klasöründe bir hata olmadığından emin olun.";
// The notice of a computer without Flash Player (it asks for "Tamam" though
// the box's button reads "OK", and ends without a full stop).
inline constexpr char kFlashNotice[] =
    "FLASH PLAYER BİLGİSAYARINIZDA KURULU DEĞİL\r\n"
    "\r\n"
    "Zemrid-1'in düzgün çalışması için Flash Player sisteminizde kurulu olmalıdır. Bu yazılım "
    "ücretsizdir ve internetten yüklemeniz çok kısa sürer. Macromedia'nın sitesinden yüklemek "
    "için Tamam'ı tıklayın (açılacak sayfada program otomatik yüklenir, oynayan animasyonu "
    "gördüğünüz anda sayfayı kapatabilirsiniz";
// The application's folder below the base folder.
inline constexpr char kAppFolder[] = "\\Zemrid1v2";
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
