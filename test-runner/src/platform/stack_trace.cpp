#include "platform/stack_trace.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#if VORN_TEST_HAVE_LIBDW
#include <elfutils/libdwfl.h>
#endif

namespace vorn_test::detail {
namespace {

std::string hex(std::uintptr_t value) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[value & 0xf]);
    value >>= 4;
  } while (value != 0);
  return "0x" + out;
}

#if VORN_TEST_HAVE_LIBDW

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// The modules of this process, for symbols and lines.
class ProcessSymbols {
 public:
  ProcessSymbols() : session_(dwfl_begin(&callbacks)) {
    if (session_ == nullptr) return;
    if (dwfl_linux_proc_report(session_, ::getpid()) != 0 ||
        dwfl_report_end(session_, nullptr, nullptr) != 0) {
      dwfl_end(session_);
      session_ = nullptr;
    }
  }
  ~ProcessSymbols() {
    if (session_ != nullptr) dwfl_end(session_);
  }
  ProcessSymbols(const ProcessSymbols&) = delete;
  ProcessSymbols& operator=(const ProcessSymbols&) = delete;

  // "function at file:line", or the address.
  [[nodiscard]] std::string describe(std::uintptr_t address) const {
    Dwfl_Module* module = session_ ? dwfl_addrmodule(session_, address) : nullptr;
    const char* name = module ? dwfl_module_addrname(module, address) : nullptr;
    if (name == nullptr) return hex(address);
    std::string out = demangled(name);
    int line = 0;
    Dwfl_Line* source = dwfl_module_getsrc(module, address);
    const char* file =
        source ? dwfl_lineinfo(source, nullptr, &line, nullptr, nullptr, nullptr) : nullptr;
    if (file != nullptr) out += " at " + std::string(file) + ':' + std::to_string(line);
    return out;
  }

 private:
  static inline char* debuginfo_path = nullptr;
  static inline const Dwfl_Callbacks callbacks = {
      dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, &debuginfo_path};
  Dwfl* session_;
};

std::string describe_frames(void* const* frames, int count) {
  const ProcessSymbols symbols;
  std::string out;
  for (int i = 0; i < count; ++i) {
    // Each is a return address, past its call; the byte before is in the call.
    const auto address = reinterpret_cast<std::uintptr_t>(frames[i]) - 1;
    out += "  " + std::to_string(i) + ": " + symbols.describe(address) + '\n';
  }
  return out;
}

#else

std::string describe_frames(void* const* frames, int count) {
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count),
                                                       &std::free);
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += "  " + std::to_string(i) + ": ";
    out += symbols ? symbols.get()[i] : hex(reinterpret_cast<std::uintptr_t>(frames[i]));
    out += '\n';
  }
  return out;
}

#endif

}  // namespace

std::string stack_trace() {
  void* frames[65];
  const int count = ::backtrace(frames, 65);
  // Frame 0 is this function.
  return "stack backtrace:\n" + describe_frames(frames + 1, count > 0 ? count - 1 : 0);
}

}  // namespace vorn_test::detail
