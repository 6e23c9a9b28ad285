/*
 * Asks the Linux kernel, over a netlink socket, which user owns the other end of a TCP connection
 * made on this machine. ownerOf sends one question and reads until an answer with its own sequence
 * number comes, then checks that answer before it gives the uid; everything else ends in a
 * failure. Calls share the socket and the counter, so they must be made one at a time.
 */
#include "cabinet/origin/peer_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace cabinet::origin {
namespace {

std::string reason(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// A socket that has not closed: its owner is the process that can still read.
bool isLive(unsigned char state) {
  return state == TCP_ESTABLISHED || state == TCP_FIN_WAIT1 || state == TCP_FIN_WAIT2;
}

}  // namespace

Result<PeerOwnerLookup> PeerOwnerLookup::open() {
  base::UniqueFd socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!socket) return fail(reason("cannot open a socket diagnostics socket", errno));
  // An answer that does not come is a refusal, never a hang of the server.
  timeval timeout{.tv_sec = 1, .tv_usec = 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return PeerOwnerLookup(std::move(socket));
}

Result<uid_t> PeerOwnerLookup::ownerOf(const sockaddr_in& peer, const sockaddr_in& local) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without the dump flag this asks for one socket, so one answer settles it.
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.header.nlmsg_seq = ++sequence_;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  // The peer is the source here, because the socket wanted is the peer's own end. Swapped, the
  // question would find the server's end and give the server's user.
  message.request.id.idiag_sport = peer.sin_port;
  message.request.id.idiag_dport = local.sin_port;
  message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
  message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  // A zero port id, left by the braces, addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(socket_.get(), &message, sizeof message, 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof message)) return fail(reason("sock_diag send", errno));

  alignas(nlmsghdr) char buffer[8192];
  for (;;) {
    ssize_t got;
    do {
      got = ::recv(socket_.get(), buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    // An empty receive sets no errno, so EPROTO is reported for it.
    if (got <= 0) return fail(reason("sock_diag receive", got < 0 ? errno : EPROTO));
    auto length = static_cast<unsigned>(got);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
      if (header->nlmsg_seq != sequence_) continue;  // a late answer to an earlier question
      if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        // The kernel sends a negated errno. Zero would be an acknowledgement, which names no owner
        // and so is refused too.
        return fail(reason("no such socket", error->error ? -error->error : ENOENT));
      }
      if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
          header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return fail("sock_diag: unexpected answer");
      const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
      // The kernel answers for the socket asked about; check that it did.
      if (found->id.idiag_sport != peer.sin_port || found->id.idiag_dport != local.sin_port ||
          found->id.idiag_src[0] != peer.sin_addr.s_addr ||
          found->id.idiag_dst[0] != local.sin_addr.s_addr)
        return fail("sock_diag: the answer is about another socket");
      // The kernel reports user 0 for a socket in TIME_WAIT, so the uid may be taken only from a
      // live one.
      if (!isLive(found->idiag_state)) return fail("the peer's socket is closing");
      return static_cast<uid_t>(found->idiag_uid);
    }
  }
}

}  // namespace cabinet::origin
