// Every text setup.exe shows, in one place: the program's own Turkish texts and
// the few English ones of the platform and the archive engine. UTF-8. The
// tests read them from here too.
#pragma once

namespace setup::texts {

// The application and its window.
inline constexpr char kApplicationTitle[] = "Zemrid-1 Kur";
inline constexpr char kWindowCaption[] = "Zemrid-1 Kurulum Programı";
inline constexpr char kFolderCaption[] = "Zemrid-1, aşağıdaki klasöre kurulacaktır:";
inline constexpr char kFolderPlaceholder[] = "---";
inline constexpr char kPackageName[] = "Tam paket";
inline constexpr char kPackageDescription[] =
    "Bu kurulum paketi, Zemrid-1 program dosyalarını, 27 tane metin dosyasını, 4 tane fihrist "
    "dosyasını içermektedir.";
inline constexpr char kInstallButton[] = "Kur";
inline constexpr char kExitButton[] = "Çıkış";
inline constexpr char kFolderButton[] = "Klasör değiştir";
inline constexpr char kFinishButton[] = "TAMAM";

// Start-up.
inline constexpr char kSetupTextMissing[] = "setup.txt dosyası bulunamadı";
inline constexpr char kSetupTextBroken[] = "setup.txt dosyası problemli";

// The installation.
inline constexpr char kInstalling[] = "Kurulum sürüyor, lütfen bekleyin...";
// A file beside setup.exe whose sum is not the one the release carries; the
// file's name follows.
inline constexpr char kReleaseFileChanged[] = "Kurulum dosyası bozuk ya da değiştirilmiş: ";
// An archive of a release that is not beside setup.exe; its name follows.
inline constexpr char kReleaseFileMissing[] = "Kurulum dosyası bulunamadı: ";
// The installation folder is a link or junction, or a file: nothing is
// written through it. The folder follows.
inline constexpr char kInstallFolderNotAFolder[] =
    "Kurulum klasörü bir bağlantı (link) ya da dosya; oraya kurulum yapılmadı: ";
inline constexpr char kInstallFinished[] = "Kurulum başarıyla tamamlandı.";
inline constexpr char kInstallFailed[] =
    "Kurulumda hata oluştu. Kurulum için gerekli setup.0 ve setup.1 dosyalarının setup.exe ile "
    "aynı yerde olduğundan ve kurulum klasöründe bir hata olmadığından emin olun.";
// Two paragraphs and an empty line between them. The text ends without a
// closing parenthesis or full stop, and it asks for a click on "Tamam"
// although the box's only button reads "OK".
inline constexpr char kFlashNotice[] =
    "FLASH PLAYER BİLGİSAYARINIZDA KURULU DEĞİL\r\n"
    "\r\n"
    "Zemrid-1'in düzgün çalışması için Flash Player sisteminizde kurulu olmalıdır. "
    "Bu yazılım ücretsizdir ve internetten yüklemeniz çok kısa sürer. "
    "Macromedia'nın sitesinden yüklemek için Tamam'ı tıklayın (açılacak sayfada program "
    "otomatik yüklenir, oynayan animasyonu gördüğünüz anda sayfayı kapatabilirsiniz";

// The product as the list of installed programs names it.
inline constexpr char kProductName[] = "Zemrid-1 v2.0";
inline constexpr char kProductVersion[] = "2.0";

// The shortcuts: the program group, and each shortcut's name and description.
inline constexpr char kProgramGroup[] = "Zemrid-1 v2.0";
inline constexpr char kProgramDescription[] = "Zemrid-1 Kuran Araştırma Sistemi";
inline constexpr char kDesktopShortcut[] = "Zemrid-1";
inline constexpr char kReadMeShortcut[] = "Zemrid-1 Dokümantasyon";
inline constexpr char kHelpShortcut[] = "Zemrid-1 Yardım";
inline constexpr char kWebSiteShortcut[] = "Zemrid-1 Web Sitesi";

// The document types as the shell shows them.
inline constexpr char kTextDocumentType[] = "Zemrid-1 metin dosyası";
inline constexpr char kIndexDocumentType[] = "Zemrid-1 fihrist dosyası";
inline constexpr char kDocumentVerb[] = "Ekle...";

// The uninstaller (kaldir.exe): its boxes' title, question and answers.
inline constexpr char kUninstallTitle[] = "Zemrid-1 Kaldır";
inline constexpr char kUninstallQuestion[] =
    "Zemrid-1 v2.0 ve bütün bileşenleri bilgisayarınızdan kaldırılsın mı?";
inline constexpr char kUninstallProgramRunning[] =
    "Zemrid-1 çalışıyor. Lütfen programı kapatıp yeniden deneyin.";
inline constexpr char kUninstallDone[] = "Zemrid-1 v2.0 bilgisayarınızdan kaldırıldı.";
// Followed by the folder that stays.
inline constexpr char kUninstallKeptFolder[] = "Kullanıcı verileriniz silinmedi: ";
// Followed by the installation folder.
inline constexpr char kUninstallKeptInstallFolder[] =
    "Kurulum klasöründe başka dosyalar kaldığı için klasör silinmedi: ";
// Followed by one file per line.
inline constexpr char kUninstallNotRemoved[] =
    "Şu dosyalar silinemedi (başka bir program kullanıyor olabilir):";
inline constexpr char kUninstallNotInstalled[] =
    "Zemrid-1 v2.0 bu bilgisayarda kurulu değil; hiçbir şey silinmedi.";
// Followed by the uninstaller's path and the one the entry names.
inline constexpr char kUninstallNotThisInstallation[] =
    "Bu kaldırma programı kayıtlı Zemrid-1 v2.0 kurulumuna ait değil; hiçbir şey silinmedi.";
// Followed by the record's path and what is wrong with it.
inline constexpr char kUninstallRecordUnusable[] =
    "Kurulum kaydı kullanılamıyor; hiçbir şey silinmedi: ";
// Followed by the uninstaller's folder and why.
inline constexpr char kUninstallFolderUnsafe[] =
    "Kaldırma programının klasörünü yöneticilerden başkaları da değiştirebiliyor; hiçbir şey "
    "silinmedi: ";
// Followed by the installation folder and, on the next line, why.
inline constexpr char kUninstallFolderIsLink[] =
    "Kurulum klasörü ya da yolundaki bir klasör başka bir yere götüren bir bağlantı ya da "
    "açılamıyor; hiçbir şey silinmedi: ";
// No folder at the recorded path when the removal looked: the shortcuts,
// document types and entry went. Followed by the folder.
inline constexpr char kUninstallFolderMissing[] =
    "Kurulum klasörü bulunamadı; içinde bir şey silinmedi: ";
// The folder at the recorded path is not the one the installation made (it
// was moved, or another was put in its place). Followed by the folder.
inline constexpr char kUninstallFolderNotTheSame[] =
    "Kurulum klasörünün yerinde kurulumun yaptığı klasör yok (taşınmış ya da yerine başka bir "
    "klasör konmuş); hiçbir şey silinmedi ve Zemrid-1 v2.0 yüklü programlar listesinde kaldı: ";
// Followed, when it is there, by kUninstallKeptInstallFolder and the folder.
inline constexpr char kUninstallNoRecord[] =
    "Kurulum kaydı bulunamadı: kurulumun hangi dosyaları, kısayolları ve belge türlerini yazdığı "
    "bilinmiyor, bu yüzden bunlar silinmedi. Zemrid-1 v2.0 yüklü programlar listesinden "
    "kaldırıldı.";
// The entry could not be removed, so the uninstaller it runs stays. Followed by
// the entry's registry key and, on the next line, why.
inline constexpr char kUninstallEntryStays[] =
    "Zemrid-1 v2.0 yüklü programlar listesinden kaldırılamadı. Kaldırma programı yerinde "
    "bırakıldı; listeden yeniden kaldırmayı başlatarak işi tamamlayabilirsiniz. Silinemeyen "
    "kayıt defteri anahtarı: ";
// Lead kUninstallEntryStays in place of kUninstallDone and kUninstallNoRecord.
inline constexpr char kUninstallFilesRemoved[] =
    "Zemrid-1 v2.0 dosyaları, kısayolları ve belge türleri bilgisayarınızdan kaldırıldı.";
inline constexpr char kUninstallNoRecordNothingRemoved[] =
    "Kurulum kaydı bulunamadı: kurulumun hangi dosyaları, kısayolları ve belge türlerini yazdığı "
    "bilinmiyor, bu yüzden bunlar silinmedi.";

// The platform's and the archive engine's English texts.
inline constexpr char kFolderDialogCaption[] = "Select Directory";
inline constexpr char kEngineErrorCaption[] = "Error";
inline constexpr char kVolumeCaption[] = "Information";

}  // namespace setup::texts
