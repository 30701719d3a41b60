// Zemrid1.exe of the demo distribution. The real program is not ours to ship
// here, so this one stands in for it: the shortcuts and document types that
// setup.exe creates have something to start, and the window shows how it was
// started. With ZEMRID1_COMMAND_LOG set, it also appends its command line to
// Zemrid1.log beside itself, so tests can see exactly what the shell passed.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "core/utf8.h"
#include "core/win32_handles.h"

namespace {

constexpr wchar_t kWindowClass[] = L"Zemrid1StandIn";
constexpr wchar_t kTitle[] = L"Zemrid-1";
constexpr wchar_t kLogSwitch[] = L"ZEMRID1_COMMAND_LOG";
constexpr wchar_t kLogName[] = L"Zemrid1.log";
constexpr int kTextId = 100;

// The folder of this exe, with its final backslash; paths may be longer than MAX_PATH.
std::wstring ExeFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

bool LogRequested() {
  // An empty value reads as 0 characters, the same as an unset one.
  wchar_t value[2];
  return GetEnvironmentVariableW(kLogSwitch, value, 2) > 0;
}

bool AppendToLog(const std::wstring& command_line) {
  const std::wstring path = ExeFolder() + kLogName;
  // Append-only access: each write lands at the end, even with several instances.
  const core::TUniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const std::string line = core::Narrow(command_line) + "\r\n";
  DWORD written = 0;
  return WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
         written == line.size();
}

std::wstring Describe(const std::wstring& command_line, bool log_failed) {
  std::wstring text =
      L"Bu program, Zemrid-1 tanıtım dağıtımının yer tutucusudur; gerçek Zemrid-1 programı "
      L"değildir.\r\n\r\nKomut satırı:\r\n" +
      command_line + L"\r\n\r\n";
  int count = 0;
  const core::TLocalMemory<LPWSTR*> args(CommandLineToArgvW(command_line.c_str(), &count));
  if (!args) {
    text += L"Komut satırı ayrıştırılamadı.\r\n";
  } else {
    text += L"Argümanlar (" + std::to_wstring(count) + L"):\r\n";
    for (int i = 0; i < count; ++i) {
      text += L"[" + std::to_wstring(i) + L"] " + args.get()[i] + L"\r\n";
    }
  }
  if (log_failed) text += L"\r\nKomut satırı Zemrid1.log dosyasına yazılamadı.\r\n";
  return text;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      HWND text = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                      ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                                  0, 0, 0, 0, window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)),
                                  create->hInstance, nullptr);
      if (text == nullptr) return -1;
      SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                   FALSE);
      // A command line may be up to 32767 characters, over the default limit.
      SendMessageW(text, EM_SETLIMITTEXT, 0, 0);
      SetWindowTextW(text, static_cast<const std::wstring*>(create->lpCreateParams)->c_str());
      return 0;
    }
    case WM_SIZE:
      MoveWindow(GetDlgItem(window, kTextId), 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  const std::wstring command_line = GetCommandLineW();
  const bool log_failed = LogRequested() && !AppendToLog(command_line);
  const std::wstring text = Describe(command_line, log_failed);

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) return 1;

  HWND window =
      CreateWindowExW(0, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      640, 400, nullptr, nullptr, instance, const_cast<std::wstring*>(&text));
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
