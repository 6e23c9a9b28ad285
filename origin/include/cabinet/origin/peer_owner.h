#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include "cabinet/base/result.h"
#include "cabinet/base/unique_fd.h"

namespace cabinet::origin {

// Asks the kernel (NETLINK_SOCK_DIAG) which user owns the local TCP socket at
// the other end of a loopback connection: the socket whose own address is
// `peer` and whose remote address is `local`. One netlink socket, opened once.
// Not thread-safe: one per thread.
class PeerOwnerLookup {
 public:
  static Result<PeerOwnerLookup> open();

  // The owner's uid; an error when the kernel knows no such live socket.
  Result<uid_t> ownerOf(const sockaddr_in& peer, const sockaddr_in& local);

 private:
  explicit PeerOwnerLookup(base::UniqueFd socket) : socket_(std::move(socket)) {}
  base::UniqueFd socket_;
  unsigned sequence_ = 0;
};

}  // namespace cabinet::origin
