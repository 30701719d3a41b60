/*
 * Hands the notice to the caller's show_message, then has the shell open an http address joined
 * from kFlashHost and a fixed path.
 */
#include "install/flash_notice.h"

#include "build_settings.h"
#include "shell/shell_open.h"
#include "texts/texts.h"

namespace setup::install {
namespace {

constexpr char kFlashDownloadPath[] = "/shockwave/download/triggerpages_mmcom/flash.html";

}  // namespace

void ShowFlashNotice(const TShowMessage& show_message) {
  show_message(texts::kFlashNotice);
  shell::ShellOpen(std::string("http://") + kFlashHost + kFlashDownloadPath);
}

}  // namespace setup::install
