// Executable path, process start and wait, files by wide path, exclusive temporary files.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/os/os.h"

namespace qor::os {
namespace {

const wchar_t* as_wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Appends one argument in double quotes so that the C runtime's and CommandLineToArgvW's parsing
// give it back unchanged: a quote inside is escaped, and backslashes are doubled where they
// precede a quote (an inner one or the closing one); elsewhere they are ordinary characters.
void append_quoted(std::wstring& line, const std::u16string& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      line.append(2 * backslashes + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += static_cast<wchar_t>(c);
  }
  line.append(2 * backslashes, L'\\');
  line += L"\" ";
}

std::wstring random_name(const wchar_t* prefix, const std::u16string& suffix) {
  std::random_device entropy;
  wchar_t name[40];
  std::swprintf(name, sizeof name / sizeof name[0], L"%ls%08x%08x", prefix, entropy(), entropy());
  return name + std::wstring(suffix.begin(), suffix.end());
}

}  // namespace

std::u16string executable_path() {
  // Grows past MAX_PATH: a truncated path would name some other program.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (n == 0) return {};
    if (n < size) return std::u16string(buffer.begin(), buffer.begin() + n);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool start_process(const std::u16string& program, const std::vector<std::u16string>& arguments,
                   bool wait) {
  // Every argument quoted and followed by one space; the first names the program.
  std::wstring line;
  const std::vector<std::u16string> only_program = {program};
  for (const std::u16string& argument : arguments.empty() ? only_program : arguments) {
    if (argument.find(u'\0') != std::u16string::npos) return false;  // cannot be passed whole
    append_quoted(line, argument);
  }
  if (line.size() >= 32767) return false;  // the system's limit of a command line

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  wchar_t no_desktop[] = L"";
  startup.lpDesktop = no_desktop;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // No application name: the command line's first (quoted) argument names the executable.
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  if (wait) WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

FILE* open_file(const QORWCHAR* path, const QORWCHAR* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return _wfopen(path, mode);
}

FILE* open_regular_file(const QORWCHAR* path) {
  if (path == nullptr) return nullptr;
  // A named pipe without a server or a console device does not wait at the open; what is not a
  // file on a disk is closed again before a byte is read.
  FILE* stream = _wfopen(path, L"rbN");
  if (stream == nullptr) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

int remove_file(const QORWCHAR* path) {
  if (path == nullptr) return -1;
  return _wremove(path) == 0 ? 0 : -1;  // files only: a folder is never removed
}

PathKind path_kind(const std::u16string& path) {
  // No access asked, the final reparse point (a symbolic link) opened itself, folders allowed.
  HANDLE handle = CreateFileW(
      as_wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::kMissing
                                                                          : PathKind::kOther;
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool regular =
      GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
      (information.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
  CloseHandle(handle);
  return regular ? PathKind::kRegularFile : PathKind::kOther;
}

FILE* create_temporary_file(const std::u16string& suffix, std::u16string* path) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return nullptr;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring candidate = folder + random_name(L"qor-", suffix);
    // CREATE_NEW: never an existing file.
    HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      DeleteFileW(candidate.c_str());
      return nullptr;
    }
    FILE* stream = _fdopen(fd, "w+b");
    if (stream == nullptr) {
      _close(fd);
      DeleteFileW(candidate.c_str());
      return nullptr;
    }
    if (path != nullptr) *path = std::u16string(candidate.begin(), candidate.end());
    return stream;
  }
  return nullptr;
}

bool create_file_beside(const std::u16string& target, std::u16string* path) {
  if (target.empty() || target.back() == u'/' || target.back() == u'\\') return false;
  const std::size_t separator = target.find_last_of(u"/\\");
  const std::u16string folder =
      separator == std::u16string::npos ? u"" : target.substr(0, separator + 1);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring name = random_name(L".qor-", u".part");
    const std::u16string candidate = folder + std::u16string(name.begin(), name.end());
    HANDLE handle = CreateFileW(as_wide(candidate), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    CloseHandle(handle);
    if (path != nullptr) *path = candidate;
    return true;
  }
  return false;
}

bool replace_file(const std::u16string& from, const std::u16string& to) {
  return MoveFileExW(as_wide(from), as_wide(to),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace qor::os
