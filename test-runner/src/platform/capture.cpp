/*
 * Routes the standard C++ streams either into per-thread capture buffers or straight to
 * descriptors 1 and 2. A Redirect stream buffer checks the calling thread's buffer on every write.
 * A CaptureBuffer keeps a fixed head, a ring of the latest bytes and a count of what fell between;
 * take joins the pieces and resets them. install_capture_streams swaps the stream buffers once and
 * records each stream's formatting, which restore_standard_streams puts back.
 */
#include "platform/capture.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <utility>

#include "platform/console.hpp"

namespace vorn_test::detail {
namespace {

// Each thread's own capture target; while it is null, that thread's stream output goes straight to
// the descriptor.
thread_local std::shared_ptr<CaptureBuffer> thread_capture;

// Unbuffered, so that the stream holds no shared put area.
class Redirect final : public std::streambuf {
 public:
  Redirect(int fd, std::FILE* file) : fd_(fd), file_(file) {}

 protected:
  // With no put area every character arrives here. EOF is answered with a non-EOF value as
  // success, and each real character goes through xsputn.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (CaptureBuffer* buffer = thread_capture.get()) {
      buffer->append(data, static_cast<std::size_t>(size));
      return size;
    }
    // Text that C stdio holds goes first; the lock keeps a dying thread's
    // output last.
    std::fflush(file_);
    std::lock_guard guard(output_lock());
    return write_all(fd_, {data, static_cast<std::size_t>(size)}) == 0 ? size : 0;
  }

  // Nothing is ever held back, so a flush has nothing to do.
  int sync() override { return 0; }

 private:
  int fd_;
  std::FILE* file_;
};

}  // namespace

void CaptureBuffer::append(const char* data, std::size_t size) {
  std::lock_guard guard(lock_);
  // head_ fills first. For example, with a head limit of 4 and "abcdefgh", "abcd" stays in head_
  // and "efgh" goes on to the tail.
  const std::size_t to_head = std::min(size, head_limit_ - head_.size());
  head_.append(data, to_head);
  data += to_head;
  size -= to_head;
  if (size == 0) return;
  if (tail_limit_ == 0) {
    left_out_ += size;
    return;
  }
  // Only the last tail_limit_ bytes of this piece can stay.
  if (size > tail_limit_) {
    // For example, with tail_limit_ 4, a tail holding 3 bytes and a 10-byte piece, 3 + 10 - 4 = 9
    // bytes count as left out. The piece's last 4 bytes become the whole tail, starting at 0.
    left_out_ += tail_.size() + size - tail_limit_;
    data += size - tail_limit_;
    size = tail_limit_;
    tail_.assign(data, size);
    tail_start_ = 0;
    return;
  }
  const std::size_t room = tail_limit_ - tail_.size();
  const std::size_t grown = std::min(room, size);
  tail_.append(data, grown);
  data += grown;
  size -= grown;
  // The ring is full: the oldest bytes give way.
  left_out_ += size;
  // Overwrites from tail_start_, wrapping at tail_limit_. With limit 4, start 3 and 2 bytes, one
  // byte goes at 3 and one at 0, leaving start at 1, which is now the oldest byte.
  while (size > 0) {
    const std::size_t piece = std::min(size, tail_limit_ - tail_start_);
    tail_.replace(tail_start_, piece, data, piece);
    tail_start_ = (tail_start_ + piece) % tail_limit_;
    data += piece;
    size -= piece;
  }
}

std::array<std::string_view, 4> CaptureBuffer::unsafe_pieces(Note& note) const noexcept {
  const std::string_view line = left_out_ > 0 ? left_out_note(left_out_, note) : std::string_view();
  const std::string_view tail = tail_;
  // The oldest ring bytes run from tail_start_ to the end and then wrap to the front. The note
  // sits between head and tail.
  return {head_, line, tail.substr(tail_start_), tail.substr(0, tail_start_)};
}

std::string CaptureBuffer::text_locked() const {
  Note note;
  std::string text;
  const auto pieces = unsafe_pieces(note);
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  text.reserve(size);
  for (std::string_view piece : pieces) text += piece;
  return text;
}

std::string CaptureBuffer::take() {
  std::lock_guard guard(lock_);
  std::string text = text_locked();
  head_.clear();
  tail_.clear();
  tail_start_ = 0;
  left_out_ = 0;
  return text;
}

std::string_view left_out_note(std::size_t bytes, CaptureBuffer::Note& note) noexcept {
  constexpr std::string_view before = "\n[... ";
  constexpr std::string_view after = " bytes of output left out ...]\n";
  char* at = std::copy(before.begin(), before.end(), note.data());
  // to_chars is kept short of the room that after needs, so the closing text always fits in the
  // note.
  at = std::to_chars(at, note.data() + note.size() - after.size(), bytes).ptr;
  at = std::copy(after.begin(), after.end(), at);
  return {note.data(), static_cast<std::size_t>(at - note.data())};
}

const std::shared_ptr<CaptureBuffer>& current_capture() noexcept { return thread_capture; }

void set_current_capture(std::shared_ptr<CaptureBuffer> buffer) noexcept {
  thread_capture = std::move(buffer);
}

namespace {

// The standard streams' formatting as the run found it.
struct StreamState {
  std::ios_base::fmtflags flags;
  std::streamsize precision;
  char fill;
};

StreamState initial_states[3];
std::atomic<bool> states_recorded{false};

std::ostream* standard_streams[3] = {&std::cout, &std::cerr, &std::clog};

}  // namespace

void restore_standard_streams() noexcept {
  // Before install_capture_streams has run there is no recorded state to restore.
  if (!states_recorded.load()) return;
  for (int i = 0; i < 3; ++i) {
    std::ostream& stream = *standard_streams[i];
    const StreamState& initial = initial_states[i];
    // Only read unless a test changed something, so tests that print at
    // the same time see no write.
    if (stream.rdstate() != std::ios_base::goodbit) stream.clear();
    if (stream.flags() != initial.flags) stream.flags(initial.flags);
    if (stream.precision() != initial.precision) stream.precision(initial.precision);
    if (stream.width() != 0) stream.width(0);
    if (stream.fill() != initial.fill) stream.fill(initial.fill);
  }
}

void install_capture_streams() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Never deleted: streams may be used until the process ends.
    std::cout.rdbuf(new Redirect(1, stdout));
    std::cerr.rdbuf(new Redirect(2, stderr));
    std::clog.rdbuf(new Redirect(2, stderr));
    for (int i = 0; i < 3; ++i) {
      std::ostream& stream = *standard_streams[i];
      stream.clear();
      initial_states[i] = {stream.flags(), stream.precision(), stream.fill()};
    }
    states_recorded = true;
  });
}

}  // namespace vorn_test::detail
