// Child process of the process-start tests: writes its command line as the system gave it, then
// each argument as the C runtime parsed it, one per line (UTF-8), to the file named by the
// environment variable QOR_ARGV_ECHO_FILE.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* target = _wgetenv(L"QOR_ARGV_ECHO_FILE");
  if (target == nullptr) return 2;
  FILE* out = _wfopen(target, L"wb");
  if (out == nullptr) return 3;
  std::fprintf(out, "%s\n", utf8(GetCommandLineW()).c_str());
  for (int i = 0; i < argc; ++i)
    std::fprintf(out, "%s\n", utf8(argv[i]).c_str());
  std::fclose(out);
  return 0;
}
