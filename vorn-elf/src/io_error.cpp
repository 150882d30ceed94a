// Names and classification of operating-system I/O error kinds.
#include <cerrno>

#include "vorn_elf/vorn_elf.hpp"

namespace vorn_elf {

// Looks the name up by the enumerator's numeric value, so the table's order must follow the order
// of IoKind's enumerators. A value past the table's 33 entries yields "Uncategorized" rather than
// reading outside the array.
std::string_view io_kind_name(IoKind kind) noexcept {
  static constexpr std::string_view names[] = {
      "NotFound",          "PermissionDenied",  "ConnectionRefused",  "ConnectionReset",
      "ConnectionAborted", "NotConnected",      "AddrInUse",          "AddrNotAvailable",
      "BrokenPipe",        "AlreadyExists",     "WouldBlock",         "NotADirectory",
      "IsADirectory",      "DirectoryNotEmpty", "ReadOnlyFilesystem", "StorageFull",
      "FileTooLarge",      "ResourceBusy",      "Deadlock",           "InvalidInput",
      "InvalidData",       "TimedOut",          "WriteZero",          "Interrupted",
      "Unsupported",       "UnexpectedEof",     "OutOfMemory",        "ArgumentListTooLong",
      "TooManyLinks",      "InvalidFilename",   "NotSeekable",        "Other",
      "Uncategorized",
  };
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(names) ? names[index] : "Uncategorized";
}

// Classifies an errno value. Any code not listed here, including 0, comes back as Uncategorized,
// so every input gets a kind that io_kind_name can name.
IoKind io_kind_from_os(int code) noexcept {
  switch (code) {
    case ENOENT: return IoKind::NotFound;
    // EPERM and EACCES fall through to the same kind, so the two permission failures cannot be
    // told apart afterwards.
    case EPERM:
    case EACCES: return IoKind::PermissionDenied;
    case ECONNREFUSED: return IoKind::ConnectionRefused;
    case ECONNRESET: return IoKind::ConnectionReset;
    case ECONNABORTED: return IoKind::ConnectionAborted;
    case ENOTCONN: return IoKind::NotConnected;
    case EADDRINUSE: return IoKind::AddrInUse;
    case EADDRNOTAVAIL: return IoKind::AddrNotAvailable;
    case EPIPE: return IoKind::BrokenPipe;
    case EEXIST: return IoKind::AlreadyExists;
    // Only EAGAIN is matched here; it is the code a nonblocking call reports when it would have to
    // wait.
    case EAGAIN: return IoKind::WouldBlock;
    case ENOTDIR: return IoKind::NotADirectory;
    case EISDIR: return IoKind::IsADirectory;
    case ENOTEMPTY: return IoKind::DirectoryNotEmpty;
    case EROFS: return IoKind::ReadOnlyFilesystem;
    case ENOSPC: return IoKind::StorageFull;
    case EFBIG: return IoKind::FileTooLarge;
    case EBUSY: return IoKind::ResourceBusy;
    case EDEADLK: return IoKind::Deadlock;
    case EINVAL: return IoKind::InvalidInput;
    case ETIMEDOUT: return IoKind::TimedOut;
    case EINTR: return IoKind::Interrupted;
    case ENOSYS: return IoKind::Unsupported;
    case ENOMEM: return IoKind::OutOfMemory;
    case E2BIG: return IoKind::ArgumentListTooLong;
    case EMLINK: return IoKind::TooManyLinks;
    case ENAMETOOLONG: return IoKind::InvalidFilename;
    case ESPIPE: return IoKind::NotSeekable;
    default: return IoKind::Uncategorized;
  }
}

// The switch has no default, so an enumerator added to JsonCode without a case can be caught by
// compiler switch warnings. A value outside the enumerators reaches the final return instead.
std::string_view json_code_description(JsonCode code) noexcept {
  switch (code) {
    case JsonCode::EofWhileParsingValue: return "end of input while parsing a value";
    case JsonCode::ExpectedColon: return "expected `:`";
    case JsonCode::ExpectedValue: return "expected value";
    case JsonCode::InvalidEscape: return "invalid escape";
    case JsonCode::InvalidNumber: return "invalid number";
    case JsonCode::TrailingCharacters: return "trailing characters";
  }
  return "unknown error";
}

}  // namespace vorn_elf
