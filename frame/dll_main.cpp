// The shared library's entry point: process attach and detach as constructor and destructor.
#include "frame/library.h"

namespace {
__attribute__((constructor)) void on_process_attach() {
  qor::process_attach();
}
__attribute__((destructor)) void on_process_detach() {
  qor::process_detach(/*wait_for_workers=*/true);  // dlclose leaves no thread running
}
}  // namespace
