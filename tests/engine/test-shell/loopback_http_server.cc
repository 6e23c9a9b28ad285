#include "loopback_http_server.h"

#include <libsoup/soup.h>

#include <future>
#include <thread>

#include "cabinet/base/object_ptr.h"

namespace cabinet::testing {

// The strings are set before the thread starts and only read afterwards, so they need no lock.
struct LoopbackHttpServer::State {
  std::string body;
  std::string contentType;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
};

LoopbackHttpServer::LoopbackHttpServer(std::unique_ptr<State> state, std::string url)
    : state_(std::move(state)), url_(std::move(url)) {}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The thread still uses the context after its loop ends, so the join has to come before both
  // unrefs.
  g_main_loop_quit(state_->loop);
  state_->thread.join();
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
}

std::unique_ptr<LoopbackHttpServer> LoopbackHttpServer::start(std::string body,
                                                              std::string contentType) {
  auto state = std::make_unique<State>();
  state->body = std::move(body);
  state->contentType = std::move(contentType);
  state->context = g_main_context_new();
  state->loop = g_main_loop_new(state->context, FALSE);
  std::promise<std::string> started;
  auto url = started.get_future();
  State* raw = state.get();
  state->thread = std::thread([raw, &started] {
    // libsoup attaches its sockets to the thread-default context, so this push must precede
    // creating the server.
    g_main_context_push_thread_default(raw->context);
    auto server = glib::ObjectPtr<SoupServer>::adopt(soup_server_new(nullptr, nullptr));
    soup_server_add_handler(
        server.get(), nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
          auto* s = static_cast<State*>(data);
          soup_server_message_set_status(message, 200, nullptr);
          // What a frame of another site must send to be shown in the
          // game's cross-origin isolated page.
          SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
          soup_message_headers_replace(headers, "Cross-Origin-Embedder-Policy", "require-corp");
          soup_message_headers_replace(headers, "Cross-Origin-Resource-Policy", "cross-origin");
          soup_server_message_set_response(message, s->contentType.c_str(), SOUP_MEMORY_COPY,
                                           s->body.data(), s->body.size());
        },
        raw, nullptr);
    glib::ErrorPtr error;
    // Port 0 lets the system pick a free port, which is why the address is read back from the
    // server afterwards.
    if (!soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
      started.set_value("");
    } else {
      GSList* uris = soup_server_get_uris(server.get());
      glib::CharPtr text(uris ? g_uri_to_string(static_cast<GUri*>(uris->data)) : nullptr);
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      started.set_value(text ? text.get() : "");
      g_main_loop_run(raw->loop);
    }
    soup_server_disconnect(server.get());
    g_main_context_pop_thread_default(raw->context);
  });
  std::string address = url.get();
  if (address.empty()) {
    // After a failed listen the thread skips the loop, so the join needs no quit.
    state->thread.join();
    g_main_loop_unref(state->loop);
    g_main_context_unref(state->context);
    return nullptr;
  }
  return std::unique_ptr<LoopbackHttpServer>(new LoopbackHttpServer(std::move(state), address));
}

}  // namespace cabinet::testing
