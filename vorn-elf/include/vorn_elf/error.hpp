// vorn_elf's error type: the input/output, object-reader, JSON, tool and link
// errors the module reports, and their debug form.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "vorn_elf/export.hpp"

namespace vorn_elf {

// Kinds of an operating-system input/output error.
enum class IoKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  StorageFull,
  FileTooLarge,
  ResourceBusy,
  Deadlock,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  ArgumentListTooLong,
  TooManyLinks,
  InvalidFilename,
  NotSeekable,
  Other,
  Uncategorized,
};

[[nodiscard]] VORN_ELF_EXPORT std::string_view io_kind_name(IoKind kind) noexcept;
[[nodiscard]] VORN_ELF_EXPORT IoKind io_kind_from_os(int code) noexcept;

// An error object wrapped by an Io error; it renders its own debug form.
class VORN_ELF_EXPORT WrappedError {
 public:
  virtual ~WrappedError() = default;
  [[nodiscard]] virtual std::string debug_form() const = 0;
};

// An operating-system input/output error in one of four shapes.
struct Io {
  struct Os {
    int code;
  };
  struct Simple {
    IoKind kind;
  };
  struct SimpleMessage {
    IoKind kind;
    std::string_view message;  // constant text, not owned
  };
  struct Custom {
    IoKind kind;
    std::shared_ptr<const WrappedError> error;
  };
  std::variant<Os, Simple, SimpleMessage, Custom> repr;
};

// An object-file reader's error; the message is constant text, not owned.
struct Object {
  std::string_view message;
};

enum class JsonCode : std::uint8_t {
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedValue,
  InvalidEscape,
  InvalidNumber,
  TrailingCharacters,
};
[[nodiscard]] VORN_ELF_EXPORT std::string_view json_code_description(JsonCode code) noexcept;

// A JSON reader's error: its code and the position it refers to.
struct Json {
  JsonCode code;
  std::uint64_t line;
  std::uint64_t column;
};

struct Tool {
  std::string text;
  friend bool operator==(const Tool&, const Tool&) = default;
};

struct Link {
  std::string message;
  friend bool operator==(const Link&, const Link&) = default;
};

// The module's one error type: exactly one of five variants, in this order.
struct ElfError : std::variant<Io, Object, Json, Tool, Link> {
  using variant::variant;
};

// The debug form, e.g. Link("relocation outside section").
[[nodiscard]] VORN_ELF_EXPORT std::string debug_string(const ElfError& error);
VORN_ELF_EXPORT std::ostream& operator<<(std::ostream& out, const ElfError& error);

}  // namespace vorn_elf
