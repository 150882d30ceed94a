#include "platform/stack_trace.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#if VORN_TEST_HAVE_LIBDW
#include <dwarf.h>
#include <elfutils/libdw.h>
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

// A function's name as its debug information gives it: the demangled
// linkage name, else the plain name; empty when neither is there.
std::string scope_name(Dwarf_Die* scope) {
  Dwarf_Attribute attribute;
  for (const unsigned name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
    if (const char* text = dwarf_formstring(dwarf_attr_integrate(scope, name, &attribute))) {
      return demangled(text);
    }
  }
  const char* text = dwarf_formstring(dwarf_attr_integrate(scope, DW_AT_name, &attribute));
  return text != nullptr ? std::string(text) : std::string();
}

// "FILE:LINE" of the call that an inlined function's code stands for.
std::string call_position(Dwarf_Die* inlined, Dwarf_Die* unit) {
  Dwarf_Attribute attribute;
  Dwarf_Word file = 0;
  Dwarf_Word line = 0;
  Dwarf_Files* files = nullptr;
  std::size_t file_count = 0;
  if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_file, &attribute), &file) != 0 ||
      dwarf_formudata(dwarf_attr(inlined, DW_AT_call_line, &attribute), &line) != 0 ||
      dwarf_getsrcfiles(unit, &files, &file_count) != 0 || file >= file_count) {
    return {};
  }
  const char* name = dwarf_filesrc(files, file, nullptr, nullptr);
  return name != nullptr ? std::string(name) + ':' + std::to_string(line) : std::string();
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

  // "function at file:line" for each function whose code stands at
  // address, the innermost inlined one first, each in a line of its own
  // that starts with prefix; or the address.
  [[nodiscard]] std::string describe(std::uintptr_t address, const std::string& prefix) const {
    Dwfl_Module* module = session_ ? dwfl_addrmodule(session_, address) : nullptr;
    const char* name = module ? dwfl_module_addrname(module, address) : nullptr;
    if (name == nullptr) return prefix + hex(address) + '\n';
    int line = 0;
    Dwfl_Line* source = dwfl_module_getsrc(module, address);
    const char* file =
        source ? dwfl_lineinfo(source, nullptr, &line, nullptr, nullptr, nullptr) : nullptr;
    std::string position = file ? std::string(file) + ':' + std::to_string(line) : std::string();
    std::string out = inlined_functions(module, address, position, prefix);
    out += prefix + demangled(name);
    if (!position.empty()) out += " at " + position;
    return out + '\n';
  }

 private:
  // The lines of the functions inlined at address, innermost first;
  // position becomes that of the call in the function they stand in.
  static std::string inlined_functions(Dwfl_Module* module, std::uintptr_t address,
                                       std::string& position, const std::string& prefix) {
    Dwarf_Addr bias = 0;
    Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias);
    Dwarf_Die* found = nullptr;
    const int found_count = unit ? dwarf_getscopes(unit, address - bias, &found) : 0;
    if (found_count <= 0) {
      std::free(found);
      return {};
    }
    Dwarf_Die innermost = found[0];
    std::free(found);
    // The scopes that hold the innermost one where it was inlined, up to
    // the function that holds them all.
    Dwarf_Die* scopes = nullptr;
    const int count = dwarf_getscopes_die(&innermost, &scopes);
    std::string out;
    for (int i = 0; i < count && dwarf_tag(&scopes[i]) != DW_TAG_subprogram; ++i) {
      if (dwarf_tag(&scopes[i]) != DW_TAG_inlined_subroutine) continue;
      out += prefix + scope_name(&scopes[i]);
      if (!position.empty()) out += " at " + position;
      out += " (inlined)\n";
      position = call_position(&scopes[i], unit);
    }
    std::free(scopes);
    return out;
  }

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
    out += symbols.describe(address, "  " + std::to_string(i) + ": ");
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
