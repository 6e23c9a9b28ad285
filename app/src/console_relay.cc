/*
 * Polls two pipes and a liveness descriptor, cuts what arrives into lines and writes them on. run
 * calls readFrom for a side with data; passLines then cuts out the lines, pass filters and escapes
 * each, and emit queues it in the side's two buffers, which flush writes out. Each side keeps its
 * own unfinished line and filter state, while both share one log.
 */
#include "console_relay.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/text.h"

namespace cabinet::app {
namespace {

// A line longer than this is passed on in pieces, each after the first
// marked as going on.
constexpr std::size_t kLongestLine = 64 * 1024;

void twoDigits(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string logTimeStamp() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return logTimeStamp(now);
}

std::string logTimeStamp(const timespec& now) {
  // The civil date of a day count (days from 1970-01-01), as gmtime would
  // give it without its time zone lock.
  const std::int64_t seconds = now.tv_sec;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates toward zero, so a time before 1970 borrows a day: second -1 gives day 0,
  // rest -1, which become day -1, rest 86399.
  if (rest < 0) rest += 86400, --days;
  // Counting from 0000-03-01 puts the leap day at its year's end. 2027-01-04 is day 20822, shifted
  // 740290: era 5, day of era 9805, year 26, day of year 309, month 10 from March, so January 4,
  // which belongs to the next civil year, 2027.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const unsigned month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

  std::string out = std::to_string(year);
  out += '-', twoDigits(out, month), out += '-', twoDigits(out, day);
  out += 'T', twoDigits(out, static_cast<unsigned>(rest / 3600));
  out += ':', twoDigits(out, static_cast<unsigned>(rest / 60 % 60));
  out += ':', twoDigits(out, static_cast<unsigned>(rest % 60));
  const auto millis = static_cast<unsigned>(now.tv_nsec / 1000000);
  out += '.', out += static_cast<char>('0' + millis / 100), twoDigits(out, millis % 100);
  out += 'Z';
  return out;
}

ConsoleRelay::ConsoleRelay(Stream out, Stream err, base::UniqueFd shellAlive,
                           std::optional<ConsoleLog> log)
    : shellAlive_(std::move(shellAlive)), log_(std::move(log)) {
  sides_[0].stream = std::move(out);
  sides_[1].stream = std::move(err);
}

void ConsoleRelay::emit(Side& side, std::string_view line) {
  // `line` is escaped, without its '\n'.
  side.shown.append(line);
  side.shown += '\n';
  if (!log_) return;
  side.logged += logTimeStamp();
  side.logged += ' ';
  side.logged.append(line);
  side.logged += '\n';
}

void ConsoleRelay::flush(Side& side) {
  // Once the reader is gone (a closed pipe, a closed terminal) only the log
  // is written.
  if (side.stream.original && !side.shown.empty() &&
      !base::writeAll(side.stream.original.get(), side.shown).ok())
    side.stream.original.reset();
  // The log rotates only before a write, so rotation never splits a batch between two files.
  if (log_ && !side.logged.empty()) log_->append(side.logged);
  side.shown.clear();
  side.logged.clear();
}

void ConsoleRelay::pass(Side& side, std::string_view line, bool continued) {
  if (side.stream.filtered && !continued) {
    const auto verdict = side.noise.next(line);
    if (verdict.heldBlank) emit(side, "");
    if (!verdict.pass) return;
  }
  std::string escaped = base::escapeControls(line);
  if (continued) escaped.insert(0, base::kContinuedLineMark);
  emit(side, escaped);
}

void ConsoleRelay::passLines(Side& side, bool ended) {
  std::size_t from = 0;
  for (std::size_t end; (end = side.pending.find('\n', from)) != std::string::npos;
       from = end + 1) {
    pass(side, std::string_view(side.pending).substr(from, end - from),
         std::exchange(side.continued, false));
  }
  side.pending.erase(0, from);
  // With full reads of 16384 bytes and no newline, the fourth brings pending to 65536: that goes
  // out as a piece, and continued marks what follows. At the end nothing follows, so it stays
  // false.
  if (side.pending.size() >= kLongestLine || (ended && !side.pending.empty())) {
    pass(side, side.pending, std::exchange(side.continued, !ended));
    side.pending.clear();
  }
  if (ended && side.stream.filtered && side.noise.finish()) emit(side, "");
}

void ConsoleRelay::readFrom(Side& side) {
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(side.stream.read.get(), buffer, sizeof buffer);
    if (got > 0) {
      side.pending.append(buffer, static_cast<std::size_t>(got));
      passLines(side, false);
      flush(side);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Only an emptied pipe (EAGAIN) keeps the side open; end of file or another error closes it.
    // On a blocking pipe this loop would wait here and starve the other side.
    side.open = got < 0 && errno == EAGAIN;
    return;
  }
}

void ConsoleRelay::run() {
  for (;;) {
    pollfd fds[3] = {{sides_[0].stream.read.get(), POLLIN, 0},
                     {sides_[1].stream.read.get(), POLLIN, 0},
                     {shellAlive_.get(), POLLIN, 0}};
    // poll skips a negative descriptor; a pipe without writers would otherwise report a hang-up
    // every time and keep the loop spinning.
    for (int i = 0; i < 2; ++i)
      if (!sides_[i].open) fds[i].fd = -1;
    if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i)
      if (sides_[i].open && fds[i].revents) readFrom(sides_[i]);
    if (fds[2].revents) {
      // The shell is gone or ending: what it and its processes wrote until
      // now is passed on.
      for (Side& side : sides_)
        if (side.open) readFrom(side);
      break;
    }
    if (!sides_[0].open && !sides_[1].open) break;
  }
  // An unfinished last line or a held blank one comes out here.
  for (Side& side : sides_) passLines(side, true), flush(side);
}

}  // namespace cabinet::app
