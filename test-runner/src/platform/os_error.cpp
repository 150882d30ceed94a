/*
 * Formats an errno value as text: the number, a kind name taken from a fixed table of errno
 * values, and the system's message with quotes and backslashes escaped.
 */
#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vorn_test::detail {
namespace {

std::string_view kind_of(int code) noexcept {
  switch (code) {
    case ENOENT: return "NotFound";
    // EPERM and EACCES share one kind; any code not listed becomes "Uncategorized".
    case EPERM:
    case EACCES: return "PermissionDenied";
    case EPIPE: return "BrokenPipe";
    case EEXIST: return "AlreadyExists";
    case EAGAIN: return "WouldBlock";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case EROFS: return "ReadOnlyFilesystem";
    case ENOSPC: return "StorageFull";
    case EFBIG: return "FileTooLarge";
    case EINVAL: return "InvalidInput";
    case EINTR: return "Interrupted";
    case ENOMEM: return "OutOfMemory";
    case ENAMETOOLONG: return "InvalidFilename";
    default: return "Uncategorized";
  }
}

}  // namespace

std::string render_os_error(int code) {
  char buffer[256];
  // The char* result of this strerror_r form may point to a static string rather than to buffer,
  // so the result is used, not buffer.
  const std::string_view message = strerror_r(code, buffer, sizeof buffer);
  std::string out = "Os { code: " + std::to_string(code) + ", kind: ";
  out += kind_of(code);
  out += ", message: \"";
  for (char c : message) {
    // For example, a quote character in the message is written with a backslash before it.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\" }";
  return out;
}

}  // namespace vorn_test::detail
