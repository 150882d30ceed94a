// vorn_elf: Korvane relocation patching and section alignment on byte images.
#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <memory>
#include <span>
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

// Korvane relocation types.
inline constexpr std::uint32_t RELOC_NONE = 0;
inline constexpr std::uint32_t RELOC_8 = 1;
inline constexpr std::uint32_t RELOC_16 = 2;
inline constexpr std::uint32_t RELOC_20 = 3;
inline constexpr std::uint32_t RELOC_32 = 4;
inline constexpr std::uint32_t RELOC_64 = 5;
inline constexpr std::uint32_t RELOC_16_IMAGE_S2 = 6;
inline constexpr std::uint32_t RELOC_18_S2 = 7;
inline constexpr std::uint32_t RELOC_19_S2 = 8;
inline constexpr std::uint32_t RELOC_RUN = 9;
inline constexpr std::uint32_t RELOC_16_S3 = 14;
inline constexpr std::uint32_t RELOC_16_S4 = 15;
inline constexpr std::uint32_t RELOC_16_S5 = 16;
inline constexpr std::uint32_t RELOC_21 = 17;

// The little-endian word at offset, or "relocation outside section".
[[nodiscard]] VORN_ELF_EXPORT std::expected<std::uint32_t, ElfError> read_u32(
    std::span<const std::uint8_t> image, std::uint64_t offset);

// Stores bytes at offset, all of them or none.
[[nodiscard]] VORN_ELF_EXPORT std::expected<void, ElfError> write(
    std::span<std::uint8_t> image, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// The smallest multiple of a power-of-two alignment not below value.
[[nodiscard]] VORN_ELF_EXPORT std::expected<std::uint64_t, ElfError> align(std::uint64_t value,
                                                                           std::uint64_t alignment);

// align() for a 32-bit absolute address; the result must fit 32 bits.
[[nodiscard]] VORN_ELF_EXPORT std::expected<std::uint32_t, ElfError> align_address(
    std::uint32_t address, std::uint64_t alignment);

// Encodes value into the field of a Korvane relocation at offset.
[[nodiscard]] VORN_ELF_EXPORT std::expected<void, ElfError> apply_relocation(
    std::span<std::uint8_t> image, std::uint64_t offset, std::uint32_t relocation,
    std::uint64_t value, std::uint32_t image_base);

}  // namespace vorn_elf
