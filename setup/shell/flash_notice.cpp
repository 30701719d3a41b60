/*
 * Shows the notice through the caller's callback first, and opens the download page only once that
 * callback has returned.
 */
#include "flash_notice.h"

#include "build_settings.h"
#include "shell.h"
#include "texts/texts.h"

namespace setup {
namespace {

constexpr char kFlashDownloadPath[] = "/shockwave/download/triggerpages_mmcom/flash.html";

}  // namespace

void ShowFlashNotice(const TShowMessage& show_message) {
  show_message(texts::kFlashNotice);
  ShellOpen(std::string("http://") + kFlashHost + kFlashDownloadPath);
}

}  // namespace setup
