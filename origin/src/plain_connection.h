#pragma once

#include <gio/gio.h>

#include <functional>
#include <string_view>
#include <unordered_set>

#include "app_listener.h"
#include "cabinet/origin/content_handler.h"

namespace cabinet::origin {

// What a connection answered without the HTTP library needs of its server.
struct PlainServing {
  const ContentHandler* handler;
  std::string_view host;  // "127.0.0.1:PORT"
  AppListener* listener;
  // Tries, 50 ms apart, before a request that finds no descriptor is answered 503.
  int outOfResourcesRetries;
  // Takes the connection with its unread bytes: the library's from then on.
  std::function<void(GSocketConnection*)> handOff;
};

class PlainConnection;

// The connections of one thread answered without the HTTP library, one
// plain request (plain_request.h) at a time, each with one send of its head
// and its body read whole behind it. The first request that is not plain, or
// whose answer is not simple (a body decoded on the way, a body beyond 1 MiB),
// is left unread and the connection handed off. A request that finds no
// descriptor waits for one as the library's path does, then is answered 503.
// Keeps the connection table's busy and idle marks as the library's path
// does. Lives on one thread, its connections on that thread's context.
class PlainConnections {
 public:
  explicit PlainConnections(PlainServing serving) : serving_(std::move(serving)) {}
  ~PlainConnections();  // ends every one still open
  PlainConnections(const PlainConnections&) = delete;
  PlainConnections& operator=(const PlainConnections&) = delete;

  void serve(GSocketConnection* stream, GMainContext* context);

 private:
  friend class PlainConnection;
  PlainServing serving_;
  std::unordered_set<PlainConnection*> live_;
};

}  // namespace cabinet::origin
