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

#include "platform/optional_library.hpp"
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

std::string described_by_addresses(void* const* frames, int count) {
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

#if VORN_TEST_HAVE_LIBDW

// The functions of elfutils' libdw that backtraces use, loaded with the
// first trace: a run that asks for none never maps the library and those
// it depends on.
// clang-format off
#define VORN_TEST_LIBDW_FUNCTIONS(X) \
  X(dwarf_attr) \
  X(dwarf_attr_integrate) \
  X(dwarf_filesrc) \
  X(dwarf_formstring) \
  X(dwarf_formudata) \
  X(dwarf_getscopes) \
  X(dwarf_getscopes_die) \
  X(dwarf_getsrcfiles) \
  X(dwarf_tag) \
  X(dwfl_addrmodule) \
  X(dwfl_begin) \
  X(dwfl_end) \
  X(dwfl_lineinfo) \
  X(dwfl_linux_proc_find_elf) \
  X(dwfl_linux_proc_report) \
  X(dwfl_module_addrdie) \
  X(dwfl_module_addrname) \
  X(dwfl_module_getsrc) \
  X(dwfl_report_end) \
  X(dwfl_standard_find_debuginfo)
// clang-format on

struct Libdw {
#define VORN_TEST_LIBDW_POINTER(name) decltype(&::name) name = nullptr;
  VORN_TEST_LIBDW_FUNCTIONS(VORN_TEST_LIBDW_POINTER)
#undef VORN_TEST_LIBDW_POINTER
  bool complete = false;
};

Libdw load_libdw() {
  static const OptionalLibrary library({"libdw.so.1", "libdw.so"});
  Libdw dw;
  dw.complete = library.loaded();
#define VORN_TEST_LIBDW_LOAD(name)                                      \
  dw.name = reinterpret_cast<decltype(dw.name)>(library.symbol(#name)); \
  dw.complete = dw.complete && dw.name != nullptr;
  VORN_TEST_LIBDW_FUNCTIONS(VORN_TEST_LIBDW_LOAD)
#undef VORN_TEST_LIBDW_LOAD
  return dw;
}

// libdw's functions when the library and all of them are there, else null.
const Libdw* libdw() {
  static const Libdw dw = load_libdw();
  return dw.complete ? &dw : nullptr;
}

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// A function's name as its debug information gives it: the demangled
// linkage name, else the plain name; empty when neither is there.
std::string scope_name(const Libdw& dw, Dwarf_Die* scope) {
  Dwarf_Attribute attribute;
  for (const unsigned name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
    if (const char* text = dw.dwarf_formstring(dw.dwarf_attr_integrate(scope, name, &attribute))) {
      return demangled(text);
    }
  }
  const char* text = dw.dwarf_formstring(dw.dwarf_attr_integrate(scope, DW_AT_name, &attribute));
  return text != nullptr ? std::string(text) : std::string();
}

// "FILE:LINE" of the call that an inlined function's code stands for.
std::string call_position(const Libdw& dw, Dwarf_Die* inlined, Dwarf_Die* unit) {
  Dwarf_Attribute attribute;
  Dwarf_Word file = 0;
  Dwarf_Word line = 0;
  Dwarf_Files* files = nullptr;
  std::size_t file_count = 0;
  if (dw.dwarf_formudata(dw.dwarf_attr(inlined, DW_AT_call_file, &attribute), &file) != 0 ||
      dw.dwarf_formudata(dw.dwarf_attr(inlined, DW_AT_call_line, &attribute), &line) != 0 ||
      dw.dwarf_getsrcfiles(unit, &files, &file_count) != 0 || file >= file_count) {
    return {};
  }
  const char* name = dw.dwarf_filesrc(files, file, nullptr, nullptr);
  return name != nullptr ? std::string(name) + ':' + std::to_string(line) : std::string();
}

// The modules of this process, for symbols and lines.
class ProcessSymbols {
 public:
  explicit ProcessSymbols(const Libdw& dw)
      : dw_(dw),
        callbacks_{.find_elf = dw.dwfl_linux_proc_find_elf,
                   .find_debuginfo = dw.dwfl_standard_find_debuginfo,
                   .section_address = nullptr,
                   .debuginfo_path = &debuginfo_path_},
        session_(dw.dwfl_begin(&callbacks_)) {
    if (session_ == nullptr) return;
    if (dw.dwfl_linux_proc_report(session_, ::getpid()) != 0 ||
        dw.dwfl_report_end(session_, nullptr, nullptr) != 0) {
      dw.dwfl_end(session_);
      session_ = nullptr;
    }
  }
  ~ProcessSymbols() {
    if (session_ != nullptr) dw_.dwfl_end(session_);
  }
  ProcessSymbols(const ProcessSymbols&) = delete;
  ProcessSymbols& operator=(const ProcessSymbols&) = delete;

  // "function at file:line" for each function whose code stands at
  // address, the innermost inlined one first, each in a line of its own
  // that starts with prefix; or the address.
  [[nodiscard]] std::string describe(std::uintptr_t address, const std::string& prefix) const {
    const Libdw& dw = dw_;
    Dwfl_Module* module = session_ ? dw.dwfl_addrmodule(session_, address) : nullptr;
    const char* name = module ? dw.dwfl_module_addrname(module, address) : nullptr;
    if (name == nullptr) return prefix + hex(address) + '\n';
    int line = 0;
    Dwfl_Line* source = dw.dwfl_module_getsrc(module, address);
    const char* file =
        source ? dw.dwfl_lineinfo(source, nullptr, &line, nullptr, nullptr, nullptr) : nullptr;
    std::string position = file ? std::string(file) + ':' + std::to_string(line) : std::string();
    std::string out = inlined_functions(module, address, position, prefix);
    out += prefix + demangled(name);
    if (!position.empty()) out += " at " + position;
    return out + '\n';
  }

 private:
  // The lines of the functions inlined at address, innermost first;
  // position becomes that of the call in the function they stand in.
  std::string inlined_functions(Dwfl_Module* module, std::uintptr_t address, std::string& position,
                                const std::string& prefix) const {
    const Libdw& dw = dw_;
    Dwarf_Addr bias = 0;
    Dwarf_Die* unit = dw.dwfl_module_addrdie(module, address, &bias);
    Dwarf_Die* found = nullptr;
    const int found_count = unit ? dw.dwarf_getscopes(unit, address - bias, &found) : 0;
    if (found_count <= 0) {
      std::free(found);
      return {};
    }
    Dwarf_Die innermost = found[0];
    std::free(found);
    // The scopes that hold the innermost one where it was inlined, up to
    // the function that holds them all.
    Dwarf_Die* scopes = nullptr;
    const int count = dw.dwarf_getscopes_die(&innermost, &scopes);
    std::string out;
    for (int i = 0; i < count && dw.dwarf_tag(&scopes[i]) != DW_TAG_subprogram; ++i) {
      if (dw.dwarf_tag(&scopes[i]) != DW_TAG_inlined_subroutine) continue;
      out += prefix + scope_name(dw, &scopes[i]);
      if (!position.empty()) out += " at " + position;
      out += " (inlined)\n";
      position = call_position(dw, &scopes[i], unit);
    }
    std::free(scopes);
    return out;
  }

  const Libdw& dw_;
  char* debuginfo_path_ = nullptr;
  Dwfl_Callbacks callbacks_;
  Dwfl* session_;
};

std::string describe_frames(void* const* frames, int count) {
  const Libdw* dw = libdw();
  if (dw == nullptr) return described_by_addresses(frames, count);
  const ProcessSymbols symbols(*dw);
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
  return described_by_addresses(frames, count);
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
