// The only code that calls the operating system or reads CPUID. A Windows build swaps the
// implementation files for the real calls; everything above sees these functions alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qorimaging/qor_wchar.h"

namespace qor::os {

// ---- Processor identification ----
struct CpuidRegisters {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
// CPUID of leaf and subleaf.
CpuidRegisters cpuid(uint32_t leaf, uint32_t subleaf);
// XGETBV of register 0 (the enabled state components); call only when OSXSAVE is set.
uint64_t xgetbv0();

// ---- Graphics runtime start-up and shut-down ----
// Starts the graphics runtime and fills the token; returns the runtime's status (0 is Ok).
int graphics_startup(uintptr_t* token);
// Shuts the runtime down for the token.
void graphics_shutdown(uintptr_t token);
// How often each ran in this process (the Linux stand-in counts them for tests).
int graphics_startup_count();
int graphics_shutdown_count();

// ---- ANSI code page conversions, with the conventions of the Windows calls ----
// src_bytes -1 converts through the terminator (and counts it). dst_chars 0 returns the size
// needed. Returns the number of wide characters written, or 0 on failure (invalid input, or a
// buffer too small).
int multibyte_to_wide(const char* src, int src_bytes, QORWCHAR* dst, int dst_chars);
// The reverse: UTF-16 to the ANSI code page; same conventions, counts in bytes.
int wide_to_multibyte(const QORWCHAR* src, int src_chars, char* dst, int dst_bytes);
// The same two for paths: text that has no exact counterpart (bytes the code page does not
// define, an unpaired surrogate, a character the code page lacks) gives 0 instead of a
// replacement character, so that a converted path never names another file.
int multibyte_to_wide_exact(const char* src, int src_bytes, QORWCHAR* dst, int dst_chars);
int wide_to_multibyte_exact(const QORWCHAR* src, int src_chars, char* dst, int dst_bytes);

// ---- UTF-16 helpers (no operating-system call) ----
std::u16string utf8_to_utf16(const std::string& text);
std::string utf16_to_utf8(const std::u16string& text);
std::size_t wide_length(const QORWCHAR* text);
// A wide path as the file system takes it (UTF-8 on Linux); empty for a null path or one with no
// exact form there (an unpaired surrogate), which every file function below then refuses.
std::string native_path(const QORWCHAR* path);
std::string native_path(const std::u16string& path);

// ---- Processes and files ----
// Full path of the calling process's executable, wide; empty on failure.
std::u16string executable_path();
// Starts program with the arguments (argv[0] included), no shell; true when it started. When
// wait is true, waits for it to end. False, starting nothing, when the program or an argument
// has no exact form in the system's encoding.
bool start_process(const std::u16string& program, const std::vector<std::u16string>& arguments,
                   bool wait);
// Every path below is refused (the function's failure value) when it has no exact form for the
// file system (see native_path): no file operation ever meets a different name.
// Opens a file by wide path with a stream mode text ("rb", "wb"); null on failure.
FILE* open_file(const QORWCHAR* path, const QORWCHAR* mode);
// Opens a regular file for binary reading, not inherited by child processes. Never waits: a FIFO
// without a writer, a device, a folder or anything else that is not a regular file gives null.
FILE* open_regular_file(const QORWCHAR* path);
// Removes a file (never a folder) by wide path; 0 on success, -1 on failure.
int remove_file(const QORWCHAR* path);
// What a path names, a final symbolic link not followed: nothing, a regular file, or anything
// else (a folder, FIFO, device, link, or a path that cannot be looked at).
enum class PathKind { kMissing, kRegularFile, kOther };
PathKind path_kind(const std::u16string& path);
// Creates a new file exclusively (never an existing one) with an unpredictable name in the
// system's temporary folder, ending in suffix; fills path (wide) and returns an open stream, or
// null.
FILE* create_temporary_file(const std::u16string& suffix, std::u16string* path);
// Creates a new, empty file exclusively with an unpredictable name in the folder of target (so
// on the same file system), with the permissions a new file of the user gets; fills path. False
// when it cannot.
bool create_file_beside(const std::u16string& target, std::u16string* path);
// Moves the file from over to in one step, replacing to if it exists; true on success.
bool replace_file(const std::u16string& from, const std::u16string& to);

// ---- Threads of the worker pool ----
// The process's environment variable name, and whether it is set (an empty value is set).
bool environment_variable(const char* name, std::string* value);
// How many processors the process may run on (its affinity mask), at least 1.
int affinity_processor_count();
// A started thread: joined on Linux; on Windows the thread holds a reference to the module
// that started it and drops it as it ends, so it is never waited on (see threads_windows.cpp).
struct Thread {
  uintptr_t handle = 0;
};
// Starts body(argument) on a new thread; false when no thread could be created.
bool start_thread(void (*body)(void*), void* argument, Thread* thread);
// Waits for a thread started by start_thread to end (Linux); does nothing on Windows.
void join_thread(Thread thread);
// Whether the pool's idle workers end by themselves after idle_milliseconds without work (the
// Windows build: so that a module unload never waits for them); 0 for never.
int worker_idle_exit_milliseconds();
// Runs prepare before fork() and parent or child after it (Linux); nothing on Windows.
void at_fork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace qor::os
