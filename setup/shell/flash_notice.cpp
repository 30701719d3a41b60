#include "flash_notice.h"

#include "build_settings.h"
#include "shell.h"

namespace setup {
namespace {

// Two paragraphs and an empty line between them. The text ends without a
// closing parenthesis or full stop, and it asks for a click on "Tamam"
// although the box's only button reads "OK".
constexpr char kFlashNotice[] =
    "FLASH PLAYER BİLGİSAYARINIZDA KURULU DEĞİL\r\n"
    "\r\n"
    "Zemrid-1'in düzgün çalışması için Flash Player sisteminizde kurulu olmalıdır. "
    "Bu yazılım ücretsizdir ve internetten yüklemeniz çok kısa sürer. "
    "Macromedia'nın sitesinden yüklemek için Tamam'ı tıklayın (açılacak sayfada program "
    "otomatik yüklenir, oynayan animasyonu gördüğünüz anda sayfayı kapatabilirsiniz";

constexpr char kFlashDownloadPath[] = "/shockwave/download/triggerpages_mmcom/flash.html";

}  // namespace

void ShowFlashNotice(const TShowMessage& show_message) {
  show_message(kFlashNotice);
  ShellOpen(std::string("http://") + kFlashHost + kFlashDownloadPath);
}

}  // namespace setup
