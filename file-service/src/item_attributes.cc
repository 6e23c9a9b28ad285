/*
 * Builds the JSON description of one item from a single statx call that does not follow a symbolic
 * link. Fields the file system did not supply become 0, and times pass through one integer
 * conversion to milliseconds.
 */
#include "item_attributes.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "cabinet/base/object_ptr.h"
#include "file_io.h"

namespace cabinet::files {
namespace {

std::uint64_t milliseconds(const struct statx_timestamp& time) {
  return millisecondsSinceEpoch(time.tv_sec, time.tv_nsec);
}

// Names are answered as JSON text; a name that is not UTF-8 shows replacement
// characters (its "uri" still names it exactly).
std::string displayName(const std::string& name) {
  if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return name;
  glib::CharPtr valid(g_utf8_make_valid(name.data(), static_cast<gssize>(name.size())));
  return valid.get();
}

}  // namespace

std::uint64_t millisecondsSinceEpoch(std::int64_t seconds, std::uint32_t nanoseconds) {
  // Seconds times a billion can overflow 64 bits, hence the 128-bit sum.
  const __int128 total = static_cast<__int128>(seconds) * 1'000'000'000 + nanoseconds;
  if (total < 0) return 0;
  // Half a millisecond is added before the division cuts: 1,000,500,000 ns becomes 1,001,000,000
  // and gives 1001.
  const __int128 ms = (total + 500'000) / 1'000'000;
  // Very large second counts still exceed 64 bits as milliseconds and are capped.
  if (ms > static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(ms);
}

Outcome<bridge::Json> itemAttributes(const std::string& path, const std::string& name,
                                     const std::string& uri) {
  struct statx st;
  const unsigned wanted = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, wanted, &st) != 0) {
    // Saved at once, because building the message below could change errno.
    const int error = errno;
    if (error == ENOENT) return StorageFailure::itemMissing(path);
    return StorageFailure::platform(couldNot("read the attributes of", path), error);
  }
  // statx may fill fewer fields than asked, so stx_mask is tested before each value is used. A
  // link to a directory counts as "file" here.
  const bool directory = (st.stx_mask & STATX_TYPE) && S_ISDIR(st.stx_mode);
  bridge::Json attributes = bridge::Json::object();
  attributes["name"] = displayName(name);
  attributes["type"] = directory ? "directory" : "file";
  attributes["size"] = static_cast<std::uint64_t>((st.stx_mask & STATX_SIZE) ? st.stx_size : 0);
  attributes["ctime"] = (st.stx_mask & STATX_BTIME) ? milliseconds(st.stx_btime) : 0u;
  attributes["mtime"] = (st.stx_mask & STATX_MTIME) ? milliseconds(st.stx_mtime) : 0u;
  attributes["uri"] = uri;
  return attributes;
}

}  // namespace cabinet::files
