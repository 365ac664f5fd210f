// Keeps Wine's desktop process (explorer.exe) alive while ctest runs under Wine: started once
// before the tests, outside ctest, so that no test waits for the desktop to start or close and
// no Wine background process holds a test's output pipe open. It opens the desktop, makes one
// hidden window and sleeps for the given seconds (default 1800), then exits.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1800;
  GetDesktopWindow();
  HWND window = CreateWindowExW(0, L"STATIC", L"qor keeper", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  for (long elapsed = 0; elapsed < seconds; ++elapsed) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&message);
    Sleep(1000);
  }
  if (window != nullptr) DestroyWindow(window);
  return 0;
}
